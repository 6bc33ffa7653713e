// Writing a whole file at once, opened without waiting for a reader.
#include "platform/textfile.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

namespace {

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;  // a write that moves nothing would never end
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool fileWriteAll(const char* path, const char* data, std::size_t size, int* error) {
  // A FIFO opened for writing waits for a reader, for ever if none comes;
  // opened without waiting, one that nobody reads is refused (ENXIO). The
  // writes wait again as usual, so that a reader gets all of it.
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  bool ok = fd >= 0;
  if (ok) {
    int flags = fcntl(fd, F_GETFL);
    ok = flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 && writeAll(fd, data, size);
    int cause = errno;
    // A file system that reports its failure only at the close counts too.
    if (close(fd) != 0 && ok)
      ok = false;
    else
      errno = cause;
  }
  if (!ok && error) *error = errno;
  return ok;
}

const char* fileErrorText(int error) {
  if (error == ENXIO) return "no process reads the FIFO";
  return strerror(error);
}
