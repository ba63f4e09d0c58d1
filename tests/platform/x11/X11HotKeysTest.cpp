// Hot keys and typing against a real X server: a private Xvfb, the Qt application on it (xcb), keys
// pressed by another client (xdotool), and a type target in a separate process.

#include <gtest/gtest.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "carddata/Text.h"
#include "mainwindow/HotKeyTyping.h"
#include "mainwindow/QueryPanel.h"
#include "mainwindow/TypingOptions.h"
#include "platform/x11/QtEventPump.h"
#include "platform/x11/X11HotKeys.h"
#include "platform/x11/X11KeyTyper.h"
#include "support/Fakes.h"
#include "support/QtWait.h"
#include "support/x11/XServer.h"

// Last: the X headers define macros such as None and Status.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace velkora::testing {
namespace {

using namespace std::chrono_literals;

// One Xvfb and one Qt application per test program (ctest runs every test in a process of its own).
class X11Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        xvfb = std::make_unique<Xvfb>();
        qputenv("QT_QPA_PLATFORM", "xcb");
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    void TearDown() override
    {
        app.reset();
        xvfb.reset();
    }

    std::unique_ptr<Xvfb> xvfb;
    std::unique_ptr<QGuiApplication> app;

private:
    int argc = 1;
    char name[16] = "platform_x11";
    char* argv[2] = {name, nullptr};
};

X11Environment* const environment =
    static_cast<X11Environment*>(::testing::AddGlobalTestEnvironment(new X11Environment));

void press(const std::string& keys)
{
    ASSERT_EQ(runProgram({"xdotool", "key", keys}), 0) << keys;
}

void settle(std::chrono::milliseconds period = 150ms)
{
    processUntil([] { return false; }, period);
}

// Another client on the same server.
struct OtherClient {
    OtherClient() : display(XOpenDisplay(nullptr)) {}
    ~OtherClient() { XCloseDisplay(display); }
    bool grab(KeySym keysym, unsigned int modifiers)
    {
        static bool failed;
        failed = false;
        XSync(display, False);
        auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { failed = true; return 0; });
        XGrabKey(display, XKeysymToKeycode(display, keysym), modifiers, DefaultRootWindow(display), True,
                 GrabModeAsync, GrabModeAsync);
        XSync(display, False);
        XSetErrorHandler(previous);
        return !failed;
    }
    Display* display;
};

int emptyKeycodes(Display* display)
{
    int low = 0, high = 0, perKeycode = 0;
    XDisplayKeycodes(display, &low, &high);
    KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(low), high - low + 1, &perKeycode);
    int empty = 0;
    for (int code = 0; code <= high - low; ++code) {
        bool none = true;
        for (int i = 0; i < perKeycode; ++i)
            none = none && syms[code * perKeycode + i] == NoSymbol;
        empty += none;
    }
    XFree(syms);
    return empty;
}

std::string toUtf8(const std::u32string& text)
{
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The keycodes that typing lists on the root window as bound by it.
std::vector<long> listedKeycodes(Display* display)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_VELKORA_TYPING_KEYCODES", False),
                       0, 1024, False, XA_CARDINAL, &type, &format, &count, &after, &data);
    std::vector<long> keycodes;
    if (data && format == 32)
        keycodes.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    if (data)
        XFree(data);
    return keycodes;
}

// The keyboard map as every client reads it, one line per keycode ("248: 0xe4 0xc4 ..."), and the
// modifier map.
std::vector<std::string> keyboardMap(Display* display)
{
    int low = 0, high = 0, perKeycode = 0;
    XDisplayKeycodes(display, &low, &high);
    KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(low), high - low + 1, &perKeycode);
    std::vector<std::string> lines;
    for (int code = low; code <= high; ++code) {
        std::string line = std::to_string(code) + ":";
        char hex[24];
        for (int i = 0; i < perKeycode; ++i) {
            std::snprintf(hex, sizeof hex, " 0x%lx", syms[static_cast<long>(code - low) * perKeycode + i]);
            line += hex;
        }
        lines.push_back(line);
    }
    XFree(syms);
    XModifierKeymap* modifiers = XGetModifierMapping(display);
    std::string line = "modifiers:";
    for (int i = 0; i < 8 * modifiers->max_keypermod; ++i)
        line += " " + std::to_string(modifiers->modifiermap[i]);
    XFreeModifiermap(modifiers);
    lines.push_back(line);
    return lines;
}

// The lines of `after` that differ from `before`, for a message that names the keycodes.
std::string changedLines(const std::vector<std::string>& before, const std::vector<std::string>& after)
{
    std::string changed;
    for (std::size_t i = 0; i < std::max(before.size(), after.size()); ++i) {
        if (i >= before.size() || i >= after.size() || before[i] != after[i])
            changed += (i < after.size() ? after[i] : std::string("(missing)")) + "\n";
    }
    return changed;
}

bool capsLocked(Display* display)
{
    XkbStateRec state{};
    XkbGetState(display, XkbUseCoreKbd, &state);
    return state.locked_mods & LockMask;
}

TEST(X11HotKeys, WithoutAnX11DisplayEveryKeyIsRefused)
{
    X11HotKeys keys(nullptr);
    EXPECT_EQ(keys.registerHotKey(1, HotKeyModAlt, 0x50), KeyBinding::Refused);
    X11KeyTyper typer("");
    EXPECT_FALSE(typer.available());
    typer.typeText("12"); // nothing, no crash
}

TEST(X11HotKeys, WindowsKeysMapToXKeys)
{
    const struct {
        std::uint32_t modifiers, virtualKey;
        bool mapped;
        KeySym keysym;
        unsigned int mask;
    } cases[] = {
        {HotKeyModControl, 0x7B, true, XK_F12, ControlMask},
        {HotKeyModAlt, 0x50, true, XK_p, Mod1Mask},
        {HotKeyModAlt | HotKeyModShift, 0x30, true, XK_0, Mod1Mask | ShiftMask},
        {HotKeyModWin, 0x70, true, XK_F1, Mod4Mask},
        {0, 0x60, true, XK_KP_0, 0},
        {HotKeyModAlt, 0x0D, false, 0, 0}, // Enter: no counterpart here
        {HotKeyModAlt, 0x88, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.virtualKey);
        X11KeyCombination combination;
        ASSERT_EQ(x11KeyFromWin32(qtX11Display(), c.modifiers, c.virtualKey, combination), c.mapped);
        if (c.mapped) {
            EXPECT_EQ(combination.keysym, c.keysym);
            EXPECT_EQ(combination.modifiers, c.mask);
        }
    }
}

TEST(X11HotKeys, APressedHotKeyReachesItsIdentifierWhateverTheLocks)
{
    Display* display = qtX11Display();
    ASSERT_NE(display, nullptr);
    X11HotKeys keys(display);
    std::vector<int> fired;
    keys.setDispatcher([&](int id) { fired.push_back(id); return true; });
    ASSERT_EQ(keys.registerHotKey(1, HotKeyModControl, 0x7B), KeyBinding::Bound);
    ASSERT_EQ(keys.registerHotKey(2, HotKeyModAlt, 0x50), KeyBinding::Bound);
    EXPECT_EQ(keys.registerHotKey(3, HotKeyModAlt, 0x50), KeyBinding::Refused) << "one combination, one hot key";

    const struct {
        std::vector<std::string> locks; // toggled on before the press, and off again afterwards
        const char* keys;
        std::vector<int> ids;
    } cases[] = {
        {{}, "alt+p", {2}},
        {{}, "ctrl+F12", {1}},
        {{"Num_Lock"}, "alt+p", {2}},
        {{"Caps_Lock"}, "ctrl+F12", {1}},
        {{"Num_Lock", "Caps_Lock"}, "alt+p", {2}},
        {{}, "p", {}},
        {{}, "alt+shift+p", {}},
        {{}, "ctrl+alt+p", {}},
        {{}, "F12", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.locks.size()) + " locks, " + c.keys);
        fired.clear();
        for (const auto& lock : c.locks)
            press(lock);
        press(c.keys);
        if (c.ids.empty())
            settle(300ms);
        else
            processUntil([&] { return !fired.empty(); });
        EXPECT_EQ(fired, c.ids);
        for (const auto& lock : c.locks)
            press(lock);
    }
}

TEST(X11HotKeys, AKeyHeldByAnotherClientIsRefusedAndTheNextKeyTakesItsIdentifier)
{
    OtherClient other;
    ASSERT_TRUE(other.grab(XK_F12, ControlMask));

    X11HotKeys keys(qtX11Display());
    std::vector<int> fired;
    keys.setDispatcher([&](int id) { fired.push_back(id); return true; });
    EXPECT_EQ(keys.registerHotKey(1, HotKeyModControl, 0x7B), KeyBinding::Refused);
    ASSERT_EQ(keys.registerHotKey(1, HotKeyModAlt, 0x50), KeyBinding::Bound);
    press("alt+p");
    processUntil([&] { return !fired.empty(); });
    EXPECT_EQ(fired, std::vector<int>{1});

    fired.clear();
    press("ctrl+F12");
    settle(300ms);
    EXPECT_TRUE(fired.empty()) << "Ctrl+F12 belongs to the other client";
}

// Qt on Wayland with Xwayland beside it: the grabs live on a connection of their own, whose
// events the event loop reads.
TEST(X11HotKeys, OnAConnectionOfTheirOwn)
{
    EXPECT_EQ(X11HotKeys::onOwnConnection(""), nullptr);
    EXPECT_EQ(X11HotKeys::onOwnConnection(":9999"), nullptr) << "no such display";

    OtherClient other;
    ASSERT_TRUE(other.grab(XK_F12, ControlMask));
    const std::unique_ptr<X11HotKeys> keys = X11HotKeys::onOwnConnection(x11DisplayName(qtX11Display()));
    ASSERT_NE(keys, nullptr);
    std::vector<int> fired;
    keys->setDispatcher([&](int id) { fired.push_back(id); return true; });
    EXPECT_EQ(keys->registerHotKey(1, HotKeyModControl, 0x7B), KeyBinding::Refused) << "held by another client";
    ASSERT_EQ(keys->registerHotKey(1, HotKeyModAlt, 0x50), KeyBinding::Bound);
    for (int presses = 1; presses <= 2; ++presses) {
        press("alt+p");
        processUntil([&] { return static_cast<int>(fired.size()) == presses; });
        EXPECT_EQ(fired, std::vector<int>(static_cast<std::size_t>(presses), 1));
    }
}

TEST(X11HotKeys, ARefusedLockVariantLeavesNoGrabBehind)
{
    OtherClient holder;
    ASSERT_TRUE(holder.grab(XK_F11, ControlMask | Mod2Mask)); // only the Num Lock variant

    X11HotKeys keys(qtX11Display());
    EXPECT_EQ(keys.registerHotKey(1, HotKeyModControl, 0x7A), KeyBinding::Refused);

    OtherClient third;
    EXPECT_TRUE(third.grab(XK_F11, ControlMask)) << "our plain grab was released again";
    EXPECT_TRUE(third.grab(XK_F11, ControlMask | LockMask));
}

// The answers as the target program's window receives them, typed by the real typer.
class X11Typing : public ::testing::TestWithParam<bool> { // true: a Qt target, false: plain Xlib
protected:
    X11Typing() : target(VELKORA_TYPE_TARGET, GetParam()) {}
    TypeTarget target;
    X11KeyTyper typer{x11DisplayName(qtX11Display())};
};

TEST_P(X11Typing, TheFocusedWindowReceivesExactlyTheAnswer)
{
    ASSERT_TRUE(typer.available());
    const char* answers[] = {"12", "34", "56", "0", "aZ9x", "甲乙丙", "密保卡A1", "𠀀中", "é~!@#"};
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        typer.typeText(utf8ToGb(answer));
        EXPECT_EQ(target.receiveText(answer), answer);
    }
    EXPECT_EQ(target.drain(200ms), "") << "nothing but the answers";
}

// Characters missing from the keyboard get keycodes of their own that stay bound while the target
// reads them: answers after one another, more distinct characters than spare keycodes.
TEST_P(X11Typing, ManyCharactersMissingFromTheKeyboardArriveAtFullSpeed)
{
    const int emptyBefore = emptyKeycodes(qtX11Display());
    std::string sent;
    char32_t next = U'\u4e00';
    for (int answer = 0; answer < 24; ++answer) {
        std::u32string text = U"1";
        for (int i = 0; i < 3; ++i)
            text += next++;
        const std::string utf8 = toUtf8(text);
        typer.typeText(utf8ToGb(utf8));
        sent += utf8;
        std::this_thread::sleep_for(10ms); // the shortest pause between answers
    }
    ASSERT_GT(next - U'\u4e00', emptyBefore) << "the spare keycodes are used again";
    EXPECT_EQ(target.receiveText(sent), sent);
}

// The keyboard map is readable by every client, and the bound characters are card values: they are
// unbound once the target has handled the keys (a Qt target answers a ping sent after them; the
// plain Xlib one does not take part and gets a short grace), and when the typer ends.
TEST_P(X11Typing, BoundCharactersLeaveTheKeyboardMapOnceTheTargetHasThem)
{
    Display* display = qtX11Display();
    const int emptyBefore = emptyKeycodes(display);
    typer.typeText(utf8ToGb("甲乙丙"));
    EXPECT_EQ(emptyKeycodes(display), emptyBefore - 3);
    EXPECT_EQ(listedKeycodes(display).size(), 3u);
    EXPECT_TRUE(processUntil([&] { return emptyKeycodes(display) == emptyBefore; }));
    EXPECT_TRUE(listedKeycodes(display).empty());
    EXPECT_EQ(target.receiveText("甲乙丙"), "甲乙丙");

    // Typed again, the characters are bound afresh.
    typer.typeText(utf8ToGb("乙丁"));
    EXPECT_EQ(target.receiveText("乙丁"), "乙丁");
    EXPECT_TRUE(processUntil([&] { return emptyKeycodes(display) == emptyBefore; }));
}

// Whatever the characters, every keycode borrowed for typing is given back once the target has
// read them: the keyboard map is again the one from before, and the root window lists no keycode.
// Latin-1 letters come in case pairs (Ä and ä) that the server puts on one keycode together.
TEST_P(X11Typing, EveryBorrowedKeycodeIsGivenBackWhateverTheCharacters)
{
    Display* display = qtX11Display();
    const std::vector<std::string> before = keyboardMap(display);
    const char* answers[] = {"Äö", "äÄöÖ", "ÅåÆæØøÞþ", "ÿÿ", "甲乙丙", "Ä密1öB", "éÉ甲é"};
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        typer.typeText(utf8ToGb(answer));
        EXPECT_EQ(target.receiveText(answer), answer);
        const bool restored = processUntil(
            [&] { return keyboardMap(display) == before && listedKeycodes(display).empty(); }, 20000ms);
        EXPECT_TRUE(restored) << "changed:\n" << changedLines(before, keyboardMap(display)) << "listed: "
                              << listedKeycodes(display).size();
        EXPECT_FALSE(typer.busy());
    }
}

TEST(X11KeyTyper, TheSpareKeycodesAreGivenBackAtTheEnd)
{
    Display* display = qtX11Display();
    const std::vector<std::string> before = keyboardMap(display);
    const int emptyBefore = emptyKeycodes(display);
    {
        X11KeyTyper typer(x11DisplayName(display));
        typer.typeText(utf8ToGb("甲乙Äö"));
        EXPECT_EQ(emptyKeycodes(display), emptyBefore - 4);
        EXPECT_EQ(listedKeycodes(display).size(), 4u);
    }
    EXPECT_TRUE(keyboardMap(display) == before) << "changed:\n" << changedLines(before, keyboardMap(display));
    EXPECT_TRUE(listedKeycodes(display).empty());
}

// A run that crashed left characters bound and listed. The next typer clears those, and only
// those that still look like its bindings: a listed keycode that has become a key of the layout
// again stays as it is.
TEST(X11KeyTyper, StaleBindingsOfACrashedRunAreClearedAtStart)
{
    OtherClient crashed;
    Display* other = crashed.display;
    const int emptyBefore = emptyKeycodes(other);
    int low = 0, high = 0;
    XDisplayKeycodes(other, &low, &high);
    const KeyCode digitOne = XKeysymToKeycode(other, XK_1); // 1 and !
    std::vector<int> spare;
    for (int code = high; code >= low && spare.size() < 2; --code) {
        int perKeycode = 0;
        KeySym* syms = XGetKeyboardMapping(other, static_cast<KeyCode>(code), 1, &perKeycode);
        if (std::all_of(syms, syms + perKeycode, [](KeySym sym) { return sym == NoSymbol; }))
            spare.push_back(code);
        XFree(syms);
    }
    ASSERT_EQ(spare.size(), 2u);
    KeySym stale[] = {0x01005bc6, XK_eacute}; // 密, é
    const long listed[] = {spare[0], spare[1], digitOne, high + 5};
    XChangeKeyboardMapping(other, spare[0], 1, &stale[0], 1);
    XChangeKeyboardMapping(other, spare[1], 1, &stale[1], 1);
    XChangeProperty(other, DefaultRootWindow(other), XInternAtom(other, "_VELKORA_TYPING_KEYCODES", False),
                    XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(listed), 4);
    XSync(other, False);
    ASSERT_EQ(emptyKeycodes(other), emptyBefore - 2);

    X11KeyTyper typer(x11DisplayName(qtX11Display()));
    typer.clearStaleKeycodes();
    EXPECT_EQ(emptyKeycodes(other), emptyBefore);
    EXPECT_EQ(XKeysymToKeycode(other, XK_1), digitOne) << "a key of the layout is left alone";
    EXPECT_TRUE(listedKeycodes(other).empty());
}

TEST_P(X11Typing, CapsLockNeitherChangesTheLettersNorIsLost)
{
    Display* display = qtX11Display();
    ASSERT_EQ(runProgram({"xdotool", "key", "Caps_Lock"}), 0);
    ASSERT_TRUE(capsLocked(display));
    typer.typeText("aB1");
    EXPECT_EQ(target.receiveText("aB1"), "aB1");
    EXPECT_TRUE(capsLocked(display));
    ASSERT_EQ(runProgram({"xdotool", "key", "Caps_Lock"}), 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, X11Typing, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& target) {
                             return target.param ? "QtTarget" : "XlibTarget";
                         });

// The whole road: ALT+P pressed by another client, the grab, the event filter, the behaviour, the
// typer and the pauses in a Qt event loop, into the focused window of another process. The limit
// for held keys runs on a clock of the test's, so that how busy the machine is changes nothing.
class AltPEndToEnd : public ::testing::Test {
protected:
    class Window : public ToggledWindow {
    public:
        bool isVisible() const override { return visible; }
        void show() override { visible = true; }
        void hide() override { visible = false; }
        bool visible = true;
    } window;
    class NoView : public TypingOptionsView {
    public:
        void setFullInputTicked(bool) override {}
        void setSpeedIndex(int) override {}
    } optionsView;
    // The real typer, counting the times the typing found the user's keys still down.
    class WatchedTyper : public KeyTyper {
    public:
        explicit WatchedTyper(KeyTyper& real) : real_(real) {}
        bool keysDown() override
        {
            const bool down = real_.keysDown();
            heldAnswers += down;
            return down;
        }
        void typeText(const std::string& gbText) override { real_.typeText(gbText); }
        int heldAnswers = 0;

    private:
        KeyTyper& real_;
    };

    AltPEndToEnd()
    {
        card.resultText = "12\r\n\r\n34\r\n\r\n56\r\n\r\n";
        card.queriedCount = 3;
        hotKeys.setDispatcher([this](int id) {
            ++dispatched;
            const bool ours = typing.dispatchHotKey(id);
            ++handled;
            return ours;
        });
        typing.bindHotKey(HotKeyModControl, 0x7B, [this] { typing.toggleMainWindow(); });
        typing.bindHotKey(HotKeyModAlt, 0x50, [this] { typing.typeResult(); });
    }

    std::string pressAndReceive(const std::string& keys, const std::string& expected)
    {
        press(keys);
        return received(expected);
    }
    std::string received(const std::string& expected)
    {
        std::string got;
        processUntil([&] {
            got += target.drain(5ms);
            return got.size() >= expected.size();
        }, 30000ms);
        return got;
    }

    TypeTarget target{VELKORA_TYPE_TARGET};
    FakeSettings settings;
    TypingOptions options{optionsView, settings};
    LoadedCard card;
    X11HotKeys hotKeys{qtX11Display()};
    X11KeyTyper typer{x11DisplayName(qtX11Display())};
    WatchedTyper watched{typer};
    QtEventPump pump;
    FakeMonotonicClock clock; // moves only when a test moves it
    HotKeyTyping typing{hotKeys, watched, pump, window, card, options, clock};
    int dispatched = 0, handled = 0; // hot keys whose action began, and ended
};

TEST_F(AltPEndToEnd, SinglePressesCycleAndFullInputTypesTheRest)
{
    ASSERT_EQ(typing.hotKeyCount(), 2u);
    options.fullInputClicked(false);
    for (const char* answer : {"12", "34", "56", "12"})
        EXPECT_EQ(pressAndReceive("alt+p", answer), answer);

    options.fullInputClicked(true);
    options.speedPicked(0);
    EXPECT_EQ(pressAndReceive("alt+p", "345612"), "345612");
    EXPECT_EQ(card.nextValue, 1);

    pressAndReceive("ctrl+F12", "");
    EXPECT_TRUE(processUntil([&] { return !window.visible; }, 30000ms));
    EXPECT_EQ(target.drain(200ms), "");
}

// Holds and lets go keys as a user does, from a connection of its own.
class KeyboardUser {
public:
    KeyboardUser() : display_(XOpenDisplay(nullptr)) {}
    ~KeyboardUser()
    {
        for (KeySym sym : {XK_p, XK_Alt_L})
            key(sym, false);
        XCloseDisplay(display_);
    }
    KeyboardUser(const KeyboardUser&) = delete;
    KeyboardUser& operator=(const KeyboardUser&) = delete;
    void key(KeySym sym, bool down)
    {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), down, CurrentTime);
        XSync(display_, False);
    }

private:
    Display* display_;
};

// Counts the presses of one key that reach this program, the keyboard's repeats among them.
class PressCounter : public QAbstractNativeEventFilter {
public:
    explicit PressCounter(unsigned int keycode) : keycode_(keycode) { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~PressCounter() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if (eventType == "xcb_generic_event_t" && (event->response_type & 0x7f) == XCB_KEY_PRESS &&
            reinterpret_cast<xcb_key_press_event_t*>(event)->detail == keycode_)
            ++presses;
        return false;
    }
    int presses = 0;

private:
    unsigned int keycode_;
};

// The user's keys: a held hot key is one press however long the keyboard repeats it; held keys hold
// the typing back while the program goes on handling events; keys still held once the limit has
// passed cancel the answer, which stays the next one. The test's hand is a timer, which runs while
// the typing waits, and acts on what it sees, not after a time.
TEST_F(AltPEndToEnd, AHeldHotKeyIsOnePressAndHeldKeysHoldTheTypingBack)
{
    options.fullInputClicked(false);
    KeyboardUser user;
    PressCounter pPresses(XKeysymToKeycode(qtX11Display(), XK_p));
    std::function<void()> hand;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (const std::function<void()> act = hand) // a copy: the hand may put itself down
            act();
    });
    timer.start(20);

    // ALT+P held until the keyboard has repeated P twice: one press, one answer once let go.
    hand = [&] {
        if (pPresses.presses >= 3 && watched.heldAnswers > 0) {
            hand = nullptr;
            user.key(XK_p, false);
            user.key(XK_Alt_L, false);
        }
    };
    user.key(XK_Alt_L, true);
    user.key(XK_p, true);
    EXPECT_EQ(received("12"), "12");
    EXPECT_TRUE(processUntil([&] { return handled == dispatched; }, 30000ms));
    EXPECT_GE(pPresses.presses, 3);
    EXPECT_EQ(dispatched, 1) << "the repeats of a held hot key are no new presses";
    EXPECT_EQ(card.nextValue, 1);

    // Alt still held after ALT+P: nothing is typed until it is let go (a character typed with Alt
    // down would come with the mark "[M]"), and meanwhile the event loop goes on: the timer that
    // lets Alt go runs only in it.
    int heldTicks = 0;
    hand = [&] {
        if (watched.heldAnswers > 0 && ++heldTicks == 5) {
            hand = nullptr;
            user.key(XK_Alt_L, false);
        }
    };
    watched.heldAnswers = 0;
    user.key(XK_Alt_L, true);
    user.key(XK_p, true);
    user.key(XK_p, false);
    EXPECT_EQ(received("34"), "34");
    EXPECT_EQ(heldTicks, 5);
    EXPECT_EQ(card.nextValue, 2);
    EXPECT_TRUE(processUntil([&] { return handled == dispatched; }, 30000ms));

    // Alt held past the limit: the typing gives up, types nothing, and the answer stays the next.
    hand = [&] {
        if (watched.heldAnswers > 0) {
            hand = nullptr;
            clock.advance(HotKeyTyping::KeyReleaseLimit);
        }
    };
    watched.heldAnswers = 0;
    const int before = dispatched;
    user.key(XK_Alt_L, true);
    user.key(XK_p, true);
    user.key(XK_p, false);
    EXPECT_TRUE(processUntil([&] { return dispatched > before && handled == dispatched; }, 30000ms));
    user.key(XK_Alt_L, false);
    EXPECT_EQ(target.drain(300ms), "");
    EXPECT_EQ(card.nextValue, 2);
    EXPECT_EQ(pressAndReceive("alt+p", "56"), "56");
}

} // namespace
} // namespace velkora::testing
