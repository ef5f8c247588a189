"""A private X desktop for end-to-end runs: Xvfb, a window manager, and a
person's hands (xdotool) and eyes (screenshots)."""

import os
import shutil
import subprocess
import time


class Failure(Exception):
    pass


def wait_for(what, predicate, timeout=20.0, interval=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(interval)


def stop_processes(procs, grace=5):
    """Ends what a test started, the last started first; kills what will not end."""
    for proc in reversed(procs):
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(grace)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()


def screenshot_of_root(env, artifacts, number, name):
    """The whole screen of env's DISPLAY as artifacts/NN-name.png; its path."""
    path = os.path.join(artifacts, f"{number:02d}-{name}.png")
    subprocess.run(["import", "-window", "root", path], env=env, check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return path


class Desktop:
    def __init__(self, artifacts):
        self.artifacts = artifacts
        os.makedirs(artifacts, exist_ok=True)
        self._procs = []
        self.env = dict(os.environ)
        self._shots = 0

    def __enter__(self):
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self._procs.append(xvfb)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise Failure("Xvfb did not start")
        self.env["DISPLAY"] = ":" + number
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env["QT_QPA_PLATFORM"] = "xcb"
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._procs.append(wm)
        # Windows mapped before the window manager owns the screen are never
        # managed; wait until it announces itself on the root window.
        def managed():
            if wm.poll() is not None:
                raise Failure(f"openbox ended with {wm.returncode}")
            return self._window_manager_running()
        wait_for("the window manager", managed, timeout=60)
        return self

    def _window_manager_running(self):
        # The check window names itself again, so a leftover property from a
        # window manager that has gone does not count.
        root = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                              capture_output=True, text=True)
        if root.returncode != 0 or "window id #" not in root.stdout:
            return False
        window = root.stdout.rsplit("#", 1)[1].strip()
        check = subprocess.run(["xprop", "-id", window, "_NET_SUPPORTING_WM_CHECK"],
                               env=self.env, capture_output=True, text=True)
        return check.returncode == 0 and window in check.stdout

    def __exit__(self, *exc):
        stop_processes(self._procs)
        return False

    def start_session_bus(self):
        """A private session bus for this desktop; returns its address. It starts
        no services by itself: what runs on it, the test starts."""
        config = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support",
                              "session-without-services.conf")
        bus = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork",
                                "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self._procs.append(bus)
        address = bus.stdout.readline().strip()
        if not address:
            raise Failure("dbus-daemon did not start")
        return address

    def start(self, args, env=None, talk=False):
        """A helper program (tray host, notification server) that ends with the desktop;
        with talk, its stdin and stdout are pipes of text lines."""
        pipe = subprocess.PIPE if talk else subprocess.DEVNULL
        proc = subprocess.Popen(args, env=env or self.env, stdin=pipe if talk else None,
                                stdout=pipe, stderr=subprocess.DEVNULL, text=talk)
        self._procs.append(proc)
        return proc

    def active_window(self):
        return self.xdotool("getactivewindow", check=False).strip()

    def windows_of(self, pid):
        """Visible windows of a process."""
        out = self.xdotool("search", "--onlyvisible", "--pid", str(pid), check=False)
        return out.split()

    def window_state(self, window):
        """The ICCCM state of a window: Normal, Iconic, or Withdrawn when hidden."""
        result = subprocess.run(["xprop", "-id", window, "WM_STATE"], env=self.env,
                                capture_output=True, text=True)
        for word in ("Normal", "Iconic"):
            if f"window state: {word}" in result.stdout:
                return word
        return "Withdrawn"

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True)
        if check and result.returncode != 0:
            raise Failure(f"xdotool {' '.join(args)}: {result.stderr.strip()}")
        return result.stdout

    def windows(self, name):
        """Visible windows whose title is exactly `name`."""
        out = self.xdotool("search", "--onlyvisible", "--name", f"^{name}$", check=False)
        return [w for w in out.split()]

    def geometry(self, window):
        values = {}
        for line in self.xdotool("getwindowgeometry", "--shell", window).splitlines():
            key, _, value = line.partition("=")
            values[key] = int(value)
        return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]

    def window(self, name, size=None, timeout=20.0):
        """Waits for a visible window titled `name` (of the given client size) and returns it."""
        def find():
            for w in self.windows(name):
                if size is None or self.geometry(w)[2:] == size:
                    return w
            return None
        return wait_for(f"window '{name}'", find, timeout)

    def gone(self, window, timeout=20.0):
        def check():
            out = self.xdotool("search", "--onlyvisible", "--name", ".", check=False).split()
            return window not in out
        wait_for(f"window {window} to close", check, timeout)

    def activate(self, window):
        self.xdotool("windowactivate", "--sync", window, check=False)
        self.xdotool("windowfocus", "--sync", window, check=False)
        time.sleep(0.15)

    def click(self, window, x, y):
        """A left click at client coordinates of the window."""
        self.activate(window)
        self.xdotool("mousemove", "--window", window, str(x), str(y))
        time.sleep(0.05)
        self.xdotool("click", "1")
        time.sleep(0.2)

    def key(self, window, *keys):
        self.activate(window)
        for k in keys:
            self.xdotool("key", "--clearmodifiers", k)
            time.sleep(0.05)

    def type(self, window, text):
        self.activate(window)
        self.xdotool("type", "--delay", "20", "--clearmodifiers", text)
        time.sleep(0.1)

    def screenshot(self, name):
        self._shots += 1
        return screenshot_of_root(self.env, self.artifacts, self._shots, name)


def require_tools():
    missing = [t for t in ("Xvfb", "openbox", "xdotool", "xprop", "import", "dbus-daemon",
                           "xfce4-panel", "gdbus")
               if not shutil.which(t)]
    if missing:
        raise Failure("missing tools: " + ", ".join(missing))

