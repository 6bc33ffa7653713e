// The routine tables of all fifty-three operations, empty until start-up fills them.
#include "core/optables.h"

#define POLY_DEFINE_TABLE(name, sigs) \
  pRcdType* p##name##PR = nullptr;    \
  std::int16_t p##name##NA = 0;
POLY_OPERATIONS(POLY_DEFINE_TABLE)
#undef POLY_DEFINE_TABLE
