#!/usr/bin/env python3
"""Clients of the show console for scripts/bench_console.sh, on 127.0.0.1.

  console_clients.py PORT pages N    N pages on /api/events, each reading and
                                     counting its "event: state" lines; when
                                     the program ends them, or on SIGTERM,
                                     prints one line per page: "states
                                     seconds", the states after the first and
                                     the production time between the first
                                     and the last (a reader that falls behind
                                     and catches up counts the same).
                                     Says "N pages connected" on stderr
                                     once all have asked.
  console_clients.py PORT stalled    one client that asks for /api/events and
                                     never reads, and one that connects and
                                     sends nothing; both opened again every
                                     6 s (the server drops them after 5 s),
                                     so the program always has both.

Each client waits for the program to listen before it connects.
"""
import re
import selectors
import signal
import socket
import sys
import time

STATE_LINE = b"event: state"
TIME_FIELD = re.compile(rb'"time": *([0-9.]+)')
REOPEN_SECONDS = 6


def connect(port):
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port))
        except ConnectionRefusedError:
            time.sleep(0.1)


def events_request(port):
    return (f"GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
            "Accept: text/event-stream\r\n\r\n").encode()


class Page:
    def __init__(self, port):
        self.sock = connect(port)
        self.sock.sendall(events_request(port))
        self.sock.setblocking(False)
        self.partial = b""
        self.after_state_line = False
        self.times = []

    # Lines can straddle two reads: the unfinished one is kept.
    def read(self):
        data = self.sock.recv(65536)
        if not data:
            return False
        *lines, self.partial = (self.partial + data).split(b"\n")
        for line in lines:
            # States before the show's first frame all say time 0.
            if self.after_state_line and (shown := float(TIME_FIELD.search(line).group(1))) > 0:
                self.times.append(shown)
            self.after_state_line = line == STATE_LINE
        return True

    def report(self):
        seconds = self.times[-1] - self.times[0] if self.times else 0.0
        return f"{max(len(self.times) - 1, 0)} {seconds:.3f}"


def run_pages(port, count):
    pages = [Page(port) for _ in range(count)]
    selector = selectors.DefaultSelector()
    for page in pages:
        selector.register(page.sock, selectors.EVENT_READ, page)
    print(f"{count} pages connected", file=sys.stderr, flush=True)
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(True))
    while not stopping and selector.get_map():
        for key, _ in selector.select(timeout=0.5):
            if not key.data.read():
                selector.unregister(key.fileobj)
    for page in pages:
        print(page.report(), flush=True)


def run_stalled(port):
    while True:
        silent_reader = connect(port)
        silent_reader.sendall(events_request(port))
        mute = connect(port)
        time.sleep(REOPEN_SECONDS)
        silent_reader.close()
        mute.close()


def main():
    port = int(sys.argv[1])
    if sys.argv[2] == "pages":
        run_pages(port, int(sys.argv[3]))
    elif sys.argv[2] == "stalled":
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
        run_stalled(port)
    else:
        sys.exit(f"console_clients.py: unknown mode {sys.argv[2]}")


if __name__ == "__main__":
    main()
