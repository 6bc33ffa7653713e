// libFuzzer target: an input is a run of operations with arbitrary arguments on the value classes
// and lists.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "classes/arryobj.h"
#include "classes/dllink.h"
#include "classes/dllist.h"
#include "classes/dynobj.h"
#include "classes/lintobj.h"
#include "classes/stream.h"
#include "classes/string.h"
#include "core/polyini.h"
#include "platform/heap.h"
#include "tests/support/collect.h"
#include "tests/support/collector_state.h"
#include "tests/support/invariants.h"

namespace {

// The input, read front to back; past its end every read gives zeros.
struct Input {
  const std::uint8_t* p;
  std::size_t n;
  bool more() const { return n > 0; }
  std::uint8_t u8() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | u8() << 8); }
  std::int32_t i32() { return static_cast<std::int32_t>(u16() | std::uint32_t{u16()} << 16); }
  // A small number mostly, now and then the full 16-bit range.
  std::uint16_t size() {
    std::uint8_t k = u8();
    return k < 0xF0 ? k : u16();
  }
  std::string text() {
    std::size_t len = u8();
    std::string s;
    while (len-- && n) s += static_cast<char>(u8() | 1);  // no zero inside
    return s;
  }
};

constexpr int kValues = 4;
constexpr int kLists = 3;
constexpr int kLinks = 6;

// What the run holds. Values are refreshed after every step, so the
// collector releases only what the run has let go of.
object dyns[kValues], arrs[kValues], strs[kValues], lints[kValues], streams[kValues];
int streamOver[kValues];  // index in arrs of each stream's I/O object
object lists[kLists];
bool viewOk[kLists];  // Next and Prev need a Look since a record left or was killed
object links[kLinks];
int linkIn[kLinks];  // the list a link stands in, or -1

// Scratch for transfers: the largest byte count a Read or Write can ask for.
char scratch[65536 + 16];
volatile std::uint8_t sink;

void touch(const void* p, std::size_t n) {
  auto* b = static_cast<const std::uint8_t*>(p);
  for (std::size_t i = 0; i < n; ++i) sink = sink ^ b[i];
}

void fail(const std::string& why) {
  std::fprintf(stderr, "invariant broken: %s\n", why.c_str());
  std::abort();
}

int pick(Input& in, int n) { return in.u8() % n; }

// Every handle the run lets go of is killed, so that nothing it made
// permanent outlives it.
void release(object& h) {
  if (h) poly::Kill(h);
  h = nullptr;
}

// A stream must not outlive its I/O object.
void dropStreamsOver(int a) {
  for (int s = 0; s < kValues; ++s)
    if (streamOver[s] == a) release(streams[s]);
}

void refreshAndCheck() {
  for (object* pool : {dyns, arrs, strs, lints, streams})
    for (int i = 0; i < kValues; ++i)
      if (pool[i]) {
        pCheckInst(pool[i]);
        std::string why = checkParts(pool[i]);
        if (!why.empty()) fail(why);
      }
  std::string why = checkRegistry();
  if (!why.empty()) fail(why);
  for (object l : lists)
    if (l && !(why = checkList(l)).empty()) fail(why);
}

// Dyn: create, resize (a free-standing block is replaced), read, write.
void dynOp(Input& in, int op) {
  int i = pick(in, kValues);
  object& d = dyns[i];
  if (op == 0 || !d) {
    release(d);
    d = poly::New(Dyn, in.size());
    return;
  }
  if (op == 1) {
    if (object r = poly::ReSz(d, in.size())) d = r;
  } else if (op == 2) {
    std::memset(pPtr<char>(poly::Acc(d)), in.u8(),
                static_cast<std::uint16_t>(pVal(poly::GetSz(d))));
  } else {
    release(d);
  }
}

// Array: elements, characters at the shared position, resizing.
void arrayOp(Input& in, int op) {
  int i = pick(in, kValues);
  object& a = arrs[i];
  if (op == 0 || !a) {
    dropStreamsOver(i);
    release(a);
    std::uint16_t n = in.size();
    a = poly::New(Array, n, in.size());
    return;
  }
  auto esz = static_cast<std::uint16_t>(pVal(poly::GetESz(a)));
  switch (op) {
    case 1:
      poly::ReSz(a, in.size());
      break;
    case 2:
      if (object e = poly::GetEl(a, in.size())) touch(pPtr<char>(e), esz);
      break;
    case 3: {
      std::memset(scratch, in.u8(), esz);
      poly::PutEl(a, in.size(), scratch);
      break;
    }
    case 4:
      poly::Getc(a);
      break;
    case 5:
      poly::Putc(a, in.u8());
      break;
    case 6:
      poly::SetPos(a, in.i32());
      break;
    case 7:
      poly::GetPos(a);
      break;
    case 8:
      touch(pPtr<char>(poly::Acc(a)), static_cast<std::uint16_t>(pVal(poly::GetSz(a))));
      break;
    case 9:
      poly::GetNel(a);
      break;
    default:
      dropStreamsOver(i);
      release(a);
  }
}

std::size_t storage(object s) { return static_cast<std::uint16_t>(pVal(poly::GetNel(s))); }

// String: replace and extend (also with its own text), read, write a char.
void stringOp(Input& in, int op) {
  int i = pick(in, kValues);
  object& s = strs[i];
  if (op == 0 || !s) {
    release(s);
    s = poly::New(String, in.text().c_str());
    return;
  }
  object other = strs[pick(in, kValues)];
  switch (op) {
    case 1:
      poly::Set(s, in.text().c_str());
      break;
    case 2:
      poly::Add(s, in.text().c_str());
      break;
    case 3:  // its own text, or another string's, as the argument
      poly::Add(s, pPtr<const char>(poly::Acc(other ? other : s)));
      break;
    case 4:
      touch(pPtr<char>(poly::Acc(s)), storage(s));
      break;
    case 5:
      poly::GetSz(s);
      break;
    case 6:
      poly::Getc(s);
      break;
    case 7:
      poly::SetPos(s, in.i32());
      break;
    case 8:
      if (object st = streams[pick(in, kValues)]) poly::Put(s, st);
      break;
    case 9:
      if (object st = streams[pick(in, kValues)]) poly::Get(s, st);
      break;
    default:
      release(s);
  }
}

void lintOp(Input& in, int op) {
  int i = pick(in, kValues);
  object& l = lints[i];
  if (op == 0 || !l) {
    release(l);
    l = poly::New(LInt, in.i32());
    return;
  }
  switch (op) {
    case 1:
      poly::Set(l, in.i32());
      break;
    case 2:
      touch(pPtr<char>(poly::Acc(l)), 4);
      break;
    case 3:
      touch(pPtr<char>(poly::ToStd(l)), std::strlen(pPtr<char>(poly::ToStd(l))));
      break;
    case 4:
      touch(pPtr<char>(poly::ToAlt(l)), std::strlen(pPtr<char>(poly::ToAlt(l))));
      break;
    case 5:
      if (object st = streams[pick(in, kValues)]) poly::Put(l, st);
      break;
    case 6:
      poly::GetESz(l);
      break;
    case 7:
      poly::ToLInt(l);
      break;
    default:
      release(l);
  }
}

// A mode of letters r, w, t and + in any mix.
std::string mode(std::uint8_t bits) {
  std::string m;
  if (bits & 1) m += 'r';
  if (bits & 2) m += 'w';
  if (bits & 4) m += 't';
  if (bits & 8) m += '+';
  if (bits & 16) m += 'x';
  return m;
}

void streamOp(Input& in, int op) {
  int i = pick(in, kValues);
  object& s = streams[i];
  if (op == 0 || !s) {
    int a = pick(in, kValues);
    if (!arrs[a]) return;
    release(s);
    s = poly::New(Stream, arrs[a], mode(in.u8()).c_str());
    streamOver[i] = a;
    return;
  }
  switch (op) {
    case 1:
      poly::Putc(s, static_cast<signed char>(in.u8()));
      break;
    case 2:
      poly::Getc(s);
      break;
    case 3:
      poly::UnGet(s, static_cast<signed char>(in.u8()));
      break;
    case 4:
      poly::Puts(s, in.text().c_str());
      break;
    case 5: {
      auto max = static_cast<std::int16_t>(in.u16());
      poly::Gets(s, scratch, max);
      break;
    }
    case 6: {
      std::uint16_t size = in.size(), n = in.size();
      std::memset(scratch, in.u8(), sizeof scratch);
      poly::Write(s, scratch, size, n);
      break;
    }
    case 7: {
      std::uint16_t size = in.size(), n = in.size();
      poly::Read(s, scratch, size, n);
      break;
    }
    case 8: {
      std::string t = in.text();
      poly::Print(s, "%s|%d|%s%s", t.c_str(), in.i32(), t.c_str(), t.c_str());
      break;
    }
    case 9:
      poly::SetPos(s, in.i32());
      break;
    case 10:
      poly::GetPos(s);
      break;
    case 11:
      poly::ClrErr(s);
      break;
    case 12:
      poly::Stat(s);
      break;
    default:
      release(s);
  }
}

// Lists of DLLink records, kept within the rules lists leave to their users:
// a record stands in at most one list, only a record of the list is
// unlinked, no record is killed while linked, no list while it has records.
void killList(int l) {
  while (object r = poly::Rmv(lists[l])) {
    for (int k = 0; k < kLinks; ++k)
      if (links[k] == r) linkIn[k] = -1;
  }
  release(lists[l]);
}

int linkIndex(object r) {
  for (int k = 0; k < kLinks; ++k)
    if (links[k] && links[k] == r) return k;
  return -1;
}

void listOp(Input& in, int op) {
  int l = pick(in, kLists);
  int k = pick(in, kLinks);
  if (!lists[l]) {
    lists[l] = poly::New(DLList);
    viewOk[l] = false;
    return;
  }
  if (!links[k]) {
    links[k] = poly::New(DLLink, nullptr, nullptr);
    linkIn[k] = -1;
    return;
  }
  object list = lists[l];
  switch (op) {
    case 0:
    case 1:
      if (linkIn[k] != -1) break;
      if (op == 0)
        poly::Add(list, links[k]);
      else
        poly::Ins(list, links[k]);
      linkIn[k] = l;
      break;
    // A record taken out may go into another list, where the view would
    // lead a walk astray: the run looks again before it walks this list.
    case 2:
      if (object r = poly::Rmv(list)) linkIn[linkIndex(r)] = -1, viewOk[l] = false;
      break;
    case 3:
      if (linkIn[k] != l) break;
      poly::UnLnk(list, links[k]);
      linkIn[k] = -1;
      viewOk[l] = false;
      break;
    case 4:
      if (poly::Look(list)) viewOk[l] = true;
      break;
    case 5:
    case 6:
      if (!viewOk[l]) break;
      if (object r = op == 5 ? poly::Next(list) : poly::Prev(list))
        if (linkIndex(r) < 0) fail("a walk met a record that is not the run's");
      break;
    case 7:
      poly::Acc(list);
      break;
    case 8:
      if (linkIn[k] != -1) break;
      release(links[k]);
      for (bool& v : viewOk) v = false;
      break;
    default:
      killList(l);
  }
}

void makePermanent(Input& in) {
  object* pools[] = {dyns, arrs, strs, lints, streams};
  if (object h = pools[pick(in, 5)][pick(in, kValues)]) makePerm(h);
}

// Lets go of everything, and collects until nothing of the run is left.
void reset() {
  for (int l = 0; l < kLists; ++l)
    if (lists[l]) killList(l);
  for (object& r : links) release(r);
  for (object* pool : {dyns, arrs, strs, lints, streams})
    for (int i = 0; i < kValues; ++i) release(pool[i]);
  collectUnused();
  if (numInst != 0) fail("instances outlive the run");
}

void step(Input& in) {
  std::uint8_t code = in.u8();
  int op = code & 0x0F;
  switch ((code >> 4) % 7) {
    case 0:
      dynOp(in, op % 4);
      break;
    case 1:
      arrayOp(in, op % 11);
      break;
    case 2:
      stringOp(in, op % 11);
      break;
    case 3:
      lintOp(in, op % 9);
      break;
    case 4:
      streamOp(in, op);
      break;
    case 5:
      listOp(in, op % 10);
      break;
    default:
      makePermanent(in);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool ready = [] {
    // Room for everything a run can hold and what it left to the collector,
    // so that no emergency collection runs under the run's own handles.
    heapSetBudget(std::size_t{256} << 20);
    polyInit();
    return true;
  }();
  (void)ready;
  Input in{data, size};
  while (in.more()) {
    step(in);
    refreshAndCheck();
  }
  reset();
  return 0;
}
