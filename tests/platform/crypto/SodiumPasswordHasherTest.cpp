/*
 * Checks the hasher's two outputs against fixed inputs: MD5 as lowercase hex over the exact bytes
 * given, and salted Argon2id strings with fixed costs that verify only the same bytes and refuse
 * anything else stored.
 */
#include "platform/crypto/SodiumPasswordHasher.h"

#include <gtest/gtest.h>

#include <set>

#include "carddata/Text.h"

namespace velkora {
namespace {

TEST(SodiumPasswordHasher, Md5OfTheBytesAsTyped)
{
    SodiumPasswordHasher hasher;
    // The expected digests are fixed values for these inputs; the last row hashes the GBK
    // encoding, so converting to UTF-8 before hashing would change the result.
    const std::pair<std::string, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        // GBK bytes of 密码 (C3 DC C2 EB), not their UTF-8 form.
        {utf8ToGb("密码"), "d2293e30f0c964c5f6242486aa8a483c"},
    };
    for (const auto& [typed, digest] : cases)
        EXPECT_EQ(hasher.md5Hex(typed), digest) << gbToUtf8(typed);
}

TEST(SodiumPasswordHasher, SaltedArgon2idThatVerifiesOnlyTheSameBytes)
{
    SodiumPasswordHasher hasher;
    const std::string typed = utf8ToGb("a 密\xE3\x80\x80码");
    const std::string first = hasher.hashPassword(typed);
    const std::string second = hasher.hashPassword(typed);

    EXPECT_TRUE(first.starts_with("$argon2id$v=19$m=65536,t=3,p=1$")) << first;
    EXPECT_NE(first, second) << "every hash has its own salt";
    EXPECT_TRUE(hasher.verifyHash(first, typed));
    EXPECT_TRUE(hasher.verifyHash(second, typed));
    // The same text minus one character must not verify, and neither must the empty password.
    EXPECT_FALSE(hasher.verifyHash(first, utf8ToGb("a 密码")));
    EXPECT_FALSE(hasher.verifyHash(first, ""));

    // Anything that is not an Argon2id string never matches, whatever it holds.
    for (const std::string& stored :
         {std::string(), first.substr(0, first.size() - 1), std::string("$argon2i$") + first.substr(10),
          hasher.md5Hex(typed), first + std::string(200, 'x')})
        EXPECT_FALSE(hasher.verifyHash(stored, typed)) << stored;
}

} // namespace
} // namespace velkora
