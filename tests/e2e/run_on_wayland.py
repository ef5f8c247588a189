#!/usr/bin/env python3
"""The real program on a Wayland compositor: signed in by keyboard against the
reference service, a signal arrives, and its notification reaches a real
notification server (dunst) on a private session bus; a second start hands
over to it and ends.

weston runs with its X11 back end on a private Xvfb: unlike the headless back
end it has a seat, so xdotool's keys reach the program as a person's would.
Screenshots land in the artifacts folder.

usage: run_on_wayland.py BIN_DIR ARTIFACTS_DIR
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import Failure, screenshot_of_root, stop_processes, wait_for  # noqa: E402
from desktop_kinds import dunstctl, notification_bodies  # noqa: E402
from program import read_cp1251  # noqa: E402
from service import Service  # noqa: E402

SIGNAL = "EURUSD: BUY < 1.0850 & SL 1.0810"
# dunst reads the body as markup, so it arrives escaped.
EXPECTED_BODY = "EURUSD: BUY &lt; 1.0850 &amp; SL 1.0810"


class Session:
    """Xvfb, weston on it, a private bus with dunst; all end with the session."""

    def __init__(self, scratch, artifacts):
        self.scratch = scratch
        self.artifacts = artifacts
        self.procs = []
        self.shots = 0
        self.env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"):
            self.env.pop(name, None)

    def start(self, args, env, **kwargs):
        proc = subprocess.Popen(args, env=env, stdout=kwargs.pop("stdout", subprocess.DEVNULL),
                                stderr=subprocess.DEVNULL, **kwargs)
        self.procs.append(proc)
        return proc

    def __enter__(self):
        read_fd, write_fd = os.pipe()
        self.start(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24",
                    "-nolisten", "tcp"], self.env, pass_fds=(write_fd,))
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise Failure("Xvfb did not start")
        self.env["DISPLAY"] = ":" + number

        runtime = os.path.join(self.scratch, "weston")
        os.mkdir(runtime, 0o700)
        config = os.path.join(runtime, "weston.ini")
        with open(config, "w") as f:
            f.write("[core]\nidle-time=0\n[shell]\npanel-position=none\n[input-method]\npath=\n")
        weston = self.start(["weston", "--backend=x11-backend.so", "--use-pixman",
                             "--width=1024", "--height=768", "--socket=wayland-halvecor",
                             f"--config={config}", f"--log={runtime}/weston.log"],
                            dict(self.env, XDG_RUNTIME_DIR=runtime))
        self.wayland_display = os.path.join(runtime, "wayland-halvecor")

        def listening():
            if weston.poll() is not None:
                raise Failure(f"weston ended with {weston.returncode}")
            return os.path.exists(self.wayland_display)
        wait_for("weston's socket", listening, timeout=30)
        self.compositor_window = wait_for("weston's window", lambda: self.xdotool(
            "search", "--class", "weston").split()[:1], timeout=30)[0]

        conf = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support",
                            "session-without-services.conf")
        bus = self.start(["dbus-daemon", f"--config-file={conf}", "--nofork",
                          "--print-address=1"], self.env, stdout=subprocess.PIPE, text=True)
        address = bus.stdout.readline().strip()
        if not address:
            raise Failure("dbus-daemon did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        # dunst draws on the X server; what matters here is what it received.
        self.start(["dunst"], self.env)
        wait_for("dunst on the bus", lambda: dunstctl(self.env, "count") is not None)
        return self

    def __exit__(self, *exc):
        stop_processes(self.procs)
        return False

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True,
                              text=True).stdout

    def screenshot(self, name):
        self.shots += 1
        return screenshot_of_root(self.env, self.artifacts, self.shots, name)

    def changed_pixels(self, before, after):
        result = subprocess.run(["compare", "-metric", "AE", before, after, "null:"],
                                env=self.env, capture_output=True, text=True)
        try:
            return int(float(result.stderr.split()[0]))
        except (IndexError, ValueError):
            return 0

    def keys(self, *keys):
        # Through the compositor's X window: weston turns them into its seat's keys.
        self.xdotool("windowfocus", "--sync", self.compositor_window)
        for key in keys:
            self.xdotool("key", key)
            time.sleep(0.05)

    def type(self, text):
        self.xdotool("windowfocus", "--sync", self.compositor_window)
        self.xdotool("type", "--delay", "30", text)


def write_settings(home):
    """Polling every second, and the intro already seen, so the sign-in comes first."""
    folder = os.path.join(home, ".config", "Halvecor")
    os.makedirs(folder, mode=0o700)
    values = {"Interval": {"type": "dword", "data": 1000},
              "FirstTime": {"type": "dword", "data": 1}}
    path = os.path.join(folder, "settings.json")
    with open(path, "w") as f:
        json.dump({"format": 1, "values": values}, f)
    os.chmod(path, 0o600)


def scenario(s, bin_dir, service, scratch):
    home = os.path.join(scratch, "home")
    temp = os.path.join(home, "tmp")
    lock_dir = os.path.join(scratch, "run")
    os.makedirs(temp)
    os.mkdir(lock_dir, 0o700)
    write_settings(home)
    service.admin("add-user", "wayland", "wayland-pass", "--balance", "5.00",
                  "--account", "7700555")

    empty = s.screenshot("wayland-desktop")
    env = dict(s.env, QT_QPA_PLATFORM="wayland", WAYLAND_DISPLAY=s.wayland_display,
               HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_RUNTIME_DIR=lock_dir,
               TEMP=temp, HALVECOR_SERVICE_HOST=service.host, HALVECOR_SERVICE_SCHEME="http")
    program = subprocess.Popen([os.path.join(bin_dir, "halvecor")], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        # No X window to look for: the sign-in window is there once the screen changed.
        def sign_in_shown():
            if program.poll() is not None:
                raise Failure(f"the program ended ({program.returncode})")
            shot = os.path.join(scratch, "now.png")
            subprocess.run(["import", "-window", "root", shot], env=s.env, check=False,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            return s.changed_pixels(empty, shot) > 2000
        wait_for("the sign-in window", sign_in_shown, timeout=30, interval=0.3)
        time.sleep(0.5)  # the compositor gives it the keyboard as it maps it
        s.type("wayland")
        s.keys("Tab")
        s.type("wayland-pass")
        s.screenshot("wayland-sign-in")
        s.keys("Return")
        service.wait_for_request("CheckAcc", timeout=30)

        service.admin("publish", SIGNAL)
        message_log = os.path.join(temp, "messages.log")
        wait_for("the signal in the message log",
                 lambda: "1.0850" in read_cp1251(message_log), timeout=30)
        s.screenshot("wayland-signal")
        dunstctl(s.env, "close-all")
        bodies = wait_for("the notification in dunst's history",
                          lambda: notification_bodies(s.env), timeout=20)
        if bodies != [EXPECTED_BODY]:
            raise Failure(f"dunst received {bodies!r}")

        # A second start hands its launcher's token to this copy and ends; weston
        # issues no tokens, so the window stays where it is, and nothing fails.
        second = subprocess.run([os.path.join(bin_dir, "halvecor")],
                                env=dict(env, XDG_ACTIVATION_TOKEN="launcher-token-1"),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        if second.returncode != 0:
            raise Failure(f"the second start ended with {second.returncode}")
        s.screenshot("wayland-second-start")
        if program.poll() is not None:
            raise Failure(f"the program ended ({program.returncode})")
    finally:
        stop_processes([program], grace=10)


def main():
    bin_dir, artifacts = sys.argv[1], sys.argv[2]
    missing = [t for t in ("Xvfb", "weston", "xdotool", "import", "compare", "dbus-daemon",
                           "dunst", "dunstctl") if not shutil.which(t)]
    if missing:
        print("FAIL! missing tools (scripts/install-deps.sh installs them): " + ", ".join(missing))
        return 1
    os.makedirs(artifacts, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="halvecor-wayland-")
    service = Service(bin_dir, scratch)
    try:
        service.start()
        with Session(scratch, artifacts) as s:
            scenario(s, bin_dir, service, scratch)
        print("PASS: signed in on weston, the signal reached dunst")
        return 0
    except Failure as e:
        print(f"FAIL! {e}")
        return 1
    finally:
        service.stop()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
