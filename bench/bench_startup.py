#!/usr/bin/env python3
"""Start-up time: from process start to the first window mapped on an X server,
for Halvecor (a fresh store: its first window is the intro window) and for a
minimal Qt Widgets program that opens one window, side by side in one run.
Beside the ratio it prints where Halvecor's time goes, from the phases the
program writes to stderr under HALVECOR_STARTUP_TRACE (app/startup_trace.h).

usage: bench_startup.py BIN_DIR [ROUNDS]
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from collections import defaultdict

# The phases in the order they happen; "libraries loaded" is the time from
# the process's start to main(), "window mapped" the benchmark's own sight of it.
PHASES = ["libraries loaded", "application made", "single instance", "translations", "fonts",
          "settings check", "windows made", "pictures", "help page", "window exposed",
          "window mapped"]


def start_xvfb():
    read_fd, write_fd = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24",
                             "-nolisten", "tcp"], pass_fds=(write_fd,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as pipe:
        return proc, ":" + pipe.readline().strip()


def mapped(env, title):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                         env=env, capture_output=True, text=True).stdout
    return bool(out.strip())


def time_to_window(command, title, env, trace=None):
    """Seconds until the window is mapped. With trace (a dict), fills it with
    phase -> (ends at, lasted), in ms from the start."""
    stderr = tempfile.TemporaryFile() if trace is not None else subprocess.DEVNULL
    start = time.monotonic()
    proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=stderr)
    try:
        while not mapped(env, title):
            if time.monotonic() - start > 30:
                raise RuntimeError(f"no window '{title}' from {command[0]}")
            time.sleep(0.002)
        took = time.monotonic() - start
    finally:
        proc.kill()
        proc.wait()
    if trace is not None:
        stderr.seek(0)
        read_trace(stderr.read().decode(errors="replace"), start * 1000, trace)
        trace["window mapped"] = (took * 1000, 0.0)
        stderr.close()
    return took


def read_trace(text, start_ms, trace):
    lasted = defaultdict(float)
    ends = {}
    for line in text.splitlines():
        fields = line.split()
        if len(fields) < 4 or fields[0] != "halvecor-startup":
            continue
        name, begin, end = " ".join(fields[1:-2]), float(fields[-2]), float(fields[-1])
        lasted[name] += end - begin
        ends.setdefault(name, end - start_ms)
    if "main" in ends:
        trace["libraries loaded"] = (ends["main"], ends["main"])
    for name, total in lasted.items():
        if name != "main":
            trace[name] = (ends[name], total)


def print_phases(traces):
    print("where halvecor's time goes (medians; a phase inside another counts in both):")
    print(f"  {'phase':<18} {'ends at':>9} {'lasted':>9}")
    for name in PHASES:
        seen = [t[name] for t in traces if name in t]
        if not seen:
            print(f"  {name:<18} {'-':>9} {'-':>9}")
            continue
        ends = statistics.median(s[0] for s in seen)
        lasted = statistics.median(s[1] for s in seen)
        print(f"  {name:<18} {ends:7.1f}ms {lasted:7.1f}ms")


def main():
    bin_dir = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    xvfb, display = start_xvfb()
    try:
        base_env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
        base_env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        program, baseline, traces = [], [], []
        for _ in range(rounds):
            home = tempfile.mkdtemp(prefix="halvecor-bench-")
            env = dict(base_env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                       XDG_DATA_HOME=os.path.join(home, ".local/share"), TEMP=home,
                       XDG_RUNTIME_DIR=home, HALVECOR_SERVICE_HOST="127.0.0.1:9")
            # Interleaved, so both see the same machine load.
            trace = {}
            program.append(time_to_window([os.path.join(bin_dir, "halvecor")], "Знакомство",
                                          dict(env, HALVECOR_STARTUP_TRACE="1"), trace))
            traces.append(trace)
            baseline.append(time_to_window([os.path.join(bin_dir, "minimal_window")], "Minimal",
                                           env))
            shutil.rmtree(home, ignore_errors=True)
        p, b = statistics.median(program), statistics.median(baseline)
        print(f"first window mapped, median of {rounds}:")
        print(f"  minimal Qt Widgets program: {b * 1000:7.1f} ms")
        print(f"  halvecor (intro window):    {p * 1000:7.1f} ms")
        print(f"  ratio: {p / b:.2f}x (target at most 1.5x)")
        print_phases(traces)
    finally:
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    main()
