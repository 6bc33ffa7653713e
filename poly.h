// The whole library in one include: the object core, start-up, the classes and the kernel.
#pragma once

#include "classes/arryobj.h"
#include "classes/dllink.h"
#include "classes/dllist.h"
#include "classes/dynobj.h"
#include "classes/lintobj.h"
#include "classes/stdstrm.h"
#include "classes/stream.h"
#include "classes/string.h"
#include "core/introspect.h"
#include "core/poly.h"
#include "core/polyini.h"
#include "mtask/mtask.h"
#include "mtask/pipeobj.h"
#include "mtask/sema4obj.h"
#include "mtask/thread.h"
#include "platform/heap.h"
