// The virtual keyboard's keymaps, read back the way a Wayland client reads them (libxkbcommon):
// every character on a key of its own, typed with no modifier.

#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <set>
#include <string>

#include "platform/wayland/CharacterKeymap.h"

namespace velkora {
namespace {

// Compiles a CharacterKeymap's text with libxkbcommon, as a Wayland client would, and checks that
// each wanted character has a keycode of its own within the keymap's range that types it with no
// modifier held. Compiled owns the xkb context, keymap and state for one such text, and
// expectTypesExactly runs every check for a string. The tests cover the plain printable-ASCII
// keymap, extra characters appended after it, extra keysyms, and the limit of ExtraKeys extra
// characters.
struct Compiled {
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context{xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES),
                                                                        &xkb_context_unref};
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap{nullptr, &xkb_keymap_unref};
    // Members are destroyed in reverse order, so the state goes before the keymap and the keymap
    // before the context it was built in.
    std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state{nullptr, &xkb_state_unref};

    explicit Compiled(const std::string& text)
    {
        keymap.reset(xkb_keymap_new_from_string(context.get(), text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                XKB_KEYMAP_COMPILE_NO_FLAGS));
        // On a failed compile the state stays null, so callers assert on keymap before calling
        // typed.
        if (keymap)
            state.reset(xkb_state_new(keymap.get()));
    }
    // A fresh state has no modifiers active, so this gives the character the key types alone.
    char32_t typed(unsigned keycode) const { return xkb_state_key_get_utf32(state.get(), keycode); }
};

// Every character of `text` is typed by its key, alone; no two characters share a key.
void expectTypesExactly(const CharacterKeymap& keymap, const std::u32string& text)
{
    const Compiled compiled(keymap.text());
    ASSERT_TRUE(compiled.keymap) << keymap.text();
    std::set<unsigned> keys;
    for (char32_t c : text) {
        const unsigned keycode = keymap.keycodeOf(c);
        // keycodeOf returns 0 for a character without a key, which fails this range check.
        ASSERT_GE(keycode, CharacterKeymap::FirstKeycode) << static_cast<unsigned>(c);
        ASSERT_LE(keycode, CharacterKeymap::LastKeycode);
        EXPECT_EQ(compiled.typed(keycode), c) << "U+" << std::hex << static_cast<unsigned>(c);
        keys.insert(keycode);
    }
    // Repeated characters in text count once, so equal sizes mean no two distinct characters share
    // a keycode.
    EXPECT_EQ(keys.size(), std::set<char32_t>(text.begin(), text.end()).size());
}

std::u32string printableAscii()
{
    std::u32string text;
    // Space through tilde, 95 characters.
    for (char32_t c = 0x20; c <= 0x7E; ++c)
        text.push_back(c);
    return text;
}

TEST(CharacterKeymap, ThePlainOneTypesPrintableAsciiAndNothingElse)
{
    const CharacterKeymap plain = CharacterKeymap::plain();
    expectTypesExactly(plain, printableAscii());
    for (char32_t c : {U'\t', U'\n', U'\x7F', U'é', U'密'})
        EXPECT_EQ(plain.keycodeOf(c), 0u) << static_cast<unsigned>(c);
    EXPECT_EQ(plain.text(), CharacterKeymap::plain().text()) << "the same for every text";
}

TEST(CharacterKeymap, ATextsOwnCharactersAreAddedOnceEach)
{
    const std::u32string extra = U"密码卡密é€";
    const CharacterKeymap keymap = CharacterKeymap::with(extra);
    expectTypesExactly(keymap, printableAscii() + extra);
    // The first extra character takes the keycode right after '~', the last ASCII one.
    EXPECT_EQ(keymap.keycodeOf(U'密'), CharacterKeymap::plain().keycodeOf(U'~') + 1) << "in order of appearance";
    EXPECT_EQ(CharacterKeymap::with(U"\t\x01").text(), CharacterKeymap::plain().text()) << "control characters have no key";
    EXPECT_FALSE(keymap == CharacterKeymap::plain());

    // Keys that are no characters, for the tests' own keyboard.
    const CharacterKeymap keys = CharacterKeymap::with(U"密", {XKB_KEY_Return, XKB_KEY_Down});
    const Compiled compiled(keys.text());
    ASSERT_TRUE(compiled.keymap);
    for (xkb_keysym_t keysym : {XKB_KEY_Return, XKB_KEY_Down})
        EXPECT_EQ(xkb_state_key_get_one_sym(compiled.state.get(), keys.keycodeOfKeysym(keysym)), keysym);
}

TEST(CharacterKeymap, AsManyAsTheKeycodesHold)
{
    std::u32string many;
    // Ten more characters than there are extra keys.
    for (char32_t c = 0x4E00; c < 0x4E00 + CharacterKeymap::ExtraKeys + 10; ++c)
        many.push_back(c);
    const CharacterKeymap keymap = CharacterKeymap::with(many);
    expectTypesExactly(keymap, many.substr(0, CharacterKeymap::ExtraKeys));
    EXPECT_EQ(keymap.keycodeOf(many[CharacterKeymap::ExtraKeys - 1]), CharacterKeymap::LastKeycode);
    // The first character past capacity gets no key.
    EXPECT_EQ(keymap.keycodeOf(many[CharacterKeymap::ExtraKeys]), 0u);
}

} // namespace
} // namespace velkora
