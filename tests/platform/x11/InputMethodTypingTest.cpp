// Typing through a Chinese input method that is switched on in the target: fcitx5 and IBus with
// pinyin, each on a private session bus, into the login fields of a GTK and a Qt program.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <string>
#include <tuple>

#include "carddata/Text.h"
#include "platform/x11/X11HotKeys.h"
#include "platform/x11/X11KeyTyper.h"
#include "support/x11/InputMethod.h"
#include "support/x11/XServer.h"

namespace velkora::testing {
namespace {

using namespace std::chrono_literals;

class InputMethodTyping : public ::testing::TestWithParam<std::tuple<InputMethodKind, FieldKind>> {
protected:
    static void press(const std::string& keys) { ASSERT_EQ(runProgram({"xdotool", "key", keys}), 0) << keys; }

    InputMethod im{std::get<0>(GetParam())};
    FieldTarget field{std::get<1>(GetParam()), VELKORA_FIELD_TARGET, VELKORA_GTK_FIELD};
};

TEST_P(InputMethodTyping, TheFieldReceivesExactlyTheAnswersAndPinyinStaysOn)
{
    // Pinyin is on in the field: a letter from its own key goes into a composition. The field
    // reaches the input method a moment after it has the focus; until then letters pass.
    bool composing = false;
    for (int attempt = 0; attempt < 20 && !composing; ++attempt) {
        press("a");
        composing = !field.waitPreedit(300ms).empty();
        if (!composing)
            press("BackSpace");
    }
    ASSERT_TRUE(composing) << "pinyin is not on in the field";
    press("Escape");
    field.settle(300ms);
    ASSERT_EQ(field.text(), "");

    X11KeyTyper typer(x11DisplayName(qtX11Display()));
    std::string expected;
    for (const char* answer : {"aB1x", "密保卡A1", "Zz09", "Q w", "a,b.", "7", "!@#$%^&*()_+-=[]{};':\",./<>?`~|\\"}) {
        typer.typeText(utf8ToGb(answer));
        expected += answer;
    }
    EXPECT_EQ(field.waitText(expected), expected);
    EXPECT_EQ(field.settle(300ms), "") << "something was left in a composition";
    // Once the field has read the keys, the typer gives its keycodes back and fcitx5, switched off
    // for the punctuation, on again; that takes the event loop.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (typer.busy() && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(typer.busy());

    // The user's input method is as it was: still pinyin, still on in the field.
    EXPECT_TRUE(im.pinyinOn());
    press("b");
    EXPECT_NE(field.waitPreedit(), "") << "pinyin was switched off in the field";
}

INSTANTIATE_TEST_SUITE_P(
    Pinyin, InputMethodTyping,
    ::testing::Combine(::testing::Values(InputMethodKind::Fcitx5, InputMethodKind::IBus),
                       ::testing::Values(FieldKind::Gtk, FieldKind::Qt)),
    [](const ::testing::TestParamInfo<std::tuple<InputMethodKind, FieldKind>>& test) {
        return std::string(inputMethodName(std::get<0>(test.param))) +
               (std::get<1>(test.param) == FieldKind::Gtk ? "Gtk" : "Qt");
    });

} // namespace
} // namespace velkora::testing
