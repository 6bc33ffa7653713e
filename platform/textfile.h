// Writing a whole file at once: the one file output of the system (trace files).
#pragma once

#include <cstddef>

// Creates or replaces the file at `path` with `size` bytes of `data`.
// False when it could not be opened or not written completely, with the
// system's error number in `*error` when it is given. The opening never
// waits: a FIFO that nobody reads is refused at once (false) rather than
// waited for; one with a reader is written to the end.
bool fileWriteAll(const char* path, const char* data, std::size_t size, int* error = nullptr);

// The cause of fileWriteAll's failure with `error`, for a person: the
// system's text, but for a FIFO that nobody reads, which it names so.
const char* fileErrorText(int error);
