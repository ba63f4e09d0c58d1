#pragma once
// Types text into the window that has the keyboard focus, through the XTest extension (libxdo), on
// a connection of its own. keysDown() tells the caller when the user has let go of every key, so
// that the Alt of ALT+P neither turns digits into Alt+digit nor keeps the keyboard grabbed.
//
// A character that no key of the keyboard produces (Chinese, mostly) is first given a spare
// keycode, all of the answer's at once, and keeps it while the target reads it: a program reads
// the new keyboard mapping when it gets to the key event, however late. Rebinding one scratch
// keycode per character, as libxdo does on its own, loses characters in programs that fetch the
// mapping more slowly than the next character rebinds it. When the spare keycodes run out, they
// are rebound only after the target has read what it was sent.
//
// Where an input method serves the display (fcitx5, IBus), letters and punctuation are bound too,
// as their Unicode keysyms: a Chinese input method composes pinyin from the keysyms of letters
// and passes these on, so the target receives the characters themselves, and the user's input
// method stays as it was, with no switching and no clipboard. Only fcitx5's Chinese punctuation
// turns those keysyms of ASCII punctuation into full-width forms: for an answer that holds one,
// fcitx5 is switched off in the target until it has read the keys (Fcitx5Pause).
//
// The keyboard mapping is readable by every client of the display, and these characters are card
// values: the keycodes are given back as soon as the target has handled the typed keys (it answers
// a _NET_WM_PING sent after them, which it handles after them), at the latest after a few seconds,
// and when the typer ends. The keycodes in use are listed on the root window (numbers only), so
// that the next start clears what a crash left bound.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "mainwindow/HotKeyTyping.h"
#include "platform/x11/Fcitx5Pause.h"

typedef struct _XDisplay Display;
class QTimer;
struct xdo;

namespace velkora {

class X11KeyTyper final : public KeyTyper {
public:
    // Pause after each typed character, for programs that take keys slowly.
    static constexpr std::chrono::microseconds DefaultCharacterDelay{1000};
    static constexpr std::chrono::microseconds InputMethodCharacterDelay{4000};
    // How long the spare keycodes stay bound after typing when the target does not answer the ping
    // (it does not take part, or it is busy).
    static constexpr std::chrono::milliseconds UnansweredUnbind{1000};
    static constexpr std::chrono::milliseconds LongestUnbind{5000};
    // How much longer fcitx5 stays off after the target has answered the ping.
    static constexpr std::chrono::milliseconds Fcitx5Settle{50};

    // `displayName` as x11DisplayName() gives it; empty or unreachable: typing does nothing. The
    // connection is opened when it is first needed, so that it costs nothing at start-up.
    explicit X11KeyTyper(const std::string& displayName,
                         std::chrono::microseconds characterDelay = DefaultCharacterDelay);
    ~X11KeyTyper() override; // gives the spare keycodes back
    X11KeyTyper(const X11KeyTyper&) = delete;
    X11KeyTyper& operator=(const X11KeyTyper&) = delete;

    bool available();

    bool keysDown() override;
    bool canType() override { return available(); }
    void typeText(const std::string& gbText) override;

    // Gives back every spare keycode bound by this typer now. Safe to call at any time, also from
    // the handler of a termination signal's notification (on the GUI thread).
    void unbindKeycodes();
    // Clears the keycodes that an earlier run listed on the root window and left bound.
    void clearStaleKeycodes();
    // Handles the target's answer and the timer that give the keycodes back; the Qt event loop
    // calls it on its own, tests may call it to drive it.
    void pollUnbind();
    bool hasBoundKeycodes() const { return !bindings_.empty(); }
    // Keycodes still bound or an input method still switched off, until the target has read.
    bool busy() const { return !bindings_.empty() || fcitx5_.switchedOff(); }

private:
    struct Binding {
        unsigned int keycode;
        unsigned long keysym;
    };

    void connect();
    bool readEvents(); // true when the keyboard mapping changed
    void listKeycodes();
    void pingTarget();
    void reloadKeymap();
    // The keysym to bind `c` to, or 0 (NoSymbol) when it is typed from the keyboard's own keys.
    unsigned long keysymToBind(char32_t c, bool inputMethod) const;
    // Binds the characters of `text` from `from` on that need a keycode, while spare keycodes last;
    // the end of the part that is ready to type.
    std::size_t bindFrom(const std::u32string& text, std::size_t from, bool inputMethod);
    void releaseKeycodes();
    void sendPing();
    // Waits briefly for the answer to the last ping; whether it came.
    bool waitUntilRead();
    bool typable(char32_t c) const;

    std::string displayName_;
    bool connectTried_ = false;
    Display* display_ = nullptr;
    xdo* xdo_ = nullptr;
    std::chrono::microseconds characterDelay_;
    std::map<char32_t, Binding> bindings_; // characters given a spare keycode
    unsigned long listAtom_ = 0;     // the root window property listing our keycodes
    unsigned long protocolsAtom_ = 0;
    unsigned long pingAtom_ = 0;
    long pingSerial_ = 0;            // of the ping awaited, 0 for none
    bool answered_ = false;
    std::chrono::steady_clock::time_point typedAt_{};
    std::chrono::steady_clock::time_point answeredAt_{};
    std::unique_ptr<QTimer> unbindTimer_;
    Fcitx5Pause fcitx5_;
};

} // namespace velkora
