/*
 * Tests Survey, which records one of seven choices, sets the text box to match, and on submit
 * sends the choice code and the box text as a percent-encoded GET query to the vote path on the
 * site host. Only a reply equal to the confirmation, once cut at its first zero byte, brings the
 * thank-you message, the run/vote setting and a closed window. Any other reply shows the busy
 * message and changes nothing. Two tests use event handlers that click again or exit while the
 * reply is read, checking that only one request and one outcome result.
 */
#include "online/Survey.h"

#include <gtest/gtest.h>

#include "online/HttpFetch.h"
#include "online/Url.h"
#include "support/Fakes.h"
#include "support/http/FakeTransport.h"

namespace velkora {
namespace {

using namespace velkora::testing;

// The box starts enabled so that the disabling done by a choice shows.
class FakeSurveyView final : public SurveyView {
public:
    void setBoxText(const std::string& text) override { box = text; }
    std::string boxText() const override { return box; }
    void setBoxEnabled(bool enabled) override { boxEnabled = enabled; }
    void closeSurvey() override { ++closed; }

    std::string box;
    bool boxEnabled = true;
    int closed = 0;
};

constexpr const char* VotePath = "/update/Qorvex/VOTE/VOTE.ASP";
constexpr const char* OtherPrompt = "请在这里填写其他方式，如：网站名称、网站地址、其他方式等等";

class SurveyTest : public ::testing::Test {
protected:
    // Submits, answering the request with `reply`.
    void submitWithReply(const std::string& reply)
    {
        // Strips scheme and host from requestUrl for the current box, so the scripted reply
        // matches the target the submit will use.
        transport.reply("site.example", survey.requestUrl(view.box).substr(std::string("http://site.example").size()),
                        reply);
        survey.submit();
    }
    std::string sentTarget() const { return transport.requests.back().target; }

    FakeTransport transport;
    CountingEvents events;
    HttpClient http{transport, events};
    FakeSurveyView view;
    FakeMessages messages;
    FakeSettings settings;
    Survey survey{view, http, messages, settings, "site.example"};
};

TEST_F(SurveyTest, EachChoiceSetsItsCodeAndTheBox)
{
    // Choice i is coded NO(i+1). Choices 0 to 5 put their caption in the box and disable it;
    // choice 6 puts the prompt in and enables the box for typing.
    for (int i = 0; i < 7; ++i) {
        view.box = gb("typed before");
        survey.choose(i);
        EXPECT_EQ(survey.choice(), "NO" + std::to_string(i + 1));
        EXPECT_EQ(u8(view.box), i < 6 ? surveyChoices()[static_cast<std::size_t>(i)].caption : OtherPrompt);
        EXPECT_EQ(view.boxEnabled, i == 6);
    }
    // Back from 单选框7 to 单选框1: the typed text gives way to the caption, the box is disabled.
    view.box = gb("我的网站");
    survey.choose(0);
    EXPECT_EQ(u8(view.box), "通过官方网站（Tamrel工作室）");
    EXPECT_FALSE(view.boxEnabled);
}

// With no choice made, an error box asks the question and no request goes out.
TEST_F(SurveyTest, SubmittingWithoutAChoiceAsksTheQuestionAndSendsNothing)
{
    survey.submit();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "您是从哪里知道本程序（Velkora）的呢？");
    EXPECT_EQ(messages.shown[0].caption, "提示：请选择一个项目");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
    EXPECT_TRUE(transport.requests.empty());
    EXPECT_EQ(view.closed, 0);
}

// The query is TYPE, then TEXT with the caption's GBK bytes encoded; a confirmed reply writes
// run/vote=1 once and closes the window once.
TEST_F(SurveyTest, AConfirmedAnswerThanksStoresTheVoteAndCloses)
{
    survey.choose(2);
    submitWithReply(gb("发送成功"));
    ASSERT_EQ(transport.requests.size(), 1u);
    EXPECT_EQ(transport.requests[0].host, "site.example");
    EXPECT_EQ(transport.requests[0].httpVersion, "HTTP/1.0");
    // TYPE=NO3 and the caption 通过非凡软件站, its GBK bytes percent-encoded.
    EXPECT_EQ(sentTarget(), std::string(VotePath) + "?TYPE=NO3&TEXT=%CD%A8%B9%FD%B7%C7%B7%B2%C8%ED%BC%FE%D5%BE");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "谢谢您的支持");
    EXPECT_EQ(messages.shown[0].caption, "提示");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Information);
    EXPECT_EQ(settings.writes, std::vector<std::string>{"run/vote=1"});
    EXPECT_EQ(view.closed, 1);
}

// Choice 6 sends the box as it stands: first the prompt, then the typed text.
TEST_F(SurveyTest, TheOtherChoiceSendsThePromptOrWhatWasTyped)
{
    survey.choose(6);
    submitWithReply("");
    EXPECT_EQ(sentTarget(), std::string(VotePath) + "?TYPE=NO7&TEXT=" + percentEncode(gb(OtherPrompt)));
    view.box = gb("a b&c#d 站");
    submitWithReply("");
    // Blanks, "&" and "#" arrive as data, not as query syntax or a dropped fragment.
    EXPECT_EQ(sentTarget(), std::string(VotePath) + "?TYPE=NO7&TEXT=a%20b%26c%23d%20%D5%BE");
}

// A trailing CR LF, a leading blank or any other text counts as busy; across all five replies
// nothing is written and the window stays open.
TEST_F(SurveyTest, AnyOtherReplyIsABusyServerAndChangesNothing)
{
    survey.choose(0);
    for (const std::string& reply : {std::string(), gb("发送成功\r\n"), gb(" 发送成功"), gb("发送失败"), std::string("OK")}) {
        messages.shown.clear();
        submitWithReply(reply);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, "服务器繁忙，请稍后重试！");
        EXPECT_EQ(messages.shown[0].caption, "提示");
        EXPECT_EQ(messages.shown[0].icon, MessageIcon::Information);
    }
    EXPECT_TRUE(settings.writes.empty());
    EXPECT_EQ(view.closed, 0);
    // The confirmation may be followed by a zero byte and anything after it.
    submitWithReply(gb("发送成功") + std::string(1, '\0') + "junk");
    EXPECT_EQ(settings.writes, std::vector<std::string>{"run/vote=1"});
}

// Exit closes the window even with a choice made, and sends, stores and shows nothing.
TEST_F(SurveyTest, ExitSendsNothingAndStoresNothing)
{
    survey.choose(3);
    survey.exit();
    EXPECT_EQ(view.closed, 1);
    EXPECT_TRUE(transport.requests.empty());
    EXPECT_TRUE(settings.writes.empty());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SurveyTest, ASecondSubmitWhileTheFirstIsOnItsWayIsIgnored)
{
    // The windows handle events while the answer travels; a click on 提交 then does nothing.
    struct ClickingEvents final : PendingEvents {
        Survey* survey = nullptr;
        int clicks = 0;
        void processPendingEvents() override
        {
            if (survey) {
                ++clicks;
                survey->submit();
            }
        }
    } clicking;
    HttpClient clickingHttp{transport, clicking};
    Survey impatient{view, clickingHttp, messages, settings, "site.example"};
    // The pointer is set only after the survey exists; until then the handler does nothing.
    clicking.survey = &impatient;
    impatient.choose(1);
    transport.reply("site.example", impatient.requestUrl(view.box).substr(std::string("http://site.example").size()),
                    gb("发送成功"));
    impatient.submit();
    EXPECT_GT(clicking.clicks, 0);
    // One request, one write and one message show that every nested submit was dropped while the
    // first was in flight.
    EXPECT_EQ(transport.requests.size(), 1u);
    EXPECT_EQ(settings.writes.size(), 1u);
    EXPECT_EQ(messages.shown.size(), 1u);
}

TEST_F(SurveyTest, ExitWhileTheAnswerTravelsGivesUpTheRequestAndKeepsNothingOfItsReply)
{
    // The reply trickles in; the user clicks 退出 on the third turn of the wait. Even a
    // confirmation that would have followed is neither thanked for nor stored.
    struct ExitingEvents final : PendingEvents {
        Survey* survey = nullptr;
        int count = 0;
        void processPendingEvents() override
        {
            if (++count == 3)
                survey->exit();
        }
    } exiting;
    HttpClient exitingHttp{transport, exiting};
    Survey leaving{view, exitingHttp, messages, settings, "site.example"};
    exiting.survey = &leaving;
    leaving.choose(0);
    std::vector<std::optional<std::string>> trickle;
    // Each GBK byte of the confirmation comes alone, followed by an empty turn, so the exit on the
    // third turn falls in mid-reply.
    for (const char c : gb("发送成功"))
        trickle.insert(trickle.end(), {std::string(1, c), std::nullopt});
    transport.reply("site.example", leaving.requestUrl(view.box).substr(std::string("http://site.example").size()),
                    ScriptedReply{trickle});
    leaving.submit();
    // The count stays at 3 because the read ended at the turn after exit and processed no more
    // events.
    EXPECT_EQ(exiting.count, 3);
    EXPECT_EQ(view.closed, 1);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(settings.writes.empty());
}

} // namespace
} // namespace velkora
