#!/usr/bin/env python3
"""Memory and wake-ups at rest: Halvecor signed in against the reference
service and idle between ticks, beside the minimal Qt Widgets window shown on
the same X display (Xvfb with a window manager).

Prints the resident memory (RSS, and PSS from smaps_rollup) of both and their
ratio, and the program's wake-ups (context switches of all its threads) while
it waits between two ticks and during one tick, from which the wake-ups per
minute at the default 30 s interval follow.

usage: bench_memory_at_rest.py BIN_DIR [--interval SECONDS] [--session-bus]
"""

import argparse
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from desktop import Desktop, wait_for  # noqa: E402
from program import LOGIN, MAIN, Run  # noqa: E402
from service import Service  # noqa: E402

LOGIN_NAME = "bench"
PASSWORD = "bench-password"
DEFAULT_INTERVAL = 30


def memory_kb(pid):
    """(RSS, PSS) in kB."""
    rss = pss = None
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Pss:"):
                pss = int(line.split()[1])
    return rss, pss


def wake_ups(pid):
    """Context switches, voluntary and not, summed over the process's threads."""
    total = 0
    for status in glob.glob(f"/proc/{pid}/task/*/status"):
        try:
            with open(status) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return total


def threads(pid):
    return len(os.listdir(f"/proc/{pid}/task"))


def write_settings(home, interval_ms):
    """Signed in from the remembered data, without the intro window."""
    folder = os.path.join(home, ".config", "Halvecor")
    os.makedirs(folder, mode=0o700)
    values = {
        "FirstTime": {"type": "dword", "data": 1},
        "SaveAuthData": {"type": "dword", "data": 1},
        "Login": {"type": "sz", "data": LOGIN_NAME},
        "Password": {"type": "sz", "data": PASSWORD},
        "Interval": {"type": "dword", "data": interval_ms},
    }
    path = os.path.join(folder, "settings.json")
    with open(path, "w") as f:
        json.dump({"format": 1, "values": values}, f)
    os.chmod(path, 0o600)


def ticks(service):
    return service.count("CheckSignal")


def wait_for_tick(service, count, interval):
    wait_for(f"tick {count}", lambda: ticks(service) >= count, timeout=interval + 30, interval=0.02)
    return time.monotonic()


def measure_program(d, bin_dir, service, workdir, interval, env_changes):
    home = os.path.join(workdir, "home")
    os.makedirs(home)
    write_settings(home, interval * 1000)
    run = Run(d, bin_dir, service, "memory", home=home, env_changes=env_changes)
    try:
        login = d.window("Вход", LOGIN)
        d.activate(login)
        d.key(login, "Return")
        d.window("Halvecor", MAIN)
        service.wait_for_request("CheckAcc")
        wait_for_tick(service, 1, interval)
        second = wait_for_tick(service, 2, interval)
        # At rest: half a second after the tick, to half a second before the next.
        time.sleep(0.5)
        rss, pss = memory_kb(run.proc.pid)
        quiet_from, quiet_start = time.monotonic(), wake_ups(run.proc.pid)
        time.sleep(max(0.5, second + interval - 0.5 - time.monotonic()))
        quiet_seconds = time.monotonic() - quiet_from
        quiet = wake_ups(run.proc.pid) - quiet_start
        # One whole tick: from before it to half a second after it.
        before_tick = wake_ups(run.proc.pid)
        wait_for_tick(service, 3, interval)
        time.sleep(0.5)
        tick = wake_ups(run.proc.pid) - before_tick
        count = threads(run.proc.pid)
        return rss, pss, quiet, quiet_seconds, tick, count
    finally:
        run.kill()


def measure_minimal(d, bin_dir):
    proc = subprocess.Popen([os.path.join(bin_dir, "minimal_window")], env=d.env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        d.window("Minimal")
        time.sleep(2)
        quiet_start = wake_ups(proc.pid)
        rss, pss = memory_kb(proc.pid)
        time.sleep(5)
        quiet = wake_ups(proc.pid) - quiet_start
        return rss, pss, quiet / 5 * 60
    finally:
        proc.kill()
        proc.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin_dir")
    parser.add_argument("--interval", type=int, default=DEFAULT_INTERVAL,
                        help="polling interval in seconds (the default setting is 30)")
    parser.add_argument("--session-bus", action="store_true",
                        help="give both programs a private session bus")
    args = parser.parse_args()
    bin_dir = os.path.abspath(args.bin_dir)

    workdir = tempfile.mkdtemp(prefix="halvecor-bench-memory-")
    try:
        service = Service(bin_dir, workdir)
        service.admin("add-user", LOGIN_NAME, PASSWORD, "--balance", "100", "--account", "1001")
        service.admin("subscribe", LOGIN_NAME, "1001")
        service.start()
        try:
            with Desktop(os.path.join(workdir, "artifacts")) as d:
                env_changes = {}
                if args.session_bus:
                    d.env["DBUS_SESSION_BUS_ADDRESS"] = d.start_session_bus()
                    env_changes["DBUS_SESSION_BUS_ADDRESS"] = d.env["DBUS_SESSION_BUS_ADDRESS"]
                rss, pss, quiet, quiet_seconds, tick, count = measure_program(
                    d, bin_dir, service, workdir, args.interval, env_changes)
                min_rss, min_pss, min_per_minute = measure_minimal(d, bin_dir)
        finally:
            service.stop()
    finally:
        shutil.rmtree(workdir, ignore_errors=True)

    quiet_per_minute = quiet / quiet_seconds * 60
    at_default = quiet_per_minute + tick * 60 / DEFAULT_INTERVAL
    print(f"signed in and idle after two ticks ({args.interval} s interval), "
          f"beside minimal_window on the same display")
    print(f"  RSS: halvecor {rss / 1024:6.1f} MB, minimal_window {min_rss / 1024:6.1f} MB, "
          f"ratio {rss / min_rss:.2f} (goal <= 1.5)")
    print(f"  PSS: halvecor {pss / 1024:6.1f} MB, minimal_window {min_pss / 1024:6.1f} MB, "
          f"ratio {pss / min_pss:.2f}")
    print(f"  threads of halvecor at rest: {count}")
    print(f"  wake-ups between ticks: {quiet} in {quiet_seconds:.1f} s "
          f"({quiet_per_minute:.1f} per minute; minimal_window {min_per_minute:.1f} per minute)")
    print(f"  wake-ups of one tick: {tick}")
    print(f"  wake-ups per minute at the default {DEFAULT_INTERVAL} s interval: {at_default:.1f} "
          f"(goal: the timer's own, a few per minute)")


if __name__ == "__main__":
    main()
