#include "mtask/sema4obj.h"

pClass<std::int16_t> Sema4;

void Sema4_Install() {}
