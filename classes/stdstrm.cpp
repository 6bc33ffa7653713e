#include "classes/stdstrm.h"

pClass<std::FILE*> StdStrm;

void StdStrm_Install() {}
