// Linked into a test executable, turns the collector's stress setting on before any test runs.
#include "core/collector_internal.h"

namespace {
// Every creation then first runs an emergency pass: an instance nobody uses
// is gone after at most four more creations.
const bool stressOn = (pStressCollect = true);
}  // namespace
