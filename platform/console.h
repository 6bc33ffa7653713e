// The console's standard output: buffering chosen for where it goes.
#pragma once

// Standard output fully buffered when it is not a terminal, so that a
// redirected run is fast; line-buffered on a terminal, so that a person
// sees each line as it comes. Call before the first output.
void consoleBufferOutput();

// Ends the program that is done: writes out standard output and leaves with
// status 0. When the output fails (or had failed), it names the cause on
// standard error instead, as "polytest: standard output: No space left on
// device", and leaves with status 1.
[[noreturn]] void consoleEnd();
