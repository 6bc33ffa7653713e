// Start-up: the layers' installer lists, lowest layer first, then the program's own.
#include "core/polyini.h"

#include "classes/installers.h"
#include "core/classdef.h"
#include "mtask/installers.h"

void polyInit() { polyInit({}); }

void polyInit(std::initializer_list<void (*)()> more) {
  for (pInstaller install : classInstallers) install();
  for (pInstaller install : kernelInstallers) install();
  for (auto install : more) install();
  rmvAlias();
}
