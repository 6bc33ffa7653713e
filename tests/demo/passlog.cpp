// Reading the demonstration's pass lines back.
#include "tests/demo/passlog.h"

#include <cstdlib>
#include <cstring>

namespace {

// Walks the captured text with one cursor. Carriage returns go first, then each pass is matched
// piece by piece against the fixed texts below and its free figure is stored. The first mismatch
// ends the walk, either as a tolerated cut tail or as an error.
const char passHead[] = "\nPass number: ";
const char memHead[] = "      mem left: ";
const char passTail[] = " Paragraphs.    !!!";
const char reminder[] = "\nStill Here !!!!";

std::string withoutCarriageReturns(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

// Reads the digits at `pos` in the given base; -1 when there are none.
long long number(const std::string& s, std::size_t& pos, int base) {
  std::size_t start = pos;
  const char* digits = base == 10 ? "0123456789" : "0123456789abcdef";
  while (pos < s.size() && s[pos] != '\0' && std::strchr(digits, s[pos])) ++pos;
  if (pos == start) return -1;
  return std::strtoll(s.substr(start, pos - start).c_str(), nullptr, base);
}

// Moves pos past the text only on a match; on a mismatch the cursor stays put.
bool expect(const std::string& s, std::size_t& pos, const char* text) {
  std::size_t n = std::strlen(text);
  if (s.compare(pos, n, text) != 0) return false;
  pos += n;
  return true;
}

}  // namespace

PassLog parsePasses(std::string text) {
  text = withoutCarriageReturns(text);
  PassLog log;
  std::size_t pos = 0;
  for (std::uint32_t n = 1; pos < text.size(); ++n) {
    std::size_t passStart = pos;
    // The chain stops at the first mismatch, and a skipped or repeated pass number fails because
    // it must equal n.
    bool ok =
        expect(text, pos, passHead) && number(text, pos, 10) == n && expect(text, pos, memHead);
    long long mem = ok ? number(text, pos, 16) : -1;
    ok = ok && mem >= 0 && expect(text, pos, passTail);
    if (ok && n % 1000 == 0) ok = expect(text, pos, reminder);
    if (!ok) {
      // Only the very last pass may be cut short: a tail with no line of its own.
      bool tail =
          text.size() - passStart < 120 && text.find('\n', passStart + 1) == std::string::npos;
      // The error stays empty and lastComplete stays false, which is how a caller recognises a cut
      // run.
      if (tail) return log;
      log.error = "pass " + std::to_string(n) + " malformed at byte " + std::to_string(passStart) +
                  ": " + text.substr(passStart, 80);
      return log;
    }
    log.mem.push_back(static_cast<std::uint32_t>(mem));
  }
  log.lastComplete = true;
  return log;
}
