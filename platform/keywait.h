// Waiting for a key press on standard input, leaving it unread.
#pragma once

// Blocks, without using the processor, until a key press is waiting on
// standard input; the key itself stays unread. On a terminal any key counts
// without Enter and is not echoed. Otherwise waiting input, or the end of
// input, counts as the key, so a redirected run goes straight on. A stop
// that is due (stopRequested) ends the wait too, or skips it. Standard
// output is flushed first, so that a prompt is seen before the wait.
void keyWait();
