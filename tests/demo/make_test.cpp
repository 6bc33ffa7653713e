// `make demo` as a person uses it on a terminal: it runs the demo, and Ctrl-C ends both quietly.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/pty.h"

namespace {

TEST(MakeDemo, CtrlCEndsItWithoutAnErrorLine) {
  PtyChild c([] {
    execlp("make", "make", "-s", "-C", POLY_SOURCE_DIR, "--no-print-directory", "demo",
           "BUILD=" POLY_BUILD_DIR, static_cast<char*>(nullptr));
    _exit(127);
  });
  ASSERT_TRUE(c.readUntil("CONTINUE  \r\n", 60000)) << c.out;
  ASSERT_TRUE(c.inKeyMode());
  c.type(" ");
  ASSERT_TRUE(c.readUntil("\r\nPass number: 100 ", 30000));
  c.type("\x03");  // Ctrl-C: the terminal sends SIGINT to make and the demo alike
  ASSERT_TRUE(c.finishReading(10000));
  EXPECT_EQ(c.out.find("Error"), std::string::npos) << c.out.substr(c.out.size() - 200);
  EXPECT_EQ(c.out.find("make:"), std::string::npos) << c.out.substr(c.out.size() - 200);
  bool quiet = (WIFSIGNALED(c.status()) && WTERMSIG(c.status()) == SIGINT) ||
               (WIFEXITED(c.status()) && WEXITSTATUS(c.status()) == 0);
  EXPECT_TRUE(quiet) << c.status();
  EXPECT_TRUE(c.sameAsBefore());
}

}  // namespace
