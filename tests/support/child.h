// Runs a piece of a test in a child process and reports how it ended and what it wrote.
#pragma once

#include <functional>
#include <string>

struct ChildResult {
  bool exited = false;    // ended through exit or a return from the body
  int exitCode = -1;      // with exited
  int signal = 0;         // the signal that ended it, otherwise
  std::string out;        // everything written to standard output
  std::string err;        // everything written to standard error
};

// The body runs in a fresh fork with its own copy of the core's state; a
// body that returns exits with status 0. Standard input is /dev/null.
ChildResult runChild(const std::function<void()>& body);

// True when the child was ended by abort (SIGABRT).
inline bool aborted(const ChildResult& r) { return !r.exited && r.signal == 6; }
