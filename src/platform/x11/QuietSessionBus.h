#pragma once
// An X11 session needs no D-Bus to show the main window: hot keys and typing go through the X
// server, and the desktop's portals are for Wayland sessions. Left alone, Qt still reaches for the
// session bus while the window is built (its accessibility bridge as soon as the first widget gets
// a caption), and where no session bus runs, libdbus launches one (dbus-launch and a new
// dbus-daemon, which reads every service file) before the window can show.
//
// So, once, after the QApplication is made and before the first widget: where no session bus runs
// at all (no address in the environment, no bus socket of the user's, no bus that dbus-launch
// started earlier on this display), Qt's shared session connection is settled as absent instead
// of launching one. A running bus is left to Qt, accessibility included: reaching it launches
// nothing. Connections the program opens for itself later (the input method's controller while
// typing) still find or launch a bus as usual.
//
// Qt's accessibility bridge finds a screen reader only through the session bus (the accessibility
// bus that the X server advertises, AT_SPI_BUS, is connected to while the bridge is being made, and
// Qt 6.4 drops the word that accessibility is on at that moment). Where no session bus runs, no
// screen reader runs either; one started later, in a session that has no bus at all, finds the
// program without accessibility until its next start.

#include <string>

// Xlib's Display, without its macros.
typedef struct _XDisplay Display;

namespace velkora {

// Whether a session bus runs that libdbus reaches without launching one: `address` is the value
// of DBUS_SESSION_BUS_ADDRESS and `runtimeDir` that of XDG_RUNTIME_DIR (nullptr when unset);
// without an address, the user's bus is the socket "bus" of this user in the runtime directory.
bool sessionBusRunning(const char* address, const char* runtimeDir);

// The X selection through which dbus-launch finds the bus it started earlier for `user` on the
// machine `machineId` (whose owner window holds that bus's address).
std::string autolaunchSelection(const std::string& user, const std::string& machineId);

// Whether such a bus runs on `display`.
bool autolaunchedBusRunning(Display* display, const std::string& user, const std::string& machineId);

// Whether a session bus runs for this process on `display` (Qt's own connection, or nullptr): any
// of the above, with this process's environment, user and machine.
bool sessionBusRunsForX11(Display* display);

// Makes the answer of Qt's shared session connection "none", without launching a bus. Needs the
// QApplication; call it before anything else asks Qt for the session bus.
void leaveSessionBusAbsent();

} // namespace velkora
