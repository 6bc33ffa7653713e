// Runs a piece of a test in a child process and reports how it ended and what it wrote.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

struct ChildResult {
  bool exited = false;  // ended through exit or a return from the body
  int exitCode = -1;    // with exited
  int signal = 0;       // the signal that ended it, otherwise
  std::string out;      // everything written to standard output
  std::string err;      // everything written to standard error
};

// The body runs in a fresh fork with its own copy of the core's state; a
// body that returns exits with status 0. Standard input is /dev/null.
ChildResult runChild(const std::function<void()>& body);

// True when the child was ended by abort (SIGABRT).
inline bool aborted(const ChildResult& r) { return !r.exited && r.signal == 6; }

// Inside a child body: on failure, name the check on standard error and exit 1,
// so that the parent's expectPassed shows it.
#define CHILD_CHECK(cond)                                                           \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::fflush(stderr);                                                          \
      std::_Exit(1);                                                                \
    }                                                                               \
  } while (0)

// The child ran to its end with no failed check and nothing on standard error.
#define EXPECT_CHILD_PASSED(result)                      \
  do {                                                   \
    ChildResult r_ = (result);                           \
    EXPECT_TRUE(r_.exited&& r_.exitCode == 0) << r_.err; \
    EXPECT_EQ(r_.err, "");                               \
  } while (0)
