#include "classes/stream.h"

pClass<object, const char*> Stream;

void Stream_Install() {}
