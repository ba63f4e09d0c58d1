#pragma once
// The two system-wide hot keys: Ctrl+F12 shows or hides the main window, ALT+P types the answers of
// the last query into the program that has the keyboard focus, one per press or, in full-input
// mode, all of them with the chosen pause after each.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "carddata/MonotonicClock.h"
#include "mainwindow/EventPump.h"

namespace velkora {

struct LoadedCard;
class TypingOptions;

// Modifier flags and virtual-key codes of the hot keys (the values Windows gives them).
inline constexpr std::uint32_t HotKeyModAlt = 1;
inline constexpr std::uint32_t HotKeyModControl = 2;
inline constexpr std::uint32_t HotKeyModShift = 4;
inline constexpr std::uint32_t HotKeyModWin = 8;
inline constexpr std::uint32_t HotKeyKeyF12 = 0x7B;
inline constexpr std::uint32_t HotKeyKeyP = 0x50;

// What came of asking for a key combination.
enum class KeyBinding {
    Bound,   // its presses come back wherever the keyboard focus is
    Refused, // another program holds it, or nothing here can take it (no such key, no display)
    // The desktop binds no key for a program like this one (Wayland desktops): its presses come
    // back at most from some windows (those that run through Xwayland). The user binds the
    // program's commands in the desktop's own keyboard settings instead.
    LeftToDesktop,
};

// Takes a key combination for the whole desktop. Key presses of a taken combination come back
// through HotKeyTyping::dispatchHotKey with the same identifier.
class HotKeyRegistrar {
public:
    virtual ~HotKeyRegistrar() = default;
    virtual KeyBinding registerHotKey(int id, std::uint32_t modifiers, std::uint32_t virtualKey) = 0;
};

// Types a text into the window that has the keyboard focus in the foreground program.
class KeyTyper {
public:
    virtual ~KeyTyper() = default;
    // Whether the user still holds down a key (the hot key itself, its Alt, any other). Nothing is
    // typed until this turns false: a held Alt would turn the answer's digits into Alt+digit.
    // Called over and over while the caller waits handling events, so it answers at once.
    virtual bool keysDown() = 0;
    // Whether a text can go out now (a connection to the display, the user's consent to typing).
    // When not, the answer is not typed and stays the next one.
    virtual bool canType() { return true; }
    virtual void typeText(const std::string& gbText) = 0; // GB18030
};

// The main window as far as the show/hide hot key is concerned.
class ToggledWindow {
public:
    virtual ~ToggledWindow() = default;
    virtual bool isVisible() const = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
};

// What start-up asks of the hot keys: binding them, and the two actions they are bound to.
class HotKeys {
public:
    virtual ~HotKeys() = default;
    // modifiers: 1 Alt, 2 Control (Win32 MOD_ values); key: Win32 virtual-key code.
    virtual KeyBinding bindHotKey(std::uint32_t modifiers, std::uint32_t virtualKey, std::function<void()> callback) = 0;
    virtual void toggleMainWindow() = 0;
    virtual void typeResult() = 0;
};

class HotKeyTyping final : public HotKeys {
public:
    // Typing waits for the user's keys to be released, asking every KeyPollMs, until KeyReleaseLimit
    // has passed on the monotonic clock; keys held longer cancel the answer, which then stays the
    // next one.
    static constexpr int KeyPollMs = 5;
    static constexpr std::chrono::milliseconds KeyReleaseLimit{2000};

    // `card` and `options` belong to the query panel; the typing reads them and advances the
    // card's next-value counter. `clock` times the wait for released keys.
    HotKeyTyping(HotKeyRegistrar& registrar, KeyTyper& typer, EventPump& pump, ToggledWindow& window,
                 LoadedCard& card, const TypingOptions& options, MonotonicClock& clock = steadyClock());

    // A key that is refused is not recorded; one left to the desktop is, since its presses may
    // still come back from some windows.
    KeyBinding bindHotKey(std::uint32_t modifiers, std::uint32_t virtualKey, std::function<void()> callback) override;
    void toggleMainWindow() override;
    void typeResult() override;

    // A pressed hot key; false when `id` is no registered hot key (the event is someone else's).
    bool dispatchHotKey(int id);

    std::size_t hotKeyCount() const { return table_.size(); }

private:
    struct Row {
        std::uint32_t modifiers;
        std::uint32_t virtualKey;
        std::function<void()> callback;
    };

    bool keysReleased();
    bool typeNextAnswer();

    HotKeyRegistrar& registrar_;
    KeyTyper& typer_;
    EventPump& pump_;
    ToggledWindow& window_;
    LoadedCard& card_;
    const TypingOptions& options_;
    MonotonicClock& clock_;
    std::vector<Row> table_; // identifier = position + 1
};

} // namespace velkora
