"""The program on a pseudo-terminal of the caller's own, without tmux:
for the benchmarks that time its output."""
import codecs
import fcntl
import math
import os
import pty
import re
import struct
import subprocess
import sys
import termios

from .tmux import COLUMNS, ROWS

# The escape sequences Screen knows: CSI (with intermediates), the Linux
# console's palette set and reset, OSC ended by BEL or ST, character set
# choices, other two-character sequences.
ESCAPE = re.compile(r"\x1b(?:\[([0-9;?>=]*)[ -/]*([@-~])|\]P[0-9a-fA-F]{7}|\]R|"
                    r"\][^\x07\x1b]*(?:\x07|\x1b\\)|[()*+].|[^\[\]()*+])")


class Screen:
    """Just enough of a terminal to read text back from the bytes a program
    writes to a pseudo-terminal the caller owns (no tmux in between, for
    the benchmarks that time the output): cursor moves, erases, repeats,
    UTF-8; colours and modes are ignored."""

    def __init__(self):
        self.cells = [[" "] * COLUMNS for _ in range(ROWS)]
        self.row = self.col = 0
        self.decoder = codecs.getincrementaldecoder("utf-8")("replace")
        self.pending = ""  # an escape sequence cut by a read
        self.last = " "

    def text(self, row):
        return "".join(self.cells[row])

    def put(self, ch):
        if self.col >= COLUMNS:
            self.col, self.row = 0, min(self.row + 1, ROWS - 1)
        self.cells[self.row][self.col] = ch
        self.col += 1
        self.last = ch

    def csi(self, params, final):
        nums = [int(p) if p.isdigit() else 0 for p in params.lstrip("?>=").split(";")]
        n = max(nums[0], 1) if nums else 1
        if final in "Hf":
            self.row = min(max(nums[0], 1), ROWS) - 1
            self.col = min(max(nums[1] if len(nums) > 1 else 1, 1), COLUMNS) - 1
        elif final == "A":
            self.row = max(self.row - n, 0)
        elif final == "B":
            self.row = min(self.row + n, ROWS - 1)
        elif final == "C":
            self.col = min(self.col + n, COLUMNS - 1)
        elif final == "D":
            self.col = max(self.col - n, 0)
        elif final == "G":
            self.col = min(n, COLUMNS) - 1
        elif final == "d":
            self.row = min(n, ROWS) - 1
        elif final == "X":
            for c in range(self.col, min(self.col + n, COLUMNS)):
                self.cells[self.row][c] = " "
        elif final == "b":
            for _ in range(n):
                self.put(self.last)
        elif final == "K":
            lo, hi = {0: (self.col, COLUMNS), 1: (0, self.col + 1), 2: (0, COLUMNS)}.get(nums[0], (0, 0))
            for c in range(lo, hi):
                self.cells[self.row][c] = " "
        elif final == "J" and nums[0] == 2:
            self.cells = [[" "] * COLUMNS for _ in range(ROWS)]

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


def bench_args(default_count):
    """The build directory and the count from the command line."""
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    return build, int(sys.argv[2]) if len(sys.argv) > 2 else default_count


def spawn_monitor(build, work, line, environment=None):
    """Starts the windowed monitor in `work` on `line`, on a new ROWS x COLUMNS
    pseudo-terminal that is its controlling terminal, with `environment`
    over ours (a value of None removes the variable). Returns the process
    and the terminal's master side."""
    term, term_slave = pty.openpty()
    fcntl.ioctl(term_slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))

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
