"""The program on the desktops subscribers run it on: one copy per user."""

import tempfile

from desktop import Failure, wait_for
from program import INTRO, LOGIN, Run

def one_instance(d, bin_dir, service, bus):
    """A second start under the same home raises the running copy and ends;
    after the first is killed outright, the next start runs."""
    if bus:
        runtime = tempfile.mkdtemp(prefix="halvecor-e2e-runtime-")
        env = {"DBUS_SESSION_BUS_ADDRESS": d.start_session_bus(), "XDG_RUNTIME_DIR": runtime}
    else:
        # No bus, no runtime directory: the lock lies in the user's cache.
        env = {"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/bus", "XDG_RUNTIME_DIR": None}
    first = Run(d, bin_dir, service, "one-instance", env_changes=env)
    runs = [first]
    try:
        intro = d.window("Знакомство", INTRO)
        d.xdotool("windowminimize", "--sync", intro)
        wait_for("the intro window to be minimised", lambda: intro not in d.windows("Знакомство"))
        d.screenshot("first-copy-minimised")

        second = Run(d, bin_dir, service, "one-instance", home=first.home, env_changes=env)
        runs.append(second)
        # It may not show anything while it runs: watch its windows until it ends.
        def ended_without_windows():
            if d.windows_of(second.proc.pid):
                raise Failure("the second copy showed a window")
            return second.proc.poll() is not None
        wait_for("the second copy to end", ended_without_windows)
        if second.proc.returncode != 0:
            raise Failure(f"the second copy ended with {second.proc.returncode}")
        wait_for("the intro window back on the screen", lambda: intro in d.windows("Знакомство"))
        wait_for("the intro window active", lambda: d.active_window() == intro)
        if len(d.windows("Знакомство")) != 1:
            raise Failure("more than one intro window")
        d.screenshot("raised-by-second-start")

        first.proc.kill()  # SIGKILL: no chance to let go of anything itself
        first.proc.wait()
        d.gone(intro)
        third = Run(d, bin_dir, service, "one-instance", home=first.home, env_changes=env)
        runs.append(third)
        intro = d.window("Знакомство", INTRO)
        d.screenshot("runs-after-a-killed-copy")
        d.key(intro, "alt+F4")
        d.key(d.window("Вход", LOGIN), "alt+F4")  # a cancelled sign-in ends the program
        if third.finish() != 0:
            raise Failure("exit code is not 0")
    finally:
        for run in runs:
            run.kill()

