#!/usr/bin/python3
"""A StatusNotifierItem tray of the test's own, for the session bus named by
DBUS_SESSION_BUS_ADDRESS: the watcher with one host, as a panel puts them on the
bus, driven through stdin and stdout one JSON line at a time.

Commands: {"do": "properties"} reads the registered item's properties;
{"do": "activate", "x": X, "y": Y} clicks it as a panel does. Events:
{"event": "ready"}, {"event": "registered", "item": "service/path"}, and the
answer to each command. Runs under Debian's python3, which has dbus and gi.
"""

import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
# Qt asks through an introspected proxy: the property must be declared.
INTROSPECTION = """<node><interface name="org.kde.StatusNotifierWatcher">
<method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
<method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
<property name="RegisteredStatusNotifierItems" type="as" access="read"/>
<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
<property name="ProtocolVersion" type="i" access="read"/>
<signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
<signal name="StatusNotifierHostRegistered"/>
</interface></node>"""


def say(**event):
    print(json.dumps(event), flush=True)


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.items = []

    @dbus.service.method("org.freedesktop.DBus.Introspectable", out_signature="s")
    def Introspect(self):
        return INTROSPECTION

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # A service name or an object path; the item lives at the sender.
        name, path = (sender, service) if service.startswith("/") else (service,
                                                                        "/StatusNotifierItem")
        item = f"{name}{path}"
        self.items.append(item)
        self.StatusNotifierItemRegistered(item)
        say(event="registered", item=item)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
                "IsStatusNotifierHostRegistered": True,
                "ProtocolVersion": dbus.Int32(0)}

    def item(self):
        name, _, path = self.items[-1].partition("/")
        return self.bus.get_object(name, "/" + path)


def properties(watcher):
    values = watcher.item().GetAll(ITEM, dbus_interface=dbus.PROPERTIES_IFACE)
    _, _, title, text = values.get("ToolTip", ("", [], "", ""))
    pixmaps = [(int(w), int(h), len(data)) for w, h, data in values.get("IconPixmap", [])]
    return {"Id": str(values.get("Id", "")), "Status": str(values.get("Status", "")),
            "IconName": str(values.get("IconName", "")), "IconPixmap": pixmaps,
            "ToolTipTitle": str(title), "ToolTipText": str(text)}


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)
    if bus.request_name(WATCHER) != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        say(event="error", message="the watcher's name is taken")
        return 1
    watcher.StatusNotifierHostRegistered()
    loop = GLib.MainLoop()

    def command(source, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        request = json.loads(line)
        try:
            if request["do"] == "properties":
                say(event="properties", **properties(watcher))
            elif request["do"] == "activate":
                watcher.item().Activate(dbus.Int32(request["x"]), dbus.Int32(request["y"]),
                                        dbus_interface=ITEM)
                say(event="activated")
        except (dbus.DBusException, IndexError) as e:
            say(event="error", message=str(e))
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
    say(event="ready")
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
