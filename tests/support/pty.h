// A child process on a pseudo-terminal of its own, for tests of terminal handling.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

// The child has the terminal as its controlling terminal and as standard
// input, output and error. The test keeps both ends: the master to type and
// to read what the child writes, the slave to look at the terminal's modes.
class PtyChild {
 public:
  explicit PtyChild(const std::function<void()>& body) {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) std::abort();
    tcgetattr(slave_, &before_);
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      for (int fd = 0; fd < 3; ++fd) dup2(slave_, fd);
      close(master_);
      close(slave_);
      body();
      std::fflush(nullptr);
      _exit(0);
    }
  }
  ~PtyChild() {
    if (pid_ > 0 && !done_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
  }
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  void type(const std::string& keys) {
    if (write(master_, keys.data(), keys.size()) < 0) std::abort();
  }

  // Collects the child's output until it contains `marker`; false on timeout.
  bool readUntil(const std::string& marker, int timeoutMs = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out.find(marker) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p = {master_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[512];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return false;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }

  termios modes() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  const termios& before() const { return before_; }
  void setModes(const termios& t) { tcsetattr(slave_, TCSANOW, &t); }
  bool sameAsBefore() const {
    termios now = modes();
    return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag &&
           now.c_cflag == before_.c_cflag && now.c_lflag == before_.c_lflag &&
           std::string(reinterpret_cast<const char*>(now.c_cc), NCCS) ==
               std::string(reinterpret_cast<const char*>(before_.c_cc), NCCS);
  }

  // Waits until the terminal is in non-canonical mode without echo.
  bool inKeyMode(int timeoutMs = 5000) const {
    for (int waited = 0; waited < timeoutMs; waited += 5) {
      termios t = modes();
      if (!(t.c_lflag & (ICANON | ECHO))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  bool running() {
    if (done_) return false;
    pid_t r = wait4(pid_, &status_, WNOHANG, &usage_);
    if (r == pid_) done_ = true;
    return !done_;
  }

  // Waits for the child's end; false when it does not end in time.
  bool finish(int timeoutMs = 5000) {
    for (int waited = 0; running(); waited += 5) {
      if (waited >= timeoutMs) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // Waits for the child's end while reading what it writes, as a terminal
  // would, so that a child with output still to write can finish.
  bool finishReading(int timeoutMs = 5000) {
    for (int waited = 0; running(); waited += 20) {
      if (waited >= timeoutMs) return false;
      readUntil(std::string(1, '\0'), 20);
    }
    return true;
  }

  pid_t pid() const { return pid_; }
  int status() const { return status_; }
  // The processor time the child used, user and system, in milliseconds.
  long cpuMs() const {
    auto ms = [](const timeval& tv) { return tv.tv_sec * 1000L + tv.tv_usec / 1000; };
    return ms(usage_.ru_utime) + ms(usage_.ru_stime);
  }

  std::string out;

 private:
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  termios before_{};
  bool done_ = false;
  int status_ = 0;
  rusage usage_{};
};
