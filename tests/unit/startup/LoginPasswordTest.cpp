#include "startup/LoginPassword.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "carddata/CardSealing.h"
#include "startup/PasswordRecord.h"
#include "support/Fakes.h"

namespace velkora {
namespace {

using testing::FakeInputBox;
using testing::FakeMessages;
using testing::gb;
using Status = PasswordRecordText::Status;

class FakeRecord : public PasswordRecord {
public:
    PasswordRecordText read() const override { return {status, text}; }
    bool write(std::string_view stored) override
    {
        if (!writable)
            return false;
        status = Status::Present;
        text = stored;
        ++writes;
        return true;
    }
    bool remove() override
    {
        if (!writable)
            return false;
        status = Status::Absent;
        text.clear();
        ++removes;
        return true;
    }
    std::string location() const override { return "/home/u/.config/pw"; }

    void set(std::string value)
    {
        status = Status::Present;
        text = std::move(value);
    }

    Status status = Status::Absent;
    std::string text;
    bool writable = true;
    int writes = 0;
    int removes = 0;
};

// Hashes are "$h$" + the text; the digest is the text's bytes in hexadecimal, padded to 32 digits.
class FakeHasher : public PasswordHasher {
public:
    std::string hashPassword(std::string_view typed) override { return "$h$" + std::string(typed); }
    bool verifyHash(std::string_view stored, std::string_view typed) override
    {
        ++verifies;
        return stored == "$h$" + std::string(typed);
    }
    bool isHash(std::string_view stored) override { return stored.starts_with("$h$"); }
    int verifies = 0;
    std::string md5Hex(std::string_view typed) override
    {
        static constexpr char Hex[] = "0123456789abcdef";
        std::string hex;
        for (const unsigned char c : typed)
            hex += {Hex[c >> 4], Hex[c & 15]};
        hex.resize(32, '0');
        return hex;
    }
};

struct Message {
    std::string text;
    MessageIcon icon;
};

class LoginPasswordTest : public ::testing::Test {
protected:
    LoginPasswordTest()
    {
        // Restored afterwards: the caption number reseeds the C library's generator.
        std::srand(1);
    }

    void answers(std::vector<std::optional<std::string>> replies)
    {
        for (auto& reply : replies)
            if (reply)
                reply = gb(*reply);
        input.replies = std::move(replies);
    }
    std::vector<std::string> captions() const
    {
        std::vector<std::string> result;
        for (const auto& prompt : input.asked)
            result.push_back(prompt.caption);
        return result;
    }
    std::vector<std::string> shownTexts() const
    {
        std::vector<std::string> result;
        for (const auto& message : messages.shown)
            result.push_back(message.text);
        return result;
    }
    static int numberFor(std::uint32_t tick)
    {
        std::srand(tick);
        return std::rand() % 32768;
    }

    FakeRecord record;
    FakeHasher hasher;
    FakeInputBox input;
    FakeMessages messages;
    std::uint32_t tick = 1000;
    LoginPassword login{record, hasher, input, messages, [this] { return tick += 17; }};
};

TEST_F(LoginPasswordTest, NoPromptWithoutAPassword)
{
    for (const bool present : {false, true}) {
        record.status = present ? Status::Present : Status::Absent;
        EXPECT_TRUE(login.checkLoginPassword());
    }
    EXPECT_TRUE(input.asked.empty());
    EXPECT_TRUE(messages.shown.empty());
}

// Wrong answers are refused and asked again, each prompt with a freshly drawn number.
TEST_F(LoginPasswordTest, WrongThenEmptyThenRight)
{
    record.set("$h$secret");
    answers({"secrex", "", "secret"});

    EXPECT_TRUE(login.checkLoginPassword());

    const std::vector<std::string> expected = {
        "Velkora登陆验证系统-" + std::to_string(numberFor(1017)),
        "Velkora登陆验证系统-" + std::to_string(numberFor(1034)),
        "Velkora登陆验证系统-" + std::to_string(numberFor(1051)),
    };
    EXPECT_EQ(captions(), expected);
    for (const auto& prompt : input.asked) {
        EXPECT_EQ(prompt.prompt, "请输入您的登陆密码！");
        EXPECT_TRUE(prompt.masked);
    }
    ASSERT_EQ(messages.shown.size(), 2u);
    for (const auto& message : messages.shown) {
        EXPECT_EQ(message.text, "密码错误，请重输！");
        EXPECT_EQ(message.icon, MessageIcon::Error);
        EXPECT_EQ(message.caption, "信息：");
    }
    EXPECT_EQ(record.writes, 0) << "a salted hash is not written again";
}

TEST_F(LoginPasswordTest, CancelEndsEvenAfterWrongAttempts)
{
    record.set("$h$secret");
    answers({"nope", std::nullopt});
    EXPECT_FALSE(login.checkLoginPassword());
    EXPECT_EQ(shownTexts(), std::vector<std::string>{"密码错误，请重输！"});
    EXPECT_EQ(record.text, "$h$secret");
}

// A digest of the older form is compared exactly and replaced by a salted hash once it matched.
TEST_F(LoginPasswordTest, OlderDigestAcceptedThenUpgraded)
{
    const std::string digest = hasher.md5Hex(gb("密 z"));
    record.set(digest);
    answers({"密z", "密 z"});

    EXPECT_TRUE(login.checkLoginPassword());
    EXPECT_EQ(shownTexts(), std::vector<std::string>{"密码错误，请重输！"});
    EXPECT_EQ(record.text, "$h$" + gb("密 z"));

    // The upgraded record lets the same password in.
    answers({"密 z"});
    EXPECT_TRUE(login.checkLoginPassword());
}

TEST_F(LoginPasswordTest, UpperCaseDigestNeverMatches)
{
    std::string digest = hasher.md5Hex("z");
    for (char& c : digest)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_NE(digest, hasher.md5Hex("z"));
    record.set(digest);
    answers({"z", std::nullopt});

    EXPECT_FALSE(login.checkLoginPassword());
    EXPECT_EQ(input.asked.size(), 2u);
    EXPECT_EQ(record.text, digest);
}

// A record that exists but cannot be read lets no one in, and says which file it is.
TEST_F(LoginPasswordTest, UnreadableRecordFailsClosed)
{
    record.status = Status::Unreadable;
    EXPECT_FALSE(login.checkLoginPassword());
    EXPECT_TRUE(input.asked.empty());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].text.find("/home/u/.config/pw"), std::string::npos);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);

    login.changeLoginPassword();
    EXPECT_TRUE(input.asked.empty());
    EXPECT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(record.writes + record.removes, 0);
}

// What a record may hold, and what the login makes of it. A record is damaged when it is neither
// a hash string nor 32 hexadecimal digits, after one line break at its end is set aside; saying so
// ends the program, where asking again would refuse every password for ever.
TEST_F(LoginPasswordTest, RecordContents)
{
    const std::string digest = hasher.md5Hex("z");
    std::string upper = digest;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string damaged =
        "登陆密码记录无法读取：\r\n/home/u/.config/pw\r\n\r\n该文件的内容已损坏，无法识别。";
    const std::string wrong = "密码错误，请重输！";

    enum Outcome { LetIn, Ended };
    const struct {
        const char* name;
        std::string stored;
        int prompts; // "z" is typed, then Cancel
        Outcome outcome;
        std::vector<std::string> shown;
    } cases[] = {
        {"digest", digest, 1, LetIn, {}},
        {"digest and LF, as echo writes it", digest + "\n", 1, LetIn, {}},
        {"digest and CR LF", digest + "\r\n", 1, LetIn, {}},
        {"hash and LF", "$h$z\n", 1, LetIn, {}},
        {"only a line break: no password", "\n", 0, LetIn, {}},
        {"upper-case digest never matches", upper, 2, Ended, {wrong}},
        {"upper-case digest and LF", upper + "\n", 2, Ended, {wrong}},
        {"another password's hash", "$h$y", 2, Ended, {wrong}},
        {"garbage bytes", "\x93\xFF\x01garbage\xA1", 0, Ended, {damaged}},
        {"bytes after a zero", std::string("\0\x93\xFF", 3), 0, Ended, {damaged}},
        {"two line breaks", digest + "\n\n", 0, Ended, {damaged}},
        {"a blank after the digest", digest + " ", 0, Ended, {damaged}},
        {"CR alone", digest + "\r", 0, Ended, {damaged}},
        {"LF before CR", digest + "\n\r", 0, Ended, {damaged}},
        {"a digest cut short", digest.substr(0, 31) + "\n", 0, Ended, {damaged}},
        {"a digest with a letter past f", digest.substr(0, 31) + "g", 0, Ended, {damaged}},
        {"a hash string of another kind", "$x$z", 0, Ended, {damaged}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        record = FakeRecord{};
        record.set(c.stored);
        input.asked.clear();
        messages.shown.clear();
        answers({"z", std::nullopt});

        EXPECT_EQ(login.checkLoginPassword(), c.outcome == LetIn);
        EXPECT_EQ(input.asked.size(), static_cast<std::size_t>(c.prompts));
        EXPECT_EQ(shownTexts(), c.shown);
        for (const auto& message : messages.shown)
            EXPECT_EQ(message.icon, MessageIcon::Error);
        if (c.outcome == Ended) {
            EXPECT_EQ(record.writes + record.removes, 0) << "the record is left as it was";
        }

        // The menu command judges the record alike: a damaged one is said so and left alone.
        if (c.shown == std::vector<std::string>{damaged}) {
            input.asked.clear();
            messages.shown.clear();
            answers({"z", "n", "n"});
            login.changeLoginPassword();
            EXPECT_TRUE(input.asked.empty());
            EXPECT_EQ(shownTexts(), std::vector<std::string>{damaged});
            EXPECT_EQ(record.text, c.stored);
        }
    }
}

struct ChangeCase {
    const char* name;
    bool passwordSet;                               // stored: "$h$old"
    std::vector<std::optional<std::string>> typed;  // UTF-8; no value: Cancel
    std::vector<std::string> prompts;               // captions in order
    std::vector<std::string> shown;                 // messages in order
    std::optional<std::string> storedAfter;         // UTF-8 text after "$h$"; no value: absent
};

const std::string Old = "设置密码-旧密码验证";
const std::string New = "设置密码-新密码创建";
const std::string Again = "设置密码-新密码验证";

const ChangeCase ChangeCases[] = {
    {"first password asks twice, never for an old one", false, {"pass", "pass"}, {New, Again}, {"密码修改完毕！"}, "pass"},
    {"change", true, {"old", "new", "new"}, {Old, New, Again}, {"密码修改完毕！"}, "new"},
    {"only spaces remove it after one prompt", true, {"old", " 　 "}, {Old, New}, {"取消密码保护！"}, std::nullopt},
    {"an empty entry removes it", true, {"old", ""}, {Old, New}, {"取消密码保护！"}, std::nullopt},
    {"removing when none is set", false, {"　"}, {New}, {"取消密码保护！"}, std::nullopt},
    {"wrong old then cancel keeps it", true, {"bad", std::nullopt}, {Old, Old}, {"密码错误！"}, "old"},
    {"wrong old then right", true, {"bad", "old", "x", "x"}, {Old, Old, New, Again}, {"密码错误！", "密码修改完毕！"}, "x"},
    {"cancel at the old prompt", true, {std::nullopt}, {Old}, {}, "old"},
    {"cancel at the new prompt", true, {"old", std::nullopt}, {Old, New}, {}, "old"},
    {"cancel at the confirmation", true, {"old", "x", std::nullopt}, {Old, New, Again}, {}, "old"},
    {"different entries start again with the old password", true, {"old", "x", "y", std::nullopt},
     {Old, New, Again, Old}, {"两次输入不一样，请重新设置!"}, "old"},
    {"different entries without a password start with the new one", false, {"x", "y", "z", "z"},
     {New, Again, New, Again}, {"两次输入不一样，请重新设置!", "密码修改完毕！"}, "z"},
    // Spaces are ignored when the two entries are compared, but the first is stored as typed.
    {"space kept in the stored entry", false, {"a b", "ab"}, {New, Again}, {"密码修改完毕！"}, "a b"},
    {"full-width space kept too", false, {"a　b", "a b"}, {New, Again}, {"密码修改完毕！"}, "a　b"},
};

TEST_F(LoginPasswordTest, ChangeSequences)
{
    for (const ChangeCase& c : ChangeCases) {
        SCOPED_TRACE(c.name);
        record = FakeRecord{};
        if (c.passwordSet)
            record.set("$h$old");
        input.asked.clear();
        messages.shown.clear();
        answers(c.typed);

        login.changeLoginPassword();

        EXPECT_EQ(captions(), c.prompts);
        EXPECT_EQ(shownTexts(), c.shown);
        for (const auto& message : messages.shown) {
            const bool good = message.text == "密码修改完毕！" || message.text == "取消密码保护！";
            EXPECT_EQ(message.icon, good ? MessageIcon::Information : MessageIcon::Error);
            EXPECT_EQ(message.caption, "信息：");
        }
        if (c.storedAfter) {
            EXPECT_EQ(record.status, Status::Present);
            EXPECT_EQ(record.text, "$h$" + gb(*c.storedAfter));
        } else {
            EXPECT_EQ(record.status, Status::Absent);
        }
        EXPECT_TRUE(input.replies.empty()) << "every answer was asked for";
    }
}

TEST_F(LoginPasswordTest, PromptTextsAreMasked)
{
    record.set("$h$old");
    answers({"old", "n", "n"});
    login.changeLoginPassword();
    ASSERT_EQ(input.asked.size(), 3u);
    EXPECT_EQ(input.asked[0].prompt, "请输入您的旧密码。");
    EXPECT_EQ(input.asked[1].prompt, "请输入您的新密码。（输入空格将取消密码！）");
    EXPECT_EQ(input.asked[2].prompt, "请输入您的新密码（二次验证）。");
    for (const auto& prompt : input.asked)
        EXPECT_TRUE(prompt.masked);
}

// After setting "a b" confirmed by "ab", only "a b" passes the login.
TEST_F(LoginPasswordTest, StoredEntryWithItsSpaceIsTheOnlyOneThatPasses)
{
    answers({"a b", "ab"});
    login.changeLoginPassword();

    answers({"ab", "a b"});
    EXPECT_TRUE(login.checkLoginPassword());
    EXPECT_EQ(input.asked.size(), 4u);
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{"密码修改完毕！", "密码错误，请重输！"}));
}

// The old-password prompt judges a digest of the older form like the login does.
TEST_F(LoginPasswordTest, OldPromptAcceptsTheOlderDigest)
{
    record.set(hasher.md5Hex("old"));
    answers({"old", "new", "new"});
    login.changeLoginPassword();
    EXPECT_EQ(record.text, "$h$new");
}

// A record that cannot be stored is said so, never "密码修改完毕！".
TEST_F(LoginPasswordTest, FailedWriteIsReported)
{
    for (const bool removing : {false, true}) {
        record = FakeRecord{};
        record.set("$h$old");
        record.writable = false;
        messages.shown.clear();
        answers({"old", removing ? " " : "new", "new"});
        login.changeLoginPassword();
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
        EXPECT_NE(messages.shown[0].text.find("/home/u/.config/pw"), std::string::npos);
        EXPECT_EQ(record.text, "$h$old");
    }
}

// The cards' side of the password: sealed or not, opened by one password, and the record's write
// seen inside each transaction. `commits` false: the database refuses the commit after it.
class FakeKeys : public CardKeys {
public:
    bool cardsSealed() override { return sealed; }
    bool unlock(std::string_view typed) override
    {
        ++unlocks;
        return sealed && typed == password;
    }
    std::string keptRecord() const override { return sealed ? kept : std::string(); }
    bool sealWhenOpened(std::string_view typed, std::string_view record) override
    {
        calls.push_back("seal when opened " + std::string(typed) + " " + std::string(record));
        return true;
    }
    bool setPassword(std::string_view typed, std::string_view record, const std::function<bool()>& beforeCommit) override
    {
        return commit("set", beforeCommit, true, typed, record);
    }
    bool changePassword(std::string_view typed, std::string_view record,
                        const std::function<bool()>& beforeCommit) override
    {
        return commit("change", beforeCommit, true, typed, record);
    }
    bool removePassword(const std::function<bool()>& beforeCommit) override
    {
        return commit("remove", beforeCommit, false, {}, {});
    }

    bool sealed = false;
    std::string password;
    std::string kept;
    bool commits = true;
    int unlocks = 0;
    std::vector<std::string> calls;

private:
    bool commit(const std::string& what, const std::function<bool()>& beforeCommit, bool sealedAfter,
                std::string_view typed, std::string_view record)
    {
        calls.push_back(what);
        if (!beforeCommit() || !commits)
            return false;
        sealed = sealedAfter;
        password = typed;
        kept = record;
        return true;
    }
};

class SealedLoginTest : public LoginPasswordTest {
protected:
    void sealUnder(const std::string& typed)
    {
        keys.sealed = true;
        keys.password = gb(typed);
        keys.kept = "$h$" + gb(typed);
    }

    FakeKeys keys;
    LoginPassword sealedLogin{record, hasher, input, messages, [this] { return tick += 17; }, &keys};
};

// Cards sealed in the database ask for the password that opens them, whatever the record says or
// whether it is there; each answer costs one key derivation and no check against the record, and
// the record is brought back into line with the database.
TEST_F(SealedLoginTest, SealedCardsAskForThePasswordThatOpensThem)
{
    const struct {
        const char* name;
        std::optional<std::string> stored;
    } cases[] = {
        {"record lost", std::nullopt},
        {"record of the old password (a change cut short)", "$h$old"},
        {"record in line", "$h$pw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        record = FakeRecord{};
        if (c.stored)
            record.set(*c.stored);
        sealUnder("pw");
        keys.unlocks = 0;
        hasher.verifies = 0;
        messages.shown.clear();
        answers({"old", "pw"});

        EXPECT_TRUE(sealedLogin.checkLoginPassword());

        EXPECT_EQ(keys.unlocks, 2);
        EXPECT_EQ(hasher.verifies, 0);
        EXPECT_EQ(shownTexts(), std::vector<std::string>{"密码错误，请重输！"});
        EXPECT_EQ(record.text, "$h$pw");
        EXPECT_EQ(record.writes, c.stored == "$h$pw" ? 0 : 1);
    }
    // Without the password nothing opens: Cancel ends the program.
    answers({std::nullopt});
    EXPECT_FALSE(sealedLogin.checkLoginPassword());
}

// A password in the record over cards in the keyless form: the cards are sealed under it at this
// login, silently, and the older unsalted form never reaches the database.
TEST_F(SealedLoginTest, KeylessCardsUnderAPasswordAreSealedAtThatLogin)
{
    for (const bool older : {false, true}) {
        record = FakeRecord{};
        record.set(older ? hasher.md5Hex("pw") : "$h$pw");
        keys.calls.clear();
        messages.shown.clear();
        answers({"pw"});
        EXPECT_TRUE(sealedLogin.checkLoginPassword());
        EXPECT_EQ(keys.calls, std::vector<std::string>{"seal when opened pw $h$pw"});
        EXPECT_TRUE(messages.shown.empty());
    }
    // No password at all: nothing is asked and nothing sealed.
    record = FakeRecord{};
    keys.calls.clear();
    EXPECT_TRUE(sealedLogin.checkLoginPassword());
    EXPECT_TRUE(keys.calls.empty());
}

// Before a password is first set, one question says what it does; only Yes goes on, and it is
// asked once even when the command starts again.
TEST_F(SealedLoginTest, SettingAsksOneQuestionFirst)
{
    messages.answerYes = false;
    sealedLogin.changeLoginPassword();
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].text,
              "设置登陆密码后，所有密保卡都将用这个密码加密保存。\r\n密码一旦忘记将无法找回，密保卡也无法再打开！\r\n\r\n是否继续？");
    EXPECT_EQ(messages.asked[0].caption, "信息：");
    EXPECT_TRUE(input.asked.empty());
    EXPECT_TRUE(keys.calls.empty());
    EXPECT_EQ(record.status, Status::Absent);

    messages.answerYes = true;
    messages.asked.clear();
    answers({"x", "y", "pw", "pw"});
    sealedLogin.changeLoginPassword();
    EXPECT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(captions(), (std::vector<std::string>{New, Again, New, Again}));
    EXPECT_EQ(keys.calls, std::vector<std::string>{"set"});
    EXPECT_TRUE(keys.sealed);
    EXPECT_EQ(keys.kept, "$h$pw");
    EXPECT_EQ(record.text, "$h$pw");
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{"两次输入不一样，请重新设置!", "密码修改完毕！"}));

    // Changing and removing ask no question; the old password is judged by the cards' key.
    messages.asked.clear();
    hasher.verifies = 0;
    answers({"pw", "new", "new", "new", " "});
    sealedLogin.changeLoginPassword();
    sealedLogin.changeLoginPassword();
    EXPECT_TRUE(messages.asked.empty());
    EXPECT_EQ(hasher.verifies, 0);
    EXPECT_EQ(keys.calls, (std::vector<std::string>{"set", "change", "remove"}));
    EXPECT_FALSE(keys.sealed);
    EXPECT_EQ(record.status, Status::Absent);
}

// The record's write belongs to the cards' transaction: when the database cannot commit, the
// record is put back as it was, and the user is told that nothing changed.
TEST_F(SealedLoginTest, AFailedCommitPutsTheRecordBack)
{
    const struct {
        const char* name;
        bool sealed;
        std::vector<std::optional<std::string>> typed;
    } cases[] = {
        {"set", false, {"new", "new"}},
        {"change", true, {"pw", "new", "new"}},
        {"remove", true, {"pw", " "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        record = FakeRecord{};
        keys = FakeKeys{};
        if (c.sealed) {
            sealUnder("pw");
            record.set("$h$pw");
        }
        keys.commits = false;
        messages.shown.clear();
        answers(c.typed);

        sealedLogin.changeLoginPassword();

        EXPECT_EQ(keys.calls, std::vector<std::string>{c.name});
        EXPECT_EQ(record.status, c.sealed ? Status::Present : Status::Absent);
        EXPECT_EQ(record.text, c.sealed ? "$h$pw" : "");
        EXPECT_EQ(keys.sealed, c.sealed);
        EXPECT_EQ(shownTexts(),
                  std::vector<std::string>{"登陆密码无法保存：密保卡数据库无法更新。\r\n\r\n原有的登陆密码设置未作改动。"});
    }
    // A record that cannot be written stops the transaction and says which file it is.
    record = FakeRecord{};
    keys = FakeKeys{};
    record.writable = false;
    messages.shown.clear();
    answers({"new", "new"});
    sealedLogin.changeLoginPassword();
    EXPECT_FALSE(keys.sealed);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].text.find("/home/u/.config/pw"), std::string::npos);
}

TEST(LoginPasswordText, SpacesRemovedCharacterByCharacter)
{
    const struct {
        std::string typed, kept;
    } cases[] = {
        {"", ""},
        {" a b ", "ab"},
        {"\xA1\xA1x\xA1\xA1", "x"},
        // 啊 (B0 A1) followed by 、 (A1 A2): the bytes A1 A1 in the middle are no full-width space.
        {"\xB0\xA1\xA1\xA2", "\xB0\xA1\xA1\xA2"},
        {"\xB0\xA1 \xA1\xA1\xA1\xA2", "\xB0\xA1\xA1\xA2"},
        // A four-byte character is kept whole.
        {"\x81\x30\x81\x30 ", "\x81\x30\x81\x30"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withoutSpaces(c.typed), c.kept) << testing::u8(c.typed);
}

TEST(LoginPasswordText, OlderDigestIsThirtyTwoLowercaseHexDigits)
{
    EXPECT_TRUE(isLegacyDigest("0cc175b9c0f1b6a831c399e269772661"));
    EXPECT_FALSE(isLegacyDigest("0CC175B9C0F1B6A831C399E269772661"));
    EXPECT_FALSE(isLegacyDigest("0cc175b9c0f1b6a831c399e26977266"));
    EXPECT_FALSE(isLegacyDigest("0cc175b9c0f1b6a831c399e2697726612"));
    EXPECT_FALSE(isLegacyDigest("0cc175b9c0f1b6a831c399e26977266g"));
    EXPECT_FALSE(isLegacyDigest("$argon2id$v=19$m=65536,t=3,p=1$"));
}

} // namespace
} // namespace velkora
