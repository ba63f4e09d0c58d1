/*
 * Exercises sealing of text values under a data key bound to a context string, wrapping of data
 * keys under a key derived from a password and a stored derivation text, and strict parsing of
 * those texts. Data keys come from newDataKey, a derivation text from newKeyDerivation, and
 * deriveKey turns a text and a password into the key that wrapKey and unwrapKey use.
 */
#include "platform/crypto/SodiumSealCrypto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "carddata/Text.h"

namespace velkora {
namespace {

// Cheap derivations: the tests are about what the texts open, not the costs.
SodiumSealCrypto cheap()
{
    // These two costs appear in the derivation text as t=1 and m=8, as the test of derivation
    // texts checks.
    return SodiumSealCrypto(1, 8192);
}

TEST(SodiumSealCrypto, ASealedValueOpensOnlyUnchangedUnderItsKeyAndContext)
{
    SodiumSealCrypto crypto = cheap();
    const auto key = crypto.newDataKey();
    const auto other = crypto.newDataKey();
    ASSERT_TRUE(key && other);
    std::string everyByte;
    for (int i = 0; i < 100000; ++i)
        everyByte.push_back(static_cast<char>(i % 256));
    const std::vector<std::string> plains = {"", "a", utf8ToGb("网易将军令 序列号"), everyByte};
    for (const std::string& plain : plains) {
        SCOPED_TRACE(plain.size());
        const std::string sealed = crypto.seal(*key, plain, "7/mb_sn");
        // ASCII of the column's own kind, 40 bytes more than the plain text before base64.
        EXPECT_EQ(sealed.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-"),
                  std::string::npos);
        // Unpadded base64 length of the plain text plus 40 bytes: an empty plain gives (160 + 2) /
        // 3 = 54 characters, one byte gives 166 / 3 = 55.
        EXPECT_EQ(sealed.size(), ((plain.size() + 40) * 4 + 2) / 3);
        EXPECT_NE(crypto.seal(*key, plain, "7/mb_sn"), sealed) << "the nonce is drawn afresh";
        EXPECT_EQ(crypto.open(*key, sealed, "7/mb_sn"), plain);

        std::string flipped = sealed;
        // The middle character is always replaced by a different one, 'B' over 'A' and 'A' over
        // anything else.
        flipped[flipped.size() / 2] = flipped[flipped.size() / 2] == 'A' ? 'B' : 'A';
        const struct {
            const char* what;
            std::string text, context;
            const SealKey* with;
        } refused[] = {
            {"another card", sealed, "8/mb_sn", key.get()},
            {"another column", sealed, "7/mb_text", key.get()},
            {"another key", sealed, "7/mb_sn", other.get()},
            {"a changed character", flipped, "7/mb_sn", key.get()},
            {"cut short", sealed.substr(0, sealed.size() - 4), "7/mb_sn", key.get()},
            {"empty", "", "7/mb_sn", key.get()},
            {"no base64", "!!" + sealed, "7/mb_sn", key.get()},
        };
        for (const auto& r : refused)
            EXPECT_FALSE(crypto.open(*r.with, r.text, r.context)) << r.what;
    }
}

TEST(SodiumSealCrypto, AWrappedKeyOpensOnlyWithItsPasswordAndSalt)
{
    SodiumSealCrypto crypto = cheap();
    const std::string derivation = crypto.newKeyDerivation();
    EXPECT_NE(crypto.newKeyDerivation(), derivation) << "each wrapping has a salt of its own";
    const auto key = crypto.newDataKey();
    const auto second = crypto.newDataKey();
    const std::string password = utf8ToGb("pa ss 密码");
    const std::string wrapped = crypto.wrapKey(*crypto.deriveKey(derivation, password), *key);
    ASSERT_FALSE(wrapped.empty());

    const auto unwrapped = crypto.unwrapKey(*crypto.deriveKey(derivation, password), wrapped);
    ASSERT_TRUE(unwrapped);
    EXPECT_EQ(crypto.keyId(*unwrapped), crypto.keyId(*key));
    EXPECT_NE(crypto.keyId(*second), crypto.keyId(*key));
    EXPECT_EQ(crypto.open(*unwrapped, crypto.seal(*key, "x", "1/mb_sn"), "1/mb_sn"), "x");

    // A password differing only by one space must not unwrap, and neither must the right password
    // under a fresh salt.
    EXPECT_FALSE(crypto.unwrapKey(*crypto.deriveKey(derivation, utf8ToGb("pass 密码")), wrapped));
    EXPECT_FALSE(crypto.unwrapKey(*crypto.deriveKey(crypto.newKeyDerivation(), password), wrapped));
    // Each of the four deriveKey calls above counts once; the three newKeyDerivation calls and the
    // data keys add nothing.
    EXPECT_EQ(crypto.derivations(), 4);
}

// The stored costs are used as they are, within bounds: a file cannot make the program derive
// with a gigabyte or more, nor with costs it never writes.
TEST(SodiumSealCrypto, DerivationTextsAreReadStrictly)
{
    SodiumSealCrypto crypto = cheap();
    const std::string made = crypto.newKeyDerivation();
    const std::string salt = made.substr(made.rfind('$') + 1);
    EXPECT_EQ(made, "argon2id$v=19$m=8,t=1,p=1$" + salt);
    // The default constructor writes the full costs, m=65536,t=3.
    EXPECT_EQ(SodiumSealCrypto().newKeyDerivation().find("argon2id$v=19$m=65536,t=3,p=1$"), 0u);
    const struct {
        std::string text;
        bool derives;
    } cases[] = {
        {"argon2id$v=19$m=8,t=1,p=1$" + salt, true},
        {"argon2id$v=19$m=16,t=2,p=1$" + salt, true},
        {"argon2id$v=19$m=1048577,t=1,p=1$" + salt, false},
        {"argon2id$v=19$m=8,t=0,p=1$" + salt, false},
        {"argon2id$v=19$m=8,t=33,p=1$" + salt, false},
        {"argon2id$v=19$m=8,t=1,p=2$" + salt, false},
        {"argon2i$v=19$m=8,t=1,p=1$" + salt, false},
        {"argon2id$v=19$m=8,t=1,p=1$" + salt.substr(1), false},
        {"argon2id$v=19$m=8,t=1,p=1$" + salt + "$", false},
        {"", false},
    };
    // m=16,t=2 derives, while m=1048577, t of 0 or 33, p=2, the Argon2i name, a salt short by one
    // character, a trailing '$' and the empty text are all refused.
    for (const auto& c : cases)
        EXPECT_EQ(crypto.deriveKey(c.text, "pw") != nullptr, c.derives) << c.text;
    // The same password and derivation give the same key.
    const auto a = crypto.deriveKey(made, "pw");
    const auto b = crypto.deriveKey(made, "pw");
    const auto data = crypto.newDataKey();
    // The keys come from separate calls, so b unwrapping what a wrapped shows the derivation is
    // repeatable.
    EXPECT_TRUE(crypto.unwrapKey(*b, crypto.wrapKey(*a, *data)));
}

} // namespace
} // namespace velkora
