// The peer of the echo server's figure: the same service as examples/echo-server, written the
// plain way, a blocking socket and an OS thread per connection.
//
//   peer_echo PORT
//
// Listens on 127.0.0.1:PORT (0: any free port) and names the port taken on its first line, as
// the example does; SIGTERM ends it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// Echoes every whole line back, keeping the start of one whose end has not come, until the
// client closes its end.
void serve(int fd) {
  char buf[4096];
  std::size_t used = 0;
  for (;;) {
    ssize_t got = recv(fd, buf + used, sizeof buf - used, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    used += static_cast<std::size_t>(got);
    std::size_t upto = used;
    while (upto > 0 && buf[upto - 1] != '\n') --upto;
    if (upto == 0 && used == sizeof buf) upto = used;
    for (std::size_t off = 0; off < upto;) {
      ssize_t put = send(fd, buf + off, upto - off, MSG_NOSIGNAL);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        close(fd);
        return;
      }
      off += static_cast<std::size_t>(put);
    }
    std::memmove(buf, buf + upto, used - upto);
    used -= upto;
  }
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: peer_echo PORT\n");
    return 2;
  }
  int lfd = socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[1])));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(lfd, reinterpret_cast<sockaddr*>(&addr), len) < 0 || listen(lfd, 128) < 0 ||
      getsockname(lfd, reinterpret_cast<sockaddr*>(&addr), &len) < 0) {
    std::fprintf(stderr, "peer_echo: cannot listen: %s\n", std::strerror(errno));
    return 1;
  }
  std::printf("listening on 127.0.0.1:%d\n", ntohs(addr.sin_port));
  std::fflush(stdout);
  for (;;) {
    int fd = accept(lfd, nullptr, nullptr);
    if (fd >= 0) std::thread(serve, fd).detach();
  }
}
