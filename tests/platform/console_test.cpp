// The console's buffering: standard output to a file or pipe goes out in blocks of 64 KiB.
#include "platform/console.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/child.h"

namespace {

// Bytes waiting in the pipe behind fd.
int waiting(int fd) {
  int n = -1;
  ioctl(fd, FIONREAD, &n);
  return n;
}

TEST(Console, ARedirectedOutputHoldsFarMoreThanAFileBlock) {
  EXPECT_CHILD_PASSED(runChild([] {
    int ends[2];
    CHILD_CHECK(pipe(ends) == 0);
    CHILD_CHECK(dup2(ends[1], STDOUT_FILENO) == STDOUT_FILENO);
    consoleBufferOutput();
    // Well past the 4 KiB block the C library would choose by itself, and
    // short of the pipe's capacity, so a write could not block.
    std::string text(40000, 'x');
    std::fputs(text.c_str(), stdout);
    CHILD_CHECK(waiting(ends[0]) == 0);
    std::fflush(stdout);
    CHILD_CHECK(waiting(ends[0]) == 40000);
  }));
}

}  // namespace
