// A class of the program's own: a labelled counter that is both a String (its label) and an LInt.
#include <poly.h>

#include <cstdint>
#include <cstdio>

// The class handle names what New takes: the label, the first value, the step.
pClass<const char*, std::int32_t, std::int32_t> Counter;

namespace {

// One set for the whole class, in the class record.
struct ClsVars {
  std::int32_t made;  // counters made so far
};

// One set per counter, after its two parts.
struct InstVars {
  std::int32_t step;
};

// The value lives in the LInt part; Acc on that part gives its address.
std::int32_t valueOf(object self) { return *pPtr<std::int32_t>(poly::Acc(getAinst(LInt, self))); }

// Acc on the counter itself reaches the label: the String side comes first.
const char* labelOf(object self) { return pPtr<const char>(poly::Acc(self)); }

object New(object instance, const char* label, std::int32_t start, std::int32_t step) {
  pNewScope scope(Counter);
  auto* iv = static_cast<InstVars*>(makeInst(Counter, &instance));
  iv->step = step;
  // Part 0, then part 1, parents in order. A part refused (a label too long
  // for one block) leaves nothing half-built behind.
  if (!poly::New(String, label) || !poly::New(LInt, start)) return unmakeInst(instance);
  ++pClsVars<ClsVars>(Counter)->made;
  return instance;
}

// Advances the count by the step. Answers the new value as a number.
object Next(object self) {
  std::int32_t v = valueOf(self) + pInstVars<InstVars>(self)->step;
  poly::Set(getAinst(LInt, self), v);
  return pNum(v);
}

// "label: value" and a line end on the stream. Answers -1 when written, null when not.
object Put(object self, object stream) {
  object n = poly::Print(stream, "%s: %ld\n", labelOf(self), static_cast<long>(valueOf(self)));
  return n == pMinusOne ? nullptr : pMinusOne;
}

}  // namespace

void Counter_Install() {
  pInstallClass(Counter, "Counter", sizeof(ClsVars), sizeof(InstVars), {String, LInt}, New, [] {
    addPFunc(Counter, poly::opNext, Next);
    addPFunc(Counter, poly::opPut, Put);  // masks the String's Put, which writes the label alone
    addPNull(Counter, poly::opGet);       // a label is fixed: reading a line into it does nothing
  });
}

int main() {
  // The program's installers run after the library's, before start-up closes.
  polyInit({Counter_Install});
  object out = poly::New(StdStrm, stdout);
  object in = poly::New(StdStrm, stdin);
  object apples = poly::New(Counter, "apples", 0, 1);
  object pears = poly::New(Counter, "pears", 10, 5);
  // Counters have no Kill of their own: without this the collector would take them.
  for (object o : {out, in, apples, pears}) makePerm(o);

  poly::Put(apples, out);
  for (int i = 0; i < 3; ++i) poly::Next(apples);
  poly::Put(apples, out);
  poly::Print(out, "pears step to %ld\n", static_cast<long>(pVal(poly::Next(pears))));
  poly::Put(pears, out);

  // Inherited routines run on the part that owns them.
  poly::Print(out, "the label \"%s\" is %ld characters long\n", labelOf(pears),
              static_cast<long>(pVal(poly::GetSz(pears))));
  poly::Print(out, "pears in hex: %s\n", pPtr<const char>(poly::ToAlt(pears)));

  // The masked Get answers the counter and reads nothing.
  bool untouched = poly::Get(apples, in) == apples;
  poly::Print(out, "Get on a counter %s\n", untouched ? "does nothing" : "read a line");
  poly::Print(out, "%ld counters made\n", static_cast<long>(pClsVars<ClsVars>(Counter)->made));
  return 0;
}
