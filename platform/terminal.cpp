// The terminal on standard input held in key-wait mode, and put back on every way out.
#include "platform/terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// The signals whose default ends the process; ignored ones and those with
// a handler of someone else's are left as they are.
constexpr int fatalSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,
                                SIGBUS,  SIGFPE,  SIGSEGV, SIGPIPE, SIGALRM, SIGTERM,
                                SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGSYS};

// Job control: stopped with Ctrl-Z, the terminal goes back to the shell's
// settings; continued, it is in key mode again, as a full-screen program's.
constexpr int jobSignals[] = {SIGTSTP, SIGCONT};

termios saved;
termios keyMode;
volatile sig_atomic_t changed = 0;
volatile sig_atomic_t holding = 0;  // from termKeyMode to termRestore
struct sigaction kept[NSIG];
bool guarded[NSIG];

// Async-signal-safe: tcsetattr is, and nothing else is touched.
void putBack() {
  if (!changed) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  changed = 0;
}

void atExit() { putBack(); }

// Restores the terminal, then lets the signal do what it would have done:
// it is blocked while this runs, so the raised one arrives on return.
void onFatal(int sig) {
  int e = errno;
  putBack();
  sigaction(sig, &kept[sig], nullptr);
  raise(sig);
  errno = e;
}

// Async-signal-safe as putBack. Set even when it seems set: after a stop
// this program did not see (SIGSTOP) the shell may have changed the modes.
// Only while the program is the terminal's foreground: continued in the
// background (bg), a change would stop it again.
void keyModeAgain() {
  if (!holding || tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
  sig_atomic_t was = changed;
  changed = 1;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &keyMode) != 0) changed = was;
}

// Stops the process as SIGTSTP would have, with the terminal put back first;
// when the stop does not happen (an orphaned process group ignores it) or
// is over, key mode comes back at once.
void onStop(int sig) {
  int e = errno;
  putBack();
  struct sigaction mine;
  sigaction(sig, &kept[sig], &mine);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  raise(sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);  // the stop happens here
  sigprocmask(SIG_BLOCK, &only, nullptr);
  sigaction(sig, &mine, nullptr);
  keyModeAgain();
  errno = e;
}

// Continued after a stop that was not ours to see (SIGSTOP).
void onContinue(int) {
  int e = errno;
  keyModeAgain();
  errno = e;
}

bool isDefault(const struct sigaction& sa) {
  return !(sa.sa_flags & SA_SIGINFO) && sa.sa_handler == SIG_DFL;
}

void guard() {
  static bool exitHooked = false;
  if (!exitHooked) exitHooked = std::atexit(atExit) == 0;
  struct sigaction sa = {};
  sa.sa_handler = onFatal;
  sigfillset(&sa.sa_mask);
  for (int sig : fatalSignals) {
    if (sigaction(sig, nullptr, &kept[sig]) != 0 || !isDefault(kept[sig])) continue;
    guarded[sig] = sigaction(sig, &sa, nullptr) == 0;
  }
  for (int sig : jobSignals) {
    if (sigaction(sig, nullptr, &kept[sig]) != 0 || !isDefault(kept[sig])) continue;
    sa.sa_handler = sig == SIGTSTP ? onStop : onContinue;
    sa.sa_flags = SA_RESTART;
    guarded[sig] = sigaction(sig, &sa, nullptr) == 0;
  }
}

void unguard() {
  auto drop = [](int sig) {
    if (!guarded[sig]) return;
    sigaction(sig, &kept[sig], nullptr);
    guarded[sig] = false;
  };
  for (int sig : fatalSignals) drop(sig);
  for (int sig : jobSignals) drop(sig);
}

}  // namespace

bool termKeyMode() {
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) return false;
  keyMode = saved;
  keyMode.c_lflag &= ~(ICANON | ECHO);
  keyMode.c_cc[VMIN] = 1;
  keyMode.c_cc[VTIME] = 0;
  // Guarded before the change: no moment in which a signal could leave it.
  guard();
  changed = 1;
  holding = 1;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &keyMode) == 0) return true;
  holding = 0;
  changed = 0;
  unguard();
  return false;
}

void termRestore() {
  holding = 0;
  putBack();
  unguard();
}
