// The class library's installer list, in install order.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include "../core/install.h"
#include "arryobj.h"
#include "dllink.h"
#include "dllist.h"
#include "dynobj.h"
#include "lintobj.h"
#include "stdstrm.h"
#include "stream.h"
#include "string.h"

// ORDER INSTALL: a class comes after all of its parents, whose handles its
// record copies and whose registrations rcsAlias reads.
inline constexpr pInstaller classInstallers[] = {
    LInt_Install,   Dyn_Install,     Array_Install,  String_Install,
    Stream_Install, StdStrm_Install, DLLink_Install, DLList_Install,
};

#pragma GCC visibility pop
