// A test-only stream that answers Puts alone, collecting the text, for reading descriptions back.
#pragma once

#include <string>

#include "core/poly.h"

extern pClass<> Sink;
extern std::string sinkText;  // everything Puts was given

// Installs Sink (no parents) and names it "Sink".
void Sink_Install();

// The lines of one operation in a description, its header included; empty
// when the operation is not there.
std::string operationBlock(const std::string& description, const std::string& op);
