#!/usr/bin/env python3
"""The real program on an X server of its own with no session bus named and no
window manager: the intro window maps promptly, and the program starts no
session bus of its own through X11 (libdbus's autolaunch runs
`dbus-launch --autolaunch`, which records the bus it started under
~/.dbus/session-bus/ and leaves it running after the program and the X server
are gone).

usage: run_without_session_bus.py BIN_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

# Generous, for a loaded machine: the window maps in about two seconds here.
MAP_TIMEOUT = 20.0
INTRO_TITLE = "Знакомство"


def start_xvfb():
    read_fd, write_fd = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24",
                             "-nolisten", "tcp"], pass_fds=(write_fd,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as pipe:
        number = pipe.readline().strip()
    if not number:
        raise RuntimeError("Xvfb did not start")
    return proc, ":" + number


def intro_mapped(env):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{INTRO_TITLE}$"],
                         env=env, capture_output=True, text=True).stdout
    return bool(out.strip())


def main():
    bin_dir = sys.argv[1]
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            print(f"FAIL! {tool} is not installed (scripts/install-deps.sh installs it)")
            return 1
    scratch = tempfile.mkdtemp(prefix="halvecor-nobus-")
    home = os.path.join(scratch, "home")
    runtime = os.path.join(scratch, "run")  # holds no bus socket
    os.makedirs(home, mode=0o700)
    os.makedirs(runtime, mode=0o700)
    xvfb, display = start_xvfb()
    program = None
    try:
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", HOME=home,
                   XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local/share"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_RUNTIME_DIR=runtime,
                   TEMP=home, HALVECOR_SERVICE_HOST="127.0.0.1:9")
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env.pop("AT_SPI_BUS_ADDRESS", None)
        start = time.monotonic()
        program = subprocess.Popen([os.path.join(bin_dir, "halvecor")], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while not intro_mapped(env):
            if program.poll() is not None:
                print(f"FAIL! the program ended ({program.returncode}) before its first window")
                return 1
            if time.monotonic() - start > MAP_TIMEOUT:
                print(f"FAIL! no intro window within {MAP_TIMEOUT:.0f} s")
                return 1
            time.sleep(0.05)
        print(f"intro window mapped after {time.monotonic() - start:.2f} s")
        started = os.path.join(home, ".dbus", "session-bus")
        if os.path.isdir(started) and os.listdir(started):
            print("FAIL! the program started a session bus through X11: "
                  + ", ".join(os.listdir(started)))
            return 1
        print("PASS: no session bus was started")
        return 0
    finally:
        if program is not None and program.poll() is None:
            program.kill()
            program.wait()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
