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

termios saved;
volatile sig_atomic_t changed = 0;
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
}

void unguard() {
  for (int sig : fatalSignals) {
    if (!guarded[sig]) continue;
    sigaction(sig, &kept[sig], nullptr);
    guarded[sig] = false;
  }
}

}  // namespace

bool termKeyMode() {
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) return false;
  termios keyMode = saved;
  keyMode.c_lflag &= ~(ICANON | ECHO);
  keyMode.c_cc[VMIN] = 1;
  keyMode.c_cc[VTIME] = 0;
  // Guarded before the change: no moment in which a signal could leave it.
  guard();
  changed = 1;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &keyMode) == 0) return true;
  changed = 0;
  unguard();
  return false;
}

void termRestore() {
  putBack();
  unguard();
}
