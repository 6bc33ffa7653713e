// The collector's record for tests: its fields under the names they have in the design, so that
// a test reads and sets them as the ageing rules name them.
#pragma once

#include "core/collector_internal.h"

inline object*& start = pCollector.start;
inline object*& end = pCollector.end;
inline object*& head = pCollector.head;
inline object*& tail = pCollector.tail;
inline std::int16_t& numInst = pCollector.numInst;
inline std::int16_t& ageDcr = pCollector.ageDcr;
inline std::int16_t& shftVal = pCollector.shftVal;
inline std::int32_t& timeVal = pCollector.timeVal;
inline std::int16_t& ErrMem = pCollector.ErrMem;
inline std::int16_t& Killed = pCollector.Killed;
