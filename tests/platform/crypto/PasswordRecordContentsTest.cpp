// The login against records as they may be found on disk, through the real file, Argon2id and MD5.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/crypto/SodiumPasswordHasher.h"
#include "platform/files/FilePasswordRecord.h"
#include "startup/LoginPassword.h"
#include "support/Fakes.h"
#include "support/TempDir.h"

namespace velkora {
namespace {

using testing::FakeInputBox;
using testing::FakeMessages;
using testing::TempDir;

// Each case writes its bytes as the record file and logs in once with the password "secret", then
// checks the verdict, how often the password was asked, the messages shown and that a refused or
// damaged record stays on disk byte for byte.
TEST(PasswordRecordContents, AcceptedRefusedOrSaidToBeDamaged)
{
    SodiumPasswordHasher hasher;
    const std::string hash = hasher.hashPassword("secret");
    ASSERT_FALSE(hash.empty());
    const std::string digest = hasher.md5Hex("secret");
    // The last '$' starts the hash part, so cutting four characters before it ends the string
    // inside the salt.
    const std::size_t lastDollar = hash.rfind('$');

    enum Outcome { LetIn, Refused, Damaged };
    const struct {
        const char* name;
        std::string bytes;
        Outcome outcome;
    } cases[] = {
        {"hash", hash, LetIn},
        {"hash and LF", hash + "\n", LetIn},
        {"hash and CR LF", hash + "\r\n", LetIn},
        {"digest and LF, as echo writes it", digest + "\n", LetIn},
        {"digest and its terminating zero", digest + '\0', LetIn},
        {"another password's hash", hasher.hashPassword("other"), Refused},
        {"another password's digest", hasher.md5Hex("other") + "\n", Refused},
        {"garbage bytes", "\x93\xFF\x01\x7Fgarbage\xA1\xA1", Damaged},
        {"garbage after a zero", std::string("\0\x93\xFF", 3), Damaged},
        {"hash cut inside its hash", hash.substr(0, hash.size() - 8), Damaged},
        {"hash cut inside its salt", hash.substr(0, lastDollar - 4), Damaged},
        {"hash with a character outside base64", hash.substr(0, hash.size() - 1) + "*", Damaged},
        {"hash with its costs damaged", "$argon2id$v=19$m=6x536,t=3,p=1" + hash.substr(hash.find("$", 30)), Damaged},
        {"Argon2i instead of Argon2id", "$argon2i$" + hash.substr(10), Damaged},
        {"hash and two line breaks", hash + "\n\n", Damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // A fresh directory per case keeps each record apart from the others.
        testing::writeBytes(dir / "pw", c.bytes);
        FilePasswordRecord record(dir / "pw");
        FakeInputBox input;
        FakeMessages messages;
        // The second reply, none, ends the asking after a wrong first try, so a refused case is
        // asked twice and stops, while a damaged record is reported before any asking.
        input.replies = {"secret", std::nullopt};
        LoginPassword login(record, hasher, input, messages, [] { return 1u; });

        const bool letIn = login.checkLoginPassword();

        // Only LetIn passes; Refused and Damaged both return false and differ only in the asking
        // and the message.
        EXPECT_EQ(letIn, c.outcome == LetIn);
        EXPECT_EQ(input.asked.size(), c.outcome == LetIn ? 1u : c.outcome == Refused ? 2u : 0u);
        std::vector<std::string> shown;
        for (const auto& message : messages.shown)
            shown.push_back(message.text);
        std::vector<std::string> expected;
        if (c.outcome == Refused)
            expected = {"密码错误，请重输！"};
        if (c.outcome == Damaged)
            expected = {"登陆密码记录无法读取：\r\n" + (dir / "pw").string() + "\r\n\r\n该文件的内容已损坏，无法识别。"};
        EXPECT_EQ(shown, expected);
        if (c.outcome != LetIn) {
            EXPECT_EQ(testing::readBytes(dir / "pw"), c.bytes) << "the record is left as it was";
        }
    }
}

} // namespace
} // namespace velkora
