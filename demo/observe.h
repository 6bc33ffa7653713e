// The demonstration's looks inside: --trace FILE and --stats, set up from its command line.
#pragma once

// Reads the command line: `--trace FILE` starts a trace written to FILE
// when the program stops; `--stats` writes the statistics and the task list
// to standard error when it stops. Neither changes standard output. Any
// other argument ends the program with a usage text on standard error and
// status 2.
void observeArgs(int argc, char** argv);
