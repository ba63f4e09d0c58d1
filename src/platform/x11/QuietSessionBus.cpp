#include "platform/x11/QuietSessionBus.h"

#include <QDBusConnection>

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// Last: the X headers define macros such as None and Status.
#include <X11/Xlib.h>

namespace velkora {
namespace {

// The machine's D-Bus id, where libdbus reads it.
std::string machineId()
{
    for (const char* file : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
        std::ifstream in(file);
        std::string id;
        if (std::getline(in, id) && !id.empty())
            return id;
    }
    return {};
}

std::string userName()
{
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr && entry->pw_name != nullptr ? std::string(entry->pw_name) : std::string();
}

} // namespace

bool sessionBusRunning(const char* address, const char* runtimeDir)
{
    if (address != nullptr && address[0] != '\0')
        return true;
    if (runtimeDir == nullptr || runtimeDir[0] != '/')
        return false;
    struct stat status {};
    const std::string socket = std::string(runtimeDir) + "/bus";
    return ::stat(socket.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_uid == ::getuid();
}

std::string autolaunchSelection(const std::string& user, const std::string& machine)
{
    return "_DBUS_SESSION_BUS_SELECTION_" + user + "_" + machine;
}

bool autolaunchedBusRunning(Display* display, const std::string& user, const std::string& machine)
{
    if (display == nullptr || user.empty() || machine.empty())
        return false;
    const Atom selection = XInternAtom(display, autolaunchSelection(user, machine).c_str(), True);
    return selection != None && XGetSelectionOwner(display, selection) != None;
}

bool sessionBusRunsForX11(Display* display)
{
    return sessionBusRunning(std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR")) ||
           autolaunchedBusRunning(display, userName(), machineId());
}

void leaveSessionBusAbsent()
{
    // Qt keeps the first answer for its shared connection for the life of the process: an address
    // that names no transport makes that answer "none" at once, where the default would launch a
    // bus. The environment is put back for everything after.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string old = address != nullptr ? address : "";
    const bool hadAddress = address != nullptr;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "none:", 1);
    (void)QDBusConnection::sessionBus().isConnected();
    if (hadAddress)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", old.c_str(), 1);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace velkora
