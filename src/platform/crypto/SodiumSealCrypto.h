#pragma once
// The cryptography of sealed cards, from libsodium: XChaCha20-Poly1305 (IETF) with a random
// 24-byte nonce per value, keys derived from the login password with Argon2id, and every key kept
// in sodium_malloc memory (locked in RAM, fenced by guard pages, read-only once made, wiped when
// released).
//
// Texts are URL-safe base64 without padding:
//   sealed value   nonce (24) | ciphertext with its tag (16), bound to the given context
//   wrapped key    the same, of the 32-byte data key, bound to the context "velkora data key"
//   key name       16 bytes of BLAKE2b keyed with the key, of the text "velkora key name"
//   derivation     "argon2id$v=19$m=<KiB>,t=<passes>,p=1$<16-byte salt>"

#include <cstddef>

#include "carddata/CardSealing.h"
#include "platform/crypto/SodiumPasswordHasher.h"

namespace velkora {

class SodiumSealCrypto final : public SealCrypto {
public:
    // Argon2id costs of new wrappings: those of the password record (about 0.1 to 0.3 s and
    // 64 MiB on a desktop machine). Tests that kill and restart writers use the smallest costs.
    static constexpr unsigned long long DefaultOpsLimit = SodiumPasswordHasher::OpsLimit;
    static constexpr std::size_t DefaultMemLimit = SodiumPasswordHasher::MemLimit;
    // A stored derivation asking for more than this is refused rather than run.
    static constexpr std::size_t MaxMemLimit = 1024u * 1024u * 1024u;
    static constexpr unsigned long long MaxOpsLimit = 32;

    explicit SodiumSealCrypto(unsigned long long opsLimit = DefaultOpsLimit, std::size_t memLimit = DefaultMemLimit);

    std::unique_ptr<SealKey> newDataKey() override;
    std::string newKeyDerivation() override;
    std::unique_ptr<SealKey> deriveKey(std::string_view derivation, std::string_view password) override;
    std::string wrapKey(const SealKey& wrapping, const SealKey& key) override;
    std::unique_ptr<SealKey> unwrapKey(const SealKey& wrapping, std::string_view wrapped) override;
    std::string keyId(const SealKey& key) override;
    std::string seal(const SealKey& key, std::string_view plain, std::string_view context) override;
    std::optional<std::string> open(const SealKey& key, std::string_view sealed, std::string_view context) override;

    // How many keys were derived from a password so far (each one Argon2id run).
    int derivations() const { return derivations_; }

private:
    bool ready_;
    unsigned long long opsLimit_;
    std::size_t memLimit_;
    int derivations_ = 0;
};

} // namespace velkora
