// List link DLLink: the forward and backward links of a circular list.
#pragma once

#include "core/poly.h"

// The class handle; New(DLLink, object flink, object blink) makes an instance.
extern pClass<object, object> DLLink;

void DLLink_Install();
