// Start-up: the layers' installer lists, lowest layer first, then the program's own.
#include "core/polyini.h"

#include "classes/installers.h"
#include "core/classdef.h"
#include "core/debuginfo_internal.h"
#include "mtask/installers.h"

void polyInit() { polyInit({}); }

void polyInit(std::initializer_list<void (*)()> more) {
  for (pInstaller install : classInstallers) install();
  for (pInstaller install : kernelInstallers) install();
  for (auto install : more) install();
  rmvAlias();
  // The one reference that keeps the debugger's descriptor in a program
  // linked with libpoly.a, whose linker takes only what something uses.
  asm volatile("" : : "r"(&poly_debug_info));
}
