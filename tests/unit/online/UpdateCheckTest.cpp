/*
 * Tests OnlineUpdateCheck against a fake HTTP transport. The check fetches a description from the
 * configured site and stores it through the description-file interface. It then reads the version,
 * url and change-text location back from the stored copy and fetches the change text. When the
 * served version is greater than the running one, it plays a sound and asks a question.
 * checkForUpdate returns false when the offer is accepted and true in the other cases tested here,
 * and a description that does not arrive or cannot be stored shows one timeout message.
 */
#include "online/UpdateCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "online/HttpFetch.h"
#include "support/Fakes.h"
#include "support/http/FakeTransport.h"

namespace velkora {
namespace {

using namespace velkora::testing;

// Counts every write attempt, refused ones included, so a test can tell "nothing reached the
// store" (writes == 0) apart from "the store refused". When writable is false, content keeps its
// previous value and the write reports failure.
class FakeDescriptionFile final : public UpdateDescriptionFile {
public:
    bool write(std::string_view bytes) override
    {
        ++writes;
        if (!writable)
            return false;
        content = std::string(bytes);
        return true;
    }
    // Gives back the last accepted write, or nullopt if no write has been accepted yet, which is
    // how a refused store looks to the check on read-back.
    std::optional<std::string> read() const override { return content; }

    std::optional<std::string> content;
    bool writable = true;
    int writes = 0;
};

// Counts plays so a test can check that the sound goes with each offer and is never played without
// one.
class FakeSound final : public NotificationSound {
public:
    void play() override { ++plays; }
    int plays = 0;
};

class UpdateCheckTest : public ::testing::Test {
protected:
    // The description served for the site, with a change text at http://notes.example/new.txt.
    void serve(const std::string& description, const std::string& changes = "新功能")
    {
        // The description path is fixed by the check. Both replies go into the transport before
        // the call, because the check asks for them in one run.
        transport.reply("site.example", "/update/qorvex/mbupdate.txt", gb(description));
        transport.reply("notes.example", "/new.txt", gb(changes));
    }
    // Builds an [update] section with CR LF endings whose url and text keys point at the hosts
    // serve() answers for. For example, serve(describing("2.6")) gives one full round trip that
    // offers 2.6.
    static std::string describing(const std::string& version)
    {
        return "[update]\r\nver=" + version + "\r\nurl=http://site.example/download\r\ntext=http://notes.example/new.txt\r\n";
    }
    // Each request is written as host, target and protocol version, so one list checks both the
    // order and the version of every request.
    std::vector<std::string> requested() const
    {
        std::vector<std::string> out;
        for (const HttpRequest& r : transport.requests)
            out.push_back(r.host + r.target + " " + r.httpVersion);
        return out;
    }

    FakeTransport transport;
    CountingEvents events;
    HttpClient http{transport, events};
    FakeDescriptionFile file;
    FakeSound sound;
    FakeMessages messages;
    FakeShell shell;
    // Declared last because members are built in declaration order, and the check takes references
    // to every collaborator above it. "site.example" is the host the description is fetched from.
    OnlineUpdateCheck check{http, file, sound, messages, shell, "site.example"};
};

TEST_F(UpdateCheckTest, ANewerVersionIsAnnouncedWithItsChangesAndAcceptingEndsTheStart)
{
    serve(describing("2.6"), "修复若干问题\r\n新增功能");
    // Accepting tells the caller to end the start, so the result is false.
    EXPECT_FALSE(check.checkForUpdate("2.5"));
    EXPECT_THAT(requested(), ::testing::ElementsAre("site.example/update/qorvex/mbupdate.txt HTTP/1.0",
                                                    "notes.example/new.txt HTTP/1.1"));
    // The stored bytes are exactly the bytes served.
    EXPECT_EQ(file.content, gb(describing("2.6"))); // stored unchanged
    EXPECT_EQ(sound.plays, 1);
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].text, "发现新版本[2.6]，是否立即更新？\r\n\r\n新版内容如下：\r\n修复若干问题\r\n新增功能");
    EXPECT_EQ(messages.asked[0].caption, "更新提示");
    // The value of the url key is handed to the shell only when the answer is Yes.
    EXPECT_EQ(shell.urls, std::vector<std::string>{"http://site.example/download"});
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(UpdateCheckTest, DecliningLetsTheStartGoOn)
{
    serve(describing("3"));
    messages.answerYes = false;
    // Declining returns true and opens nothing, while the sound and the question still happen
    // once.
    EXPECT_TRUE(check.checkForUpdate("2.5"));
    EXPECT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(sound.plays, 1);
    EXPECT_TRUE(shell.urls.empty());
}

// ver goes verbatim into the ver= line. offered says whether a program at version 2.5 is asked.
struct VersionCase {
    const char* ver; // as written in the description
    bool offered;
};

class VersionComparison : public UpdateCheckTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionComparison, OnlyAStrictlyGreaterNumberIsOffered)
{
    serve(describing(GetParam().ver));
    messages.answerYes = false;
    // Every case is declined, so the result is always true and only the counts tell offered cases
    // from the rest.
    EXPECT_TRUE(check.checkForUpdate("2.5"));
    EXPECT_EQ(messages.asked.size(), GetParam().offered ? 1u : 0u);
    EXPECT_EQ(sound.plays, GetParam().offered ? 1 : 0);
    if (GetParam().offered) {
        EXPECT_THAT(messages.asked[0].text, ::testing::StartsWith(std::string("发现新版本[") + GetParam().ver + "]"));
    }
    // The change text is fetched whether or not a version is offered.
    EXPECT_EQ(transport.requests.size(), 2u);
}

// Read as a leading number compared with 2.5: "2.10" is 2.1 and "2.50" equals 2.5, so neither is
// offered. "2.5.1" and "2.6beta" are read up to where the number stops, "1e1" is 10, and
// full-width digits count. Empty, "abc" and "v3" offer nothing.
INSTANTIATE_TEST_SUITE_P(Versions, VersionComparison,
                         ::testing::Values(VersionCase{"2.6", true}, VersionCase{"3", true}, VersionCase{"3.0", true},
                                           VersionCase{"+2.51", true}, VersionCase{"２．６", true},
                                           VersionCase{"2.6beta", true}, VersionCase{"1e1", true},
                                           VersionCase{"2.5", false}, VersionCase{"2.50", false},
                                           VersionCase{"2.10", false}, VersionCase{"2.5.1", false},
                                           VersionCase{"2.4", false}, VersionCase{"-3", false},
                                           VersionCase{"", false}, VersionCase{"abc", false},
                                           VersionCase{"v3", false},
                                           // equal in single precision
                                           VersionCase{"2.50000001", false}));

// A description without ver shows neither a question nor an error.
TEST_F(UpdateCheckTest, AMissingVersionKeyOffersNothing)
{
    serve("[update]\r\nurl=http://site.example/download\r\n");
    EXPECT_TRUE(check.checkForUpdate("2.5"));
    EXPECT_TRUE(messages.asked.empty());
    EXPECT_TRUE(messages.shown.empty());
}

// An empty reply and a refused store end alike, because the check reads the description only from
// the stored copy.
TEST_F(UpdateCheckTest, NothingArrivedOrNothingStoredSaysTheServerTimedOut)
{
    // Nothing served at all.
    EXPECT_TRUE(check.checkForUpdate("2.5"));
    // Nothing arrived, so no store is even tried.
    EXPECT_EQ(file.writes, 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "连接服务器超时！");
    EXPECT_EQ(messages.shown[0].caption, "自动更新检测失败");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::None);
    EXPECT_EQ(transport.requests.size(), 1u); // no change text without a description

    // This time the description is served, but the store refuses it, so content stays empty and
    // the read-back fails.
    serve(describing("9"));
    file.writable = false;
    EXPECT_TRUE(check.checkForUpdate("2.5"));
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].text, "连接服务器超时！");
    EXPECT_TRUE(messages.asked.empty());
    EXPECT_EQ(sound.plays, 0);
}

TEST_F(UpdateCheckTest, TheChangeTextIsShownAsReceivedUpToItsFirstZeroByte)
{
    transport.reply("site.example", "/update/qorvex/mbupdate.txt", gb(describing("2.6")));
    // The explicit length 15 keeps the zero byte and "hidden" in the reply, so the cut at the
    // first zero byte is really tested.
    transport.reply("notes.example", "/new.txt", std::string("line one\0hidden", 15));
    messages.answerYes = false;
    check.checkForUpdate("2.5");
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].text, "发现新版本[2.6]，是否立即更新？\r\n\r\n新版内容如下：\r\nline one");
}

TEST_F(UpdateCheckTest, OfAHugeChangeTextOnlyWhatTheQuestionShowsIsRead)
{
    // 100 MB of numbered lines: the question shows the first twenty, and the download stops once
    // the question has what it can show.
    std::string lines;
    // Each line is a digit from i % 10, two characters and CR LF, repeated until the text passes
    // 64 KiB.
    for (int i = 1; lines.size() < 64 * 1024; ++i)
        lines += std::to_string(i % 10) + ". " + gb("修复") + "\r\n";
    transport.reply("site.example", "/update/qorvex/mbupdate.txt", gb(describing("2.6")));
    transport.reply("notes.example", "/new.txt", ScriptedReply{{lines}, "HTTP/1.1 200 OK\r\n\r\n", 1600});
    messages.answerYes = false;
    check.checkForUpdate("2.5");
    ASSERT_EQ(messages.asked.size(), 1u);
    std::string shown;
    for (int i = 1; i <= 20; ++i)
        shown += std::to_string(i % 10) + ". 修复" + (i < 20 ? "\r\n" : "");
    EXPECT_EQ(messages.asked[0].text, "发现新版本[2.6]，是否立即更新？\r\n\r\n新版内容如下：\r\n" + shown);
    // The transport hands out at most the description, ChangeTextBytes and 512 bytes of slack, so
    // reading stops near the limit rather than at the end of the reply.
    EXPECT_LE(transport.bytesHandedOut, gb(describing("2.6")).size() + ChangeTextBytes + 512);
}

struct CutCase {
    std::string text; // GB18030 as received
    std::string shown;
};

class ChangeTextCut : public ::testing::TestWithParam<CutCase> {};

// The cut is tested directly, with no transport.
TEST_P(ChangeTextCut, AtMostTwentyLinesAnd1024BytesOfWholeCharacters)
{
    EXPECT_EQ(changeTextForQuestion(GetParam().text), GetParam().shown);
}

// Returns piece repeated count times, or an empty string for count of zero or less.
std::string times(const std::string& piece, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

const std::string Han = gb("汉");                 // two bytes
const std::string Four = "\x81\x30\x81\x30";        // a four-byte GB18030 character

// Worked limits follow. 1000 two-byte characters keep 512 (1024 bytes); with a leading "a" they
// keep 511, since 1 + 512 × 2 = 1025 > 1024. For the four-byte character, 256 × 4 = 1024 is kept,
// and with "ab" only 255 fit (2 + 255 × 4 = 1022, next 1026). LF alone also counts as a line
// break.
INSTANTIATE_TEST_SUITE_P(
    Texts, ChangeTextCut,
    ::testing::Values(CutCase{"", ""}, CutCase{gb("修复若干问题\r\n新增功能\r\n"), gb("修复若干问题\r\n新增功能\r\n")},
                      CutCase{std::string("a\0b", 3), "a"},
                      // twenty lines are kept whole, the break after the last one goes
                      CutCase{times("x\r\n", 25), times("x\r\n", 19) + "x"},
                      CutCase{times("x\n", 25), times("x\n", 19) + "x"},
                      CutCase{times("x\r\n", 19) + "x", times("x\r\n", 19) + "x"},
                      CutCase{times(Han, 1000), times(Han, 512)},
                      // a character that would pass the limit is left out whole
                      CutCase{"a" + times(Han, 1000), "a" + times(Han, 511)},
                      CutCase{times(Four, 300), times(Four, 256)},
                      CutCase{"ab" + times(Four, 300), "ab" + times(Four, 255)},
                      CutCase{std::string(5000, 'x'), std::string(1024, 'x')}));

// Empty url and text: the change text is not fetched, yet the question is asked with an empty
// change part and the default answer accepts.
TEST_F(UpdateCheckTest, AnUnreachableChangeTextStillAsks)
{
    transport.reply("site.example", "/update/qorvex/mbupdate.txt", gb("[update]\r\nver=2.6\r\nurl=\r\ntext=\r\n"));
    EXPECT_FALSE(check.checkForUpdate("2.5"));
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].text, "发现新版本[2.6]，是否立即更新？\r\n\r\n新版内容如下：\r\n");
    // An empty url still ends the start after the attempt to open it.
    EXPECT_EQ(shell.urls, std::vector<std::string>{""});
}

TEST_F(UpdateCheckTest, TheStoredCopyIsReadWithTheProfileRules)
{
    // Another section first, case-insensitive names, blanks trimmed, quotes stripped, LF endings.
    serve("[other]\nver=9\n[UPDATE]\n  VER = \"2.7\"  \nURL=http://site.example/d\n");
    messages.answerYes = false;
    check.checkForUpdate("2.5");
    ASSERT_EQ(messages.asked.size(), 1u);
    // The ver=9 under [other] is ignored; 2.7 comes from [UPDATE] with blanks and quotes removed.
    EXPECT_THAT(messages.asked[0].text, ::testing::StartsWith("发现新版本[2.7]"));
}

} // namespace
} // namespace velkora
