// String's and Array's direct reads of their own Dyn part against the dispatch they skip: the
// same answers, bytes and ages over the library's records, heirs of one, two and three parents
// built on String and on Array, and records that are not exactly String -> Array -> Dyn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "classes/stream.h"
#include "classes/string_internal.h"
#include "core/install.h"
#include "tests/classes/classes.h"
#include "tests/support/child.h"

namespace {

// Heirs: {X}, {Blank, X} and {Blank, Dyn, X} for X String and Array, Blank a class of no
// routines. The last holds a Dyn part of its own, which its Acc, GetSz and ReSz reach (Dyn
// comes before X in its parent list), so Acc on the whole answers that part's bytes, not X's.
enum Heir { oneParent, twoParents, threeParents, heirCount };
pClass<> blank;
pClass<> stringHeirs[heirCount];
pClass<> arrayHeirs[heirCount];

object newBlank(object instance) {
  pNewScope scope(blank);
  makeInst(blank, &instance);
  return instance;
}

// An heir's own variables are all ones: a read that took them for a part's would show.
struct HeirVars {
  unsigned char ones[16];
};

template <Heir H, bool OnString>
object newHeir(object instance) {
  object cls = OnString ? stringHeirs[H] : arrayHeirs[H];
  pNewScope scope(cls);
  auto* own = static_cast<HeirVars*>(makeInst(cls, &instance));
  std::memset(own, 0xFF, sizeof *own);
  if (H >= twoParents) poly::New(blank);
  if (H == threeParents) std::memcpy(pPtr<char>(poly::Acc(poly::New(Dyn, 6))), "heir's", 6);
  if (OnString)
    poly::New(String, "the heir's text");
  else
    std::memcpy(pPtr<char>(poly::Acc(poly::New(Array, 4, 3))), "array bytes", 12);
  return instance;
}

template <bool OnString>
void installHeirs(pClass<> (&heirs)[heirCount], object base, const char* names[]) {
  pInstallClass(heirs[oneParent], names[0], 0, sizeof(HeirVars), {base},
                newHeir<oneParent, OnString>, [] {});
  pInstallClass(heirs[twoParents], names[1], 0, sizeof(HeirVars), {blank, base},
                newHeir<twoParents, OnString>, [] {});
  pInstallClass(heirs[threeParents], names[2], 0, sizeof(HeirVars), {blank, Dyn, base},
                newHeir<threeParents, OnString>, [] {});
}
void install() {
  pInstallClass(blank, "Blank", 0, 0, pParentList<>{}, newBlank, [] {});
  const char* stringNames[] = {"StringUp", "StringTwoUp", "StringThreeUp"};
  installHeirs<true>(stringHeirs, String, stringNames);
  const char* arrayNames[] = {"ArrayUp", "ArrayTwoUp", "ArrayThreeUp"};
  installHeirs<false>(arrayHeirs, Array, arrayNames);
}
[[maybe_unused]] auto* const env = installClasses({install});

// The ages of x and of every record below it, in the order of their slots.
void agesOf(object x, std::vector<int>& ages) {
  ages.push_back(pInstRec(x)->lastAcc);
  object* parts = pParts(x);
  for (int i = 0; i < pClassRec(pInstRec(x)->cls)->numPar; ++i)
    if (parts[i]) agesOf(parts[i], ages);
}
std::vector<int> ages(object x) {
  std::vector<int> a;
  agesOf(x, a);
  return a;
}

object newString() { return poly::New(String, "a text"); }

// A String whose Dyn part makePart replaced by a block of another size: the Array's own
// base and element count no longer describe it, Acc and GetSz on the Dyn part do.
object replacedDyn() {
  object s = newString();
  pHold keep(s);  // under the collector's stress setting too
  object d = poly::New(Dyn, 11);
  std::memcpy(pPtr<char>(poly::Acc(d)), "new block", 10);
  makePart(s, d);
  return s;
}

// A String whose Dyn part makePart replaced by a block of `size` bytes of its own.
object replacedDynOf(std::uint16_t size) {
  object s = newString();
  makePerm(s);
  object d = poly::New(Dyn, size);
  std::memset(pPtr<char>(poly::Acc(d)), 'r', size);
  makePart(s, d);
  return s;
}

object added() { return poly::Add(newString(), " and more"); }

// Shrunk below its text by the inherited ReSz, which runs on the Array part.
object shrunk() {
  object s = newString();
  poly::ReSz(s, 3);
  return s;
}

object stringOfHeir(Heir h) { return getAinst(String, poly::New(stringHeirs[h])); }
object arrayOfHeir(Heir h) { return getAinst(Array, poly::New(arrayHeirs[h])); }

struct Case {
  const char* name;
  object (*make)();
  bool exactString;  // the records are String -> Array -> Dyn
  bool exactArray;   // they are Array -> Dyn
};
const Case cases[] = {
    {"String", newString, true, false},
    {"Array", [] { return poly::New(Array, 5, 2); }, false, true},
    {"Dyn", [] { return poly::New(Dyn, 9); }, false, false},
    {"String, Dyn part replaced", replacedDyn, true, false},
    {"String after Add", added, true, false},
    {"String shrunk by ReSz", shrunk, true, false},
    {"String's Array part", [] { return getAinst(Array, newString()); }, false, true},
    {"Array after ReSz", [] { return poly::ReSz(poly::New(Array, 4, 1), 9); }, false, true},
    {"{String}", [] { return poly::New(stringHeirs[oneParent]); }, false, false},
    {"{Blank, String}", [] { return poly::New(stringHeirs[twoParents]); }, false, false},
    {"{Blank, Dyn, String}", [] { return poly::New(stringHeirs[threeParents]); }, false, false},
    {"String of {String}", [] { return stringOfHeir(oneParent); }, true, false},
    {"String of {Blank, String}", [] { return stringOfHeir(twoParents); }, true, false},
    {"String of {Blank, Dyn, String}", [] { return stringOfHeir(threeParents); }, true, false},
    {"{Array}", [] { return poly::New(arrayHeirs[oneParent]); }, false, false},
    {"{Blank, Array}", [] { return poly::New(arrayHeirs[twoParents]); }, false, false},
    {"{Blank, Dyn, Array}", [] { return poly::New(arrayHeirs[threeParents]); }, false, false},
    {"Array of {Array}", [] { return arrayOfHeir(oneParent); }, false, true},
    {"Array of {Blank, Array}", [] { return arrayOfHeir(twoParents); }, false, true},
    {"Array of {Blank, Dyn, Array}", [] { return arrayOfHeir(threeParents); }, false, true},
};

// Ages x as the collector would have, had nothing used it for a while (a registered
// instance only: a part or a permanent one never ages).
void age(object x) {
  if (pInstRec(x)->lastAcc <= pAccFresh) pInstRec(x)->lastAcc = 500;
}

// What the dispatch answers for each read, and what the direct read answers, each from the
// same ages: the same answers, the same bytes, the same ages after.
void expectSameReads(object x, bool exactString, bool exactArray, const std::string& name) {
  SCOPED_TRACE(name);
  age(x);
  auto* text = pPtr<char>(poly::Acc(x));
  const std::vector<int> accessed = ages(x);
  auto room = static_cast<std::size_t>(pVal(poly::GetSz(getAinst(Dyn, x))));
  const std::string bytes(text, room);

  EXPECT_EQ(stringDynExact(x) != nullptr, exactString);
  EXPECT_EQ(arrayDynExact(x) != nullptr, exactArray);
  age(x);
  EXPECT_EQ(stringText(x), text);
  EXPECT_EQ(ages(x), accessed);
  age(x);
  StringStorage s = stringStorage(x);
  EXPECT_EQ(s.text, text);
  EXPECT_EQ(s.room, room);
  EXPECT_EQ(std::string(s.text, s.room), bytes);
  EXPECT_EQ(ages(x), accessed);  // its Acc refreshed x, its GetSz nothing more
  age(x);
  EXPECT_EQ(pPtr<char>(arrayAcc(x)), text);
  EXPECT_EQ(ages(x), accessed);
}

TEST(DirectReads, AnswerWhatTheDispatchAnswers) {
  for (const Case& c : cases) expectSameReads(c.make(), c.exactString, c.exactArray, c.name);
}

// A String whose Array slot holds an heir of Array: the receiver is a String, but its part
// is not the class the direct read was written for, and the dispatch searches deeper.
TEST(DirectReads, AStringOverAnHeirOfArrayIsLeftToTheDispatch) {
  for (Heir h : {oneParent, twoParents, threeParents}) {
    object s = poly::New(String, "its own text");
    makePerm(s);
    object heir = poly::New(arrayHeirs[h]);
    makePerm(heir);
    object own = pParts(s)[0];
    pParts(s)[0] = heir;
    pInstRec(heir)->child = s;
    expectSameReads(s, false, false, std::to_string(h + 1) + " parents");
    EXPECT_EQ(std::string(stringText(s)), "array bytes");
    pParts(s)[0] = own;
    pInstRec(heir)->child = nullptr;
  }
}

// An empty Dyn slot (as a New that failed halfway leaves it for a moment): the direct read
// leaves it to the dispatch, which ends the process with its text, the same either way.
TEST(DirectReads, AnEmptyDynSlotEndsTheProcessAsTheDispatchDoes) {
  auto emptied = [](object x) {
    makePerm(x);
    pParts(getAinst(Array, x))[0] = nullptr;
    return x;
  };
  struct Read {
    const char* name;
    void (*read)(object);
    object (*make)();
  };
  auto newArray = [] { return poly::New(Array, 4, 1); };
  const Read reads[] = {
      {"Acc on an Array", [](object x) { poly::Acc(x); }, newArray},
      {"arrayAcc", [](object x) { arrayAcc(x); }, newArray},
      {"Acc on a String", [](object x) { poly::Acc(x); }, newString},
      {"stringText", [](object x) { stringText(x); }, newString},
      {"stringStorage", [](object x) { stringStorage(x); }, newString},
  };
  // Each direct read against the dispatch on the same kind of record before it.
  std::string dispatched;
  for (const Read& r : reads) {
    SCOPED_TRACE(r.name);
    ChildResult c = runChild([&] { r.read(emptied(r.make())); });
    EXPECT_TRUE(aborted(c));
    EXPECT_EQ(c.err.rfind("Fatal internal dataBase error", 0), 0u) << c.err;
    if (std::strncmp(r.name, "Acc", 3) == 0)
      dispatched = c.err;
    else
      EXPECT_EQ(c.err, dispatched);
  }
}

// The routines that read directly, run on heirs (on their String or Array part) and on a
// String whose Dyn part was replaced: each reads the storage the dispatch would have found.
struct Written {
  object array;
  object stream;
  std::string bytes() const { return pPtr<const char>(poly::Acc(array)); }
};
Written sink() {
  Written w{poly::New(Array, 64, 1), nullptr};
  makePerm(w.array);
  w.stream = poly::New(Stream, w.array, "w");
  makePerm(w.stream);
  return w;
}

// A stream that reads `text`.
object source(const char* text) {
  object a = poly::New(Array, static_cast<std::uint16_t>(std::strlen(text)), 1);
  makePerm(a);
  std::memcpy(pPtr<char>(poly::Acc(a)), text, std::strlen(text));
  object r = poly::New(Stream, a, "r");
  makePerm(r);
  return r;
}

TEST(DirectReads, StringRoutinesOnHeirsReadTheirStringPart) {
  for (const pClass<>& cls : stringHeirs) {
    object heir = poly::New(cls);
    makePerm(heir);
    object str = getAinst(String, heir);
    Written w = sink();
    EXPECT_EQ(poly::Put(heir, w.stream), pMinusOne);
    EXPECT_EQ(w.bytes(), "the heir's text");
    poly::Add(heir, "!");
    EXPECT_EQ(pVal(poly::GetSz(str)), 16);
    EXPECT_STREQ(pPtr<const char>(poly::Acc(str)), "the heir's text!");
    poly::Set(heir, "set");
    EXPECT_STREQ(pPtr<const char>(poly::Acc(str)), "set");
    EXPECT_EQ(poly::Get(heir, source("line\n")), pMinusOne);
    EXPECT_STREQ(pPtr<const char>(poly::Acc(str)), "lin");
  }
}

TEST(DirectReads, StringRoutinesReadADynPartThatMakePartPutIn) {
  object s = replacedDyn();
  makePerm(s);
  Written w = sink();
  EXPECT_EQ(poly::Put(s, w.stream), pMinusOne);
  EXPECT_EQ(w.bytes(), "new block");
  // Add copies the text up to its zero, within the stored length (6) and the block (11).
  poly::Add(s, "+");
  EXPECT_EQ(std::string(pPtr<const char>(poly::Acc(s)), 8), std::string("new bl+\0", 8));
}

TEST(DirectReads, ArrayReSzOnHeirsTakesTheNewBlock) {
  for (const pClass<>& cls : arrayHeirs) {
    object heir = poly::New(cls);
    makePerm(heir);
    // On the part: the three-parent heir's own ReSz is its Dyn part's.
    object array = getAinst(Array, heir);
    EXPECT_EQ(poly::ReSz(array, 8), array);
    EXPECT_EQ(poly::GetEl(heir, 0), poly::Acc(array));
    EXPECT_EQ(pVal(poly::GetSz(getAinst(Dyn, array))), 24);
    EXPECT_EQ(std::string(pPtr<const char>(poly::GetEl(heir, 0))), "array bytes");
  }
}

// The reads skip the dispatch's refresh only where it would change nothing: a receiver that
// has aged is refreshed by the dispatch of the call itself, and ReSz holds it while it makes
// the new block (whose creation runs a collector step), so its age is still fresh after.
TEST(DirectReads, AnAgedReceiverIsRefreshedByItsOwnCall) {
  Written w = sink();
  object s = newString();
  pInstRec(s)->lastAcc = 500;
  poly::Put(s, w.stream);
  EXPECT_EQ(pInstRec(s)->lastAcc, pAccFresh);
  object a = poly::New(Array, 4, 1);
  pInstRec(a)->lastAcc = 500;
  poly::ReSz(a, 6);
  EXPECT_EQ(pInstRec(a)->lastAcc, pAccFresh);
}

// The block an Array's element and byte accesses take (arrayBlock) against what the dispatch
// finds for Acc and GetSz on the Array: the same first byte, and the storage or the block's
// size where that is smaller, over the library's records and the Array parts of heirs.
TEST(DirectReads, ArrayAccessesTakeTheBlockTheDispatchFinds) {
  struct ArrayCase {
    const char* name;
    object (*make)();
  } arrays[] = {
      {"Array", [] { return poly::New(Array, 5, 2); }},
      {"its Dyn part resized",
       [] {
         object a = poly::New(Array, 5, 2);
         poly::ReSz(getAinst(Dyn, a), 30);
         return a;
       }},
      {"a smaller Dyn part put in", [] { return getAinst(Array, replacedDynOf(4)); }},
      {"String's Array part", [] { return getAinst(Array, newString()); }},
      {"Array of {Array}", [] { return arrayOfHeir(oneParent); }},
      {"Array of {Blank, Array}", [] { return arrayOfHeir(twoParents); }},
      {"Array of {Blank, Dyn, Array}", [] { return arrayOfHeir(threeParents); }},
  };
  for (const ArrayCase& c : arrays) {
    SCOPED_TRACE(c.name);
    object a = c.make();
    pHold keep(a);
    const ArrayVars* iv = arrayVars(a);
    auto storage = static_cast<std::uint16_t>(iv->numElems * iv->elemSize);
    auto size = static_cast<std::uint16_t>(pVal(poly::GetSz(a)));
    ArrayBlock b = arrayBlock(a, iv);
    EXPECT_EQ(b.base, pPtr<byte>(poly::Acc(a)));
    EXPECT_EQ(b.room, std::min(size, storage));
    EXPECT_EQ(poly::GetEl(a, 0), iv->elemSize <= b.room ? pObj(b.base) : nullptr);
    poly::SetPos(a, 0);
    EXPECT_EQ(poly::Getc(a), b.room ? pNum(b.base[0]) : pMinusOne);
  }
}

// An emptied Dyn slot: the element and byte accesses leave it to the dispatch, which ends the
// process with the text Acc's dispatch gives there.
TEST(DirectReads, ArrayAccessesOverAnEmptyDynSlotEndAsTheDispatchDoes) {
  struct Access {
    const char* name;
    void (*access)(object);
  } accesses[] = {
      {"Acc", [](object a) { poly::Acc(a); }},
      {"GetEl", [](object a) { poly::GetEl(a, 0); }},
      {"PutEl", [](object a) { poly::PutEl(a, 0, "x"); }},
      {"Getc", [](object a) { poly::Getc(a); }},
      {"Putc", [](object a) { poly::Putc(a, 'x'); }},
      {"Gets of a stream",
       [](object a) {
         char line[4];
         poly::Gets(poly::New(Stream, a, "r"), line, sizeof line);
       }},
  };
  std::string dispatched;
  for (const Access& x : accesses) {
    SCOPED_TRACE(x.name);
    ChildResult c = runChild([&] {
      object a = poly::New(Array, 4, 1);
      makePerm(a);
      pParts(a)[0] = nullptr;
      x.access(a);
    });
    EXPECT_TRUE(aborted(c));
    EXPECT_EQ(c.err.rfind("Fatal internal dataBase error", 0), 0u) << c.err;
    if (dispatched.empty()) dispatched = c.err;
    EXPECT_EQ(c.err, dispatched);
  }
}

}  // namespace
