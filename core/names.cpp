// Class names as texts write them, and the receiver of a fatal text's second line.
#include <cstdio>

#include "core/dispatch.h"
#include "core/error.h"
#include "core/names_internal.h"

const char* pClassLabel(object cls, char (&buf)[32]) {
  int i = pClassIndex(cls);
  if (i >= 0 && classList[i].name) return classList[i].name;
  if (i >= 0)
    std::snprintf(buf, sizeof buf, "class#%d", i + 1);
  else
    std::snprintf(buf, sizeof buf, "class@%p", static_cast<void*>(cls));
  return buf;
}

bool pNameReceiver(object h, bool mayRead, char* out, std::size_t size) {
  char buf[32];
  if (pClassIndex(h) >= 0)
    std::snprintf(out, size, "the class %s", pClassLabel(h, buf));
  else if (mayRead && pIsInstance(h))
    std::snprintf(out, size, "an instance of %s", pClassLabel(pInstRec(h)->cls, buf));
  else
    return false;
  return true;
}
