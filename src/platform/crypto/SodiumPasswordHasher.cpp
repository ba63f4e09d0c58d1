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
    if (!isHash(stored))
        return false;
    const std::string terminated(stored);
    return crypto_pwhash_str_verify(terminated.c_str(), typed.data(), typed.size()) == 0;
}

bool SodiumPasswordHasher::isHash(std::string_view stored)
{
    if (!ready_ || stored.size() >= crypto_pwhash_STRBYTES || !stored.starts_with(crypto_pwhash_argon2id_STRPREFIX) ||
        stored.find('\0') != std::string_view::npos)
        return false;
    // Asking whether the string needs a new hash decodes all of it (version, costs, salt and hash
    // in base64, their lengths) without hashing anything: -1 means that it is no hash string.
    const std::string terminated(stored);
    if (crypto_pwhash_argon2id_str_needs_rehash(terminated.c_str(), OpsLimit, MemLimit) == -1)
        return false;
    // libsodium takes a hash of any length from 16 bytes on, so a string cut short inside its hash
    // would still decode; every string made here carries a hash of HashBytes bytes.
    const std::string_view hash = stored.substr(stored.rfind('$') + 1);
    unsigned char decoded[HashBytes + 1];
    std::size_t length = 0;
    return sodium_base642bin(decoded, sizeof decoded, hash.data(), hash.size(), nullptr, &length, nullptr,
                             sodium_base64_VARIANT_ORIGINAL_NO_PADDING) == 0 &&
           length == HashBytes;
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
