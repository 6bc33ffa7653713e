#include "classes/string.h"

pClass<const char*> String;

void String_Install() {}
