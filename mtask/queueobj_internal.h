// Queue's waiting rooms, for the invariant checkers of the tests.
#pragma once

#include "core/poly.h"

// The Sema4 whose list holds the tasks waiting to send on the queue (a
// Queue itself, not an heir), and the one of those waiting to receive. Their
// counts stay 0: they serve only as waiting lists with deadlines.
object queueSenders(object queue);
object queueReceivers(object queue);
