// The kernel's installer list, in install order; it runs after the class library's.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include "../core/install.h"
#include "pipeobj.h"
#include "queueobj.h"
#include "sema4obj.h"
#include "thread.h"

// ORDER INSTALL: Thread needs DLLink, Sema4 DLList, Pipe Sema4 and Array, Queue Dyn (and
// Sema4 for its waiting rooms).
inline constexpr pInstaller kernelInstallers[] = {Thread_Install, Sema4_Install, Pipe_Install,
                                                  Queue_Install};

#pragma GCC visibility pop
