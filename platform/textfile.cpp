// Writing a whole file at once through the C library.
#include "platform/textfile.h"

#include <cstdio>

bool fileWriteAll(const char* path, const char* data, std::size_t size) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}
