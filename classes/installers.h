// The class library's installer list, in install order.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include "classes/arryobj.h"
#include "classes/dllink.h"
#include "classes/dllist.h"
#include "classes/dynobj.h"
#include "classes/lintobj.h"
#include "classes/stdstrm.h"
#include "classes/stream.h"
#include "classes/string.h"
#include "core/install.h"

// ORDER INSTALL: a class comes after all of its parents, whose handles its
// record copies and whose registrations rcsAlias reads.
inline constexpr pInstaller classInstallers[] = {
    LInt_Install,   Dyn_Install,     Array_Install,  String_Install,
    Stream_Install, StdStrm_Install, DLLink_Install, DLList_Install,
};

#pragma GCC visibility pop
