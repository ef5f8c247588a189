#!/usr/bin/env python3
"""Start-up time: from process start to the first window mapped on an X server,
for Halvecor (a fresh store: its first window is the intro window) and for a
minimal Qt Widgets program that opens one window, side by side in one run.

usage: bench_startup.py BIN_DIR [ROUNDS]
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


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


def time_to_window(command, title, env):
    start = time.perf_counter()
    proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while not mapped(env, title):
            if time.perf_counter() - start > 30:
                raise RuntimeError(f"no window '{title}' from {command[0]}")
            time.sleep(0.002)
        return time.perf_counter() - start
    finally:
        proc.kill()
        proc.wait()


def main():
    bin_dir = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    xvfb, display = start_xvfb()
    try:
        base_env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
        base_env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        program, baseline = [], []
        for _ in range(rounds):
            home = tempfile.mkdtemp(prefix="halvecor-bench-")
            env = dict(base_env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                       XDG_DATA_HOME=os.path.join(home, ".local/share"), TEMP=home,
                       XDG_RUNTIME_DIR=home, HALVECOR_SERVICE_HOST="127.0.0.1:9")
            # Interleaved, so both see the same machine load.
            program.append(time_to_window([os.path.join(bin_dir, "halvecor")], "Знакомство", env))
            baseline.append(time_to_window([os.path.join(bin_dir, "minimal_window")], "Minimal",
                                           env))
            shutil.rmtree(home, ignore_errors=True)
        p, b = statistics.median(program), statistics.median(baseline)
        print(f"first window mapped, median of {rounds}:")
        print(f"  minimal Qt Widgets program: {b * 1000:7.1f} ms")
        print(f"  halvecor (intro window):    {p * 1000:7.1f} ms")
        print(f"  ratio: {p / b:.2f}x (target at most 1.5x)")
    finally:
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    main()
