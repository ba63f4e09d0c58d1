#pragma once
// The waiting events of the GUI thread, handled while an HTTP request waits, and what the screen
// shows meanwhile: the busy cursor over the program's windows and, when a wait has lasted a
// moment with no window of the program on the screen (the start before the main window is
// shown), the main window itself, disabled, so that the user sees the program at work rather
// than nothing at all.

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include "online/HttpTransport.h"

namespace velkora {

class QtPendingEvents final : public PendingEvents {
public:
    // `window`: shown while a request waits with nothing else of the program on the screen, and
    // kept from input while any request waits (requests are made only while the program starts).
    explicit QtPendingEvents(QWidget* window = nullptr, int graceMs = 500);

    void processPendingEvents() override;
    void waitBegins() override;
    void waitEnds() override;

private:
    QPointer<QWidget> window_;
    int graceMs_;
    int waits_ = 0;
    QElapsedTimer waiting_;
};

// Whether any window of the program is on the screen (menus and tool tips aside).
bool anyWindowShown();

} // namespace velkora
