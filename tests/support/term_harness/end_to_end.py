"""One end-to-end script's run over the tmux side of the harness."""
import os
import subprocess

from .tmux import Layout, Simulator, monitor_pane, scratch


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
