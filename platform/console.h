// The console's standard output: buffering chosen for where it goes.
#pragma once

// Standard output fully buffered when it is not a terminal, so that a
// redirected run is fast; line-buffered on a terminal, so that a person
// sees each line as it comes. Call before the first output.
void consoleBufferOutput();
