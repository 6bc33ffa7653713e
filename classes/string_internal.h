// String's reads of its storage: the text and the bytes it has, taken from the Dyn part under
// its Array part without a dispatch where the records are the library's own.
#pragma once

#include <cstddef>

#include "classes/arryobj_internal.h"
#include "classes/dynobj_internal.h"
#include "classes/string.h"

// The variables of the Dyn part under a String's Array part when the records
// are exactly String -> Array -> Dyn, else null (an heir's record, an empty
// slot), and then the dispatch answers. As for arrayDynExact, the read keeps
// the dispatch's access refresh (of the String) and skips the rest, whose
// instance check a String the caller holds cannot fail.
inline DynVars* stringDynExact(object str) {
  if (!str) return nullptr;
  instType* rec = pInstRec(str);
  if (rec->cls != String) return nullptr;
  DynVars* d = arrayDynBelow(pParts(str)[0]);
  if (d) dynReadRefresh(rec);
  return d;
}

// What Acc on the String answers: the first byte of its text.
inline char* stringText(object str) {
  if (DynVars* d = stringDynExact(str)) [[likely]]
    return dynBytes(d);
  return pPtr<char>(poly::Acc(str));
}

// The text, and what GetSz on the Dyn part answers: the bytes the storage
// really has (the inherited ReSz can shrink it below slen + 1, and a Dyn put
// in by makePart can be of any size).
struct StringStorage {
  char* text;
  std::size_t room;
};
inline StringStorage stringStorage(object str) {
  if (DynVars* d = stringDynExact(str)) [[likely]]
    return {dynBytes(d), d->sz};
  char* text = pPtr<char>(poly::Acc(str));
  return {text, static_cast<std::size_t>(pVal(poly::GetSz(getAinst(Dyn, str))))};
}
