// The console's standard output buffering.
#include "platform/console.h"

#include <unistd.h>

#include <cstdio>

namespace {
// Large enough that a redirected demo run writes in big blocks.
constexpr std::size_t fileBufferSize = 1 << 16;
}  // namespace

void consoleBufferOutput() {
  if (isatty(STDOUT_FILENO))
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  else
    std::setvbuf(stdout, nullptr, _IOFBF, fileBufferSize);
}
