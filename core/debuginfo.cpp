// The debugger's descriptor: offsets taken from the records themselves, and the addresses of what
// each layer keeps.
#include "core/debuginfo_internal.h"

#include <cstddef>

#include "classes/arryobj.h"
#include "classes/dynobj_internal.h"
#include "classes/lintobj.h"
#include "classes/string.h"
#include "core/collector_internal.h"
#include "core/dispatch_internal.h"
#include "core/names_internal.h"
#include "core/stats.h"
#include "mtask/debugparts_internal.h"
#include "mtask/slots.h"
#include "mtask/thread_internal.h"
#include "platform/debugparts.h"

namespace {

struct opDebugEntry {
  const char* name;
  pRcdType* const* table;
  const std::int16_t* count;
};

#define POLY_OP_DEBUG(name, sigs) {#name, &p##name##PR, &p##name##NA},
const opDebugEntry opsAt[] = {POLY_OPERATIONS(POLY_OP_DEBUG)};
#undef POLY_OP_DEBUG

constexpr std::uint64_t numOps = sizeof opsAt / sizeof opsAt[0];

// A Thread's variables lie past its header and its one part handle.
constexpr std::uint64_t threadVar(std::size_t offset) {
  return sizeof(instType) + ThreadParents::count * sizeof(object) + offset;
}

}  // namespace

// LInt keeps its value as the first and only instance variable (the
// descriptor test checks it against what Acc answers).
extern "C" constinit const polyDebugInfo poly_debug_info = {
    {'p', 'o', 'l', 'y', 'd', 'b', 'g', '\0'},
    polyDebugVersion,
    sizeof(polyDebugInfo) / 8,
    pGenShift,
    pInstLow,
    pInstHigh,
    alignof(instType),
    sizeof(instType),
    offsetof(instType, lastAcc),
    offsetof(instType, verify),
    offsetof(instType, cls),
    offsetof(instType, child),
    sizeof(clsType),
    offsetof(clsType, ivSize),
    offsetof(clsType, numPar),
    &classList,
    &numClasses,
    sizeof(classEntry),
    offsetof(classEntry, cls),
    offsetof(classEntry, name),
    opsAt,
    numOps,
    sizeof(opDebugEntry),
    sizeof(pRcdType),
    offsetof(pRcdType, cls),
    offsetof(pRcdType, owner),
    offsetof(pRcdType, pRtn),
    &pNullsDebug,
    &pCollector,
    offsetof(pCollectorType, numInst),
    offsetof(pCollectorType, ageDcr),
    offsetof(pCollectorType, shftVal),
    &pCollectCounts,
    &heapDebug,
    &LInt.h,
    &Dyn.h,
    &Array.h,
    &String.h,
    0,
    offsetof(DynVars, sz),
    offsetof(DynVars, b),
    &Thread.h,
    &taskSlotsIn,
    &kernelDebug,
    threadVar(offsetof(ThreadVars, stkIndx)),
    threadVar(offsetof(ThreadVars, flags)),
    threadVar(offsetof(ThreadVars, priority)),
    threadUsed,
    threadBlocked,
    threadCurrent,
    &stackDebug,
    &stackMarkDebug,
    POLY_HOOKS,
};

static_assert(sizeof(void*) != 8 || sizeof(polyDebugInfo) % 8 == 0);
