# A login field of a GTK 3 program, as the input method sees it: a focused Gtk.Entry that reports,
# one line each on standard output,
#   "ready <window id>"  once it has the keyboard focus (the X window id; 0 on Wayland),
#   "text <text>"        its whole text after every change,
#   "preedit <text>"     the input method's composition after every change (empty when none).
import os
import signal

import gi

gi.require_version('Gtk', '3.0')
from gi.repository import GLib, Gtk  # noqa: E402


def say(what, text):
    print(what, text, flush=True)


def main():
    window = Gtk.Window(title='velkora gtk field')
    entry = Gtk.Entry()
    window.add(entry)
    entry.connect('changed', lambda e: say('text', e.get_text()))
    entry.connect('preedit-changed', lambda e, preedit: say('preedit', preedit))
    announced = []

    def focused(*_):
        if not announced:
            announced.append(True)
            gdk_window = window.get_window()
            say('ready', gdk_window.get_xid() if hasattr(gdk_window, 'get_xid') else 0)
        return False

    window.connect('focus-in-event', focused)
    window.connect('destroy', Gtk.main_quit)
    # Ends with the test that started it.
    parent = os.getppid()
    GLib.timeout_add(200, lambda: os.getppid() == parent or os.kill(os.getpid(), signal.SIGTERM))
    window.move(20, 260)
    window.show_all()
    window.present()
    Gtk.main()


main()
