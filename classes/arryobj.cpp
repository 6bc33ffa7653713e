#include "classes/arryobj.h"

pClass<std::uint16_t, std::uint16_t> Array;

void Array_Install() {}
