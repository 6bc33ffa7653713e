// Start-up: the installer list, in install order, with the names of the classes.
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
#include "core/introspect.h"
#include "mtask/pipeobj.h"
#include "mtask/sema4obj.h"
#include "mtask/thread.h"

namespace {

struct installer {
  void (*install)();
  const object* cls;  // the class handle the installer sets
  const char* name;
};

// ORDER INSTALL: a class comes after all of its parents, whose handles its
// record copies and whose registrations rcsAlias reads.
const installer installers[] = {
    {LInt_Install, &LInt.h, "LInt"},       {Dyn_Install, &Dyn.h, "Dyn"},
    {Array_Install, &Array.h, "Array"},    {String_Install, &String.h, "String"},
    {Stream_Install, &Stream.h, "Stream"}, {StdStrm_Install, &StdStrm.h, "StdStrm"},
    {DLLink_Install, &DLLink.h, "DLLink"}, {DLList_Install, &DLList.h, "DLList"},
    {Thread_Install, &Thread.h, "Thread"}, {Sema4_Install, &Sema4.h, "Sema4"},
    {Pipe_Install, &Pipe.h, "Pipe"},
};

}  // namespace

void polyInit() { polyInit({}); }

void polyInit(std::initializer_list<void (*)()> more) {
  for (const installer& i : installers) {
    i.install();
    pNameClass(*i.cls, i.name);
  }
  for (auto install : more) install();
  rmvAlias();
}
