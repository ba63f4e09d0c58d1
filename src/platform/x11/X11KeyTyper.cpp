#include "platform/x11/X11KeyTyper.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <locale.h>

extern "C" {
#include <xdo.h>
}

#include "carddata/Text.h"
#include "platform/Keysyms.h"

namespace velkora {
namespace {

bool anyKeyDown(Display* display)
{
    char keys[32] = {};
    XQueryKeymap(display, keys);
    return std::any_of(std::begin(keys), std::end(keys), [](char byte) { return byte != 0; });
}

// The keysym of a character (the same for every back end); control characters have none.
KeySym keysymOf(char32_t c)
{
    const std::uint32_t keysym = keysymOfCharacter(c);
    return keysym != 0 ? static_cast<KeySym>(keysym) : NoSymbol;
}

// Characters that an input method takes for itself when they come from their usual keys: a Chinese
// input method composes letters into pinyin and turns punctuation into full-width forms. Digits
// and the space pass, unless a composition is under way, which the other characters then never
// start.
bool inputMethodTakes(char32_t c)
{
    return (c > 0x20 && c < 0x7F) && !(c >= U'0' && c <= U'9');
}

// Whether an input method serves the programs of this display: one has announced itself as an XIM
// server on the root window, or the session names one for its programs (as it does for this one).
bool inputMethodRunning(Display* display)
{
    for (const char* variable : {"XMODIFIERS", "GTK_IM_MODULE", "QT_IM_MODULE"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        // The names of the toolkits' own simple input: no input method behind them.
        const bool none = std::strcmp(value, "xim") == 0 || std::strcmp(value, "simple") == 0 ||
                          std::strcmp(value, "compose") == 0 || std::strcmp(value, "gtk-im-context-simple") == 0 ||
                          std::strcmp(value, "@im=none") == 0;
        if (!none)
            return true;
    }
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom servers = XInternAtom(display, "XIM_SERVERS", True);
    if (servers == 0 || XGetWindowProperty(display, DefaultRootWindow(display), servers, 0, 64, False, XA_ATOM, &type,
                                           &format, &count, &after, &data) != Success)
        return false;
    if (data)
        XFree(data);
    return count > 0;
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// X errors of the requests in its scope are ignored instead of ending the program: the focused
// window may be gone by the time it is asked about. GUI thread only.
class IgnoreXErrors {
public:
    explicit IgnoreXErrors(Display* display) : display_(display)
    {
        XSync(display_, False); // earlier errors still go to the handler they belong to
        previous_ = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~IgnoreXErrors()
    {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    IgnoreXErrors(const IgnoreXErrors&) = delete;
    IgnoreXErrors& operator=(const IgnoreXErrors&) = delete;

private:
    Display* display_;
    XErrorHandler previous_ = nullptr;
};

// Whether `keycode` holds one character of a kind that typing binds (Latin-1 or Unicode) and
// nothing else, but for the capital that the server adds to a small letter: what a binding of ours
// looks like, unlike any key of a keyboard layout but the plainest.
bool looksLikeOurBinding(Display* display, unsigned int keycode)
{
    int perKeycode = 0;
    KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(keycode), 1, &perKeycode);
    if (!syms)
        return false;
    KeySym only = NoSymbol;
    bool single = true;
    for (int i = 0; i < perKeycode && single; ++i) {
        if (syms[i] == NoSymbol || syms[i] == only)
            continue;
        KeySym lower = NoSymbol, upper = NoSymbol;
        if (only != NoSymbol)
            XConvertCase(only, &lower, &upper);
        if (only == NoSymbol)
            only = syms[i];
        else if (syms[i] != upper || upper == only)
            single = false;
    }
    XFree(syms);
    const bool character = (only >= 0x20 && only < 0x100) || (only >= 0x01000020 && only <= 0x0110FFFF);
    return single && character;
}

// Whether `keycode` holds `keysym` and nothing else but its other case: given one keysym of a case
// pair (Latin-1 letters), the server fills the keycode with both, the small letter first.
bool holdsOnly(Display* display, unsigned int keycode, KeySym keysym)
{
    KeySym lower = NoSymbol, upper = NoSymbol;
    XConvertCase(keysym, &lower, &upper);
    int perKeycode = 0;
    KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(keycode), 1, &perKeycode);
    if (!syms)
        return false;
    bool found = false, other = false;
    for (int i = 0; i < perKeycode; ++i) {
        found = found || syms[i] == keysym;
        other = other || (syms[i] != NoSymbol && syms[i] != keysym && syms[i] != lower && syms[i] != upper);
    }
    XFree(syms);
    return found && !other;
}

// libxdo reads the text as multibyte characters of the current locale; the text is UTF-8 whatever
// the user's locale is, so the typing thread reads it in C.UTF-8 for the duration.
class Utf8LocaleScope {
public:
    Utf8LocaleScope() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr)))
    {
        if (utf8_)
            previous_ = uselocale(utf8_);
    }
    ~Utf8LocaleScope()
    {
        if (utf8_) {
            uselocale(previous_);
            freelocale(utf8_);
        }
    }
    Utf8LocaleScope(const Utf8LocaleScope&) = delete;
    Utf8LocaleScope& operator=(const Utf8LocaleScope&) = delete;

private:
    locale_t utf8_;
    locale_t previous_ = nullptr;
};

} // namespace

X11KeyTyper::X11KeyTyper(const std::string& displayName, std::chrono::microseconds characterDelay)
    : displayName_(displayName), characterDelay_(characterDelay)
{
}

void X11KeyTyper::connect()
{
    if (connectTried_)
        return;
    connectTried_ = true;
    if (displayName_.empty())
        return;
    display_ = XOpenDisplay(displayName_.c_str());
    if (!display_)
        return;
    int unused = 0;
    if (!XTestQueryExtension(display_, &unused, &unused, &unused, &unused)) {
        XCloseDisplay(display_);
        display_ = nullptr;
        return;
    }
    listAtom_ = XInternAtom(display_, "_VELKORA_TYPING_KEYCODES", False);
    protocolsAtom_ = XInternAtom(display_, "WM_PROTOCOLS", False);
    pingAtom_ = XInternAtom(display_, "_NET_WM_PING", False);
    if (QCoreApplication::instance()) {
        unbindTimer_ = std::make_unique<QTimer>();
        unbindTimer_->setInterval(20);
        QObject::connect(unbindTimer_.get(), &QTimer::timeout, [this] { pollUnbind(); });
    }
    reloadKeymap();
}

bool X11KeyTyper::available()
{
    connect();
    return xdo_ != nullptr;
}

X11KeyTyper::~X11KeyTyper()
{
    unbindKeycodes();
    unbindTimer_.reset();
    if (xdo_)
        xdo_free(xdo_);
    if (display_)
        XCloseDisplay(display_);
}

void X11KeyTyper::reloadKeymap()
{
    if (xdo_)
        xdo_free(xdo_);
    xdo_ = xdo_new_with_opened_display(display_, nullptr, 0);
    if (xdo_)
        xdo_->quiet = 1;

    // Someone else may have reloaded the keyboard mapping: forget bindings that are gone, and only
    // those. A keycode that still holds our character, in whatever form the server keeps it, stays
    // ours to give back.
    for (auto it = bindings_.begin(); it != bindings_.end();)
        it = holdsOnly(display_, it->second.keycode, it->second.keysym) ? std::next(it) : bindings_.erase(it);
}

bool X11KeyTyper::readEvents()
{
    bool changed = false;
    while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == MappingNotify && event.xmapping.request != MappingPointer)
            changed = true;
        else if (event.type == ClientMessage && event.xclient.message_type == protocolsAtom_ &&
                 event.xclient.format == 32 && static_cast<unsigned long>(event.xclient.data.l[0]) == pingAtom_ &&
                 pingSerial_ != 0 && event.xclient.data.l[3] == pingSerial_) {
            answered_ = true;
            answeredAt_ = std::chrono::steady_clock::now();
        }
    }
    return changed;
}

void X11KeyTyper::listKeycodes()
{
    const Window root = DefaultRootWindow(display_);
    if (bindings_.empty()) {
        XDeleteProperty(display_, root, listAtom_);
        return;
    }
    std::vector<long> keycodes;
    for (const auto& [c, binding] : bindings_)
        keycodes.push_back(static_cast<long>(binding.keycode));
    XChangeProperty(display_, root, listAtom_, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(keycodes.data()), static_cast<int>(keycodes.size()));
}

void X11KeyTyper::unbindKeycodes()
{
    if (unbindTimer_)
        unbindTimer_->stop();
    fcitx5_.switchBackOn();
    releaseKeycodes();
}

void X11KeyTyper::releaseKeycodes()
{
    if (!display_)
        return;
    if (pingSerial_ != 0) {
        XSelectInput(display_, DefaultRootWindow(display_), NoEventMask);
        pingSerial_ = 0;
    }
    if (bindings_.empty())
        return;
    for (const auto& [c, binding] : bindings_) {
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(display_, static_cast<int>(binding.keycode), 1, &none, 1);
    }
    bindings_.clear();
    listKeycodes();
    XSync(display_, False);
}

void X11KeyTyper::clearStaleKeycodes()
{
    connect();
    if (!display_)
        return;
    const Window root = DefaultRootWindow(display_);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, root, listAtom_, 0, 1024, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) != Success)
        return;
    bool cleared = false;
    if (data && type == XA_CARDINAL && format == 32) {
        const long* keycodes = reinterpret_cast<const long*>(data);
        int low = 0, high = 0;
        XDisplayKeycodes(display_, &low, &high);
        for (unsigned long i = 0; i < count; ++i) {
            const long code = keycodes[i];
            const bool ours = std::any_of(bindings_.begin(), bindings_.end(),
                                          [code](const auto& b) { return b.second.keycode == code; });
            if (ours || code < low || code > high || !looksLikeOurBinding(display_, static_cast<unsigned int>(code)))
                continue;
            KeySym none = NoSymbol;
            XChangeKeyboardMapping(display_, static_cast<int>(code), 1, &none, 1);
            cleared = true;
        }
    }
    if (data)
        XFree(data);
    listKeycodes();
    XSync(display_, False);
    if (cleared && readEvents())
        reloadKeymap();
}

void X11KeyTyper::pingTarget()
{
    const Window root = DefaultRootWindow(display_);
    Window target = 0;
    {
        IgnoreXErrors ignore(display_);
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        // The focus may sit on a child of the top-level window that takes part in the ping.
        for (Window w = focus; w > PointerRoot && w != root && !target;) {
            Atom* protocols = nullptr;
            int count = 0;
            if (XGetWMProtocols(display_, w, &protocols, &count)) {
                if (std::find(protocols, protocols + count, static_cast<Atom>(pingAtom_)) != protocols + count)
                    target = w;
                XFree(protocols);
            }
            Window rootOfTree = 0, parent = 0;
            Window* children = nullptr;
            unsigned int childCount = 0;
            if (!XQueryTree(display_, w, &rootOfTree, &parent, &children, &childCount))
                break;
            if (children)
                XFree(children);
            w = parent;
        }
        if (!target)
            return;
        // The answer goes to the root window, for those who listen to its substructure (GTK, as the
        // window manager protocol has it) or to its structure (Qt).
        XSelectInput(display_, root, SubstructureNotifyMask | StructureNotifyMask);
        static long serial = 0x5600;
        pingSerial_ = ++serial;
        XEvent ping{};
        ping.xclient.type = ClientMessage;
        ping.xclient.window = target;
        ping.xclient.message_type = protocolsAtom_;
        ping.xclient.format = 32;
        ping.xclient.data.l[0] = static_cast<long>(pingAtom_);
        // No timestamp of ours (a program may take it as the time of its latest event); the
        // answer is told from others by the number in the free fourth field, which comes back.
        ping.xclient.data.l[1] = CurrentTime;
        ping.xclient.data.l[2] = static_cast<long>(target);
        ping.xclient.data.l[3] = pingSerial_;
        XSendEvent(display_, target, False, NoEventMask, &ping);
    }
}

void X11KeyTyper::pollUnbind()
{
    if (!display_ || (bindings_.empty() && !fcitx5_.switchedOff())) {
        unbindKeycodes();
        return;
    }
    if (readEvents())
        reloadKeymap();
    const auto now = std::chrono::steady_clock::now();
    // fcitx5 gets the keys from the target over D-Bus just after the target has handled them: it
    // stays off a moment longer.
    const bool read = answered_ && (!fcitx5_.switchedOff() || now - answeredAt_ >= Fcitx5Settle);
    if (read || now - typedAt_ >= (pingSerial_ != 0 ? LongestUnbind : UnansweredUnbind))
        unbindKeycodes();
}

bool X11KeyTyper::typable(char32_t c) const
{
    for (int i = 0; i < xdo_->charcodes_len; ++i) {
        if (static_cast<char32_t>(xdo_->charcodes[i].key) == c)
            return true;
    }
    return false;
}

KeySym X11KeyTyper::keysymToBind(char32_t c, bool inputMethod) const
{
    // The Unicode keysym of a character passes input methods untouched (they look at the keysyms
    // of letters and punctuation, not at what they stand for), and programs read the character
    // from it as from any other.
    if (inputMethod && inputMethodTakes(c))
        return static_cast<KeySym>(0x01000000 + c);
    return typable(c) ? NoSymbol : keysymOf(c);
}

std::size_t X11KeyTyper::bindFrom(const std::u32string& text, std::size_t from, bool inputMethod)
{
    // Spare keycodes: no keysym at all and no modifier. Taken from the top, away from the lowest
    // one, which xdotool and libxdo use as their scratch key.
    int low = 0, high = 0;
    XDisplayKeycodes(display_, &low, &high);
    int perKeycode = 0;
    KeySym* syms = XGetKeyboardMapping(display_, static_cast<KeyCode>(low), high - low + 1, &perKeycode);
    XModifierKeymap* modifiers = XGetModifierMapping(display_);
    std::vector<unsigned int> spare;
    for (int code = low; syms && code <= high; ++code) {
        const KeySym* row = syms + static_cast<std::ptrdiff_t>(code - low) * perKeycode;
        if (std::any_of(row, row + perKeycode, [](KeySym s) { return s != NoSymbol; }))
            continue;
        bool isModifier = false;
        for (int i = 0; modifiers && i < 8 * modifiers->max_keypermod; ++i)
            isModifier = isModifier || modifiers->modifiermap[i] == code;
        if (!isModifier)
            spare.push_back(static_cast<unsigned int>(code));
    }
    if (syms)
        XFree(syms);
    if (modifiers)
        XFreeModifiermap(modifiers);
    if (!spare.empty())
        spare.erase(spare.begin()); // leave the scratch key to others

    std::u32string added;
    std::size_t end = from;
    for (; end < text.size(); ++end) {
        const char32_t c = text[end];
        if (bindings_.count(c) || keysymToBind(c, inputMethod) == NoSymbol)
            continue;
        if (spare.empty())
            break;
        bindings_[c] = {spare.back(), keysymToBind(c, inputMethod)};
        spare.pop_back();
        added += c;
    }
    if (added.empty())
        return end;
    // Listed before they are bound, so that no crash can leave one bound and unlisted.
    listKeycodes();
    for (char32_t c : added) {
        // The keysym at both levels: given once, a letter with a case pair (Ä and ä) would take
        // both, and the key would type the small letter.
        KeySym levels[2] = {bindings_[c].keysym, bindings_[c].keysym};
        XChangeKeyboardMapping(display_, static_cast<int>(bindings_[c].keycode), 2, levels, 1);
    }
    XSync(display_, False);
    readEvents(); // our own change
    reloadKeymap();
    return end;
}

bool X11KeyTyper::waitUntilRead()
{
    if (pingSerial_ == 0) {
        // The target does not tell: a grace for it to read what it has.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return false;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!answered_ && std::chrono::steady_clock::now() < end) {
        if (readEvents())
            reloadKeymap();
        if (!answered_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return answered_;
}

bool X11KeyTyper::keysDown()
{
    connect();
    return display_ && anyKeyDown(display_);
}

void X11KeyTyper::typeText(const std::string& gbText)
{
    connect();
    if (!xdo_ || gbText.empty())
        return;
    if (readEvents())
        reloadKeymap();
    if (!xdo_)
        return;

    const std::u32string text = codePointsOfUtf8(gbToUtf8(gbText));
    const bool inputMethod = inputMethodRunning(display_);
    if (inputMethod && std::any_of(text.begin(), text.end(), [](char32_t c) {
            return inputMethodTakes(c) && !std::isalnum(static_cast<int>(c));
        }))
        fcitx5_.switchOff();

    // Caps Lock would turn the answer's letters into the other case: lifted while typing.
    XkbStateRec state{};
    const bool capsLocked = XkbGetState(display_, XkbUseCoreKbd, &state) == Success && (state.locked_mods & LockMask);
    if (capsLocked)
        XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, 0);
    // Programs that hand each key to an input method over D-Bus and take it back from there (Qt's
    // fcitx5 and IBus modules) can take keys that follow one another closely out of order: with an
    // input method, keys come at a slower pace, each after the target has taken the one before.
    const auto delay = inputMethod ? std::max(characterDelay_, InputMethodCharacterDelay) : characterDelay_;
    // Characters bound here are pressed directly; runs of the others go to libxdo, which finds their
    // keys and the Shift or AltGr they need.
    std::string run;
    const auto typeRun = [&] {
        if (run.empty())
            return;
        Utf8LocaleScope locale;
        // libxdo pauses a quarter of the given delay after each press and each release.
        xdo_enter_text_window(xdo_, CURRENTWINDOW, run.c_str(), static_cast<useconds_t>(2 * delay.count()));
        run.clear();
    };
    // A target that takes no part in the ping, or is too busy to answer one, is not waited for again
    // while this text is typed: the program stays responsive.
    bool targetAnswers = true;
    // As many characters at a time as the spare keycodes hold. When they are all taken, by this
    // text or earlier ones, they are freed once the target has read what it was sent (never
    // rebound under a program that has yet to read them), and the text goes on.
    for (std::size_t from = 0; from < text.size();) {
        std::size_t boundBefore = bindings_.size();
        std::size_t end = bindFrom(text, from, inputMethod);
        if (end == from && !bindings_.empty()) {
            sendPing();
            waitUntilRead();
            releaseKeycodes();
            boundBefore = 0;
            end = bindFrom(text, from, inputMethod);
        }
        if (end == from)
            end = from + 1; // no spare keycode at all: libxdo types it from its scratch key
        if (bindings_.size() > boundBefore && targetAnswers) {
            // A program that hands its keys to an input method (Qt's fcitx5 and IBus modules) can
            // take the first keys after a change of the keyboard map out of order: where the
            // target answers pings, the keys wait until it has taken in the new map.
            sendPing();
            targetAnswers = pingSerial_ != 0 && waitUntilRead();
        }
        for (std::size_t i = from; i < end; ++i) {
            const auto bound = bindings_.find(text[i]);
            if (bound == bindings_.end()) {
                appendUtf8(run, text[i]);
            } else {
                typeRun();
                for (const Bool down : {True, False}) {
                    XTestFakeKeyEvent(display_, bound->second.keycode, down, CurrentTime);
                    XFlush(display_);
                    std::this_thread::sleep_for(delay / 2);
                }
            }
            if (inputMethod && targetAnswers) {
                // One key at a time, each once the target has handed the one before to the input
                // method.
                typeRun();
                sendPing();
                targetAnswers = pingSerial_ != 0 && waitUntilRead();
            }
        }
        typeRun();
        from = end;
    }
    if (capsLocked)
        XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, LockMask);
    XSync(display_, False);

    if (bindings_.empty() && !fcitx5_.switchedOff())
        return;
    // The bound keycodes go back once the target has handled the keys: it answers the ping after
    // them. Without an event loop they stay until the next call or the end.
    sendPing();
    if (unbindTimer_)
        unbindTimer_->start();
}

void X11KeyTyper::sendPing()
{
    pingSerial_ = 0;
    answered_ = false;
    pingTarget();
    typedAt_ = std::chrono::steady_clock::now();
}

} // namespace velkora
