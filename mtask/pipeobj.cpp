#include "mtask/pipeobj.h"

pClass<std::uint16_t> Pipe;

void Pipe_Install() {}
