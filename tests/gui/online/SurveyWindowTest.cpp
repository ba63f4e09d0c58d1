// The survey window off screen: every control at its place under its name, and the clicks reaching
// the survey's rules.

#include "platform/qt/SurveyWindow.h"

#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <QTimer>

#include <functional>
#include <string>

#include "gui/mainwindow/GuiSupport.h"
#include "online/HttpFetch.h"
#include "platform/http/CurlTransport.h"
#include "platform/qt/QtPendingEvents.h"
#include "support/Fakes.h"
#include "support/http/FakeTransport.h"
#include "support/http/RawHttpServer.h"

namespace velkora {
namespace {

using namespace velkora::testing;

class SurveyWindowTest : public ::testing::Test {
protected:
    // The connection is made in the body because survey is built after dialog; by then every
    // member exists.
    SurveyWindowTest() { dialog.connectSurvey(survey); }

    FakeTransport transport;
    CountingEvents events;
    HttpClient http{transport, events};
    FakeMessages messages;
    FakeSettings settings;
    SurveyDialog dialog;
    // Declared last because members are built in declaration order and the survey takes the
    // dialog, the client, the messages and the settings, which must already exist.
    Survey survey{dialog, http, messages, settings, "site.example"};
};

TEST_F(SurveyWindowTest, EveryControlAtItsPlace)
{
    EXPECT_EQ(dialog.windowTitle(), q("Velkora - 投票系统 - （提交后将不在显示）"));
    EXPECT_EQ(dialog.size(), QSize(406, 368));
    struct Control {
        const char* name;
        QRect place;
        const char* text;
    };
    // A null text leaves the text unchecked (the welcome has its own test), while an empty string
    // requires the control's text to be empty; the group's controls give their places relative to
    // the group box.
    const Control controls[] = {
        {"简单超文本框1", {3, 8, 394, 40}, nullptr},      {"分组框1", {8, 48, 384, 280}, ""},
        {"标签1", {7, 13, 289, 24}, "您是从哪里知道本程序（Velkora）的呢？"},
        {"单选框1", {8, 40, 192, 24}, "通过官方网站（Tamrel工作室）"}, {"单选框2", {8, 64, 192, 24}, "通过Hollin系列其他软件"},
        {"单选框3", {8, 88, 120, 24}, "通过非凡软件站"},  {"单选框4", {8, 112, 112, 24}, "通过多特软件站"},
        {"单选框5", {8, 136, 96, 24}, "通过搜索引擎"},    {"单选框6", {8, 160, 104, 24}, "通过朋友介绍"},
        {"单选框7", {8, 184, 104, 24}, "通过其他方式"},   {"编辑框1", {9, 211, 358, 20}, ""},
        {"按钮1", {48, 240, 64, 32}, "提  交"},           {"按钮2", {256, 240, 64, 32}, "退  出"},
    };
    for (const Control& c : controls) {
        QWidget* w = named(dialog, c.name);
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_EQ(w->geometry(), c.place) << c.name;
        if (!c.text)
            continue;
        QString text;
        // QAbstractButton covers both the radio buttons and the push buttons; a control matching
        // none of these casts leaves text empty, so the comparison then expects an empty c.text.
        if (auto* label = qobject_cast<QLabel*>(w))
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            text = button->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            text = edit->text();
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            text = group->title();
        EXPECT_EQ(text, q(c.text)) << c.name;
    }
    // No way is chosen when the window opens.
    for (int i = 1; i <= 7; ++i)
        EXPECT_FALSE(named<QRadioButton>(dialog, "单选框" + std::to_string(i))->isChecked());
    EXPECT_TRUE(named(dialog, "编辑框1")->isEnabled());
    // The controls of the group lie inside it.
    EXPECT_EQ(named(dialog, "按钮1")->parentWidget(), named(dialog, "分组框1"));
}

TEST_F(SurveyWindowTest, TheWelcomeIsABlueBoldTwelvePointHeadingInTwoLines)
{
    auto* welcome = named<QLabel>(dialog, "简单超文本框1");
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(welcome->textFormat(), Qt::RichText);
    const QString html = welcome->text();
    EXPECT_TRUE(html.contains(QStringLiteral("<h3"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("color:#0000FF")));
    EXPECT_TRUE(html.contains(QStringLiteral("font-size:12pt")));
    EXPECT_TRUE(html.contains(QStringLiteral("font-weight:bold")));
    EXPECT_TRUE(html.contains(q("欢迎您使用Velkora，由于您是首次使用本程序，<br />所以耽误您的几分钟宝贵时间做一下用户调查。")));
}

TEST_F(SurveyWindowTest, ClicksReachTheSurvey)
{
    dialog.show();
    auto* box = named<QLineEdit>(dialog, "编辑框1");
    QTest::mouseClick(named(dialog, "单选框7"), Qt::LeftButton);
    EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(box->text(), q("请在这里填写其他方式，如：网站名称、网站地址、其他方式等等"));
    box->setText(q("论坛"));
    QTest::mouseClick(named(dialog, "单选框3"), Qt::LeftButton);
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(box->text(), q("通过非凡软件站"));

    transport.reply("site.example", survey.requestUrl(gb("通过非凡软件站")).substr(19), gb("发送成功"));
    QTest::mouseClick(named(dialog, "按钮1"), Qt::LeftButton);
    ASSERT_EQ(transport.requests.size(), 1u);
    // The first 41 characters cover the vote path and TYPE=NO3, the code that 单选框3 stands for.
    EXPECT_EQ(transport.requests[0].target.substr(0, 41), "/update/Qorvex/VOTE/VOTE.ASP?TYPE=NO3&TEX");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "谢谢您的支持");
    EXPECT_EQ(settings.writes, std::vector<std::string>{"run/vote=1"});
    EXPECT_FALSE(dialog.isVisible());
}

// A screen reader ticks a radio button through its accessible action, "Toggle", which changes the
// tick without any click: the choice and the text box follow the tick however it changed. A click
// on the button already ticked chooses it again, putting back the prompt over what was typed.
TEST_F(SurveyWindowTest, TheChoiceFollowsTheTickHoweverItIsTicked)
{
    dialog.show();
    auto* box = named<QLineEdit>(dialog, "编辑框1");
    // A failed ASSERT inside this lambda leaves only the lambda, not the test, so the checks after
    // the call still run.
    const auto toggle = [&](const char* name) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(named(dialog, name));
        ASSERT_NE(accessible, nullptr);
        ASSERT_NE(accessible->actionInterface(), nullptr);
        const QString action = QAccessibleActionInterface::toggleAction();
        ASSERT_TRUE(accessible->actionInterface()->actionNames().contains(action));
        accessible->actionInterface()->doAction(action);
    };
    const auto click = [&](const char* name) { QTest::mouseClick(named(dialog, name), Qt::LeftButton); };
    const QString prompt = q("请在这里填写其他方式，如：网站名称、网站地址、其他方式等等");
    // Each step ticks one button by its way and gives what must follow: for example, toggling 单选框7
    // gives NO7, the prompt and an enabled box, while ticking 单选框3 gives NO3, the button's own
    // text and a disabled box.
    const struct {
        const char* way;
        std::function<void(const char*)> tick;
        const char* button;
        std::string code;
        QString text;
        bool enabled;
    } steps[] = {
        {"screen reader", toggle, "单选框7", "NO7", prompt, true},
        {"screen reader", toggle, "单选框3", "NO3", q("通过非凡软件站"), false},
        {"mouse", click, "单选框5", "NO5", q("通过搜索引擎"), false},
        {"screen reader", toggle, "单选框7", "NO7", prompt, true},
    };
    // The order matters: the last step comes back to 单选框7 after others were chosen, showing the
    // prompt returns rather than only appearing the first time.
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.way) + " " + step.button);
        step.tick(step.button);
        EXPECT_TRUE(named<QRadioButton>(dialog, step.button)->isChecked());
        EXPECT_EQ(survey.choice(), step.code);
        EXPECT_EQ(box->text(), step.text);
        EXPECT_EQ(box->isEnabled(), step.enabled);
    }

    box->setText(q("论坛"));
    click("单选框7");
    EXPECT_EQ(box->text(), prompt) << "a click on the ticked button chooses it again";
    // Ticking alone, however done, never submits or stores anything.
    EXPECT_TRUE(transport.requests.empty());
    EXPECT_TRUE(settings.writes.empty());
}

TEST_F(SurveyWindowTest, TheCloseBoxAndExitSendNothing)
{
    // Each of the three ways out, the close box, Escape and 退  出, is tried on a shown window,
    // which is shown again before the next.
    dialog.show();
    QTest::mouseClick(named(dialog, "单选框2"), Qt::LeftButton);
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    dialog.show();
    QTest::mouseClick(named(dialog, "按钮2"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(transport.requests.empty());
    EXPECT_TRUE(settings.writes.empty());
    EXPECT_TRUE(messages.shown.empty());
}

TEST(SurveyWindowOnline, ExitClosesTheWindowWhileTheReplyTrickles)
{
    // The confirmation comes one byte every second; 退  出 is clicked once the answer has reached
    // the site. The window closes at once, and nothing of the reply is shown or stored.
    RawHttpServer site({RawHttpServer::send("HTTP/1.0 200 OK\r\n\r\n"), RawHttpServer::trickle(gb("发送成功"), 1000)});
    // A real transport and the Qt event queue replace the fakes, so the reply really trickles in
    // while the window's loop runs.
    CurlTransport transport;
    QtPendingEvents events;
    HttpClient http(transport, events);
    FakeMessages messages;
    FakeSettings settings;
    SurveyDialog dialog;
    Survey survey(dialog, http, messages, settings, site.origin());
    dialog.connectSurvey(survey);

    // Set once 退  出 is clicked, so later ticks of the timer do nothing more.
    bool exitClicked = false;
    QTimer script;
    // Every 20 ms tick drives the dialog from inside its own modal loop: the first tick chooses
    // 单选框3 and queues the submit click, later ticks wait until the site has the request and then
    // click 退  出.
    QObject::connect(&script, &QTimer::timeout, [&] {
        if (!dialog.isVisible() || exitClicked)
            return;
        // An empty choice means nothing has been ticked yet; once 单选框3 is chosen this branch is
        // never taken again.
        if (survey.choice().empty()) {
            QTest::mouseClick(named(dialog, "单选框3"), Qt::LeftButton);
            // Clicked from its own turn: the click returns only when the request ends.
            QTimer::singleShot(0, &dialog, [&] { QTest::mouseClick(named(dialog, "按钮1"), Qt::LeftButton); });
        } else if (!site.requests().empty()) {
            QTest::mouseClick(named(dialog, "按钮2"), Qt::LeftButton);
            exitClicked = true;
        }
    });
    script.start(20);
    // exec blocks in the dialog's loop until 退  出 closes it, and the timer keeps ticking
    // throughout.
    dialog.exec();
    EXPECT_TRUE(exitClicked);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(settings.writes.empty());
    // Exactly one vote request reached the site, although the window closed before its reply was
    // complete.
    EXPECT_EQ(site.requests(1).size(), 1u);
}

} // namespace
} // namespace velkora
