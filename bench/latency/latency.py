#!/usr/bin/env python3
"""Position latency of the windowed monitor.

Time from the last byte of a position packet (0x84) leaving the simulator to
the new latitude appearing on the program's screen, median and 99th
percentile over COUNT positions (default 100). Targets: p99 at most 2 ms,
median at most 1 ms.

The simulator moves north (every position has a new latitude). Its line is
relayed through a pseudo-terminal this script owns, so it knows when each
position packet's last byte went to the program; the program runs on a second
pseudo-terminal this script owns, and a small terminal model reads the
latitude off its screen as the output arrives.

usage: bench/latency/latency.py [BUILD_DIR] [COUNT]
"""
import math
import os
import pty
import re
import select
import signal
import struct
import subprocess
import sys
import termios
import time
import tty

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
import term_harness  # noqa: E402
# What bench/keys and bench/startup take from here.
from term_harness import ROWS, Screen, bench_args, percentile, spawn_monitor, stop  # noqa: E402,F401

DLE, ETX, POSITION_ID = 0x10, 0x03, 0x84
LATITUDE = re.compile(r"(\d+)\u00b0\s*(\d+\.\d+)'")


def scratch(prefix):
    """A new directory for a run, with a configuration file (so no box
    stands over the screen at the start)."""
    return term_harness.scratch(prefix, "5,00:00,FIXDESK.LOG")


def simulator(build, link, *options):
    """Starts the simulator with its line at `link`; returns it and the
    line's device once it is there."""
    sim = term_harness.Simulator(build, link, *options)
    return sim.process, sim.device


def latitude(screen, place):
    """Degrees in the latitude field (sign not read: the run stays north), or None."""
    m = LATITUDE.match(screen.text(place.row)[place.column:place.column + place.width])
    return int(m.group(1)) + float(m.group(2)) / 60.0 if m else None


class PacketEnds:
    """Finds where packets end in the sensor's byte stream (DLE id data...
    DLE ETX, data DLE doubled)."""

    def __init__(self):
        self.state, self.id, self.data = "idle", None, bytearray()

    def feed(self, chunk):
        """Yields (offset after the packet's ETX, id, unstuffed data)."""
        for i, b in enumerate(chunk):
            if self.state == "idle":
                if b == DLE:
                    self.state = "start"
            elif self.state == "start":
                self.state = "idle" if b in (DLE, ETX) else "data"
                self.id, self.data = b, bytearray()
            elif self.state == "data":
                if b == DLE:
                    self.state = "dle"
                else:
                    self.data.append(b)
            else:  # after a DLE inside a packet
                if b == ETX:
                    self.state = "idle"
                    yield i + 1, self.id, bytes(self.data)
                elif b == DLE:
                    self.data.append(b)
                    self.state = "data"
                else:  # a new packet began (the old one was cut short)
                    self.id, self.data, self.state = b, bytearray(), "data"


def raw(fd):
    tty.setraw(fd)
    attrs = termios.tcgetattr(fd)
    attrs[3] &= ~termios.ECHO
    termios.tcsetattr(fd, termios.TCSANOW, attrs)


def send(fd, data):
    try:
        os.write(fd, data)
    except (BlockingIOError, OSError):
        pass  # the other side is not reading yet: a real line loses it too


def main():
    build, count = bench_args(100)
    place = term_harness.Layout(build)["latitude"]
    work = scratch("fd_latency_")
    sim, sim_path = simulator(build, os.path.join(work, "sim"), "--start", "warm", "--warm-fix-delay", "1",
                              "--speed", "30", "--course", "0", "--jitter", "0")
    sensor = os.open(sim_path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    raw(sensor)
    relay, relay_slave = pty.openpty()  # the program's serial line
    raw(relay_slave)
    os.set_blocking(relay, False)
    os.symlink(os.ttyname(relay_slave), os.path.join(work, "gps"))
    os.close(relay_slave)  # the program refuses a line another process holds open
    prog, term = spawn_monitor(build, work, os.path.join(work, "gps"))
    screen, ends = Screen(), PacketEnds()
    sent = []  # (time, latitude in degrees) of each position packet
    latencies, seen_lat = [], None
    deadline = time.monotonic() + 60 + 2 * count
    try:
        while len(latencies) < count and time.monotonic() < deadline and prog.poll() is None:
            ready, _, _ = select.select([sensor, relay, term], [], [], 1.0)
            if sensor in ready:
                chunk = os.read(sensor, 4096)
                start = 0
                for end, pid, data in ends.feed(chunk):
                    if pid == POSITION_ID and len(data) >= 8:
                        send(relay, chunk[start:end])
                        start = end
                        sent.append((time.monotonic(), math.degrees(struct.unpack(">d", data[:8])[0])))
                if start < len(chunk):
                    send(relay, chunk[start:])
            if relay in ready:
                try:
                    send(sensor, os.read(relay, 4096))
                except OSError:
                    pass  # the program has not opened its line yet
            if term in ready:
                try:
                    out = os.read(term, 65536)
                except OSError:
                    break
                now = time.monotonic()
                screen.feed(out)
                if os.environ.get("FD_LATENCY_DUMP"):
                    with open(os.environ["FD_LATENCY_DUMP"], "ab") as dump:
                        dump.write(out)
                lat = latitude(screen, place)
                if lat is None or lat == seen_lat:
                    continue
                seen_lat = lat
                # The packet it came from: the newest sent one within 0.0001'.
                for t, sent_lat in reversed(sent):
                    if abs(sent_lat - lat) * 60 < 0.00015:
                        if len(sent) > 2:  # past the first positions of the start-up
                            latencies.append((now - t) * 1000.0)
                        break
    finally:
        stop(prog)
        sim.send_signal(signal.SIGTERM)
        sim.wait(10)
        subprocess.run(["rm", "-rf", work])
    if not latencies:
        print("fixdesk position latency: no positions seen (%d sent); the screen:" % len(sent))
        print("\n".join(screen.text(r) for r in range(ROWS)))
        return 1
    print("fixdesk position latency over %d positions: median %.1f ms, p99 %.1f ms, max %.1f ms"
          " (targets: median <= 1 ms, p99 <= 2 ms)" % (len(latencies), percentile(latencies, 50),
                                       percentile(latencies, 99), max(latencies)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
