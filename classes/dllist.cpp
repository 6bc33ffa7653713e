#include "classes/dllist.h"

pClass<> DLList;

void DLList_Install() {}
