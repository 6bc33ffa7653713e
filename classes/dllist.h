// Doubly linked list DLList: a circular list of records that carry a DLLink part.
#pragma once

#include "core/poly.h"

// The class handle; New(DLList) makes an instance.
extern pClass<> DLList;

void DLList_Install();
