// The client of the echo server's figure: CLIENTS connections at once, each sending a line and
// waiting for its echo, over and over, with a blocking socket in a thread of its own.
//
//   echo_client PORT CLIENTS MILLISECONDS
//
// Prints the mean round trip in nanoseconds: the time measured, times the clients, over the
// round trips all of them made (each client has one line in flight, so this is the time one
// line takes to come back while CLIENTS are served together).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

std::atomic<int> phase{0};  // 0 warming up, 1 counting, 2 done

int connectTo(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
    std::perror("echo_client: connect");
    std::exit(1);
  }
  return fd;
}

// One line there and back; false when the server is gone.
bool roundTrip(int fd) {
  static constexpr char line[] = "a line of thirty-two bytes, end\n";
  constexpr std::size_t n = sizeof line - 1;
  if (send(fd, line, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) return false;
  char back[n];
  for (std::size_t got = 0; got < n;) {
    ssize_t r = recv(fd, back + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return std::memcmp(back, line, n) == 0;
}

void client(int fd, long* trips) {
  while (phase.load(std::memory_order_relaxed) < 2) {
    if (!roundTrip(fd)) {
      std::fprintf(stderr, "echo_client: a wrong or missing echo\n");
      std::exit(1);
    }
    if (phase.load(std::memory_order_relaxed) == 1) ++*trips;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: echo_client PORT CLIENTS MILLISECONDS\n");
    return 2;
  }
  int port = std::atoi(argv[1]);
  int clients = std::atoi(argv[2]);
  auto span = std::chrono::milliseconds(std::atol(argv[3]));
  std::vector<int> fds;
  for (int i = 0; i < clients; ++i) fds.push_back(connectTo(port));
  std::vector<long> trips(static_cast<std::size_t>(clients), 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i) threads.emplace_back(client, fds[i], &trips[i]);
  std::this_thread::sleep_for(span / 5);  // every connection up and running
  auto from = std::chrono::steady_clock::now();
  phase = 1;
  std::this_thread::sleep_for(span);
  phase = 2;
  auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - from);
  for (auto& t : threads) t.join();
  long total = 0;
  for (long t : trips) total += t;
  for (int fd : fds) close(fd);
  if (total == 0) return 1;
  std::printf("%.1f\n", ns.count() * clients / static_cast<double>(total));
}
