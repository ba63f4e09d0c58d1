// The keyboard map as any client of the display sees it.
//
//   velkora_keymap              one line per keycode: "<keycode> <keysym> ..." (hex, NoSymbol as 0)
//   velkora_keymap crashed SYM  binds the keysym SYM (hex) to the highest keycode without one and
//                               lists that keycode on the root window, as a typing run that crashed
//                               before giving it back leaves it; prints the keycode

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    int low = 0, high = 0, perKeycode = 0;
    XDisplayKeycodes(display, &low, &high);
    KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(low), high - low + 1, &perKeycode);
    if (argc == 3 && std::strcmp(argv[1], "crashed") == 0) {
        KeySym sym = std::strtoul(argv[2], nullptr, 16);
        for (int code = high; code >= low; --code) {
            const KeySym* row = syms + static_cast<long>(code - low) * perKeycode;
            bool empty = true;
            for (int i = 0; i < perKeycode; ++i)
                empty = empty && row[i] == NoSymbol;
            if (!empty)
                continue;
            const long listed = code;
            XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, "_VELKORA_TYPING_KEYCODES", False),
                            XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&listed), 1);
            XChangeKeyboardMapping(display, code, 1, &sym, 1);
            XSync(display, False);
            std::printf("%d\n", code);
            return 0;
        }
        return 1;
    }
    for (int code = low; code <= high; ++code) {
        std::printf("%d", code);
        for (int i = 0; i < perKeycode; ++i)
            std::printf(" 0x%lx", syms[static_cast<long>(code - low) * perKeycode + i]);
        std::printf("\n");
    }
    return 0;
}
