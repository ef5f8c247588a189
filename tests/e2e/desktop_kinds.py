"""The program on the desktops subscribers run it on: one copy per user, and a
notification server without a tray."""

import json
import subprocess
import tempfile

from desktop import Failure, wait_for
from program import (INTRO, LOGIN, SETTINGS_OK, Run, close_main, read_cp1251, set_interval,
                     signed_in)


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


def dunstctl(env, *args):
    result = subprocess.run(["dunstctl", *args], env=env, capture_output=True, text=True)
    return result.stdout if result.returncode == 0 else None


def displayed_notifications(env):
    for line in (dunstctl(env, "count") or "").splitlines():
        key, _, value = line.partition(":")
        if key.strip() == "Currently displayed":
            return int(value)
    return 0


def notification_bodies(env):
    """Bodies of the notifications dunst has closed, as they came over the bus."""
    history = json.loads(dunstctl(env, "history") or '{"data": [[]]}')
    return [entry["body"]["data"] for entry in history["data"][0]]


def notifications_without_tray(d, bin_dir, service):
    """No tray: a signal goes to a real notification server (dunst), whose body
    is markup, and reads there as sent."""
    address = d.start_session_bus()
    server_env = dict(d.env, DBUS_SESSION_BUS_ADDRESS=address)
    d.start(["dunst"], env=server_env)
    wait_for("dunst on the bus", lambda: dunstctl(server_env, "count") is not None)
    env = {"DBUS_SESSION_BUS_ADDRESS": address,
           "XDG_RUNTIME_DIR": tempfile.mkdtemp(prefix="halvecor-e2e-runtime-")}
    service.admin("add-user", "lena", "lena-pass", "--balance", "7.00", "--account", "7700123")
    run, main = signed_in(d, bin_dir, service, "notify", "lena", "lena-pass", env_changes=env)
    try:
        settings = set_interval(d, main, 1)
        d.click(settings, *SETTINGS_OK)
        d.gone(settings)
        service.admin("publish", "EURUSD: BUY < 1.0850 & SL 1.0810\nTP > 1.0930")
        wait_for("the signal in the message log",
                 lambda: "1.0850" in read_cp1251(run.message_log))
        wait_for("the notification on the screen",
                 lambda: displayed_notifications(server_env) >= 1)
        d.screenshot("notification-on-dunst")
        dunstctl(server_env, "close-all")
        expected = "EURUSD: BUY &lt; 1.0850 &amp; SL 1.0810\r\nTP &gt; 1.0930"
        bodies = wait_for("the notification in dunst's history",
                          lambda: notification_bodies(server_env))
        if bodies != [expected]:
            raise Failure(f"dunst received {bodies!r}")
        close_main(d, run, main)
    finally:
        run.kill()
