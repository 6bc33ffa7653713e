// Array: the bulk byte moves of a raw stream transfer over an Array.
#include <cstring>

#include "classes/arryobj_internal.h"

namespace {

// The bytes from the position to the end; none at or past it (after a ReSz).
std::uint16_t room(const ArrayBytes& a, std::uint16_t pos) {
  return static_cast<std::uint16_t>(pos < a.size ? a.size - pos : 0);
}

std::uint16_t least(std::uint16_t x, std::uint16_t y) { return x < y ? x : y; }

// Copies n bytes forward; where the two spans meet, one byte after the other,
// so that a byte stored may be one read later, as a run of steps would see it.
void copyForward(byte* to, const byte* from, std::size_t n) {
  if (!bytesMeet(to, n, from, n)) {
    std::memcpy(to, from, n);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
}

// The moves one step at a time, for bytes of the caller's that lie over the
// position: every step takes the position (and the storage) afresh.
[[gnu::noinline]] ArrayRun putsBySteps(ArrayCalls st, const char* s) {
  ArrayRun run{0, false, 0};
  for (; *s; ++s) {
    object rv = st.put(*s);
    if (rv == pMinusOne) return ArrayRun{run.moved, true, run.last};
    run = ArrayRun{static_cast<std::uint16_t>(run.moved + 1), false, static_cast<byte>(pVal(rv))};
  }
  return run;
}

[[gnu::noinline]] ArrayRun getsBySteps(ArrayCalls st, char* d, std::uint16_t n) {
  std::uint16_t x = 0;
  while (x < n) {
    object rv = st.get();
    if (rv == pMinusOne) return ArrayRun{x, true, 0};
    d[x] = static_cast<char>(pVal(rv));
    if (d[x++] == '\n') break;
  }
  return ArrayRun{x, false, 0};
}

[[gnu::noinline]] ArrayRun writeBySteps(ArrayCalls st, const byte* p, std::uint16_t n) {
  for (std::uint16_t i = 0; i < n; ++i)
    if (st.put(p[i]) == pMinusOne) return ArrayRun{i, true, 0};
  return ArrayRun{n, false, 0};
}

[[gnu::noinline]] ArrayRun readBySteps(ArrayCalls st, byte* p, std::uint16_t n) {
  for (std::uint16_t i = 0; i < n; ++i) {
    object rv = st.get();
    if (rv == pMinusOne) return ArrayRun{i, true, 0};
    p[i] = static_cast<byte>(pVal(rv));
  }
  return ArrayRun{n, false, 0};
}

bool overPosition(const ArrayBytes& a, const void* mem, std::size_t n) {
  return bytesMeet(mem, n, a.curPos, sizeof *a.curPos);
}

}  // namespace

// Each move below keeps the position in a local while the bytes move and
// stores it back once, unless the caller's bytes it reads or stores lie over
// the position: one step at a time would see it change there.

ArrayRun arrayPuts(object part, const char* s) {
  ArrayBytes a = arrayBytesOf(part, arrayVars(part));
  std::uint16_t pos = *a.curPos;
  std::uint16_t space = room(a, pos);
  // The text is read up to the byte that meets the end, if it goes on so far.
  if (overPosition(a, s, space + std::size_t{1})) return putsBySteps(ArrayCalls{part}, s);
  byte* to = a.base + pos;
  std::size_t i = 0;
  byte last = 0;
  for (; s[i] && i < space; ++i) to[i] = last = static_cast<byte>(s[i]);
  *a.curPos = static_cast<std::uint16_t>(pos + i);
  // A character left over met the end.
  return ArrayRun{static_cast<std::uint16_t>(i), s[i] != 0, last};
}

ArrayRun arrayGets(object part, char* d, std::uint16_t n) {
  ArrayBytes a = arrayBytesOf(part, arrayVars(part));
  std::uint16_t pos = *a.curPos;
  std::uint16_t k = least(n, room(a, pos));
  if (overPosition(a, d, k)) return getsBySteps(ArrayCalls{part}, d, n);
  const byte* from = a.base + pos;
  std::uint16_t x = 0;
  bool line = false;
  if (k > 0 && !bytesMeet(d, k, from, k)) {
    // Apart, the line is found first and copied whole.
    const void* lf = std::memchr(from, '\n', k);
    line = lf != nullptr;
    x = line ? static_cast<std::uint16_t>(static_cast<const byte*>(lf) - from + 1) : k;
    std::memcpy(d, from, x);
  }
  while (x < k && !line) {
    char c = static_cast<char>(from[x]);
    d[x++] = c;
    line = c == '\n';
  }
  *a.curPos = static_cast<std::uint16_t>(pos + x);
  // Short of n without a line end, the next byte was the end.
  return ArrayRun{x, !line && x < n, 0};
}

ArrayRun arrayWrite(object part, const byte* p, std::uint16_t n) {
  ArrayBytes a = arrayBytesOf(part, arrayVars(part));
  std::uint16_t pos = *a.curPos;
  std::uint16_t k = least(n, room(a, pos));
  if (overPosition(a, p, k)) return writeBySteps(ArrayCalls{part}, p, n);
  copyForward(a.base + pos, p, k);
  *a.curPos = static_cast<std::uint16_t>(pos + k);
  return ArrayRun{k, k < n, 0};
}

ArrayRun arrayRead(object part, byte* p, std::uint16_t n) {
  ArrayBytes a = arrayBytesOf(part, arrayVars(part));
  std::uint16_t pos = *a.curPos;
  std::uint16_t k = least(n, room(a, pos));
  if (overPosition(a, p, k)) return readBySteps(ArrayCalls{part}, p, n);
  copyForward(p, a.base + pos, k);
  *a.curPos = static_cast<std::uint16_t>(pos + k);
  return ArrayRun{k, k < n, 0};
}
