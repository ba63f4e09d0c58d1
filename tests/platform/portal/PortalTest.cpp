// Hot keys and typing through the desktop portals, against a stand-in portal on a private session
// bus: the calls and their order, the shortcuts asked for, refusals, a missing portal, the restore
// token, and the keysyms that the answers become.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonObject>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "carddata/Text.h"
#include "mainwindow/HotKeyTyping.h"
#include "mainwindow/QueryPanel.h"
#include "mainwindow/TypingOptions.h"
#include "platform/portal/InputSession.h"
#include "platform/portal/PortalConnection.h"
#include "platform/portal/PortalHotKeys.h"
#include "platform/portal/PortalKeyTyper.h"
#include "platform/x11/QtEventPump.h"
#include "support/Fakes.h"
#include "support/QtWait.h"
#include "support/TempDir.h"
#include "support/portal/MockPortal.h"

namespace velkora::testing {
namespace {

using namespace std::chrono_literals;

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override { app = std::make_unique<QCoreApplication>(argc, argv); }
    void TearDown() override { app.reset(); }

private:
    std::unique_ptr<QCoreApplication> app;
    int argc = 1;
    char name[16] = "platform_portal";
    char* argv[2] = {name, nullptr};
};

[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

const QString AppId = QStringLiteral("org.velkora.Test");

class PortalTest : public ::testing::Test {
protected:
    // Starts the stand-in portal with `flags` (see mock_portal.py) and connects to its bus.
    void startPortal(const std::vector<std::string>& flags = {})
    {
        mock = std::make_unique<MockPortal>(bus.address(), dir.file("calls-" + std::to_string(++portals) + ".log"), flags);
        connectionName = QStringLiteral("portal-test-%1").arg(portals);
        connection = std::make_unique<PortalConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(bus.address()), connectionName), AppId);
        ASSERT_TRUE(connection->bus().isConnected());
    }
    // Ends the current portal process and connection, as the end of a run does.
    void stopPortal()
    {
        connection.reset();
        QDBusConnection::disconnectFromBus(connectionName);
        mock.reset();
    }
    void TearDown() override { stopPortal(); }

    // A call on the portal's test controls.
    void control(const QString& method, const QVariantList& args = {})
    {
        QDBusConnection controller = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), QStringLiteral("control"));
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                              QStringLiteral("/org/freedesktop/portal/desktop"),
                                                              QStringLiteral("org.velkora.test.Control"), method);
        message.setArguments(args);
        ASSERT_EQ(controller.call(message).type(), QDBusMessage::ReplyMessage) << method.toStdString();
    }

    // The keysyms typed so far as (keysym, state) pairs.
    std::vector<std::pair<int, int>> keyEvents() const
    {
        std::vector<std::pair<int, int>> out;
        for (const QJsonArray& args : mock->argsOf(QStringLiteral("NotifyKeyboardKeysym")))
            out.emplace_back(args[2].toInt(), args[3].toInt());
        return out;
    }

    std::string sessionOf(const QString& method) const
    {
        const auto calls = mock->argsOf(method);
        return calls.empty() ? std::string() : calls.back()[0].toString().toStdString();
    }

    // Hot keys on the current portal that record the identifiers they dispatch in `dispatched`,
    // with Ctrl+F12 and ALT+P offered unless `offerBoth` is false (then ALT+P alone).
    std::unique_ptr<PortalHotKeys> recordingHotKeys(bool offerBoth = true)
    {
        auto hotKeys = std::make_unique<PortalHotKeys>(*connection);
        if (offerBoth)
            hotKeys->offer(HotKeyModControl, HotKeyKeyF12, QStringLiteral("show or hide"));
        hotKeys->offer(HotKeyModAlt, HotKeyKeyP, QStringLiteral("type the answers"));
        hotKeys->setDispatcher([this](int id) {
            dispatched.push_back(id);
            return true;
        });
        return hotKeys;
    }

    TempDir dir;
    PrivateSessionBus bus;
    std::vector<int> dispatched;
    std::unique_ptr<MockPortal> mock;
    std::unique_ptr<PortalConnection> connection;
    QString connectionName;
    int portals = 0;
};

// ---- hot keys

TEST_F(PortalTest, OfferedHotKeysAreBoundInOneRequestAndTheirPressesDispatched)
{
    startPortal();
    const auto hotKeysOwner = recordingHotKeys();
    PortalHotKeys& hotKeys = *hotKeysOwner;

    EXPECT_EQ(hotKeys.registerHotKey(1, HotKeyModControl, HotKeyKeyF12), KeyBinding::Bound);
    EXPECT_EQ(hotKeys.registerHotKey(2, HotKeyModAlt, HotKeyKeyP), KeyBinding::Bound);

    // The program names itself first; the second registration costs no call.
    EXPECT_EQ(mock->methods(), (std::vector<std::string>{"Register", "Get", "GlobalShortcuts.CreateSession", "BindShortcuts"}));
    EXPECT_EQ(mock->argsOf(QStringLiteral("Register"))[0][0].toString(), AppId);
    EXPECT_EQ(mock->argsOf(QStringLiteral("Get"))[0][0].toString(), QStringLiteral("org.freedesktop.portal.GlobalShortcuts"));
    const QJsonArray bind = mock->argsOf(QStringLiteral("BindShortcuts"))[0];
    const QString sessionToken =
        mock->argsOf(QStringLiteral("GlobalShortcuts.CreateSession"))[0][0].toObject()[QStringLiteral("session_handle_token")].toString();
    EXPECT_TRUE(bind[0].toString().endsWith(QStringLiteral("/") + sessionToken)) << bind[0].toString().toStdString();
    const QJsonArray expectedShortcuts{
        QJsonArray{QStringLiteral("ctrl-f12"), QJsonObject{{QStringLiteral("description"), QStringLiteral("show or hide")},
                                                          {QStringLiteral("preferred_trigger"), QStringLiteral("CTRL+F12")}}},
        QJsonArray{QStringLiteral("alt-p"), QJsonObject{{QStringLiteral("description"), QStringLiteral("type the answers")},
                                                       {QStringLiteral("preferred_trigger"), QStringLiteral("ALT+p")}}}};
    EXPECT_EQ(bind[1].toArray(), expectedShortcuts);
    EXPECT_EQ(bind[2].toString(), QString());
    EXPECT_TRUE(bind[3].toObject().contains(QStringLiteral("handle_token")));

    control(QStringLiteral("Press"), {QStringLiteral("alt-p"), 10u});
    control(QStringLiteral("Press"), {QStringLiteral("ctrl-f12"), 10u});
    ASSERT_TRUE(processUntil([&] { return dispatched.size() == 2; }));
    EXPECT_EQ(dispatched, (std::vector<int>{2, 1}));
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> flags;
    bool f12Registered;
    bool pRegistered;
    bool sessionCreated;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class HotKeyRefusals : public PortalTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(HotKeyRefusals, AHotKeyWithoutAKeyIsLeftToTheDesktopAndTheOtherStillWorks)
{
    const RefusalCase& c = GetParam();
    startPortal(c.flags);
    const auto hotKeysOwner = recordingHotKeys();
    PortalHotKeys& hotKeys = *hotKeysOwner;

    // Identifiers as the hot-key table hands them out: a key left to the desktop takes one too.
    const KeyBinding f12Binding = hotKeys.registerHotKey(1, HotKeyModControl, HotKeyKeyF12);
    const int pId = 2;
    const KeyBinding pBinding = hotKeys.registerHotKey(pId, HotKeyModAlt, HotKeyKeyP);
    // A desktop that binds nothing is no conflict with another program.
    EXPECT_NE(f12Binding, KeyBinding::Refused);
    EXPECT_NE(pBinding, KeyBinding::Refused);
    const bool f12 = f12Binding == KeyBinding::Bound;
    const bool p = pBinding == KeyBinding::Bound;
    EXPECT_EQ(f12, c.f12Registered);
    EXPECT_EQ(p, c.pRegistered);
    const auto methods = mock->methods();
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "GlobalShortcuts.CreateSession"), c.sessionCreated ? 1 : 0);

    if (p) {
        control(QStringLiteral("Press"), {QStringLiteral("alt-p"), 10u});
        ASSERT_TRUE(processUntil([&] { return !dispatched.empty(); }));
        EXPECT_EQ(dispatched, std::vector<int>{pId});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Portal, HotKeyRefusals,
    ::testing::Values(RefusalCase{"NoShortcutsPortal", {"--no-shortcuts"}, false, false, false},
                      RefusalCase{"NoPortalAtAll", {"--no-shortcuts", "--no-remote"}, false, false, false},
                      RefusalCase{"CtrlF12LeftWithoutKey", {"--untriggered", "ctrl-f12"}, false, true, true},
                      RefusalCase{"BothLeftWithoutKey", {"--untriggered", "ctrl-f12", "--untriggered", "alt-p"}, false, false, true}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) { return std::string(param.param.name); });

TEST_F(PortalTest, ACombinationNotOfferedIsBoundInAFreshSessionWithTheOthers)
{
    startPortal();
    const auto hotKeysOwner = recordingHotKeys(false);
    PortalHotKeys& hotKeys = *hotKeysOwner;
    ASSERT_EQ(hotKeys.registerHotKey(1, HotKeyModAlt, HotKeyKeyP), KeyBinding::Bound);
    ASSERT_EQ(hotKeys.registerHotKey(2, HotKeyModControl | HotKeyModShift, 0x39), KeyBinding::Bound); // Ctrl+Shift+9

    const auto binds = mock->argsOf(QStringLiteral("BindShortcuts"));
    ASSERT_EQ(binds.size(), 2u);
    EXPECT_EQ(binds[1][1].toArray().size(), 2);
    EXPECT_EQ(binds[1][1].toArray()[1].toArray()[1].toObject()[QStringLiteral("preferred_trigger")].toString(),
              QStringLiteral("CTRL+SHIFT+9"));
    EXPECT_NE(binds[0][0], binds[1][0]);
    EXPECT_EQ(mock->argsOf(QStringLiteral("Close")).size(), 1u); // the first session

    control(QStringLiteral("Press"), {QStringLiteral("alt-p"), 10u});
    control(QStringLiteral("Press"), {QStringLiteral("ctrl-shift-9"), 10u});
    ASSERT_TRUE(processUntil([&] { return dispatched.size() == 2; }));
    EXPECT_EQ(dispatched, (std::vector<int>{1, 2}));
}

TEST(PortalTriggers, CombinationsAsThePortalNamesThem)
{
    const struct {
        std::uint32_t modifiers;
        std::uint32_t key;
        const char* trigger; // nullptr: no counterpart
    } cases[] = {
        {HotKeyModControl, 0x7B, "CTRL+F12"},     {HotKeyModAlt, 0x50, "ALT+p"},
        {HotKeyModWin | HotKeyModShift, 0x41, "SHIFT+LOGO+a"}, {0, 0x70, "F1"},
        {HotKeyModAlt, 0x60, "ALT+KP_0"},         {HotKeyModControl, 0x87, "CTRL+F24"},
        {HotKeyModControl, 0x0D, nullptr},        {HotKeyModControl, 0x88, nullptr},
    };
    for (const auto& c : cases) {
        const auto trigger = portalTrigger(c.modifiers, c.key);
        if (c.trigger == nullptr)
            EXPECT_FALSE(trigger.has_value()) << c.key;
        else
            EXPECT_EQ(trigger.value_or(QString()).toStdString(), c.trigger);
    }
}

// ---- typing

struct KeysymCase {
    const char* name;
    const char* answer; // UTF-8
    std::vector<int> keysyms;
};

void PrintTo(const KeysymCase& c, std::ostream* os) { *os << c.name; }

class TypedKeysyms : public PortalTest, public ::testing::WithParamInterface<KeysymCase> {};

TEST_P(TypedKeysyms, EachCharacterIsPressedAndReleasedAsItsKeysym)
{
    startPortal();
    PortalKeyTyper typer(*connection, dir / "token", nullptr);
    typer.typeText(utf8ToGb(GetParam().answer));

    std::vector<std::pair<int, int>> expected;
    for (int keysym : GetParam().keysyms) {
        expected.emplace_back(keysym, 1);
        expected.emplace_back(keysym, 0);
    }
    EXPECT_EQ(keyEvents(), expected);
    for (const QJsonArray& args : mock->argsOf(QStringLiteral("NotifyKeyboardKeysym")))
        EXPECT_EQ(args[0].toString().toStdString(), sessionOf(QStringLiteral("Start")));
}

INSTANTIATE_TEST_SUITE_P(
    Portal, TypedKeysyms,
    ::testing::Values(KeysymCase{"Digits", "0123456789", {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39}},
                      KeysymCase{"LettersOfBothCases", "aZbYpP", {0x61, 0x5A, 0x62, 0x59, 0x70, 0x50}},
                      KeysymCase{"Chinese", "密保卡", {0x01005BC6, 0x01004FDD, 0x01005361}},
                      KeysymCase{"Mixed", "A1中b-", {0x41, 0x31, 0x01004E2D, 0x62, 0x2D}},
                      KeysymCase{"Latin1AndSymbols", "é ~", {0xE9, 0x20, 0x7E}}),
    [](const ::testing::TestParamInfo<KeysymCase>& param) { return std::string(param.param.name); });

TEST_F(PortalTest, ConsentIsAskedOnceAndTheSessionServesEveryLaterTyping)
{
    startPortal();
    PortalKeyTyper typer(*connection, dir / "token", nullptr);
    typer.typeText("12");
    typer.typeText("3");

    EXPECT_EQ(mock->methods(), (std::vector<std::string>{"Register", "Get", "RemoteDesktop.CreateSession", "SelectDevices", "Start",
                                                         "NotifyKeyboardKeysym", "NotifyKeyboardKeysym", "NotifyKeyboardKeysym",
                                                         "NotifyKeyboardKeysym", "NotifyKeyboardKeysym", "NotifyKeyboardKeysym"}));
    const QJsonArray select = mock->argsOf(QStringLiteral("SelectDevices"))[0];
    const QJsonObject devices = select[1].toObject();
    EXPECT_EQ(devices[QStringLiteral("types")].toInt(), 1);        // keyboard only
    EXPECT_EQ(devices[QStringLiteral("persist_mode")].toInt(), 2); // until revoked
    EXPECT_FALSE(devices.contains(QStringLiteral("restore_token")));
    EXPECT_EQ(select[0].toString().toStdString(), sessionOf(QStringLiteral("Start")));
}

TEST_F(PortalTest, ARefusedConsentTypesNothingAndIsNotAskedAgainThisRun)
{
    startPortal({"--refuse"});
    PortalKeyTyper typer(*connection, dir / "token", nullptr);
    typer.typeText("12");
    typer.typeText("34");

    EXPECT_TRUE(keyEvents().empty());
    const auto methods = mock->methods();
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "Start"), 1);
    EXPECT_EQ(mock->argsOf(QStringLiteral("Close")).size(), 1u); // the refused session is let go
    EXPECT_FALSE(typer.ready());
    EXPECT_FALSE(typer.canType()) << "an answer that cannot go out must not count as typed";
}

TEST_F(PortalTest, WithoutTheRemoteDesktopPortalNothingIsTypedOrAsked)
{
    startPortal({"--no-remote"});
    PortalKeyTyper typer(*connection, dir / "token", nullptr);
    typer.typeText("12");
    typer.typeText("34");
    EXPECT_EQ(mock->methods(), (std::vector<std::string>{"Register", "Get"}));
}

TEST_F(PortalTest, TheRestoreTokenIsKeptPrivatelyAndGivenBackInTheNextRun)
{
    const std::filesystem::path token = dir / "config" / "token";
    startPortal({"--restore-token", "first-token"});
    {
        PortalKeyTyper typer(*connection, token, nullptr);
        typer.typeText("1");
    }
    ASSERT_EQ(readBytes(token), "first-token");
    EXPECT_EQ(permissions(token), 0600u);
    stopPortal();

    startPortal({"--restore-token", "second-token"});
    PortalKeyTyper typer(*connection, token, nullptr);
    typer.typeText("2");
    const QJsonObject devices = mock->argsOf(QStringLiteral("SelectDevices"))[0][1].toObject();
    EXPECT_EQ(devices[QStringLiteral("restore_token")].toString(), QStringLiteral("first-token"));
    EXPECT_EQ(readBytes(token), "second-token"); // a token serves one restore
    EXPECT_EQ(keyEvents(), (std::vector<std::pair<int, int>>{{0x32, 1}, {0x32, 0}}));
}

TEST_F(PortalTest, APortalWithoutRestoreTokensIsNotAskedToKeepTheConsent)
{
    startPortal({"--remote-version", "1"});
    ASSERT_TRUE(std::filesystem::create_directories(dir / "config"));
    writeBytes(dir / "config" / "token", "old-token");
    PortalKeyTyper typer(*connection, dir / "config" / "token", nullptr);
    typer.typeText("1");
    const QJsonObject devices = mock->argsOf(QStringLiteral("SelectDevices"))[0][1].toObject();
    EXPECT_FALSE(devices.contains(QStringLiteral("persist_mode")));
    EXPECT_FALSE(devices.contains(QStringLiteral("restore_token")));
    EXPECT_EQ(keyEvents().size(), 2u);
}

TEST_F(PortalTest, ASessionEndedByTheDesktopIsOpenedAgainAtTheNextTyping)
{
    startPortal();
    PortalKeyTyper typer(*connection, dir / "token", nullptr);
    typer.typeText("1");
    const std::string first = sessionOf(QStringLiteral("Start"));
    control(QStringLiteral("EndRemoteSessions"));
    ASSERT_TRUE(processUntil([&] { return !typer.hasSession(); }));
    typer.typeText("2");

    const auto starts = mock->argsOf(QStringLiteral("Start"));
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_NE(starts[1][0].toString().toStdString(), first);
    EXPECT_EQ(keyEvents(), (std::vector<std::pair<int, int>>{{0x31, 1}, {0x31, 0}, {0x32, 1}, {0x32, 0}}));
}

class NoOptionsView : public TypingOptionsView {
public:
    void setFullInputTicked(bool) override {}
    void setSpeedIndex(int) override {}
};

class StayingWindow : public ToggledWindow {
public:
    bool isVisible() const override { return true; }
    void show() override {}
    void hide() override {}
};

TEST_F(PortalTest, ALT_P_TypesOnlyOnceTheHotKeyIsLetGo)
{
    startPortal();
    const auto hotKeysOwner = recordingHotKeys();
    PortalHotKeys& hotKeys = *hotKeysOwner;
    PortalKeyTyper typer(*connection, dir / "token", [&hotKeys] { return hotKeys.anyHeld(); });
    ASSERT_TRUE(typer.ready()); // consent given beforehand, so that only the release is waited for

    LoadedCard card;
    card.resultText = "12\r\n\r\n34\r\n\r\n";
    card.queriedCount = 2;
    FakeSettings settings;
    NoOptionsView optionsView;
    TypingOptions options(optionsView, settings);
    options.fullInputClicked(false);
    QtEventPump pump;
    StayingWindow window;
    HotKeyTyping typing(hotKeys, typer, pump, window, card, options);
    hotKeys.setDispatcher([&typing](int id) { return typing.dispatchHotKey(id); });
    ASSERT_EQ(typing.bindHotKey(HotKeyModAlt, HotKeyKeyP, [&typing] { typing.typeResult(); }), KeyBinding::Bound);

    // Let go 300 ms after the press: a typing that did not wait would type before.
    control(QStringLiteral("Press"), {QStringLiteral("alt-p"), 300u});
    ASSERT_TRUE(processUntil([&] { return keyEvents().size() == 4; }));

    std::vector<std::string> order;
    for (const std::string& method : mock->methods()) {
        if (method == "Press" || method == "Release" || (method == "NotifyKeyboardKeysym" && (order.empty() || order.back() != method)))
            order.push_back(method);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Press", "Release", "NotifyKeyboardKeysym"}));
    EXPECT_EQ(keyEvents(), (std::vector<std::pair<int, int>>{{0x31, 1}, {0x31, 0}, {0x32, 1}, {0x32, 0}}));
    EXPECT_EQ(card.nextValue, 1);
}

// ---- the kind of session

TEST(InputSessionKind, EveryWaylandSessionIsOneWhereverQtRuns)
{
    const struct {
        const char* platform;
        const char* waylandDisplay;
        const char* sessionType;
        InputSession expected;
    } cases[] = {
        {"wayland", "wayland-0", "wayland", InputSession::Wayland},
        {"wayland-egl", nullptr, nullptr, InputSession::Wayland},
        {"xcb", "wayland-0", "wayland", InputSession::Wayland}, // Xwayland
        {"xcb", nullptr, "wayland", InputSession::Wayland},
        {"xcb", "wayland-1", nullptr, InputSession::Wayland},
        {"xcb", nullptr, "x11", InputSession::X11},
        {"xcb", "", "tty", InputSession::X11},
        {"xcb", nullptr, nullptr, InputSession::X11},
        {"offscreen", "wayland-0", "wayland", InputSession::X11},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inputSessionOf(c.platform, c.waylandDisplay, c.sessionType), c.expected)
            << c.platform << " " << (c.waylandDisplay ? c.waylandDisplay : "-") << " " << (c.sessionType ? c.sessionType : "-");
}

} // namespace
} // namespace velkora::testing
