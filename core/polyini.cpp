// Start-up: the installer list, in install order.
#include "core/polyini.h"

#include "classes/arryobj.h"
#include "classes/dllink.h"
#include "classes/dllist.h"
#include "classes/dynobj.h"
#include "classes/lintobj.h"
#include "classes/stdstrm.h"
#include "classes/stream.h"
#include "classes/string.h"
#include "core/classdef.h"
#include "mtask/pipeobj.h"
#include "mtask/sema4obj.h"
#include "mtask/thread.h"

namespace {
// ORDER INSTALL: a class comes after all of its parents, whose handles its
// record copies and whose registrations rcsAlias reads.
void (*const installers[])() = {
    LInt_Install,    Dyn_Install,    Array_Install,  String_Install,
    Stream_Install,  StdStrm_Install, DLLink_Install, DLList_Install,
    Thread_Install,  Sema4_Install,  Pipe_Install,
};
}  // namespace

void polyInit() {
  for (auto install : installers) install();
  rmvAlias();
}
