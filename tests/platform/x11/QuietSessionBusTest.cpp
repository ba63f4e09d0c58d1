// Whether a start in an X11 session would have to launch a session bus: an address, the user's
// bus socket, or a bus that dbus-launch started earlier on the display means that one runs.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/x11/QuietSessionBus.h"
#include "platform/x11/X11HotKeys.h"
#include "support/TempDir.h"

// Last: the X headers define macros such as None and Status.
#include <X11/Xlib.h>

namespace velkora::testing {
namespace {

// A listening unix socket at `path`, as a bus daemon leaves it; closed with the object.
class ListeningSocket {
public:
    explicit ListeningSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 1) != 0)
            ADD_FAILURE() << "cannot listen at " << path;
    }
    ~ListeningSocket() { ::close(fd_); }
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

private:
    int fd_;
};

TEST(QuietSessionBus, ABusRunsWhenTheEnvironmentNamesOneOrTheUsersSocketIsThere)
{
    TempDir withSocket, withFile, empty;
    ListeningSocket bus(withSocket.path().string() + "/bus");
    std::ofstream(withFile.path().string() + "/bus") << "not a socket";

    struct Case {
        const char* address;
        std::string runtimeDir;
        bool running;
    } const cases[] = {
        {"unix:path=/run/user/1000/bus", "", true},      // the desktop's own address
        {"unix:path=/nowhere", withSocket.path().string(), true}, // an address wins, reachable or not
        {nullptr, withSocket.path().string(), true},              // the user bus of systemd
        {"", withSocket.path().string(), true},                   // an empty address counts as none
        {nullptr, withFile.path().string(), false},               // "bus" that is no socket
        {nullptr, empty.path().string(), false},
        {nullptr, "relative/dir", false},
        {"", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sessionBusRunning(c.address, c.runtimeDir.empty() ? nullptr : c.runtimeDir.c_str()), c.running)
            << (c.address ? c.address : "(no address)") << " / " << c.runtimeDir;
}

TEST(QuietSessionBus, ABusThatDbusLaunchStartedIsFoundThroughItsSelection)
{
    EXPECT_EQ(autolaunchSelection("ann", "0123abcd"), "_DBUS_SESSION_BUS_SELECTION_ann_0123abcd");

    Display* display = qtX11Display();
    ASSERT_NE(display, nullptr);
    EXPECT_FALSE(autolaunchedBusRunning(display, "ann", "0123abcd")) << "nothing owns the selection yet";

    // dbus-launch owns the selection with a window of its own while its bus runs.
    Display* launcher = XOpenDisplay(x11DisplayName(display).c_str());
    ASSERT_NE(launcher, nullptr);
    const Window window = XCreateSimpleWindow(launcher, DefaultRootWindow(launcher), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(launcher, XInternAtom(launcher, autolaunchSelection("ann", "0123abcd").c_str(), False), window,
                       CurrentTime);
    XSync(launcher, False);
    EXPECT_TRUE(autolaunchedBusRunning(display, "ann", "0123abcd"));
    EXPECT_FALSE(autolaunchedBusRunning(display, "bob", "0123abcd")) << "another user's bus";
    EXPECT_FALSE(autolaunchedBusRunning(display, "ann", "ffff0000")) << "another machine's bus";

    XCloseDisplay(launcher); // the bus's launcher is gone, and its selection with it
    EXPECT_FALSE(autolaunchedBusRunning(display, "ann", "0123abcd"));
    EXPECT_FALSE(autolaunchedBusRunning(nullptr, "ann", "0123abcd"));
}

} // namespace
} // namespace velkora::testing
