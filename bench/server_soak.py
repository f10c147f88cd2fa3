#!/usr/bin/env python3
"""Soak test of `quillenbrooke serve` under slow and busy clients.

    bench/server_soak.py [PROGRAM] [--seconds 60] [--slow 200] [--busy 20] [--squat 2]

Starts PROGRAM (default build/quillenbrooke) with `serve --port 0`, then for
the given time holds SLOW connections that send a header byte a second
(opening a new one whenever the server cuts one off) and SQUAT clients that
stream a two-minute search and never read a byte of it (asking again as
soon as the server ends their stream), while BUSY clients ask for the page
and solve a short cryptogram in turn, as fast as they are answered.
Reports the page's and the solve's latency, the answers by status, how
often the squatting streams were ended,
the server's resident memory before and after, and how long it takes to exit
after SIGTERM with the slow connections still attached. Loopback only; it
stops by itself.
"""

import argparse
import json
import os
import select
import signal
import socket
import statistics
import subprocess
import sys
import threading
import time

CRYPTOGRAM = "CUG WKRN EGWERG DUW KGMGF IJXR JFG CUWOG DUW KGMGF CFN."
ENDLESS = "QW ER TY UI OP AS DF GH JK ZX"  # a search that runs for minutes
TIMEOUT = 30  # seconds, for any one answer


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


def ask(port, request):
    """Sends one request; returns (status, seconds) or (None, seconds)."""
    start = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT) as s:
            s.sendall(request)
            data = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
        # Interim answers (100 Continue) are passed over.
        while data.startswith(b"HTTP/1.1 1") and b"\r\n\r\n" in data:
            data = data.split(b"\r\n\r\n", 1)[1]
        status = int(data.split(b" ", 2)[1]) if data.startswith(b"HTTP/1.1 ") else None
    except OSError:
        status = None
    return status, time.monotonic() - start


def page_request(port):
    return f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n".encode()


def solve_request(port):
    body = json.dumps({"cryptogram": CRYPTOGRAM, "top": 1}).encode()
    return (
        f"POST /api/solve HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
        f"Content-Type: application/json\r\nContent-Length: {len(body)}\r\n\r\n"
    ).encode() + body


class Connections:
    """COUNT connections that a thread of their own keeps busy (run), each
    opened by open_one."""

    def __init__(self, port, count):
        self.port = port
        self.count = count
        self.sockets = []
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run)

    def start(self):
        self.sockets = [self.open_one() for _ in range(self.count)]
        self.thread.start()

    def halt(self):
        self.stop.set()
        self.thread.join()

    def close(self):
        for s in self.sockets:
            s.close()


class SlowClients(Connections):
    """Connections that trickle their headers, a byte each second."""

    def __init__(self, port, count):
        super().__init__(port, count)
        self.reopened = 0

    def open_one(self):
        s = socket.create_connection(("127.0.0.1", self.port), timeout=TIMEOUT)
        s.setblocking(False)
        s.send(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ")
        return s

    def run(self):
        while not self.stop.wait(1.0):
            for i, s in enumerate(self.sockets):
                try:
                    if s.send(b"x") != 1:
                        raise OSError("not sent")
                except OSError:
                    s.close()
                    self.reopened += 1
                    try:
                        self.sockets[i] = self.open_one()
                    except OSError:
                        pass



class Squatters(Connections):
    """Clients that stream a long search and never read it; each asks again
    once the server has ended its stream (its side shut)."""

    def __init__(self, port, count):
        super().__init__(port, count)
        self.ended = 0
        self.refused = 0

    def open_one(self):
        body = json.dumps({"cryptogram": ENDLESS, "timeLimit": 120}).encode()
        s = socket.create_connection(("127.0.0.1", self.port), timeout=TIMEOUT)
        s.sendall(
            (
                f"POST /api/solve/stream HTTP/1.1\r\nHost: 127.0.0.1:{self.port}\r\n"
                f"Content-Type: application/json\r\nContent-Length: {len(body)}\r\n\r\n"
            ).encode()
            + body
        )
        return s

    def run(self):
        while not self.stop.is_set():
            poller = select.poll()
            for s in self.sockets:
                poller.register(s, select.POLLRDHUP)
            for fd, _ in poller.poll(500):
                i = next(i for i, s in enumerate(self.sockets) if s.fileno() == fd)
                try:  # a look at the status line, which leaves it unread
                    head = self.sockets[i].recv(12, socket.MSG_PEEK)
                except OSError:
                    head = b""
                if head.startswith(b"HTTP/1.1 503"):
                    self.refused += 1
                else:
                    self.ended += 1
                self.sockets[i].close()
                try:
                    self.sockets[i] = self.open_one()
                except OSError:
                    pass



def busy_client(port, until, results, lock):
    requests = [("page", page_request(port)), ("solve", solve_request(port))]
    turn = 0
    while time.monotonic() < until:
        name, request = requests[turn % 2]
        turn += 1
        status, seconds = ask(port, request)
        with lock:
            results.append((name, status, seconds))


def summary(seconds):
    if not seconds:
        return "none"
    ms = sorted(1000 * s for s in seconds)
    p95 = ms[min(len(ms) - 1, int(0.95 * len(ms)))]
    return (
        f"median {statistics.median(ms):.1f} ms, 95th percentile {p95:.1f} ms, "
        f"slowest {ms[-1]:.1f} ms ({len(ms)} answers)"
    )


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", nargs="?", default="build/quillenbrooke")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--slow", type=int, default=200)
    parser.add_argument("--busy", type=int, default=20)
    parser.add_argument("--squat", type=int, default=2)
    args = parser.parse_args()

    server = subprocess.Popen(
        [args.program, "serve", "--port", "0"], stdout=subprocess.PIPE, text=True
    )
    try:
        line = server.stdout.readline()
        port = int(line.rstrip().rstrip("/").rsplit(":", 1)[1])
        # The model loads at the first solve: count it in "before".
        ask(port, solve_request(port))
        before = resident_kb(server.pid)

        slow = SlowClients(port, args.slow)
        slow.start()
        squatters = Squatters(port, args.squat)
        squatters.start()
        results = []
        lock = threading.Lock()
        until = time.monotonic() + args.seconds
        busy = [
            threading.Thread(target=busy_client, args=(port, until, results, lock))
            for _ in range(args.busy)
        ]
        peak = before
        for t in busy:
            t.start()
        while any(t.is_alive() for t in busy):
            peak = max(peak, resident_kb(server.pid))
            time.sleep(0.5)
        for t in busy:
            t.join()
        slow.halt()
        squatters.halt()
        after = resident_kb(server.pid)

        print(
            f"{args.slow} slow connections, {args.squat} squatting streams, "
            f"{args.busy} busy clients, {args.seconds:.0f} s"
        )
        print(f"slow connections cut off by the header deadline and opened again: {slow.reopened}")
        print(
            f"squatting streams ended by the server: {squatters.ended}; "
            f"refused (503): {squatters.refused}"
        )
        for name in ("page", "solve"):
            answers = [r for r in results if r[0] == name]
            statuses = {}
            for _, status, _ in answers:
                statuses[status] = statuses.get(status, 0) + 1
            ok = [s for _, status, s in answers if status == 200]
            print(f"{name}: {summary(ok)}; statuses {dict(sorted(statuses.items(), key=str))}")
        print(f"resident memory: {before} KB before, peak {peak} KB, {after} KB after")

        # Stop it with the slow connections and the squatters still attached.
        start = time.monotonic()
        server.send_signal(signal.SIGTERM)
        status = server.wait(timeout=TIMEOUT)
        print(f"SIGTERM: exit status {status} after {1000 * (time.monotonic() - start):.0f} ms")
        slow.close()
        squatters.close()
        return 0 if status == 0 else 1
    finally:
        if server.poll() is None:
            server.kill()
            server.wait()


if __name__ == "__main__":
    sys.exit(main())
