// Pipe: a byte buffer with a lock and a reading and a writing stream.
#pragma once

#include "core/poly.h"

// The class handle; New(Pipe, std::uint16_t size) makes an instance.
extern pClass<std::uint16_t> Pipe;

void Pipe_Install();
