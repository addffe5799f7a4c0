"""tmux, the simulator and the monitor window's exported layout: the
harness's side that drives a program the way a user sees it."""
import collections
import os
import shlex
import signal
import subprocess
import tempfile
import time

COLUMNS, ROWS = 80, 25
# How often a wait looks again; a wait ends at its condition or deadline.
POLL = 0.05
LAYOUT_FILE = os.path.join("tests", "support", "monitor_layout.tsv")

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
        if log_path:
            # The command waits at a gate (a named pipe) until the log is
            # attached, so its first bytes are in it too.
            gate = log_path + ".gate"
            os.mkfifo(gate)
            inner = "read _ <%s; rm -f %s; %s" % (shlex.quote(gate), shlex.quote(gate), inner)
        self.tmux("new-session", "-d", "-s", "T", "-x", str(columns), "-y", str(rows), inner)
        if log_path:
            self.tmux("pipe-pane", "-t", "T", "exec cat >>%s" % shlex.quote(log_path))
            self._open_gate(gate)

    @staticmethod
    def _open_gate(gate):
        def opened():
            try:  # fails (ENXIO) until the pane's shell reads from it
                fd = os.open(gate, os.O_WRONLY | os.O_NONBLOCK)
            except OSError:
                return False
            os.write(fd, b"\n")
            os.close(fd)
            return True
        wait_until(opened, 10)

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
