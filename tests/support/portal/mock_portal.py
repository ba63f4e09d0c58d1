#!/usr/bin/python3
"""A stand-in for xdg-desktop-portal on a private session bus, for the portal tests.

Serves org.freedesktop.portal.Desktop with the GlobalShortcuts and RemoteDesktop portals (each can
be left out), answers requests through Request objects as the real portal does (the Response comes
after the method's reply), and writes every call it receives as one JSON line to the log file, in
the order received. The test drives it further through org.velkora.test.Control: pressing and
letting go of a bound shortcut, and ending a session as the desktop would.
"""

import argparse
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

DESKTOP = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"
REMOTE = "org.freedesktop.portal.RemoteDesktop"
REQUEST = "org.freedesktop.portal.Request"
SESSION = "org.freedesktop.portal.Session"
CONTROL = "org.velkora.test.Control"


def plain(value):
    """D-Bus values as JSON values."""
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath, str)):
        return str(value)
    if isinstance(value, (int, dbus.Byte)):
        return int(value)
    return value


def error(name, text):
    return dbus.exceptions.DBusException(text, name=name)


class Request(dbus.service.Object):
    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, code, results):
        pass


class Session(dbus.service.Object):
    def __init__(self, portal, path, kind):
        super().__init__(portal.bus, path)
        self.portal = portal
        self.path = path
        self.kind = kind
        self.open = True

    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Close(self):
        self.portal.log("Close", [self.kind])
        self.end()

    @dbus.service.signal(SESSION, signature="a{sv}")
    def Closed(self, details):
        pass

    def end(self):
        if self.open:
            self.open = False
            self.remove_from_connection()


class ShortcutsSessions(dbus.service.Object):
    """GlobalShortcuts.CreateSession; RemoteDesktop's method of the same name is Portal's own, and
    dbus-python picks by the interface called."""

    @dbus.service.method(SHORTCUTS, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        self.log("GlobalShortcuts.CreateSession", [options])
        self.require(SHORTCUTS)
        return self.create_session("shortcuts", options, sender)


class Portal(ShortcutsSessions):
    def __init__(self, bus, options):
        super().__init__(bus, DESKTOP)
        self.bus = bus
        self.options = options
        self.logfile = open(options.log, "a", buffering=1)
        self.sessions = {}
        self.shortcut_session = None
        self.requests = []

    def log(self, method, args):
        self.logfile.write(json.dumps({"method": method, "args": plain(args)}) + "\n")

    def path_of(self, kind, sender, token):
        return "%s/%s/%s/%s" % (DESKTOP, kind, sender[1:].replace(".", "_"), token)

    def answer(self, sender, options, code, results):
        """A Request for the call; its Response follows the method's reply."""
        path = self.path_of("request", sender, str(options.get("handle_token", "t%d" % len(self.requests))))
        request = Request(self.bus, path)
        self.requests.append(request)

        def respond():
            request.Response(dbus.UInt32(code), dbus.Dictionary(results, signature="sv"))
            request.remove_from_connection()
            return False

        GLib.timeout_add(5, respond)
        return dbus.ObjectPath(path)

    def require(self, interface):
        if interface == SHORTCUTS and self.options.no_shortcuts or interface == REMOTE and self.options.no_remote:
            raise error("org.freedesktop.DBus.Error.UnknownMethod", "No such interface " + interface)

    def session(self, path, kind):
        found = self.sessions.get(str(path))
        if found is None or not found.open or found.kind != kind:
            raise error("org.freedesktop.portal.Error.InvalidArgument", "Invalid session")
        return found

    def create_session(self, kind, options, sender):
        path = self.path_of("session", sender, str(options["session_handle_token"]))
        self.sessions[path] = Session(self, path, kind)
        return self.answer(sender, options, 0, {"session_handle": dbus.String(path)})

    # The portal object's own properties: the interfaces' versions.
    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        self.log("Get", [interface, name])
        self.require(interface)
        versions = {SHORTCUTS: 1, REMOTE: self.options.remote_version}
        if interface not in versions or name != "version":
            raise error("org.freedesktop.DBus.Error.InvalidArgs", "No such property")
        return dbus.UInt32(versions[interface])

    @dbus.service.method("org.freedesktop.host.portal.Registry", in_signature="sa{sv}", out_signature="")
    def Register(self, app_id, options):
        self.log("Register", [app_id, options])

    @dbus.service.method(REMOTE, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        self.log("RemoteDesktop.CreateSession", [options])
        self.require(REMOTE)
        return self.create_session("remote", options, sender)

    @dbus.service.method(SHORTCUTS, in_signature="oa(sa{sv})sa{sv}", out_signature="o", sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent, options, sender=None):
        self.log("BindShortcuts", [session, shortcuts, parent, options])
        self.require(SHORTCUTS)
        self.session(session, "shortcuts")
        self.shortcut_session = str(session)
        bound = []
        for shortcut_id, properties in shortcuts:
            trigger = "" if shortcut_id in self.options.untriggered else properties.get("preferred_trigger", "")
            bound.append(dbus.Struct((shortcut_id, dbus.Dictionary(
                {"description": properties.get("description", ""), "trigger_description": dbus.String(trigger)},
                signature="sv")), signature="sa{sv}"))
        return self.answer(sender, options, 0, {"shortcuts": dbus.Array(bound, signature="(sa{sv})")})

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session, shortcut, timestamp, options):
        pass

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Deactivated(self, session, shortcut, timestamp, options):
        pass

    @dbus.service.method(REMOTE, in_signature="oa{sv}", out_signature="o", sender_keyword="sender")
    def SelectDevices(self, session, options, sender=None):
        self.log("SelectDevices", [session, options])
        self.require(REMOTE)
        self.session(session, "remote")
        return self.answer(sender, options, 0, {})

    @dbus.service.method(REMOTE, in_signature="osa{sv}", out_signature="o", sender_keyword="sender")
    def Start(self, session, parent, options, sender=None):
        self.log("Start", [session, parent, options])
        self.require(REMOTE)
        self.session(session, "remote")
        if self.options.refuse:
            return self.answer(sender, options, 1, {})
        results = {"devices": dbus.UInt32(1)}
        if self.options.restore_token:
            results["restore_token"] = dbus.String(self.options.restore_token)
        return self.answer(sender, options, 0, results)

    @dbus.service.method(REMOTE, in_signature="oa{sv}iu", out_signature="")
    def NotifyKeyboardKeysym(self, session, options, keysym, state):
        self.log("NotifyKeyboardKeysym", [session, options, keysym, state])
        self.require(REMOTE)
        self.session(session, "remote")

    # Test controls.
    @dbus.service.method(CONTROL, in_signature="su", out_signature="")
    def Press(self, shortcut, release_after_ms):
        """Activates a shortcut of the bound session and lets go of it after release_after_ms."""
        self.log("Press", [shortcut])
        session = dbus.ObjectPath(self.shortcut_session)
        self.Activated(session, shortcut, dbus.UInt64(1), dbus.Dictionary({}, signature="sv"))

        def release():
            self.log("Release", [shortcut])
            self.Deactivated(session, shortcut, dbus.UInt64(2), dbus.Dictionary({}, signature="sv"))
            return False

        GLib.timeout_add(release_after_ms, release)

    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def EndRemoteSessions(self):
        """Ends every typing session, as a desktop does when the user revokes it."""
        self.log("EndRemoteSessions", [])
        for session in self.sessions.values():
            if session.kind == "remote" and session.open:
                session.Closed(dbus.Dictionary({}, signature="sv"))
                session.end()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--no-shortcuts", action="store_true")
    parser.add_argument("--no-remote", action="store_true")
    parser.add_argument("--refuse", action="store_true", help="the user refuses to let the program type")
    parser.add_argument("--untriggered", action="append", default=[], help="a shortcut left without a key")
    parser.add_argument("--remote-version", type=int, default=2)
    parser.add_argument("--restore-token", default="")
    options = parser.parse_args()

    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(options.address)
    portal = Portal(bus, options)

    owner = bus.request_name("org.freedesktop.portal.Desktop", dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    if owner != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        sys.exit("another portal owns org.freedesktop.portal.Desktop on this bus")
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
