#include "platform/crypto/SodiumPasswordHasher.h"

#include <openssl/evp.h>
#include <sodium.h>

namespace velkora {

SodiumPasswordHasher::SodiumPasswordHasher() : ready_(sodium_init() >= 0) {}

std::string SodiumPasswordHasher::hashPassword(std::string_view typed)
{
    if (!ready_)
        return {};
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, typed.data(), typed.size(), OpsLimit, MemLimit, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    return out;
}

bool SodiumPasswordHasher::verifyHash(std::string_view stored, std::string_view typed)
{
    // Only Argon2id strings are ours; anything else never matches.
    if (!ready_ || stored.size() >= crypto_pwhash_STRBYTES || !stored.starts_with(crypto_pwhash_argon2id_STRPREFIX))
        return false;
    const std::string terminated(stored);
    return crypto_pwhash_str_verify(terminated.c_str(), typed.data(), typed.size()) == 0;
}

std::string SodiumPasswordHasher::md5Hex(std::string_view typed)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(typed.data(), typed.size(), digest, &length, EVP_md5(), nullptr) != 1)
        return {};
    static constexpr char Hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(Hex[digest[i] >> 4]);
        text.push_back(Hex[digest[i] & 0x0F]);
    }
    return text;
}

} // namespace velkora
