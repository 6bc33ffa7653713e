#include "classes/dllink.h"

pClass<object, object> DLLink;

void DLLink_Install() {}
