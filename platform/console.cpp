// The console's standard output buffering.
#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

void consoleEnd() {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) std::exit(0);
  int cause = errno != 0 ? errno : EIO;
  std::fprintf(stderr, "%s: standard output: %s\n", program_invocation_short_name,
               std::strerror(cause));
  std::exit(1);
}
