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
import codecs
import fcntl
import math
import os
import pty
import re
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty

DLE, ETX, POSITION_ID = 0x10, 0x03, 0x84
ROWS, COLS = 25, 80
# CSI (with intermediates), the Linux console's palette set and reset, OSC
# ended by BEL or ST, character set choices, other two-character sequences.
ESCAPE = re.compile(r"\x1b(?:\[([0-9;?>=]*)[ -/]*([@-~])|\]P[0-9a-fA-F]{7}|\]R|"
                    r"\][^\x07\x1b]*(?:\x07|\x1b\\)|[()*+].|[^\[\]()*+])")
LATITUDE = re.compile(r"Latitude:\s+(\d+)\u00b0\s*(\d+\.\d+)'")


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


class Screen:
    """Just enough of a terminal to read text back: cursor moves, erases,
    repeats, UTF-8; colours and modes are ignored."""

    def __init__(self):
        self.cells = [[" "] * COLS for _ in range(ROWS)]
        self.row = self.col = 0
        self.decoder = codecs.getincrementaldecoder("utf-8")("replace")
        self.pending = ""  # an escape sequence cut by a read
        self.last = " "

    def text(self, row):
        return "".join(self.cells[row])

    def put(self, ch):
        if self.col >= COLS:
            self.col, self.row = 0, min(self.row + 1, ROWS - 1)
        self.cells[self.row][self.col] = ch
        self.col += 1
        self.last = ch

    def csi(self, params, final):
        nums = [int(p) if p.isdigit() else 0 for p in params.lstrip("?>=").split(";")]
        n = max(nums[0], 1) if nums else 1
        if final in "Hf":
            self.row = min(max(nums[0], 1), ROWS) - 1
            self.col = min(max(nums[1] if len(nums) > 1 else 1, 1), COLS) - 1
        elif final == "A":
            self.row = max(self.row - n, 0)
        elif final == "B":
            self.row = min(self.row + n, ROWS - 1)
        elif final == "C":
            self.col = min(self.col + n, COLS - 1)
        elif final == "D":
            self.col = max(self.col - n, 0)
        elif final == "G":
            self.col = min(n, COLS) - 1
        elif final == "d":
            self.row = min(n, ROWS) - 1
        elif final == "X":
            for c in range(self.col, min(self.col + n, COLS)):
                self.cells[self.row][c] = " "
        elif final == "b":
            for _ in range(n):
                self.put(self.last)
        elif final == "K":
            lo, hi = {0: (self.col, COLS), 1: (0, self.col + 1), 2: (0, COLS)}.get(nums[0], (0, 0))
            for c in range(lo, hi):
                self.cells[self.row][c] = " "
        elif final == "J" and nums[0] == 2:
            self.cells = [[" "] * COLS for _ in range(ROWS)]

    def feed(self, data):
        s = self.pending + self.decoder.decode(data)
        self.pending = ""
        i = 0
        while i < len(s):
            ch = s[i]
            if ch == "\x1b":
                m = ESCAPE.match(s, i)
                if m is None:
                    if len(s) - i < 64:
                        self.pending = s[i:]  # cut by the read: wait for the rest
                        return
                    i += 1  # not a sequence this model knows: skip the Esc
                    continue
                if m.group(2):
                    self.csi(m.group(1), m.group(2))
                i = m.end()
                continue
            if ch == "\r":
                self.col = 0
            elif ch == "\n":
                self.row = min(self.row + 1, ROWS - 1)
            elif ch == "\b":
                self.col = max(self.col - 1, 0)
            elif ch >= " ":
                self.put(ch)
            i += 1

    def latitude(self):
        """Degrees on the screen (sign not read: the run stays north), or None."""
        for row in range(ROWS):
            m = LATITUDE.search(self.text(row))
            if m:
                return int(m.group(1)) + float(m.group(2)) / 60.0
        return None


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


def stop(prog):
    """Ends a program this script started: SIGTERM, then SIGKILL after 10 s."""
    prog.send_signal(signal.SIGTERM)
    try:
        prog.wait(10)
    except subprocess.TimeoutExpired:
        prog.kill()
        prog.wait()


def bench_args(default_count):
    """The build directory and the count from the command line."""
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    return build, int(sys.argv[2]) if len(sys.argv) > 2 else default_count


def scratch(prefix):
    """A new directory for a run, with a configuration file (so no box
    stands over the screen at the start)."""
    work = tempfile.mkdtemp(prefix=prefix)
    with open(os.path.join(work, "FIXDESK.CFG"), "w") as f:
        f.write("5,00:00,FIXDESK.LOG")
    return work


def simulator(build, link, *options):
    """Starts the simulator with its line at `link`; returns it and the
    line's device once it is there."""
    sim = subprocess.Popen([os.path.join(build, "sim/fixdesk-sim"), "--link", link] + list(options),
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return sim, sim.stdout.readline().decode().strip()


def spawn_monitor(build, work, line, environment=None):
    """Starts the windowed monitor in `work` on `line`, on a new ROWS x COLS
    pseudo-terminal that is its controlling terminal, with `environment`
    over ours (a value of None removes the variable). Returns the process
    and the terminal's master side."""
    term, term_slave = pty.openpty()
    fcntl.ioctl(term_slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))

    def controlling_tty():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    env = dict(os.environ, TERM="tmux-256color", FIXDESK_HOME=work)
    for name, value in (environment or {}).items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    prog = subprocess.Popen([os.path.join(build, "app/fixdesk"), "-c", line], cwd=work, env=env,
                            stdin=term_slave, stdout=term_slave, stderr=term_slave,
                            preexec_fn=controlling_tty, close_fds=True)
    os.close(term_slave)
    return prog, term


def percentile(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, max(0, math.ceil(p / 100.0 * len(s)) - 1))]


def main():
    build, count = bench_args(100)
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
                lat = screen.latitude()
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
