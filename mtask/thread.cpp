#include "mtask/thread.h"

pClass<std::int16_t> Thread;

void Thread_Install() {}
