#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mainwindow/InputPaths.h"

namespace velkora::testing {
namespace {

class Registrar : public HotKeyRegistrar {
public:
    explicit Registrar(KeyBinding answer) : answer_(answer) {}
    KeyBinding registerHotKey(int id, std::uint32_t, std::uint32_t) override
    {
        asked.push_back(id);
        return answer_;
    }
    std::vector<int> asked;

private:
    KeyBinding answer_;
};

constexpr KeyBinding Bound = KeyBinding::Bound;
constexpr KeyBinding Refused = KeyBinding::Refused;
constexpr KeyBinding Left = KeyBinding::LeftToDesktop;

struct HotKeyCase {
    std::optional<KeyBinding> desktop; // no value: no portal connection
    std::optional<KeyBinding> xwayland; // no value: no Xwayland display
    KeyBinding expected;
    bool xwaylandAsked;
};

TEST(WaylandHotKeys, TheDesktopFirstThenXwaylandAndOnlyAConflictIsARefusal)
{
    const HotKeyCase cases[] = {
        // The desktop binds the key: its presses come from every window; no second grab.
        {Bound, Bound, Bound, false},
        {Bound, std::nullopt, Bound, false},
        // The desktop binds nothing: Xwayland's grab for its windows, the commands for the rest.
        {Left, Bound, Left, true},
        {Left, std::nullopt, Left, false},
        {std::nullopt, Bound, Left, true},
        {std::nullopt, std::nullopt, Left, false},
        // Another program holds the key in Xwayland: a real conflict.
        {Left, Refused, Refused, true},
        {std::nullopt, Refused, Refused, true},
        // The desktop's own refusal (a key it cannot name, one serving another hot key) stands.
        {Refused, Bound, Refused, false},
    };
    for (const HotKeyCase& c : cases) {
        Registrar desktop(c.desktop.value_or(Bound));
        Registrar xwayland(c.xwayland.value_or(Bound));
        WaylandHotKeys keys(c.desktop ? &desktop : nullptr, c.xwayland ? &xwayland : nullptr);
        const std::string name = "desktop " + (c.desktop ? std::to_string(static_cast<int>(*c.desktop)) : "none") +
                                 ", xwayland " + (c.xwayland ? std::to_string(static_cast<int>(*c.xwayland)) : "none");
        EXPECT_EQ(keys.registerHotKey(7, HotKeyModAlt, HotKeyKeyP), c.expected) << name;
        EXPECT_EQ(xwayland.asked, c.xwaylandAsked ? std::vector<int>{7} : std::vector<int>{}) << name;
        EXPECT_EQ(desktop.asked, c.desktop ? std::vector<int>{7} : std::vector<int>{}) << name;
    }
}

class Typer : public KeyTyper {
public:
    explicit Typer(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    bool keysDown() override
    {
        log_.push_back(name_ + " keysDown");
        return held;
    }
    bool canType() override { return typable; }
    void typeText(const std::string& text) override { log_.push_back(name_ + " " + text); }
    bool held = false;
    bool typable = true;

private:
    std::string name_;
    std::vector<std::string>& log_;
};

class Focus : public FocusProbe {
public:
    bool xwaylandWindowFocused() override { return onXwayland; }
    bool onXwayland = false;
};

TEST(FocusRoutedTyper, TypesWithTheBackEndOfTheFocusedWindow)
{
    std::vector<std::string> log;
    Typer xtest("xtest", log);
    Typer native("native", log);
    Focus focus;
    FocusRoutedTyper typer(&focus, &xtest, &native);

    typer.typeText("12");
    focus.onXwayland = true;
    typer.typeText("34");
    xtest.held = true;
    EXPECT_TRUE(typer.keysDown()) << "the keys held are asked of the window's own back end";
    focus.onXwayland = false;
    EXPECT_FALSE(typer.keysDown());
    EXPECT_EQ(log, (std::vector<std::string>{"native 12", "xtest 34", "xtest keysDown", "native keysDown"}));

    native.typable = false;
    EXPECT_FALSE(typer.canType()) << "a native window with no way to reach it";
    focus.onXwayland = true;
    EXPECT_TRUE(typer.canType());
}

TEST(FocusRoutedTyper, MissingBackEnds)
{
    std::vector<std::string> log;
    Typer xtest("xtest", log);
    Typer native("native", log);
    Focus focus;
    focus.onXwayland = true;

    // No Xwayland: every window is native, whatever a probe would say.
    FocusRoutedTyper noX(&focus, nullptr, &native);
    noX.typeText("a");
    // No probe: the same.
    FocusRoutedTyper noProbe(nullptr, &xtest, &native);
    noProbe.typeText("b");
    // Nothing reaches a native window: nothing is typed, and nothing counts as typed.
    focus.onXwayland = false;
    FocusRoutedTyper noNative(&focus, &xtest, nullptr);
    EXPECT_FALSE(noNative.canType());
    EXPECT_FALSE(noNative.keysDown());
    noNative.typeText("c");
    EXPECT_EQ(log, (std::vector<std::string>{"native a", "native b"}));
}

} // namespace
} // namespace velkora::testing
