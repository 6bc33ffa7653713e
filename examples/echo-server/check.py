#!/usr/bin/env python3
"""Runs the echo server as its users would: real sockets on 127.0.0.1, many clients at once.

  check.py SERVER [CLIENTS]

Checks every echo byte for byte, the log's line per connection opened, closed or refused, the
status line, the processor time of an idle server, and the clean end on SIGTERM and SIGINT.
Every wait is bounded; the whole run ends within a minute or fails.
"""
import os
import re
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

TIMEOUT = 10  # seconds for any one wait
IDLE_LIMIT_MS = 10  # processor time an idle server may use in a second
HOST = "127.0.0.1"
# The log's lines: id, port, open; id, lines, open; echoed.
OPENED = r"open   #(\d+) from 127\.0\.0\.1:(\d+), (\d+) open"
CLOSED = r"close  #(\d+) after (\d+) lines, (\d+) open"
STATUS = r"status: (\d+) open, (\d+) lines echoed, heap free \d+ bytes"


def fail(text):
    print(f"FAIL: echo-server: {text}", file=sys.stderr)
    sys.exit(1)


class Server:
    """The server as a child, its standard output read line by line as it comes."""

    def __init__(self, binary, *args):
        self.proc = subprocess.Popen([binary, *args], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        self.lines = []
        self.raw = b""
        self.eof = False
        self.cond = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()
        first = self.wait_for(r"listening on 127\.0\.0\.1:(\d+), at most (\d+) connections")
        self.port = int(first.group(1))

    def _read(self):
        for line in self.proc.stdout:
            with self.cond:
                self.raw += line
                self.lines.append(line.decode())
                self.cond.notify_all()
        with self.cond:
            self.eof = True
            self.cond.notify_all()

    def wait_for(self, pattern, count=1, after=0):
        """Waits for `count` log lines from line `after` on that match; answers the last."""
        deadline = time.monotonic() + TIMEOUT
        with self.cond:
            while True:
                found = self._matching(pattern, after)
                if len(found) >= count:
                    return found[count - 1]
                left = deadline - time.monotonic()
                if left <= 0 or self.eof:
                    log = "".join(self.lines)
                    fail(f"no {count} lines like {pattern!r}; the log so far:\n{log}")
                self.cond.wait(min(left, 0.2))

    def _matching(self, pattern, after=0):
        lines = (re.fullmatch(pattern, line.rstrip("\n")) for line in self.lines[after:])
        return [m for m in lines if m]

    def matching(self, pattern):
        with self.cond:
            return self._matching(pattern)

    def stop(self, signo, status):
        self.proc.send_signal(signo)
        try:
            self.proc.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            fail(f"still running {TIMEOUT} s after signal {signo}")
        time.sleep(0.1)  # the reader takes the last bytes
        if self.proc.returncode != status:
            fail(f"ended with status {self.proc.returncode} on signal {signo}, not {status}")
        with self.cond:
            if not self.raw.endswith(b"\n"):
                fail(f"output does not end on a whole line: {self.raw[-80:]!r}")
        err = self.proc.stderr.read()
        if err:
            fail(f"wrote on standard error: {err!r}")


def client_lines(k):
    """What client k sends: lines of every kind, as pieces to send one by one."""
    binary = bytes(b for b in range(256) if b != 10)
    return [
        f"client {k} says hello\n".encode(),
        b"\n",  # an empty line
        (f"{k}:" + "x" * 9000 + "\n").encode(),  # longer than the server's buffer
        b"a line sent ",  # one line in three pieces
        b"in three ",
        b"pieces\n",
        binary + b"\n",
        (f"{k} " * 500 + "\n").encode(),
        f"last of {k}, no line end".encode(),
    ]


def run_client(sock, pieces, result):
    try:
        sock.settimeout(TIMEOUT)
        for p in pieces:
            sock.sendall(p)
            time.sleep(0.002)
        sock.shutdown(socket.SHUT_WR)
        got = b""
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                break
            got += chunk
        result.append(got)
    except OSError as e:
        result.append(e)
    finally:
        sock.close()


def idle_cpu_ms(pid, seconds):
    """Processor time the process used over `seconds`, in milliseconds."""

    def used():
        try:
            with open(f"/proc/{pid}/schedstat") as f:
                return int(f.read().split()[0]) / 1e6
        except (OSError, ValueError, IndexError):
            fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")

    before = used()
    time.sleep(seconds)
    return used() - before


def connect(port):
    return socket.create_connection((HOST, port), timeout=TIMEOUT)


def check_refused(server, n):
    """One past the limit, while all n are open: closed at once, with a line of its own."""
    extra = connect(server.port)
    extra_port = extra.getsockname()[1]
    try:
        if extra.recv(1) != b"":
            fail("a connection past the limit was served")
    except ConnectionResetError:
        pass
    extra.close()
    server.wait_for(rf"refuse #\d+ from 127\.0\.0\.1:{extra_port}: all {n} connections in use")


def check_echoes(socks):
    """All clients send their lines at once; each gets its bytes back, in order."""
    sent = [client_lines(k) for k in range(len(socks))]
    results = [[] for _ in socks]
    threads = [threading.Thread(target=run_client, args=a) for a in zip(socks, sent, results)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(2 * TIMEOUT)
    for k, (pieces, got) in enumerate(zip(sent, results)):
        want = b"".join(pieces)
        if not got or got[0] != want:
            seen = got[0] if got else "nothing"
            fail(f"client {k} got {seen!r:.200} instead of its {len(want)} bytes")
    return [b"".join(pieces).count(b"\n") for pieces in sent]


def check_log(server, ports, lines):
    """One open and one close line per client, each close counting the client's lines."""
    server.wait_for(CLOSED, count=len(ports))
    ids = {int(m.group(2)): int(m.group(1)) for m in server.matching(OPENED)}
    closes = {int(m.group(1)): int(m.group(2)) for m in server.matching(CLOSED)}
    if sorted(ids) != sorted(ports) or len(closes) != len(ports):
        fail(f"open lines for ports {sorted(ids)}, closes of {sorted(closes)}; "
             f"clients on {sorted(ports)}")
    for port, count in zip(ports, lines):
        if closes.get(ids[port]) != count:
            fail(f"connection #{ids[port]} closed after {closes.get(ids[port])} lines, "
                 f"not {count}")
    if server.matching(CLOSED)[-1].group(3) != "0":
        fail("the last close line does not say 0 open")


def check_reset(server):
    """A client that sends much and leaves without reading, resetting the connection: the
    server's send fails, and it closes that one connection and goes on."""
    rude = connect(server.port)
    port = rude.getsockname()[1]
    rude_id = server.wait_for(rf"open   #(\d+) from 127\.0\.0\.1:{port}, 1 open").group(1)
    rude.settimeout(1)  # once the buffers both ways are full, a send waits: stop there
    try:
        rude.sendall(b"never read\n" * 1_000_000)
    except OSError:
        pass
    rude.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    rude.close()
    server.wait_for(rf"close  #{rude_id} after \d+ lines, 0 open")


def check_clients(binary, n):
    server = Server(binary, "0", str(n))
    socks = [connect(server.port) for _ in range(n)]
    ports = [s.getsockname()[1] for s in socks]
    opened = server.wait_for(OPENED, count=n)
    if int(opened.group(3)) != n:
        fail(f"the {n}th open line says {opened.group(3)} open")
    check_refused(server, n)
    lines = check_echoes(socks)
    check_log(server, ports, lines)
    check_reset(server)

    # Idle: the status line carries the totals, and the server waits in the OS.
    status = server.wait_for(STATUS, after=len(server.lines))
    if status.group(1) != "0" or int(status.group(2)) < sum(lines):
        fail(f"the status line says {status.group(0)!r} once {sum(lines)} lines were echoed")
    used = idle_cpu_ms(server.proc.pid, 1.0)
    if used >= IDLE_LIMIT_MS:
        fail(f"an idle server used {used:.1f} ms of processor time in a second")
    server.stop(signal.SIGTERM, 128 + signal.SIGTERM)
    return used


def check_interrupt(binary):
    """Ctrl-C with a client connected ends the server at once, its log whole."""
    server = Server(binary, "0", "1")
    sock = connect(server.port)
    server.wait_for(r"open   #1 from .*, 1 open")
    server.stop(signal.SIGINT, 128 + signal.SIGINT)
    sock.close()


def check_refusals(binary):
    """Bad command lines and a port taken: a clear text and a status, nothing served."""
    taken = socket.socket()
    taken.bind((HOST, 0))
    taken.listen()
    port = taken.getsockname()[1]
    cases = [
        ([], 2, "usage: echo-server PORT [MAX-CONNECTIONS]"),
        (["x"], 2, "usage: echo-server PORT [MAX-CONNECTIONS]"),
        (["65536"], 2, "usage: echo-server PORT [MAX-CONNECTIONS]"),
        (["0", "0"], 2, "usage: echo-server PORT [MAX-CONNECTIONS]"),
        (["0", "4093"], 2, "usage: echo-server PORT [MAX-CONNECTIONS]"),
        ([str(port)], 1, f"echo-server: cannot listen on 127.0.0.1:{port}: Address already in use"),
    ]
    for args, status, text in cases:
        done = subprocess.run([binary, *args], capture_output=True, timeout=TIMEOUT)
        err = done.stderr.decode()
        if done.returncode != status or not err.startswith(text) or done.stdout:
            fail(f"{args}: status {done.returncode}, stderr {err!r}, stdout {done.stdout!r}")
    taken.close()


def main():
    signal.alarm(60)  # a hang anywhere fails the run rather than the suite's timeout
    binary = sys.argv[1]
    clients = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    check_refusals(binary)
    check_interrupt(binary)
    used = check_clients(binary, clients)
    print(f"echo-server: {clients} clients echoed byte for byte, idle {used:.2f} ms/s")


if __name__ == "__main__":
    main()
