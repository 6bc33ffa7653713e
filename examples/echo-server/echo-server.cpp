// A TCP line echo server on the kernel: each line a client sends comes back to it, byte for
// byte. One task per connection, an accepting task, a logger fed by a queue and a status line
// every second, all in the one thread of the process; the tasks wait for their sockets with
// WaitFd, so an idle server waits in the OS and uses no processor time.
//
//   echo-server PORT [MAX-CONNECTIONS]
//
// listens on 127.0.0.1:PORT (0 lets the OS choose; the first line names the port taken) and
// serves up to MAX-CONNECTIONS clients at once (default 64); one more is refused, closed at
// once with a log line. Ctrl-C or SIGTERM ends it at its next switch, the log written out.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poly.h>
#include <poly/platform/stop.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// One client's connection: its socket and the bytes read but not yet echoed (the start of a
// line whose end has not come). The table lives as long as the process, so a task keeps a
// reference to its entry across every switch.
struct Conn {
  int fd = -1;  // -1: the entry is free
  long id = 0;
  int port = 0;
  long lines = 0;
  std::size_t used = 0;
  char buf[4096];
};

// What the logger writes a line for.
struct LogEvent {
  char what;  // 'o' opened, 'c' closed, 'r' refused
  long id;
  int port;
  long lines;  // lines echoed on the connection (closed)
  int open;    // connections open after it (opened, closed)
};

std::vector<Conn> conns;
object logQueue = nullptr;  // LogEvents, from the acceptor and the connections to the logger
int listenFd = -1;
int openCount = 0;
long nextId = 1;
long linesEchoed = 0;

constexpr std::uint16_t logCapacity = 64;
constexpr int statusMs = 1000;
constexpr int defaultMaxConns = 64;
// Tasks beside the connections: the acceptor, the logger and the status line; with main's
// slot 0 they take this many slots.
constexpr int serviceTasks = 3;
constexpr long serviceSlots = 1 + serviceTasks;
constexpr long mostConns = taskSlotsMost - serviceSlots;

void logEvent(object self, char what, const Conn& c) {
  LogEvent e{what, c.id, c.port, c.lines, openCount};
  QueueSend(logQueue, self, &e, -1);  // waits while the logger is behind
}

// Writes all n bytes, waiting for room whenever the socket's buffer is full. False when the
// client is gone.
bool sendAll(object self, int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t put = send(fd, p, n, MSG_NOSIGNAL);  // a closed client is an error, not SIGPIPE
    if (put > 0) {
      p += put;
      n -= static_cast<std::size_t>(put);
    } else if (put < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (WaitFd(self, fd, fdOut, -1) & (fdErr | fdNval)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Echoes every whole line in the buffer and keeps the rest for the next read; a buffer full
// of one line's start goes out as it is.
bool echoLines(object self, Conn& c) {
  std::size_t upto = c.used;
  while (upto > 0 && c.buf[upto - 1] != '\n') --upto;
  if (upto == 0 && c.used < sizeof c.buf) return true;
  if (upto == 0) upto = c.used;
  if (!sendAll(self, c.fd, c.buf, upto)) return false;
  long ends = 0;
  for (std::size_t i = 0; i < upto; ++i) ends += c.buf[i] == '\n';
  c.lines += ends;
  linesEchoed += ends;
  std::memmove(c.buf, c.buf + upto, c.used - upto);
  c.used -= upto;
  return true;
}

// One connection's task: reads what the client sends and echoes it line by line until the
// client closes its end (what is left of a last line without its end goes back too).
void serve(object arg) {
  object self = CurTask();
  Conn& c = conns[static_cast<std::size_t>(pVal(arg))];
  bool alive = true;
  while (alive) {
    WaitFd(self, c.fd, fdIn, -1);
    ssize_t got = recv(c.fd, c.buf + c.used, sizeof c.buf - c.used, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got <= 0) break;
    c.used += static_cast<std::size_t>(got);
    alive = echoLines(self, c);
  }
  if (alive && c.used > 0) sendAll(self, c.fd, c.buf, c.used);
  close(c.fd);
  --openCount;
  logEvent(self, 'c', c);
  // The entry is free only now, with no switch left before the return that frees the slot:
  // a connection that finds a free entry finds a free slot too.
  c.fd = -1;
}

Conn* freeConn() {
  for (Conn& c : conns)
    if (c.fd < 0) return &c;
  return nullptr;
}

// Gives a new connection a task of its own, or closes it at once when every entry is taken.
void admit(object self, int fd, int port) {
  long id = nextId++;
  if (Conn* c = freeConn()) {
    c->fd = fd;
    c->id = id;
    c->port = port;
    c->lines = 0;
    c->used = 0;
    if (InstTaskArg(serve, pNum(c - conns.data()), 1)) {
      ++openCount;
      logEvent(self, 'o', *c);
      return;
    }
    c->fd = -1;
  }
  close(fd);
  LogEvent e{'r', id, port, 0, openCount};
  QueueSend(logQueue, self, &e, -1);
}

// Takes every connection that waits, then waits for the next.
void acceptor() {
  object self = CurTask();
  for (;;) {
    WaitFd(self, listenFd, fdIn, -1);
    for (;;) {
      sockaddr_in peer{};
      socklen_t len = sizeof peer;
      int fd = accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK);
      if (fd >= 0) {
        admit(self, fd, ntohs(peer.sin_port));
      } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors or memory: the connection stays queued, and the listening socket
        // readable, so wait a little rather than look again at once.
        Sleep(self, 100);
        break;
      } else if (errno != EINTR && errno != ECONNABORTED) {
        break;  // EAGAIN: nobody else waits
      }
    }
  }
}

void logger() {
  object self = CurTask();
  LogEvent e;
  while (QueueReceive(logQueue, self, &e, -1)) {
    if (e.what == 'o')
      std::printf("open   #%ld from 127.0.0.1:%d, %d open\n", e.id, e.port, e.open);
    else if (e.what == 'c')
      std::printf("close  #%ld after %ld lines, %d open\n", e.id, e.lines, e.open);
    else
      std::printf("refuse #%ld from 127.0.0.1:%d: all %zu connections in use\n", e.id, e.port,
                  conns.size());
  }
}

// A line a second, each counted from one start so that the period does not drift.
void status() {
  object self = CurTask();
  std::int64_t start = TimeMs();
  for (std::int64_t i = 1;; ++i) {
    SleepUntil(self, start + i * statusMs);
    std::printf("status: %d open, %ld lines echoed, heap free %zu bytes\n", openCount, linesEchoed,
                heapAvail());
  }
}

int listenOn(long port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 || listen(fd, 128) < 0) {
    int cause = errno;
    close(fd);
    errno = cause;
    return -1;
  }
  return fd;
}

int boundPort(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

// A whole decimal number within [lo, hi], or -1.
long number(const char* text, long lo, long hi) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return -1;
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  long port = argc >= 2 ? number(argv[1], 0, 65535) : -1;
  long maxConns = argc >= 3 ? number(argv[2], 1, mostConns) : defaultMaxConns;
  if (argc < 2 || argc > 3 || port < 0 || maxConns < 0) {
    std::fprintf(stderr,
                 "usage: echo-server PORT [MAX-CONNECTIONS]\n"
                 "  PORT 0 to 65535 (0: any free one), MAX-CONNECTIONS 1 to %ld\n",
                 mostConns);
    return 2;
  }
  listenFd = listenOn(port);
  if (listenFd < 0) {
    std::fprintf(stderr, "echo-server: cannot listen on 127.0.0.1:%ld: %s\n", port,
                 std::strerror(errno));
    return 1;
  }
  // A log is read as it comes: each line goes out whole, wherever standard output leads.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);

  polyInit();
  conns.resize(static_cast<std::size_t>(maxConns));
  logQueue = poly::New(Queue, logCapacity, sizeof(LogEvent));
  stopInstall();  // SIGINT and SIGTERM end the program at its next switch, the log written out
  MTaskSlots(maxConns + serviceSlots);  // a slot for each connection besides the three tasks
  MTaskIni();
  InstTask(acceptor, 1);
  InstTask(logger, 2);
  InstTask(status, 2);
  std::printf("listening on 127.0.0.1:%d, at most %ld connections\n", boundPort(listenFd),
              maxConns);
  Schedule(nullptr);
}
