// Stale handles: a handle kept past its instance's release never passes the instance check,
// even when a later instance takes the same address; pAlive answers the same without ending
// the process.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "classes/arryobj.h"
#include "classes/lintobj.h"
#include "classes/string.h"
#include "core/polyini.h"
#include "tests/support/child.h"
#include "tests/support/collect.h"

namespace {

std::int32_t valueOf(object lint) { return *pPtr<std::int32_t>(poly::Acc(lint)); }

// Makes LInts until one takes the record address of `gone` (released, its
// handle kept); answers it, or null when none did within the tries.
object newAt(object gone) {
  for (int i = 0; i < 20000; ++i) {
    object n = poly::New(LInt, 7);
    if (pInstAddr(n) == pInstAddr(gone)) return n;
  }
  return nullptr;
}

// A released LInt's handle, with nothing made since.
object releasedLInt() {
  object n = poly::New(LInt, 1);
  collectUnused();
  return n;
}

// The program: N LInts with the values 0..N-1, their handles kept in
// a vector (not permanent), read back through Acc after N creations have
// aged and released the early ones and later ones took their addresses. It
// must end with "Bad object Instance" or read every value right: a wrong
// value with status 0 is the fault.
TEST(StaleHandle, TheKeptHandlesOfAgedLIntsNeverReadAnotherValue) {
  for (int n : {5000, 6000}) {
    ChildResult r = runChild([n] {
      polyInit();
      std::vector<object> kept;
      for (int i = 0; i < n; ++i) kept.push_back(poly::New(LInt, i));
      std::set<std::uintptr_t> late;
      for (int i = n / 2; i < n; ++i) late.insert(pInstAddr(kept[i]));
      int reused = 0;
      for (int i = 0; i < n / 2; ++i) reused += late.count(pInstAddr(kept[i])) ? 1 : 0;
      std::printf("reused %d\n", reused);
      std::fflush(stdout);
      int wrong = 0;
      for (int i = 0; i < n; ++i) wrong += valueOf(kept[i]) != i ? 1 : 0;
      std::printf("wrong %d\n", wrong);
    });
    // The program makes the fault's situation: early records were reused.
    int reused = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "reused %d", &reused), 1) << r.out << r.err;
    EXPECT_GT(reused, 0) << n;
    if (r.exited) {
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_NE(r.out.find("wrong 0\n"), std::string::npos) << n << ": " << r.out;
    } else {
      EXPECT_TRUE(aborted(r)) << n << ": signal " << r.signal;
      EXPECT_EQ(r.err, "Bad object Instance") << n;
    }
  }
}

// The check itself, on one address in two generations: the old handle fails
// wherever the new one passes, and an operation on it ends the process.
TEST(StaleHandle, TheOldHandleFailsWhereALaterInstanceTookItsAddress) {
  ChildResult r = runChild([] {
    polyInit();
    object old = releasedLInt();
    object now = newAt(old);
    CHILD_CHECK(now != nullptr);
    CHILD_CHECK(now != old);  // the same address, another generation
    CHILD_CHECK(pIsInstance(now) && pAlive(now));
    CHILD_CHECK(!pIsInstance(old) && !pAlive(old));
    CHILD_CHECK(valueOf(now) == 7);
    poly::GetSz(old);
  });
  EXPECT_TRUE(aborted(r)) << r.exitCode << r.err;
  EXPECT_EQ(r.err, "Bad object Instance");
}

// The part lookups a routine uses take a program's handle too: a released
// one, a number that is no instance or null ends the process as a call
// would, rather than reading through a record that is gone.
TEST(StaleHandle, PartLookupsRefuseAHandleThatIsNoLiveInstance) {
  struct Case {
    const char* name;
    object (*handle)();
  } cases[] = {
      {"released", [] { return releasedLInt(); }},
      {"null", []() -> object { return nullptr; }},
      {"a misaligned number", [] { return reinterpret_cast<object>(std::uintptr_t{0x12345671}); }},
  };
  for (const Case& c : cases) {
    for (bool path : {false, true}) {
      ChildResult r = runChild([&] {
        polyInit();
        object h = c.handle();
        if (path)
          getApath(h, {Array});
        else
          getAinst(Array, h);
      });
      EXPECT_TRUE(aborted(r)) << c.name << path << r.exitCode << r.err;
      EXPECT_EQ(r.err, "Bad object Instance") << c.name << path;
    }
  }
}

// Handles of one record address in other generations than the live one,
// near and far (the released record's word is that of the generation 2^15
// away, so the check on the released record is asked about that one too).
TEST(StaleHandle, OnlyTheGenerationOfTheLiveRecordPasses) {
  ChildResult r = runChild([] {
    polyInit();
    object live = poly::New(LInt, 3);
    makePerm(live);
    std::uint16_t g = pGenOf(live);
    void* at = pInstRec(live);
    CHILD_CHECK(pInstHandle(at, g) == live && pAlive(live));
    for (int d : {1, 2, 255, 0x7fff, 0x8000, 0x8001, 0xffff}) {
      object other = pInstHandle(at, static_cast<std::uint16_t>(g + d));
      CHILD_CHECK(!pIsInstance(other));
    }
    poly::Kill(live);
    collectUnused();
    for (int d : {0, 1, 2, 0x7fff, 0x8000, 0x8001, 0xffff})
      CHILD_CHECK(!pAlive(pInstHandle(at, static_cast<std::uint16_t>(g + d))) || d == 0x8000);
    // Spoiled words, as the tests of the check spoil them, fail too.
    object n = poly::New(LInt, 4);
    pInstRec(n)->verify ^= 1;
    CHILD_CHECK(!pAlive(n));
    pInstRec(n)->verify ^= 1;
    CHILD_CHECK(pAlive(n));
    pInstRec(n)->verify = static_cast<std::uint16_t>(~pInstRec(n)->verify);
    CHILD_CHECK(!pAlive(n));
  });
  EXPECT_CHILD_PASSED(r);
}

// pAlive over every kind of handle, without a refresh and without an end.
TEST(Alive, AnswersWhetherTheHandleIsALiveInstance) {
  ChildResult r = runChild([] {
    polyInit();
    object reused = releasedLInt();
    object taker = newAt(reused);
    CHILD_CHECK(taker != nullptr);
    makePerm(taker);
    object s = poly::New(String, "text");
    makePerm(s);
    object part = getAinst(Array, s);
    object released = releasedLInt();  // its block not handed out again
    struct Case {
      const char* what;
      object h;
      bool alive;
    };
    const Case cases[] = {
        {"a live LInt", taker, true},
        {"a String", s, true},
        {"a String's Array part", part, true},
        {"a released LInt", released, false},
        {"a released LInt whose address was taken", reused, false},
        {"null", nullptr, false},
        {"-1", pMinusOne, false},
        {"the number 1", pNum(1), false},
        {"the number 65535", pNum(65535), false},
        {"the number -16", pNum(-16), false},
        {"2^47", pNum(std::intptr_t{1} << 47), false},
        {"a String's handle plus 4", pNum(pVal(s) + 4), false},
        {"the class LInt", LInt, false},
    };
    for (const Case& c : cases) {
      if (pAlive(c.h) == c.alive) continue;
      std::fprintf(stderr, "pAlive of %s is not %d\n", c.what, c.alive);
      std::_Exit(1);
    }
    // Not a use: the age stays as the collector left it.
    object ageing = poly::New(LInt, 5);
    pInstRec(ageing)->lastAcc = 500;
    CHILD_CHECK(pAlive(ageing) && pInstRec(ageing)->lastAcc == 500);
    // A part dies with its whole.
    poly::Kill(s);
    collectUnused();
    CHILD_CHECK(!pAlive(s) && !pAlive(part));
  });
  EXPECT_CHILD_PASSED(r);
}

// The guide's cache of texts by key, which does not keep its texts alive.
std::map<int, object> texts;

object textFor(int key) {
  auto it = texts.find(key);
  if (it != texts.end() && pAlive(it->second)) {
    poly::GetSz(it->second);  // a hit is a use: the text is fresh again for its caller
    return it->second;
  }
  object s = poly::New(String, std::to_string(key).c_str());
  texts[key] = s;
  return s;
}

void forgetReleased() {
  std::erase_if(texts, [](const auto& e) { return !pAlive(e.second); });
}

// An entry in use stays; one nobody uses is released by the collector and
// forgotten, and asking for it again makes a new text.
TEST(Alive, ACacheForgetsTheEntriesTheCollectorReleased) {
  ChildResult r = runChild([] {
    polyInit();
    object one = textFor(1);
    object two = textFor(2);
    CHILD_CHECK(textFor(1) == one);
    for (int i = 0; i < 20000; ++i) {
      poly::New(LInt, i);
      if (i % 100 == 0) CHILD_CHECK(textFor(2) == two);
    }
    forgetReleased();
    CHILD_CHECK(texts.size() == 1 && texts.count(2) == 1);
    object again = textFor(1);
    CHILD_CHECK(pAlive(again) && !pAlive(one));
    CHILD_CHECK(std::strcmp(pPtr<const char>(poly::Acc(again)), "1") == 0);
  });
  EXPECT_CHILD_PASSED(r);
}

}  // namespace
