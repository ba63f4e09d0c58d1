#pragma once
// Password hashing: Argon2id with a random salt (libsodium's crypto_pwhash_str), and the MD5
// digest of the older record form (OpenSSL), only ever used to check such a record.

#include "startup/LoginPassword.h"

namespace velkora {

class SodiumPasswordHasher final : public PasswordHasher {
public:
    // Argon2id costs: about 0.1 to 0.3 s and 64 MiB for one hash or check on a desktop machine.
    static constexpr unsigned long long OpsLimit = 3;
    static constexpr std::size_t MemLimit = 64u * 1024u * 1024u;
    // The length of the hash inside every string that crypto_pwhash_str makes.
    static constexpr std::size_t HashBytes = 32;

    SodiumPasswordHasher();

    std::string hashPassword(std::string_view typed) override;
    bool verifyHash(std::string_view stored, std::string_view typed) override;
    bool isHash(std::string_view stored) override;
    std::string md5Hex(std::string_view typed) override;

private:
    bool ready_;
};

} // namespace velkora
