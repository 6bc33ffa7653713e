// Writing a whole file: replaced in full, and a FIFO refused at once without a reader, written to
// the end with one.
#include "platform/textfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/child.h"

namespace {

// A folder of its own for the files of one test, removed with them.
struct TempDir {
  std::string path;
  TempDir() {
    char name[] = "/tmp/poly-textfile-XXXXXX";
    if (!mkdtemp(name)) std::abort();
    path = name;
  }
  ~TempDir() { std::system(("rm -rf " + path).c_str()); }
};

std::string contentOf(const std::string& path) {
  std::string text;
  int fd = open(path.c_str(), O_RDONLY);
  char buf[4096];
  for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<std::size_t>(n));
  if (fd >= 0) close(fd);
  return text;
}

TEST(FileWriteAll, ReplacesTheWholeFile) {
  TempDir dir;
  std::string path = dir.path + "/f";
  std::string longer(10000, 'a');
  ASSERT_TRUE(fileWriteAll(path.c_str(), longer.data(), longer.size()));
  ASSERT_TRUE(fileWriteAll(path.c_str(), "short", 5));
  EXPECT_EQ(contentOf(path), "short");
  EXPECT_FALSE(fileWriteAll((dir.path + "/no/such/dir").c_str(), "x", 1));
}

// In a child with an alarm: an open that waited for a reader would hang.
TEST(FileWriteAll, AFifoNobodyReadsIsRefusedAtOnce) {
  TempDir dir;
  std::string fifo = dir.path + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_CHILD_PASSED(runChild([&] {
    alarm(5);
    CHILD_CHECK(!fileWriteAll(fifo.c_str(), "x", 1));
  }));
}

// Far more than the pipe holds: the writes wait for the reader, as a file
// opened without waiting must not keep that mode for its writes.
TEST(FileWriteAll, AFifoWithAReaderGetsItAll) {
  TempDir dir;
  std::string fifo = dir.path + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_CHILD_PASSED(runChild([&] {
    alarm(5);
    int in = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    CHILD_CHECK(in >= 0);
    std::string sent(1 << 20, 'p');
    for (std::size_t i = 0; i < sent.size(); i += 4093) sent[i] = static_cast<char>('a' + i % 26);
    bool written = false;
    std::thread writer([&] { written = fileWriteAll(fifo.c_str(), sent.data(), sent.size()); });
    std::string got;
    char buf[1 << 16];
    for (;;) {
      pollfd p = {in, POLLIN, 0};
      poll(&p, 1, 1000);
      ssize_t n = read(in, buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<std::size_t>(n));
      if (n == 0 && got.size() > 0) break;  // the writer has closed it
    }
    writer.join();
    CHILD_CHECK(written);
    CHILD_CHECK(got == sent);
  }));
}

}  // namespace
