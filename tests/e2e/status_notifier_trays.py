"""The program in StatusNotifierItem trays: a real panel's (xfce4-panel, with
nothing but its tray), and one of the test's own that comes up after the program.
The balloons of such a tray are desktop notifications, shown here by dunst."""

import json
import os
import queue
import subprocess
import tempfile
import threading

from desktop import Failure, wait_for
from desktop_kinds import dunstctl, displayed_notifications, notification_bodies
from program import SETTINGS_OK, close_main, read_cp1251, set_interval, signed_in
from trays import back_in_front, hidden_in_tray, hiding_and_coming_back

TOOLTIP = "Halvecor. Ожидание выхода сигнала"
SIGNAL = "EURUSD: BUY < 1.0850 & SL 1.0810\nTP > 1.0930"
# dunst reads the body as markup: what it received must read as the signal.
SIGNAL_AS_SENT = "EURUSD: BUY &lt; 1.0850 &amp; SL 1.0810\r\nTP &gt; 1.0930"

# One panel along the top holding only the tray.
PANEL_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""


def bus_call(env, dest, path, method, *args):
    result = subprocess.run(["gdbus", "call", "--session", "--dest", dest, "--object-path",
                             path, "--method", method, *args],
                            env=env, capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else None


def watcher_property(env, name):
    return bus_call(env, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                    "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher", name)


def registered_items(env):
    """The items the panel's watcher holds, as 'service/path'."""
    answer = watcher_property(env, "RegisteredStatusNotifierItems") or ""
    return [part for part in answer.split("'")[1::2] if "/" in part]


def has_name(env, name):
    return bus_call(env, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                    "org.freedesktop.DBus.NameHasOwner", name) == "(true,)"


def start_dunst(d, bus_env):
    d.start(["dunst"], env=bus_env)
    wait_for("dunst on the bus", lambda: dunstctl(bus_env, "count") is not None)


def dunst_got_the_signal(d, bus_env, shot):
    wait_for("the notification on the screen", lambda: displayed_notifications(bus_env) >= 1)
    d.screenshot(shot)
    dunstctl(bus_env, "close-all")
    bodies = wait_for("the notification in dunst's history",
                      lambda: notification_bodies(bus_env))
    if bodies[0] != SIGNAL_AS_SENT:
        raise Failure(f"dunst received {bodies[0]!r}")


def start_xfce_panel(d, bus_env):
    """xfce4-panel in a home of its own; its settings daemon, which a desktop
    session starts through D-Bus, is started here, as this bus starts nothing."""
    home = tempfile.mkdtemp(prefix="halvecor-e2e-panel-")
    channels = os.path.join(home, ".config", "xfce4", "xfconf", "xfce-perchannel-xml")
    os.makedirs(channels)
    with open(os.path.join(channels, "xfce4-panel.xml"), "w") as f:
        f.write(PANEL_CONFIG)
    env = dict(bus_env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"))
    with open("/usr/share/dbus-1/services/org.xfce.Xfconf.service") as f:
        xfconfd = next(line.split("=", 1)[1].strip() for line in f if line.startswith("Exec="))
    d.start([xfconfd], env=env)
    wait_for("xfconfd on the bus", lambda: has_name(env, "org.xfce.Xfconf"))
    d.start(["xfce4-panel", "--disable-wm-check"], env=env)
    wait_for("the panel's tray on the bus",
             lambda: watcher_property(env, "IsStatusNotifierHostRegistered") == "(<true>,)",
             timeout=60)


def panel_tray(d):
    """The panel's tray plugin window; it holds our item alone."""
    return wait_for("the panel's tray", lambda: d.windows("wrapper-2.0"))[0]


def xfce_panel_tray(d, bin_dir, service):
    """A real StatusNotifierItem tray (xfce4-panel) up before the program: the
    icon with its tooltip in the panel, the balloon as a notification that
    reads as sent, hiding into the tray and a click on the icon bringing back."""
    address = d.start_session_bus()
    bus_env = dict(d.env, DBUS_SESSION_BUS_ADDRESS=address)
    start_dunst(d, bus_env)
    start_xfce_panel(d, bus_env)
    env = {"DBUS_SESSION_BUS_ADDRESS": address,
           "XDG_RUNTIME_DIR": tempfile.mkdtemp(prefix="halvecor-e2e-runtime-")}
    service.admin("add-user", "petr", "petr-pass", "--balance", "3.00", "--account", "7700123")
    run, main = signed_in(d, bin_dir, service, "sni", "petr", "petr-pass", env_changes=env)
    pid = run.proc.pid
    try:
        item = wait_for("the icon in the panel", lambda: registered_items(bus_env))[0]
        service_name, _, path = item.partition("/")
        tooltip = bus_call(bus_env, service_name, "/" + path,
                           "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem",
                           "ToolTip")
        if not tooltip or TOOLTIP not in tooltip:
            raise Failure(f"the item's tooltip is {tooltip!r}")
        tray = panel_tray(d)
        x, y, width, height = d.geometry(tray)
        before = set(d.windows(".*"))
        d.xdotool("mousemove", "--window", tray, str(width // 2), str(height // 2))
        wait_for("the panel's tooltip", lambda: set(d.windows(".*")) - before)
        d.screenshot("sni-tooltip")
        d.xdotool("mousemove", "640", "600")

        settings = set_interval(d, main, 1)
        d.click(settings, *SETTINGS_OK)
        d.gone(settings)
        service.admin("publish", SIGNAL)
        wait_for("the signal in the message log",
                 lambda: "1.0850" in read_cp1251(run.message_log))
        dunst_got_the_signal(d, bus_env, "sni-balloon-on-dunst")

        def click_icon():
            d.xdotool("mousemove", "--window", tray, str(width // 2), str(height // 2))
            d.xdotool("click", "1")

        hiding_and_coming_back(d, service, pid, main, click_icon)
        close_main(d, run, main)
    finally:
        run.kill()


class OwnTray:
    """The test's own StatusNotifierItem tray (status_notifier_host.py)."""

    def __init__(self, d, bus_env):
        host = os.path.join(os.path.dirname(os.path.abspath(__file__)), "status_notifier_host.py")
        self.proc = d.start(["/usr/bin/python3", host], env=bus_env, talk=True)
        self.events = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.expect("ready")

    def _read(self):
        for line in self.proc.stdout:
            self.events.put(json.loads(line))

    def expect(self, event, timeout=20):
        try:
            answer = self.events.get(timeout=timeout)
        except queue.Empty:
            raise Failure(f"the tray host did not say '{event}'")
        if answer.get("event") != event:
            raise Failure(f"the tray host said {answer!r}, not '{event}'")
        return answer

    def ask(self, event, **request):
        self.proc.stdin.write(json.dumps(request) + "\n")
        self.proc.stdin.flush()
        return self.expect(event)


def status_notifier_tray_later(d, bin_dir, service):
    """A StatusNotifierItem tray whose watcher registers after the program: a
    notification until then, the window staying on the task bar; from then on
    the icon in that tray, with its tooltip, and a click on it bringing the
    window back."""
    address = d.start_session_bus()
    bus_env = dict(d.env, DBUS_SESSION_BUS_ADDRESS=address)
    start_dunst(d, bus_env)
    env = {"DBUS_SESSION_BUS_ADDRESS": address,
           "XDG_RUNTIME_DIR": tempfile.mkdtemp(prefix="halvecor-e2e-runtime-")}
    service.admin("add-user", "rita", "rita-pass", "--balance", "3.00", "--account", "7700123")
    run, main = signed_in(d, bin_dir, service, "sni-later", "rita", "rita-pass",
                          env_changes=env)
    pid = run.proc.pid
    try:
        settings = set_interval(d, main, 1)
        d.click(settings, *SETTINGS_OK)
        d.gone(settings)
        service.admin("publish", SIGNAL)
        dunst_got_the_signal(d, bus_env, "no-tray-yet-notification")
        d.xdotool("windowminimize", "--sync", main)
        wait_for("the window minimised", lambda: d.window_state(main) == "Iconic")
        if hidden_in_tray(d, main):
            raise Failure("the window hid itself with no tray to come back from")
        d.activate(main)

        tray = OwnTray(d, bus_env)
        tray.expect("registered")
        item = tray.ask("properties", do="properties")
        if TOOLTIP not in (item["ToolTipTitle"], item["ToolTipText"]):
            raise Failure(f"the item's tooltip reads {item!r}")
        if item["Status"] != "Active" or not (item["IconName"] or item["IconPixmap"]):
            raise Failure(f"the item shows no icon: {item!r}")

        service.admin("publish", "USDJPY: BUY > 151.20 & SL 150.70")
        wait_for("the second notification", lambda: displayed_notifications(bus_env) >= 1)
        d.screenshot("tray-later-notification")
        dunstctl(bus_env, "close-all")
        wait_for("the second notification, as sent, in dunst's history",
                 lambda: "USDJPY: BUY &gt; 151.20 &amp; SL 150.70" in notification_bodies(bus_env))
        d.xdotool("windowminimize", "--sync", main)
        wait_for("the window hidden in the tray", lambda: hidden_in_tray(d, main))
        tray.ask("activated", do="activate", x=1270, y=10)
        back_in_front(d, pid, main, "the main window")
        d.screenshot("tray-later-restored")
        close_main(d, run, main)
    finally:
        run.kill()
