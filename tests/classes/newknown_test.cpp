// poly::NewKnown, the creation of a class whose New routine the caller knows, against New in
// full: the same records for Array and Dyn and for the Array parts of heirs of one, two and
// three parents, the note taken only for the routine the table names, and dropped by a change
// of the tables or a table put in place by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "classes/arryobj_internal.h"
#include "classes/dynobj_internal.h"
#include "core/install.h"
#include "tests/classes/classes.h"

namespace {

// Heirs {Array}, {Blank, Array} and {Blank, Dyn, Array}, each in two forms: one makes its Array
// part with New in full, the other with NewKnown.
enum Heir { oneParent, twoParents, threeParents, heirCount };
pClass<> blank;
pClass<> fullHeirs[heirCount];
pClass<> knownHeirs[heirCount];
poly::pNewNote heirNote;

object newBlank(object instance) {
  pNewScope scope(blank);
  makeInst(blank, &instance);
  return instance;
}

template <Heir H, bool Known>
object newHeir(object instance) {
  object cls = Known ? knownHeirs[H] : fullHeirs[H];
  pNewScope scope(cls);
  makeInst(cls, &instance);
  if (H >= twoParents) poly::New(blank);
  if (H == threeParents) poly::New(Dyn, 6);
  if (Known)
    poly::NewKnown(Array, arrayNew, heirNote, 4, 3);
  else
    poly::New(Array, 4, 3);
  return instance;
}

template <bool Known>
void installHeirs(pClass<> (&heirs)[heirCount], const char* names[]) {
  pInstallClass(heirs[oneParent], names[0], 0, 0, {Array}, newHeir<oneParent, Known>, [] {});
  pInstallClass(heirs[twoParents], names[1], 0, 0, {blank, Array}, newHeir<twoParents, Known>,
                [] {});
  pInstallClass(heirs[threeParents], names[2], 0, 0, {blank, Dyn, Array},
                newHeir<threeParents, Known>, [] {});
}
void install() {
  pInstallClass(blank, "Blank", 0, 0, pParentList<>{}, newBlank, [] {});
  const char* full[] = {"FullUp", "FullTwoUp", "FullThreeUp"};
  installHeirs<false>(fullHeirs, full);
  const char* known[] = {"KnownUp", "KnownTwoUp", "KnownThreeUp"};
  installHeirs<true>(knownHeirs, known);
}
[[maybe_unused]] auto* const env = installClasses({install});

// What a record and every record below it are: class (by name), age, hold count, child link
// (whether it names the holder) and the sizes Array and Dyn keep.
void describe(object x, object holder, std::string& out) {
  instType* rec = pInstRec(x);
  const char* name = pClassName(rec->cls);
  std::string own = name ? name : "?";
  if (own.rfind("Full", 0) == 0 || own.rfind("Known", 0) == 0)
    own = own.substr(own[0] == 'F' ? 4 : 5);  // the two forms of an heir are one shape
  out += own + " " + std::to_string(rec->lastAcc) + " " + std::to_string(rec->held) +
         (rec->child == holder ? " linked" : " unlinked");
  if (rec->cls == Array)
    out += " " + std::to_string(arrayVars(x)->numElems) + "x" +
           std::to_string(arrayVars(x)->elemSize) +
           (arrayVars(x)->base == pPtr<byte>(poly::Acc(pParts(x)[0])) ? " based" : " unbased");
  if (rec->cls == Dyn) out += " " + std::to_string(dynVars(x)->sz);
  out += "; ";
  object* parts = pParts(x);
  for (int i = 0; i < pClassRec(rec->cls)->numPar; ++i)
    if (parts[i]) describe(parts[i], x, out);
}
std::string shape(object x) {
  std::string out;
  describe(x, nullptr, out);
  return out;
}

poly::pNewNote arrayNote;
poly::pNewNote dynNote;

struct Case {
  const char* name;
  object (*full)();
  object (*known)();
  const poly::pNewNote* note;  // the note the known form takes
};
const Case cases[] = {
    {"Array", [] { return poly::New(Array, 5, 2); },
     [] { return poly::NewKnown(Array, arrayNew, arrayNote, 5, 2); }, &arrayNote},
    {"Dyn", [] { return poly::New(Dyn, 9); },
     [] { return poly::NewKnown(Dyn, dynNew, dynNote, 9); }, &dynNote},
    {"{Array}", [] { return poly::New(fullHeirs[oneParent]); },
     [] { return poly::New(knownHeirs[oneParent]); }, &heirNote},
    {"{Blank, Array}", [] { return poly::New(fullHeirs[twoParents]); },
     [] { return poly::New(knownHeirs[twoParents]); }, &heirNote},
    {"{Blank, Dyn, Array}", [] { return poly::New(fullHeirs[threeParents]); },
     [] { return poly::New(knownHeirs[threeParents]); }, &heirNote},
};

// The first known creation takes the full path and notes the record; the second calls the
// routine straight. Both make what New in full makes.
TEST(NewKnown, MakesWhatNewInFullMakes) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string want = shape(c.full());
    EXPECT_EQ(shape(c.known()), want);
    EXPECT_EQ(c.note->epoch, pTablesEpoch);
    EXPECT_EQ(c.note->root, pNewPR);
    EXPECT_EQ(shape(c.known()), want);
  }
}

bool strangerRan = false;
object stranger(object instance, std::uint16_t, std::uint16_t) {
  strangerRan = true;
  return instance;
}

// A caller that names a routine the table does not hold for the class gets the table's, and
// no note: the straight call is only ever the one the table would make.
TEST(NewKnown, TakesTheTablesRoutineWhereItIsAnother) {
  poly::pNewNote note;
  strangerRan = false;
  for (int i = 0; i < 2; ++i) {
    object a = poly::NewKnown(Array, stranger, note, 3, 2);
    EXPECT_EQ(pInstRec(a)->cls, Array);
    EXPECT_EQ(poly::GetNel(a), pNum(3));
  }
  EXPECT_FALSE(strangerRan);
  EXPECT_EQ(note.root, nullptr);
}

// A new class moves the epoch on: the note no longer holds, the next creation takes the full
// path and notes again.
TEST(NewKnown, ANewClassDropsTheNote) {
  poly::pNewNote note;
  poly::NewKnown(Array, arrayNew, note, 2, 2);
  std::uint64_t was = note.epoch;
  static pClass<> late;
  pInstallClass(late, "Late", 0, 0, pParentList<>{}, newBlank, [] {});
  EXPECT_NE(pTablesEpoch, was);
  EXPECT_EQ(shape(poly::NewKnown(Array, arrayNew, note, 2, 2)), shape(poly::New(Array, 2, 2)));
  EXPECT_EQ(note.epoch, pTablesEpoch);
}

// A table put in place by hand, whose record for Array names another routine: a note taken
// on the real table does not hold for it, and the table's routine runs.
TEST(NewKnown, ATableInPlaceByHandIsSearched) {
  poly::pNewNote note;
  poly::NewKnown(Array, arrayNew, note, 2, 2);
  std::vector<pRcdType> copy(pNewPR, pNewPR + pNewNA);
  for (pRcdType& r : copy)
    if (r.cls == Array) r.pRtn = pErase(stranger);
  pRcdType* real = pNewPR;
  pNewPR = copy.data();
  strangerRan = false;
  poly::NewKnown(Array, arrayNew, note, 2, 2);
  pNewPR = real;
  EXPECT_TRUE(strangerRan);
}

}  // namespace
