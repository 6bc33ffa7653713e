#include "classes/dynobj.h"

pClass<std::uint16_t> Dyn;

void Dyn_Install() {}
