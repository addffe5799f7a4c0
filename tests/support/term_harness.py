"""The terminal harness of the end-to-end tests, the soak and the
benchmarks: a scratch folder, the simulator on a pseudo-terminal, a tmux
server of the caller's own with one pane (80x25 unless asked), keys sent
with send-keys, the screen read with capture-pane, every byte written to
the pane kept in a log (pipe-pane), and waits for a condition with a
deadline (never a fixed sleep). Where the monitor window's texts sit comes
from the layout the build exports (tests/support/monitor_layout.tsv in the
build folder), the same file the C++ harness reads.

A text that stands only briefly is looked for in the pane's log or the
simulator's transcript, never sampled on the screen.

The benchmarks that time the program's output run it on a pseudo-terminal
of their own instead (spawn_monitor) and read its screen through a small
terminal model (Screen). Run as a program, the module starts and stops a
monitor for the shell benchmarks (see main()).
"""
import codecs
import collections
import fcntl
import math
import os
import pty
import re
import shlex
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LAYOUT_FILE = os.path.join("tests", "support", "monitor_layout.tsv")
COLUMNS, ROWS = 80, 25
# How often a wait looks again; a wait ends at its condition or deadline.
POLL = 0.05

Place = collections.namedtuple("Place", "row column width text")


class Layout:
    """The monitor window's places on the screen: `places[name]` (fields,
    status texts, satellite table entries and their parts, "window" and
    "window_bottom" for the frame) and `labels`, each a Place."""

    def __init__(self, build):
        path = os.path.join(build, LAYOUT_FILE)
        self.places, self.labels = {}, []
        with open(path, encoding="utf-8") as f:
            for line in f:
                if line.startswith("#") or not line.strip():
                    continue
                name, row, column, width, text = line.rstrip("\n").split("\t")
                place = Place(int(row), int(column), int(width), text)
                if name == "label":
                    self.labels.append(place)
                else:
                    self.places[name] = place

    def __getitem__(self, name):
        return self.places[name]


def wait_until(ready, seconds):
    """Looks at `ready()` until it holds or `seconds` pass; its last value."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if ready():
            return True
        time.sleep(POLL)
    return bool(ready())


def scratch(prefix, config=None):
    """A new folder for a run; with `config`, its configuration file
    (FIXDESK.CFG) holds it (so no notice box stands over the screen)."""
    work = tempfile.mkdtemp(prefix=prefix)
    if config is not None:
        with open(os.path.join(work, "FIXDESK.CFG"), "w") as f:
            f.write(config)
    return work


def stop(process, seconds=10):
    """Ends a process the caller started: SIGTERM, then SIGKILL."""
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
    try:
        process.wait(seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Simulator:
    """fixdesk-sim with its line linked at `link`; ready once it has said
    its device (its first line of output). Its errors go to `errors` (a
    path) or nowhere."""

    def __init__(self, build, link, *options, errors=None, env=None, output=None):
        err = open(errors, "a") if errors else subprocess.DEVNULL
        # With `output` (a path) it keeps running after the caller ends.
        out = open(output, "w") if output else subprocess.PIPE
        self.process = subprocess.Popen([os.path.join(build, "sim", "fixdesk-sim"), "--link", link] + list(options),
                                        stdout=out, stderr=err, env=env, start_new_session=bool(output))
        for f in (err, out):
            if f not in (subprocess.DEVNULL, subprocess.PIPE):
                f.close()
        if output:
            wait_until(lambda: read_text(output).endswith("\n") or self.process.poll() is not None, 10)
            self.device = read_text(output).split("\n")[0]
        else:
            self.device = self.process.stdout.readline().decode().strip()
        self.pid = self.process.pid

    def wait(self, seconds=None):
        return self.process.wait(seconds)

    def stop(self):
        stop(self.process)


class Pane:
    """A tmux server of its own with one pane running `command` in `cwd`
    (a shell command line), sized `columns` x `rows`, with `env` over ours.
    With `log`, every byte written to the pane from its start is kept in
    `log_path`."""

    _serial = 0

    def __init__(self, command, cwd, env=None, columns=COLUMNS, rows=ROWS, log_path=None, layout=None):
        Pane._serial += 1
        self.socket = "fd_pane_%d_%d" % (os.getpid(), Pane._serial)
        self.env = dict(os.environ, **(env or {}))
        self.layout = layout
        self.log_path = log_path
        inner = "cd %s && %s" % (shlex.quote(cwd), command)
        self.tmux("new-session", "-d", "-s", "T", "-x", str(columns), "-y", str(rows), inner)
        if log_path:
            self.tmux("pipe-pane", "-t", "T", "exec cat >>%s" % shlex.quote(log_path))

    @classmethod
    def existing(cls, socket, layout=None):
        """The pane of a server another run started."""
        pane = cls.__new__(cls)
        pane.socket, pane.env, pane.layout, pane.log_path = socket, dict(os.environ), layout, None
        return pane

    def tmux(self, *words):
        return subprocess.run(["tmux", "-L", self.socket] + list(words), env=self.env,
                              capture_output=True, text=True, encoding="utf-8", errors="replace").stdout

    # ---- what the pane shows
    def screen(self, colours=False):
        return self.tmux("capture-pane", "-p", *(["-e"] if colours else []), "-t", "T")

    def rows(self):
        """The screen's rows, each padded to the pane's width."""
        rows = self.screen().split("\n")[:ROWS]
        return [r.ljust(COLUMNS) for r in rows + [""] * (ROWS - len(rows))]

    def row(self, n):
        return self.rows()[n]

    def cells(self, row, column, width):
        return self.row(row)[column:column + width]

    def field(self, name):
        """The cells of the monitor window's place `name` (see Layout)."""
        p = self.layout[name]
        return self.cells(p.row, p.column, p.width)

    def shows(self, text):
        return text in self.screen()

    def written(self):
        """Every byte written to the pane so far (escape sequences and all)."""
        try:
            with open(self.log_path, "rb") as f:
                return f.read()
        except (OSError, TypeError):
            return b""

    def display(self, fmt):
        return self.tmux("display-message", "-p", "-t", "T", fmt).rstrip("\n")

    def pane_pid(self):
        return int(self.display("#{pane_pid}") or 0)

    def program_pid(self):
        """The process the pane's shell runs (the program), or 0."""
        shell = self.pane_pid()
        try:
            with open("/proc/%d/task/%d/children" % (shell, shell)) as f:
                children = f.read().split()
        except OSError:
            return 0
        return int(children[0]) if children else 0

    def server_pid(self):
        return int(self.display("#{pid}") or 0)

    # ---- waits
    def wait(self, ready, seconds):
        return wait_until(ready, seconds)

    def wait_for(self, text, seconds=10):
        return wait_until(lambda: self.shows(text), seconds)

    def wait_gone(self, text, seconds=5):
        return wait_until(lambda: not self.shows(text), seconds)

    def wait_written(self, data, seconds=10):
        """Until `data` (bytes) has been written to the pane: a text that
        stood only briefly."""
        return wait_until(lambda: data in self.written(), seconds)

    # ---- input
    def keys(self, *keys):
        self.tmux("send-keys", "-t", "T", *keys)

    def type(self, text):
        """`text` typed as it stands ("--": a text that begins with '-')."""
        self.tmux("send-keys", "-t", "T", "-l", "--", text)

    def close(self):
        self.tmux("kill-server")


def monitor_pane(program, work, line, *arguments, env=None, layout=None, log=True, exec_program=False):
    """The windowed program in a pane, in `work` (its home too), on the
    sensor line `line`. Unless `exec_program`, the pane's shell says
    "EXITED rc=N" when it ends and the pane stays."""
    call = " ".join(shlex.quote(w) for w in [program, "-c", line] + list(arguments))
    start = "TERM=tmux-256color FIXDESK_HOME=%s " % shlex.quote(work)
    command = start + ("exec " + call if exec_program else call + "; echo EXITED rc=$?; exec sleep 100000")
    return Pane(command, work, env=env, layout=layout,
                log_path=os.path.join(work, "pane.log") if log else None)


class EndToEnd:
    """One end-to-end script's run: its scratch folder, the processes it
    started (ended and the folder removed at the end) and how a failure
    is told: the check, the screen, then what `details()` gives."""

    def __init__(self, name, build):
        self.build = os.path.abspath(build)
        self.layout = Layout(self.build)
        self.dir = scratch("fd_%s_" % name)
        self.pane = None
        self.simulators = []
        self.details = lambda: ""

    def path(self, name):
        return os.path.join(self.dir, name)

    def simulator(self, *options, errors="sim.out"):
        sim = Simulator(self.build, self.path("gps"), *options, errors=self.path(errors))
        self.simulators.append(sim)
        return sim

    def monitor(self, program, *arguments):
        self.pane = monitor_pane(program, self.dir, self.path("gps"), *arguments, layout=self.layout)
        return self.pane

    def check(self, holds, what):
        if not holds:
            self.fail(what)

    def fail(self, what):
        print("FAILED: " + what)
        print("--- screen:")
        print(self.pane.screen() if self.pane else "")
        extra = self.details()
        if extra:
            print(extra)
        raise SystemExit(1)

    def close(self):
        if self.pane:
            self.pane.close()
        for sim in self.simulators:
            sim.stop()
        subprocess.run(["rm", "-rf", self.dir])

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


def cpu_ticks(pid):
    """User and system clock ticks process `pid` has used (0 once gone)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0
    return int(fields[11]) + int(fields[12])


def read_text(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


# ---- the program on a pseudo-terminal of the caller's own, without tmux
# The escape sequences Screen knows: CSI (with intermediates), the Linux console's palette set and reset, OSC
# ended by BEL or ST, character set choices, other two-character sequences.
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


# ---- the monitor for the shell benchmarks (bench/memory/monitor_env.sh)
def start_for_bench(build, settled):
    """fixdesk in a tmux server of its own (80x25) against fixdesk-sim on
    a pseudo-terminal, in a scratch folder, both left running; with
    `settled`, once past the start-up (a position and the first satellite
    cycle's table on the screen). Prints the shell's WORK, SOCK, PID
    (the program) and SIM."""
    build = os.path.abspath(build)
    layout = Layout(build)
    work = scratch("fd_bench_", "5,00:00,FIXDESK.LOG")
    sim = Simulator(build, os.path.join(work, "gps"), "--start", "warm",
                    output=os.path.join(work, "sim.out"), errors=os.path.join(work, "sim.err"))
    pane = monitor_pane(os.path.join(build, "app", "fixdesk"), work, os.path.join(work, "gps"),
                        layout=layout, log=False, exec_program=True)
    shown = pane.wait(lambda: layout.labels[0].text in pane.screen(), 30)
    if shown and settled:
        shown = pane.wait(lambda: pane.field("latitude").strip() and
                          pane.field("satellite_1.number").startswith("#"), 60)
    print("WORK=%s SOCK=%s PID=%d SIM=%d" % (shlex.quote(work), pane.socket, pane.pane_pid(), sim.pid))
    if not shown:
        print("term_harness: the monitor did not come up; the screen:\n" + pane.screen(), file=sys.stderr)
    return 0 if shown else 1


def stop_for_bench(socket, sim, work):
    """Ends what start_for_bench left running and removes its folder."""
    program = Pane.existing(socket).pane_pid()
    subprocess.run(["tmux", "-L", socket, "kill-server"], capture_output=True)
    try:
        os.kill(sim, signal.SIGTERM)
    except OSError:
        pass
    gone = wait_until(lambda: not any(os.path.exists("/proc/%d" % p) for p in (program, sim) if p), 10)
    subprocess.run(["rm", "-rf", work])
    return 0 if gone else 1


def main(argv):
    """  term_harness.py start-monitor BUILD_DIR [--settled]
  term_harness.py stop-monitor SOCK SIM WORK
  term_harness.py wait-line FILE SECONDS   (until FILE holds a whole line)"""
    if len(argv) == 3 and argv[0] == "wait-line":
        return 0 if wait_until(lambda: "\n" in read_text(argv[1]), float(argv[2])) else 1
    if len(argv) >= 2 and argv[0] == "start-monitor":
        return start_for_bench(argv[1], "--settled" in argv[2:])
    if len(argv) == 4 and argv[0] == "stop-monitor":
        return stop_for_bench(argv[1], int(argv[2]), argv[3])
    print("usage:" + main.__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
