// Reading the demonstration's pass lines back: format, order, reminders and free figures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a run's output after the prompt holds, pass by pass.
struct PassLog {
  std::vector<std::uint32_t> mem;  // mem[n - 1]: the free figure of pass n
  std::string error;               // the first fault found, empty when none
  bool lastComplete = false;       // the text ends right after a complete pass
};

// Parses the passes of `text` (line ends "\n" or "\r\n"). Each pass must be
// "\nPass number: N      mem left: H Paragraphs.    !!!", N counting up from 1
// with no gap, followed by "\nStill Here !!!!" exactly when N is a multiple
// of 1000. A pass cut short at the very end is allowed and marked incomplete.
PassLog parsePasses(std::string text);
