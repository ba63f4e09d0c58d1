// What the screen shows while a request waits: the busy cursor, and the main window (disabled)
// when nothing else of the program is on the screen.

#include <QApplication>
#include <QDialog>
#include <QMainWindow>

#include <gtest/gtest.h>

#include <functional>

#include "online/HttpFetch.h"
#include "platform/qt/QtPendingEvents.h"
#include "support/http/FakeTransport.h"

namespace velkora {
namespace {

using namespace velkora::testing;

// The transport's turns run `onTurn` while nothing has arrived yet.
class WatchedEvents final : public PendingEvents {
public:
    explicit WatchedEvents(QtPendingEvents& real) : real_(real) {}
    void processPendingEvents() override
    {
        real_.processPendingEvents();
        if (onTurn)
            onTurn();
    }
    void waitBegins() override { real_.waitBegins(); }
    void waitEnds() override { real_.waitEnds(); }
    std::function<void()> onTurn;

private:
    QtPendingEvents& real_;
};

struct Seen {
    bool shown = false;
    bool enabled = true;
    bool busy = false;
};

// A request whose reply takes a few turns, made with `window` to show while it waits; what the
// window was like on the last turn of the wait.
Seen waitWith(QWidget& window, int graceMs)
{
    QtPendingEvents real(&window, graceMs);
    WatchedEvents events(real);
    Seen seen;
    events.onTurn = [&] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        seen = {window.isVisible(), window.isEnabled(), cursor != nullptr && cursor->shape() == Qt::BusyCursor};
    };
    FakeTransport transport;
    transport.reply("h", "/slow", ScriptedReply{{std::nullopt, std::nullopt, std::nullopt, "done"}});
    HttpClient http(transport, events);
    EXPECT_EQ(http.HttpFetch("http://h/slow"), "done");
    return seen;
}

TEST(Waiting, AWaitWithNothingOnTheScreenShowsTheMainWindowBusyAndDisabled)
{
    QMainWindow window;
    const Seen seen = waitWith(window, 0);
    EXPECT_TRUE(seen.shown);
    EXPECT_FALSE(seen.enabled);
    EXPECT_TRUE(seen.busy);
    // After the wait: still shown, open to input again, the cursor as before.
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(Waiting, TheMainWindowStaysHiddenWhileAnotherWindowIsShownOrTheWaitIsShort)
{
    {
        QMainWindow window;
        QDialog survey;
        survey.show();
        const Seen seen = waitWith(window, 0);
        EXPECT_FALSE(seen.shown);
        EXPECT_TRUE(seen.busy); // over the survey
    }
    {
        QMainWindow window;
        const Seen seen = waitWith(window, 3600 * 1000); // a wait far shorter than the grace
        EXPECT_FALSE(seen.shown);
        EXPECT_TRUE(seen.busy);
        EXPECT_FALSE(window.isVisible());
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
} // namespace velkora
