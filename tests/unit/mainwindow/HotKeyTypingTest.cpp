#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mainwindow/HotKeyTyping.h"
#include "mainwindow/QueryPanel.h"
#include "mainwindow/TypingOptions.h"
#include "support/Fakes.h"
#include "support/TempStore.h"

namespace velkora::testing {
namespace {

// Typed texts and waits land in one log, so their order is checked as well.
using Log = std::vector<std::string>;

class FakeTyper : public KeyTyper {
public:
    explicit FakeTyper(Log& log) : log_(log) {}
    bool keysDown() override
    {
        if (heldPolls == 0)
            return false;
        if (heldPolls > 0)
            --heldPolls;
        return true;
    }
    bool canType() override { return typable; }
    void typeText(const std::string& gbText) override { log_.push_back(u8(gbText)); }
    int heldPolls = 0; // how many more times keysDown() answers true; negative: keys never let go
    bool typable = true;

private:
    Log& log_;
};

// Each wait moves the clock on by as long as it was asked to last, or by `lasts` where a busy
// machine makes it last longer.
class FakePump : public EventPump {
public:
    FakePump(Log& log, FakeMonotonicClock& clock) : log_(log), clock_(clock) {}
    void waitProcessingEvents(int milliseconds) override
    {
        log_.push_back("wait " + std::to_string(milliseconds));
        clock_.advance(lasts.count() > 0 ? lasts : std::chrono::milliseconds(milliseconds));
        if (duringWait) {
            auto events = std::move(duringWait); // handled once
            events();
        }
    }
    std::function<void()> duringWait; // events that arrive while waiting
    std::chrono::milliseconds lasts{0};

private:
    Log& log_;
    FakeMonotonicClock& clock_;
};

class FakeRegistrar : public HotKeyRegistrar {
public:
    KeyBinding registerHotKey(int id, std::uint32_t modifiers, std::uint32_t virtualKey) override
    {
        asked.push_back({id, {modifiers, virtualKey}});
        if (heldElsewhere.count({modifiers, virtualKey}))
            return KeyBinding::Refused;
        return leftToDesktop.count({modifiers, virtualKey}) ? KeyBinding::LeftToDesktop : KeyBinding::Bound;
    }
    std::set<std::pair<std::uint32_t, std::uint32_t>> heldElsewhere;
    std::set<std::pair<std::uint32_t, std::uint32_t>> leftToDesktop;
    std::vector<std::pair<int, std::pair<std::uint32_t, std::uint32_t>>> asked;
};

class FakeWindow : public ToggledWindow {
public:
    bool isVisible() const override { return visible; }
    void show() override { visible = true; }
    void hide() override { visible = false; }
    bool visible = true;
};

class NoOptionsView : public TypingOptionsView {
public:
    void setFullInputTicked(bool) override {}
    void setSpeedIndex(int) override {}
};

const std::string ThreeAnswers = "12\r\n\r\n34\r\n\r\n56\r\n\r\n";

class HotKeyTypingTest : public ::testing::Test {
protected:
    HotKeyTypingTest() { setAnswers(ThreeAnswers, 3); }

    void setAnswers(const std::string& resultText, int count)
    {
        card.resultText = resultText;
        card.queriedCount = count;
        card.nextValue = 0;
    }
    void singleMode() { options.fullInputClicked(false); }
    void fullMode(int speedIndex)
    {
        options.fullInputClicked(true);
        options.speedPicked(speedIndex);
    }
    Log pressAltP()
    {
        log.clear();
        typing.typeResult();
        return log;
    }

    Log log;
    FakeTyper typer{log};
    FakeMonotonicClock clock;
    FakePump pump{log, clock};
    FakeRegistrar registrar;
    FakeWindow window;
    FakeSettings settings;
    NoOptionsView optionsView;
    TypingOptions options{optionsView, settings};
    LoadedCard card;
    HotKeyTyping typing{registrar, typer, pump, window, card, options, clock};
};

TEST_F(HotKeyTypingTest, SinglePressesCycleThroughTheAnswers)
{
    struct Case {
        const char* name;
        std::string resultText;
        int count;
        std::vector<std::string> typed; // one press each
    };
    const Case cases[] = {
        {"three answers", ThreeAnswers, 3, {"12", "34", "56", "12", "34"}},
        {"one cell", "7\r\n\r\n", 1, {"7", "7", "7"}},
        {"empty answer in the middle", "12\r\n\r\n\r\n\r\n56\r\n\r\n", 3, {"12", "", "56", "12"}},
        {"Chinese answer", gb("甲乙\r\n\r\n9\r\n\r\n"), 2, {"甲乙", "9", "甲乙"}},
    };
    singleMode();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setAnswers(c.resultText, c.count);
        for (std::size_t press = 0; press < c.typed.size(); ++press) {
            EXPECT_EQ(pressAltP(), Log{c.typed[press]}) << "press " << press + 1;
            EXPECT_EQ(card.nextValue, static_cast<int>(press + 1) % c.count) << "press " << press + 1;
        }
    }
}

TEST_F(HotKeyTypingTest, FullInputTypesEveryAnswerWithThePauseOfTheSpeedAfterEach)
{
    const std::pair<int, int> speeds[] = {{0, 10}, {1, 50}, {2, 150}, {3, 300}, {4, 500}, {5, 1000}};
    for (const auto& [index, pause] : speeds) {
        SCOPED_TRACE(index);
        fullMode(index);
        const std::string wait = "wait " + std::to_string(pause);
        EXPECT_EQ(pressAltP(), (Log{"12", wait, "34", wait, "56", wait}));
        EXPECT_EQ(card.nextValue, 0);
    }

    fullMode(-1); // no speed selected: no pause at all, not even a zero wait
    EXPECT_EQ(pressAltP(), (Log{"12", "34", "56"}));
    EXPECT_EQ(card.nextValue, 0);

    setAnswers("7\r\n\r\n", 1);
    fullMode(0);
    EXPECT_EQ(pressAltP(), (Log{"7", "wait 10"}));
}

TEST_F(HotKeyTypingTest, FullInputGoesOnAfterTheLastTypedAnswerAndWraps)
{
    singleMode();
    EXPECT_EQ(pressAltP(), Log{"12"});
    fullMode(-1);
    EXPECT_EQ(pressAltP(), (Log{"34", "56", "12"}));
    EXPECT_EQ(card.nextValue, 1);
    EXPECT_EQ(pressAltP(), (Log{"34", "56", "12"}));
}

TEST_F(HotKeyTypingTest, APressDuringAPauseStartsANestedRunOnTheSameCounter)
{
    fullMode(0);
    pump.duringWait = [this] { typing.typeResult(); };
    EXPECT_EQ(pressAltP(), (Log{"12", "wait 10",                                  // outer run
                                "34", "wait 10", "56", "wait 10", "12", "wait 10", // nested run
                                "34", "wait 10", "56", "wait 10"}));               // outer run goes on
    EXPECT_EQ(card.nextValue, 0);
}

TEST_F(HotKeyTypingTest, ThePlaceholderTypesNothingInEitherMode)
{
    setAnswers(std::string(ResultPlaceholder), 3);
    card.nextValue = 1;
    singleMode();
    EXPECT_TRUE(pressAltP().empty());
    fullMode(3);
    EXPECT_TRUE(pressAltP().empty());
    EXPECT_EQ(card.nextValue, 1);
}

TEST_F(HotKeyTypingTest, AResetDuringAFullInputPauseStopsTheRunInsteadOfTypingDashes)
{
    fullMode(3);
    pump.duringWait = [this] { // the user presses 重新查询 while the first pause runs
        card.resultText = std::string(ResultPlaceholder);
        card.nextValue = 0;
    };
    EXPECT_EQ(pressAltP(), (Log{"12", "wait 300"}));
    EXPECT_EQ(card.nextValue, 0);
}

// The user's keys (the Alt of ALT+P above all) are let go before anything is typed. Keys still held
// when the limit has passed on the monotonic clock cancel the answer: the press types nothing and
// the counter stays where it was, so that answer is the next one. However long each wait for the
// keys lasts, the limit is the same stretch of time.
TEST_F(HotKeyTypingTest, TypingWaitsForTheKeysToBeReleasedUntilTheDeadline)
{
    using std::chrono::milliseconds;
    const std::string poll = "wait " + std::to_string(HotKeyTyping::KeyPollMs);
    const auto polls = [&](int n) { return Log(static_cast<std::size_t>(n), poll); };
    const auto then = [](Log first, const Log& more) {
        first.insert(first.end(), more.begin(), more.end());
        return first;
    };
    ASSERT_EQ(HotKeyTyping::KeyReleaseLimit, milliseconds(2000));
    struct Case {
        const char* name;
        bool full;
        milliseconds pollLasts; // how long one wait for the keys really takes
        int heldPolls;          // how many times the keys are still down when asked; -1: never let go
        Log typed;
        int counter; // before the press: 1, the first answer typed already
    };
    const Case cases[] = {
        {"let go at once", false, milliseconds(5), 0, {"34"}, 2},
        {"let go after three polls", false, milliseconds(5), 3, then(polls(3), {"34"}), 2},
        {"let go at the last poll before the limit", false, milliseconds(5), 400, then(polls(400), {"34"}), 2},
        {"held past the limit", false, milliseconds(5), 401, polls(400), 1},
        {"never let go", false, milliseconds(5), -1, polls(400), 1},
        // Each wait handles events that keep it far longer than asked: the limit comes after fewer
        // polls, not after 400 of them.
        {"busy machine, let go in time", false, milliseconds(60), 34, then(polls(34), {"34"}), 2},
        {"busy machine, never let go", false, milliseconds(60), -1, polls(34), 1},
        {"one wait lasting past the limit", false, milliseconds(2500), -1, polls(1), 1},
        {"full, let go after two polls", true, milliseconds(5), 2, then(polls(2), {"34", "56", "12"}), 1},
        {"full, never let go", true, milliseconds(5), -1, polls(400), 1},
        {"full, busy machine, never let go", true, milliseconds(250), -1, polls(8), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setAnswers(ThreeAnswers, 3);
        card.nextValue = 1;
        if (c.full)
            fullMode(-1);
        else
            singleMode();
        typer.heldPolls = c.heldPolls;
        pump.lasts = c.pollLasts;
        EXPECT_EQ(pressAltP(), c.typed);
        EXPECT_EQ(card.nextValue, c.counter);
    }

    // A cancelled press leaves the cycle where it was: the next press types the answer it would have.
    singleMode();
    pump.lasts = milliseconds(0);
    setAnswers(ThreeAnswers, 3);
    typer.heldPolls = -1;
    EXPECT_EQ(pressAltP(), polls(400));
    typer.heldPolls = 0;
    EXPECT_EQ(pressAltP(), Log{"12"});
    EXPECT_EQ(card.nextValue, 1);

    // Keys pressed again during a full-input pause hold up the next answer; held too long, they
    // stop the run where it is.
    fullMode(0);
    setAnswers(ThreeAnswers, 3);
    typer.heldPolls = 0;
    pump.duringWait = [this] { typer.heldPolls = -1; };
    EXPECT_EQ(pressAltP(), then({"12", "wait 10"}, polls(400)));
    EXPECT_EQ(card.nextValue, 1);
}

TEST_F(HotKeyTypingTest, AnswersGoneWhileWaitingForTheKeysTypeNothing)
{
    singleMode();
    typer.heldPolls = 5;
    pump.duringWait = [this] { // the user loads another card while still holding Alt
        card.resultText = std::string(ResultPlaceholder);
        card.nextValue = 0;
    };
    EXPECT_EQ(pressAltP(), Log(5, "wait " + std::to_string(HotKeyTyping::KeyPollMs)));
    EXPECT_EQ(card.nextValue, 0);
}

// With nothing to type with (consent refused, no display), no answer counts as typed: once the
// typer can type again, the press types the answer that was next before.
TEST_F(HotKeyTypingTest, AnAnswerThatCannotGoOutStaysTheNextOne)
{
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "full input" : "single");
        setAnswers(ThreeAnswers, 3);
        if (full)
            fullMode(0);
        else
            singleMode();
        typer.typable = true;
        typing.typeResult();
        const int next = card.nextValue;
        typer.typable = false;
        EXPECT_EQ(pressAltP(), Log{});
        EXPECT_EQ(card.nextValue, next);
        typer.typable = true;
        singleMode();
        EXPECT_EQ(pressAltP(), Log{full ? "12" : "34"});
    }
}

TEST_F(HotKeyTypingTest, RegistrationNumbersTheKeysThatWereTakenAndDispatchesById)
{
    registrar.heldElsewhere.insert({HotKeyModControl, 0x7B});
    registrar.leftToDesktop.insert({HotKeyModAlt, 0x51});
    int toggled = 0, typed = 0, left = 0;
    EXPECT_EQ(typing.bindHotKey(HotKeyModControl, 0x7B, [&] { ++toggled; }), KeyBinding::Refused);
    EXPECT_EQ(typing.hotKeyCount(), 0u);
    EXPECT_EQ(typing.bindHotKey(HotKeyModAlt, 0x50, [&] { ++typed; }), KeyBinding::Bound);
    EXPECT_EQ(typing.bindHotKey(HotKeyModControl | HotKeyModShift, 0x7B, [&] { ++toggled; }), KeyBinding::Bound);
    // Left to the desktop, it may still fire from some windows: it keeps its row and identifier.
    EXPECT_EQ(typing.bindHotKey(HotKeyModAlt, 0x51, [&] { ++left; }), KeyBinding::LeftToDesktop);
    EXPECT_EQ(typing.hotKeyCount(), 3u);

    using Asked = std::pair<int, std::pair<std::uint32_t, std::uint32_t>>;
    EXPECT_EQ(registrar.asked, (std::vector<Asked>{{1, {2, 0x7B}}, {1, {1, 0x50}}, {2, {6, 0x7B}}, {3, {1, 0x51}}}))
        << "the refused key's identifier goes to the next key";

    for (int id : {0, 4, -1, 1000})
        EXPECT_FALSE(typing.dispatchHotKey(id)) << id;
    EXPECT_EQ(typed + toggled + left, 0);
    EXPECT_TRUE(typing.dispatchHotKey(1));
    EXPECT_EQ(typed, 1);
    EXPECT_TRUE(typing.dispatchHotKey(2));
    EXPECT_EQ(toggled, 1);
    EXPECT_TRUE(typing.dispatchHotKey(3));
    EXPECT_EQ(left, 1);
}

TEST_F(HotKeyTypingTest, TheStartupKeysReachToggleAndTyping)
{
    singleMode();
    HotKeys& keys = typing;
    ASSERT_EQ(keys.bindHotKey(HotKeyModControl, 0x7B, [&] { keys.toggleMainWindow(); }), KeyBinding::Bound);
    ASSERT_EQ(keys.bindHotKey(HotKeyModAlt, 0x50, [&] { keys.typeResult(); }), KeyBinding::Bound);

    typing.dispatchHotKey(1);
    EXPECT_FALSE(window.visible);
    typing.dispatchHotKey(1);
    EXPECT_TRUE(window.visible);
    typing.dispatchHotKey(2);
    typing.dispatchHotKey(2);
    EXPECT_EQ(log, (Log{"12", "34"}));
}

// The counter lives in the query panel's card: loading and resetting start the cycle afresh.
TEST(HotKeyTypingWithQueryPanel, LoadAndResetStartTheNextCycleAtTheFirstAnswer)
{
    TempStore db;
    db.add("t", "player", "", "13-15-23\r\n99-15-21\r\n72-33-55", "A,B,C");

    class CellsView : public testing::NullQueryPanelView {
    public:
        std::string cellText(int cell) const override { return cells[cell - 1]; }
        void setCellText(int cell, const std::string& text) override { cells[cell - 1] = text; }
        std::string cells[3];
    } view;
    FakeMessages messages;
    FakeSettings settings;
    FakeClipboard clipboard;
    QueryPanel panel(view, db.store, messages, settings, clipboard);
    NoOptionsView optionsView;
    TypingOptions options(optionsView, settings);
    options.fullInputClicked(false);
    Log log;
    FakeTyper typer(log);
    FakeMonotonicClock clock;
    FakePump pump(log, clock);
    FakeRegistrar registrar;
    FakeWindow window;
    HotKeyTyping typing(registrar, typer, pump, window, panel.loadedCard(), options, clock);

    const auto query = [&] {
        view.cells[0] = "A1";
        view.cells[1] = "B2";
        view.cells[2] = "C3";
        panel.runQueryButton();
    };
    panel.loadSelectedCard(CardListEntry{"1", "t", "player"});
    typing.typeResult();
    EXPECT_TRUE(log.empty()) << "nothing queried yet";

    query();
    typing.typeResult();
    typing.typeResult();
    panel.resetQuery();
    typing.typeResult();
    EXPECT_EQ(log, (Log{"13", "15"})) << "after the reset the placeholder types nothing";
    query();
    typing.typeResult();
    EXPECT_EQ(log.back(), "13");

    typing.typeResult();
    panel.loadSelectedCard(CardListEntry{"1", "t", "player"});
    query();
    typing.typeResult();
    EXPECT_EQ(log, (Log{"13", "15", "13", "15", "13"}));
}

} // namespace
} // namespace velkora::testing
