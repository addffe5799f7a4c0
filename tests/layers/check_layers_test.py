#!/usr/bin/env python3
"""scripts/check-layers on include lists of its own: each row is one include
the check must pass or name; then a small tree through the compiler, for
what only the compiler's own list shows.
  check_layers_test.py CHECK COMPILER"""
import json
import os
import subprocess
import sys
import tempfile

check, compiler = sys.argv[1], sys.argv[2]
FINAL = "/usr/include/final/final.h"

# | legend | target | compiled file | includer | included | caught |
ROWS = [
    # The layers.
    ("down the layers", "fd_app_108", "app/a.cpp", "app/a.cpp", "sensor/library.h", False),
    ("same layer", "fd_drivers_108", "drivers/d.cpp", "drivers/d.cpp", "drivers/uart.h", False),
    ("system header", "fd_platform", "platform/p.cpp", "platform/p.cpp", "/usr/include/sys/ioctl.h", False),
    ("drivers into sensor", "fd_drivers_108", "drivers/c.cpp", "drivers/c.cpp", "sensor/library.h", True),
    ("platform into drivers", "fd_platform", "platform/x.cpp", "platform/x.cpp", "drivers/uart.h", True),
    ("platform into sensor through a header", "fd_platform", "platform/x.cpp", "platform/x.h",
     "sensor/library.h", True),
    ("sensor into app", "fd_sensor_106", "sensor/s.cpp", "sensor/s.h", "app/startup/startup.h", True),
    ("core into tests", "fd_sensor_108", "sensor/r.cpp", "sensor/r.cpp", "tests/support/temp_dir.h", True),
    ("into no layer", "fd_app_108", "app/a.cpp", "app/a.cpp", "scripts/x.h", True),
    # No climbing by a relative path, even where the layers allow the file.
    ("a relative include that climbs into a layer above", "fd_platform", "platform/p.cpp", "platform/p.cpp",
     "platform/../sensor/library.h", True),
    ("a relative include that climbs to a layer below", "fd_drivers_108", "drivers/d.cpp", "drivers/d.cpp",
     "drivers/../platform/pc/pc.h", True),
    ("a test that climbs", "commands_e2e_108", "tests/commands/t.cpp", "tests/commands/on_screen.h",
     "tests/commands/../app_shell/e2e_support.h", True),
    # The two rooms of platform/: the emulated PC and the host's services.
    ("the PC on the edition", "fd_pc", "platform/pc/x.cpp", "platform/pc/x.cpp", "platform/edition.h", False),
    ("the PC into the host", "fd_pc", "platform/pc/line_tty.cpp", "platform/pc/line_tty.cpp",
     "platform/host/console.h", True),
    ("the host into the PC", "fd_host", "platform/host/console.cpp", "platform/host/console.h",
     "platform/pc/line.h", True),
    ("edition into the PC", "fd_pc", "platform/pc/x.cpp", "platform/edition.h", "platform/pc/pc.h", True),
    ("drivers on the PC", "fd_drivers_108", "drivers/u.cpp", "drivers/u.cpp", "platform/pc/pc.h", False),
    ("drivers into the host", "fd_drivers_108", "drivers/u.cpp", "drivers/u.h", "platform/host/console.h", True),
    ("the library on the console", "fd_sensor_108", "sensor/r.cpp", "sensor/r.cpp", "platform/host/console.h",
     False),
    # Beside the layers: tools/ on the library, sim/ on nothing.
    ("tools on the library", "fixdesk-dump", "tools/dump/d.cpp", "tools/dump/d.cpp", "sensor/records.h", False),
    ("tools into app", "fixdesk-dump", "tools/dump/d.cpp", "tools/dump/d.cpp", "app/settings/config_file.h", True),
    ("tools into sim", "fixdesk-dump", "tools/dump/d.cpp", "tools/dump/d.cpp", "sim/wire.h", True),
    ("sim on itself", "fd_sim", "sim/s.cpp", "sim/s.cpp", "sim/wire.h", False),
    ("sim into the library", "fd_sim", "sim/s.cpp", "sim/s.cpp", "sensor/records.h", True),
    ("sim into platform", "fd_sim", "sim/s.cpp", "sim/line.h", "platform/pc/line.h", True),
    ("sim into the host", "fd_sim", "sim/s.cpp", "sim/s.cpp", "platform/host/files.h", True),
    ("sim into the edition", "fd_sim", "sim/s.cpp", "sim/s.cpp", "platform/edition.h", True),
    ("sim into the drivers", "fd_sim", "sim/s.cpp", "sim/s.cpp", "drivers/uart.h", True),
    ("sim into the library by a header", "fd_sim", "sim/s.cpp", "sim/wire.h", "sensor/wire.h", True),
    ("app into sim", "fd_app_108", "app/m.cpp", "app/m.cpp", "sim/sensor.h", True),
    ("tests include anything", "sim_test_108", "tests/t.cpp", "tests/t.cpp", "sim/wire.h", False),
    ("benchmarks include tests", "bench_keys", "bench/k.cpp", "bench/k.cpp", "tests/support/temp_dir.h", False),
    # The folders of app/.
    ("settings on base", "fd_app_logic_108", "app/settings/c.cpp", "app/settings/c.h", "app/base/loop_wait.h",
     False),
    ("monitor on base", "fd_app_logic_108", "app/monitor/m.cpp", "app/monitor/m.cpp", "app/base/tv_coords.h", False),
    ("ui on base", "fd_app_108", "app/ui/u.cpp", "app/ui/u.h", "app/base/commands.h", False),
    ("windows on monitor", "fd_app_108", "app/windows/w.cpp", "app/windows/w.h", "app/monitor/monitor_model.h",
     False),
    ("windows on ui", "fd_app_108", "app/windows/w.cpp", "app/windows/w.h", "app/ui/tv_window.h", False),
    ("windows on base", "fd_app_108", "app/windows/w.cpp", "app/windows/w.cpp", "app/base/loop_wait.h", False),
    ("base into ui", "fd_app_logic_108", "app/base/b.cpp", "app/base/b.h", "app/ui/tv_window.h", True),
    ("base into monitor", "fd_app_logic_108", "app/base/b.cpp", "app/base/b.cpp", "app/monitor/monitor_screen.h",
     True),
    ("settings into ui", "fd_app_logic_108", "app/settings/c.cpp", "app/settings/c.h", "app/ui/input_dialog.h",
     True),
    ("monitor into ui", "fd_app_logic_108", "app/monitor/m.cpp", "app/monitor/m.cpp", "app/ui/message_box.h", True),
    ("monitor into windows", "fd_app_logic_108", "app/monitor/m.cpp", "app/monitor/m.h",
     "app/windows/monitor_window.h", True),
    ("settings into windows", "fd_app_logic_108", "app/settings/c.cpp", "app/settings/c.cpp",
     "app/windows/monitor_window.h", True),
    ("ui into windows", "fd_app_108", "app/ui/u.cpp", "app/ui/u.cpp", "app/windows/sky_window.h", True),
    ("windows into settings", "fd_app_108", "app/windows/w.cpp", "app/windows/w.cpp",
     "app/settings/command_context.h", True),
    ("windows into shell", "fd_app_108", "app/windows/w.cpp", "app/windows/w.h", "app/shell/monitor_app.h", True),
    ("settings into monitor", "fd_app_logic_108", "app/settings/c.cpp", "app/settings/c.cpp",
     "app/monitor/monitor_model.h", True),
    ("monitor into settings", "fd_app_logic_108", "app/monitor/m.cpp", "app/monitor/m.h",
     "app/settings/config_file.h", True),
    ("settings into startup", "fd_app_logic_108", "app/settings/c.cpp", "app/settings/c.cpp",
     "app/startup/startup.h", True),
    ("monitor into startup", "fd_app_logic_108", "app/monitor/m.cpp", "app/monitor/m.cpp", "app/startup/startup.h",
     True),
    ("log on monitor", "fd_log_108", "app/log/l.cpp", "app/log/l.h", "app/monitor/monitor_model.h", False),
    ("log on settings", "fd_log_106", "app/log/l.cpp", "app/log/l.cpp", "app/settings/config_file.h", False),
    ("log on base", "fd_log_108", "app/log/l.cpp", "app/log/l.cpp", "app/base/dialog_layouts.h", False),
    ("log into ui", "fd_log_108", "app/log/l.cpp", "app/log/l.cpp", "app/ui/input_dialog.h", True),
    ("monitor into log", "fd_app_logic_108", "app/monitor/m.cpp", "app/monitor/m.h", "app/log/position_log.h",
     True),
    ("settings into log", "fd_app_logic_108", "app/settings/c.cpp", "app/settings/c.cpp",
     "app/log/logging_commands.h", True),
    ("ui into log", "fd_app_108", "app/ui/u.cpp", "app/ui/u.cpp", "app/log/position_log.h", True),
    ("log into startup", "fd_log_108", "app/log/l.cpp", "app/log/l.cpp", "app/startup/startup.h", True),
    ("log into shell", "fd_log_108", "app/log/l.cpp", "app/log/l.h", "app/shell/monitor_app.h", True),
    ("shell on the log", "fd_app_108", "app/shell/s.cpp", "app/shell/s.cpp", "app/log/logging_commands.h", False),
    ("ui into settings", "fd_app_108", "app/ui/u.cpp", "app/ui/u.cpp", "app/settings/command_context.h", True),
    ("ui into startup", "fd_app_108", "app/ui/u.cpp", "app/ui/u.h", "app/startup/startup.h", True),
    ("ui into shell", "fd_app_108", "app/ui/u.cpp", "app/ui/u.cpp", "app/shell/monitor_app.h", True),
    ("startup on track", "fd_startup_108", "app/startup/s.cpp", "app/startup/startup.h", "app/track/gpx_track.h",
     False),
    ("startup into base", "fd_startup_108", "app/startup/s.cpp", "app/startup/s.cpp", "app/base/loop_wait.h", True),
    ("track into startup", "fd_startup_108", "app/track/t.cpp", "app/track/t.cpp", "app/startup/startup.h", True),
    ("share into monitor", "fd_share_108", "app/share/s.cpp", "app/share/s.cpp", "app/monitor/monitor_sensor.h",
     True),
    ("shell on all", "fd_app_108", "app/shell/s.cpp", "app/shell/s.cpp", "app/startup/startup.h", False),
    ("shell on windows", "fd_app_108", "app/shell/s.cpp", "app/shell/s.h", "app/windows/monitor_window.h", False),
    ("main on all", "fixdesk", "app/main.cpp", "app/main.cpp", "app/shell/windowed.h", False),
    ("a file of app/ in no folder", "fd_app_108", "app/x.cpp", "app/x.cpp", "app/base/loop_wait.h", True),
    # Which folders of app/ use the host's services, and the PC for all.
    ("settings on the host's files", "fd_app_logic_108", "app/settings/c.cpp", "app/settings/c.cpp",
     "platform/host/files.h", False),
    ("base on the console's characters", "fd_app_logic_108", "app/base/g.cpp", "app/base/g.cpp",
     "platform/host/console.h", False),
    ("ui on the PC clock", "fd_app_108", "app/ui/c.cpp", "app/ui/c.h", "platform/host/pc_clock.h", False),
    ("monitor on the PC's lines", "fd_app_logic_108", "app/monitor/m.cpp", "app/monitor/m.cpp",
     "platform/pc/line.h", False),
    ("monitor into the host", "fd_app_logic_108", "app/monitor/m.cpp", "app/monitor/m.h",
     "platform/host/pc_clock.h", True),
    ("windows into the host", "fd_app_108", "app/windows/w.cpp", "app/windows/w.cpp", "platform/host/console.h",
     True),
    ("share into the host", "fd_share_108", "app/share/s.cpp", "app/share/s.cpp", "platform/host/files.h", True),
    ("track into the host", "fd_startup_108", "app/track/t.cpp", "app/track/t.cpp", "platform/host/files.h", True),
    # Where the toolkit may appear.
    ("toolkit in the windowed application", "fd_app_108", "app/ui/w.cpp", "app/ui/tv_window.h", FINAL, False),
    ("toolkit in the program", "fixdesk6", "app/main.cpp", "app/main.cpp", FINAL, False),
    ("toolkit in a test of the window", "app_e2e_108", "tests/app_shell/t.cpp", "app/ui/tv_window.h",
     FINAL, False),
    ("toolkit in a header run on its own", "-", "app/ui/tv_window.h", "app/ui/tv_window.h", FINAL, False),
    ("toolkit reached from the logic", "fd_app_logic_106", "app/settings/c.cpp", "app/ui/u.h", FINAL, True),
    ("toolkit reached from the log", "fd_log_108", "app/log/l.cpp", "app/base/loop_wait.h", FINAL, True),
    ("toolkit in the log, even built into the windowed application", "fd_app_108", "app/log/l.cpp",
     "app/log/l.cpp", FINAL, True),
    ("toolkit in a header of the log run on its own", "-", "app/log/l.h", "app/log/l.h", FINAL, True),
    ("toolkit in the start-up", "fd_startup_108", "app/startup/s.cpp", "app/startup/s.cpp",
     "/usr/include/final/fapplication.h", True),
    ("toolkit in a fuzzer", "fuzz_config_108", "fuzz/config/f.cpp", "fuzz/config/f.cpp", FINAL, True),
    ("toolkit in the library, even for a test", "core_test_108", "tests/t.cpp", "sensor/s.h", FINAL, True),
    ("toolkit in the simulator", "fd_sim", "sim/s.cpp", "sim/s.cpp", FINAL, True),
    ("toolkit in a header of platform run on its own", "-", "platform/c.h", "platform/c.h", FINAL, True),
    # A folder of app/ tells whether the toolkit is allowed.
    ("toolkit in a window", "fd_app_108", "app/windows/w.cpp", "app/windows/w.h", FINAL, False),
    ("toolkit in a header of the shell run on its own", "-", "app/shell/s.h", "app/shell/s.h", FINAL, False),
    ("toolkit in base", "fd_app_108", "app/base/b.cpp", "app/base/b.h", FINAL, True),
    ("toolkit in a header of monitor run on its own", "-", "app/monitor/m.h", "app/monitor/m.h", FINAL, True),
    ("toolkit in settings in the windowed library", "fd_app_108", "app/settings/c.cpp", "app/settings/c.cpp",
     FINAL, True),
    ("toolkit in share", "fd_share_108", "app/share/s.cpp", "app/share/s.cpp", FINAL, True),
]


def run_check(args):
    r = subprocess.run([check] + args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return r.returncode, r.stdout


failed = []
with tempfile.TemporaryDirectory(prefix="fdlayers") as tmp:
    listing = os.path.join(tmp, "includes.txt")
    for legend, target, tu, includer, included, caught in ROWS:
        with open(listing, "w") as f:
            f.write("# one include\n" f"{target} {tu} {includer} {included}\n")
        rc, out = run_check(["--includes", listing])
        named = f"{includer}: includes {included}:" in out
        if (rc != 0, named) != (caught, caught):
            failed.append(f"{legend} (exit {rc}): {out}")

    # A small tree, built by its own compile_commands.json: an include that
    # climbs by a relative path (and then fails where it stands, as an
    # upward include may), one that climbs to where it may go, one beside
    # its includer that does not climb, one hidden in a file's tree by a
    # header already read (only the header run on its own shows it), and
    # the toolkit reached through a header of a toolkit-free library.
    root = os.path.join(tmp, "tree")
    files = {
        "platform/p.cpp": '#include "../sensor/library.h"\n',
        "sensor/library.h": "#pragma once\n#ifndef EDITION\n#error no edition\n#endif\n",
        "drivers/d.h": '#pragma once\n#include "sensor/library.h"\n',
        "app/a.cpp": '#include "sensor/library.h"\n#include "drivers/d.h"\n',
        "drivers/c.cpp": '#include "../platform/pc/pc.h"\n',
        "platform/pc/pc.h": '#pragma once\n#include "pc_hw.h"\n',
        "platform/pc/pc_hw.h": "#pragma once\n",
        "app/ui/look.h": "#pragma once\n#include <final/final.h>\n",
        "app/settings/c.cpp": '#include "app/ui/look.h"\n',
        "app/ui/w.cpp": '#include "app/ui/look.h"\n',
        "../include/final/final.h": "#pragma once\n",
    }
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
    build = os.path.join(root, "build")
    os.makedirs(build)
    sources = {"platform/p.cpp": "fd_platform", "drivers/c.cpp": "fd_drivers_108", "app/a.cpp": "fd_app_108",
               "app/settings/c.cpp": "fd_app_logic_108", "app/ui/w.cpp": "fd_app_108"}
    commands = [{"directory": build, "file": os.path.join(root, src),
                 "command": f"{compiler} -I{root} -isystem {tmp}/include -std=c++20 "
                            f"{'' if src.startswith('platform') else '-DEDITION '}"
                            f"-o CMakeFiles/{target}.dir/{src}.o -c {os.path.join(root, src)}"}
                for src, target in sources.items()]
    with open(os.path.join(build, "compile_commands.json"), "w") as f:
        json.dump(commands, f)
    rc, out = run_check([build, root])
    expected = [
        "platform/p.cpp: includes platform/../sensor/library.h: climbs by a relative path;"
        " name it from the tree's top",
        "platform/p.cpp: includes sensor/library.h: platform/ must not include sensor/",
        "drivers/c.cpp: includes drivers/../platform/pc/pc.h: climbs by a relative path;"
        " name it from the tree's top",
        "drivers/d.h: includes sensor/library.h: drivers/ must not include sensor/",
        "app/settings/c.cpp: includes app/ui/look.h: app/settings/ must not include app/ui",
        f"app/ui/look.h: includes {tmp}/include/final/final.h: fd_app_logic stays free of the toolkit"
        " (reached from app/settings/c.cpp)",
    ]
    faults = [l for l in out.splitlines() if ": includes " in l]
    if rc == 0 or faults != sorted(expected):
        failed.append(f"the compiler's list of a small tree (exit {rc}):\n{out}")

for f in failed:
    print("FAILED:", f)
print(f"{len(ROWS) + 1 - len(failed)} passed, {len(failed)} failed")
sys.exit(1 if failed else 0)
