// The terminal on standard input held in key-wait mode, and put back on every way out.
#pragma once

// Switches the terminal on standard input to non-canonical input without
// echo, so that one key is input of its own and is not shown. Until
// termRestore, the saved settings come back at exit and before a fatal
// signal ends the process, and while the process is stopped for job control
// (Ctrl-Z): continued in the foreground, it is in key mode again. False, with nothing changed, when
// standard input is not a terminal.
bool termKeyMode();

// Puts the saved settings back without discarding input that is waiting.
void termRestore();
