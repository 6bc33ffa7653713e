// The console's standard output buffering.
#include "platform/console.h"

#include <unistd.h>

#include <cstdio>

namespace {
// Large enough that a redirected demo run writes in big blocks. The buffer
// is our own: given none, the C library picks the file's block size (4 KiB)
// whatever size is asked for. It lives as long as the process, so the flush
// at exit still finds it.
constexpr std::size_t fileBufferSize = 1 << 16;
char fileBuffer[fileBufferSize];
}  // namespace

void consoleBufferOutput() {
  if (isatty(STDOUT_FILENO))
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  else
    std::setvbuf(stdout, fileBuffer, _IOFBF, fileBufferSize);
}
