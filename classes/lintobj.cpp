#include "classes/lintobj.h"

pClass<std::int32_t> LInt;

void LInt_Install() {}
