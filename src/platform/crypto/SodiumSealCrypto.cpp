/*
 * Implements the sealing cryptography with libsodium: random data keys, Argon2id keys derived from
 * a password under a stored derivation text, keys wrapped under other keys, and values sealed and
 * opened under a key and a context. Every key lives in a SodiumKey, filled through writable() and
 * then passed through made(), which makes it read-only. The methods that take keys cast them back
 * with sodiumKey(); a SealKey of another class gives an empty or absent result. Every text these
 * methods produce or accept is URL-safe base64 without padding.
 */
#include "platform/crypto/SodiumSealCrypto.h"

#include <sodium.h>

#include <charconv>
#include <cstring>

namespace velkora {
namespace {

constexpr int Base64 = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
constexpr std::size_t KeySize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t NonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t TagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::size_t KeyIdSize = 16;
// Additional data of wrapped keys, so a wrapped key opens only as a wrapped key, never as a value
// sealed under another context.
constexpr std::string_view WrapContext = "velkora data key";
constexpr std::string_view KeyIdText = "velkora key name";
// newKeyDerivation writes this head, and parseDerivation accepts nothing else; version 19 and one
// lane are fixed.
constexpr std::string_view DerivationHead = "argon2id$v=19$m=";

// A key in its own sodium_malloc allocation: locked in RAM, between guard pages, read-only once
// made, and wiped when freed.
class SodiumKey final : public SealKey {
public:
    // sodium_malloc can return null, so callers check valid() before writing the key.
    SodiumKey() : bytes_(static_cast<unsigned char*>(sodium_malloc(KeySize))) {}
    ~SodiumKey() override { sodium_free(bytes_); }
    SodiumKey(const SodiumKey&) = delete;
    SodiumKey& operator=(const SodiumKey&) = delete;

    bool valid() const { return bytes_ != nullptr; }
    unsigned char* writable() { return bytes_; }
    const unsigned char* bytes() const { return bytes_; }

private:
    unsigned char* bytes_;
};

// A key that is complete: nothing writes to it any more.
std::unique_ptr<SealKey> made(std::unique_ptr<SodiumKey> key)
{
    // Nothing may write to the key after this; its memory is read-only until sodium_free.
    sodium_mprotect_readonly(key->writable());
    return key;
}

const SodiumKey* sodiumKey(const SealKey& key)
{
    // Null when the key is of another SealKey class; each caller turns that into its empty result.
    return dynamic_cast<const SodiumKey*>(&key);
}

const unsigned char* bytesOf(std::string_view text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

std::string toBase64(const unsigned char* data, std::size_t size)
{
    // The encoded length counts the terminating NUL, so the text is cut back afterwards: 16 bytes
    // give 23, then 22 characters.
    std::string text(sodium_base64_encoded_len(size, Base64), '\0');
    sodium_bin2base64(text.data(), text.size(), data, size, Base64);
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::optional<std::string> fromBase64(std::string_view text)
{
    // Four characters decode to at most three bytes; the extra three leave room. For example, 22
    // characters get 19 bytes, of which 16 are used.
    std::string bytes(text.size() * 3 / 4 + 3, '\0');
    std::size_t size = 0;
    const char* end = nullptr;
    // Decoding stops at the first character that is not base64; demanding that it reached the end
    // refuses such text instead of keeping its head.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                          nullptr, &size, &end, Base64) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(size);
    return bytes;
}

struct Derivation {
    unsigned long long ops = 0;
    std::size_t mem = 0; // bytes
    std::string salt;
};

bool readNumber(std::string_view& text, unsigned long long& number)
{
    // Rejects text with no leading digits and numbers too large for the type; a sign is never
    // accepted.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (ec != std::errc() || end == text.data())
        return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

// Example: "argon2id$v=19$m=65536,t=3,p=1$" followed by a 22-character salt gives ops 3 and mem
// 67108864 bytes.
std::optional<Derivation> parseDerivation(std::string_view text)
{
    unsigned long long kib = 0, ops = 0;
    if (!text.starts_with(DerivationHead))
        return std::nullopt;
    text.remove_prefix(DerivationHead.size());
    if (!readNumber(text, kib) || !text.starts_with(",t="))
        return std::nullopt;
    text.remove_prefix(3);
    if (!readNumber(text, ops) || !text.starts_with(",p=1$"))
        return std::nullopt;
    text.remove_prefix(5);
    const std::optional<std::string> salt = fromBase64(text);
    // Costs beyond the bounds (a file made to stall the program) are not run.
    if (!salt || salt->size() != crypto_pwhash_SALTBYTES || ops < crypto_pwhash_OPSLIMIT_MIN ||
        ops > SodiumSealCrypto::MaxOpsLimit || kib > SodiumSealCrypto::MaxMemLimit / 1024 ||
        kib * 1024 < crypto_pwhash_MEMLIMIT_MIN)
        return std::nullopt;
    return Derivation{ops, static_cast<std::size_t>(kib * 1024), *salt};
}

// nonce | ciphertext | tag of `plain` under `key`, bound to `context`.
std::string encrypt(const unsigned char* key, const unsigned char* plain, std::size_t size, std::string_view context)
{
    // The nonce goes first, and the ciphertext is written right behind it in the same buffer;
    // written comes back as size plus the 16-byte tag.
    std::string out(NonceSize + size + TagSize, '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    // A fresh random nonce for every value; 24 bytes are enough for random nonces.
    randombytes_buf(nonce, NonceSize);
    unsigned long long written = 0;
    if (crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + NonceSize, &written, plain, size, bytesOf(context),
                                                   context.size(), nullptr, nonce, key) != 0)
        return {};
    return toBase64(nonce, NonceSize + static_cast<std::size_t>(written));
}

// The ciphertext part of a sealed text, checked for its least size; no value when malformed.
std::optional<std::string> sealedBytes(std::string_view sealed)
{
    // 40 bytes is the size of a sealed empty value: nonce and tag only.
    std::optional<std::string> bytes = fromBase64(sealed);
    if (!bytes || bytes->size() < NonceSize + TagSize)
        return std::nullopt;
    return bytes;
}

} // namespace

SodiumSealCrypto::SodiumSealCrypto(unsigned long long opsLimit, std::size_t memLimit)
    : ready_(sodium_init() >= 0), opsLimit_(opsLimit), memLimit_(memLimit)
{
}

std::unique_ptr<SealKey> SodiumSealCrypto::newDataKey()
{
    // Allocated before ready_ is checked; on failure the unique_ptr frees it.
    auto key = std::make_unique<SodiumKey>();
    if (!ready_ || !key->valid())
        return nullptr;
    crypto_aead_xchacha20poly1305_ietf_keygen(key->writable());
    return made(std::move(key));
}

std::string SodiumSealCrypto::newKeyDerivation()
{
    if (!ready_)
        return {};
    unsigned char salt[crypto_pwhash_SALTBYTES];
    randombytes_buf(salt, sizeof salt);
    // Example: memLimit 64 MiB and opsLimit 3 give "m=65536,t=3,p=1$" with a 22-character salt.
    return std::string(DerivationHead) + std::to_string(memLimit_ / 1024) + ",t=" + std::to_string(opsLimit_) +
           ",p=1$" + toBase64(salt, sizeof salt);
}

std::unique_ptr<SealKey> SodiumSealCrypto::deriveKey(std::string_view derivation, std::string_view password)
{
    const std::optional<Derivation> how = parseDerivation(derivation);
    auto key = std::make_unique<SodiumKey>();
    if (!ready_ || !how || !key->valid())
        return nullptr;
    // Counts every Argon2id run begun, including one that fails.
    ++derivations_;
    if (crypto_pwhash(key->writable(), KeySize, password.data(), password.size(), bytesOf(how->salt), how->ops,
                      how->mem, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return nullptr;
    return made(std::move(key));
}

std::string SodiumSealCrypto::wrapKey(const SealKey& wrapping, const SealKey& key)
{
    const SodiumKey* with = sodiumKey(wrapping);
    const SodiumKey* what = sodiumKey(key);
    if (with == nullptr || what == nullptr)
        return {};
    // A wrapped key is 24 + 32 + 16 = 72 bytes, which is 96 characters.
    return encrypt(with->bytes(), what->bytes(), KeySize, WrapContext);
}

std::unique_ptr<SealKey> SodiumSealCrypto::unwrapKey(const SealKey& wrapping, std::string_view wrapped)
{
    const SodiumKey* with = sodiumKey(wrapping);
    const std::optional<std::string> bytes = sealedBytes(wrapped);
    // Any other size is refused before decrypting, so the 32-byte key buffer always receives
    // exactly KeySize bytes.
    if (with == nullptr || !bytes || bytes->size() != NonceSize + KeySize + TagSize)
        return nullptr;
    auto key = std::make_unique<SodiumKey>();
    if (!key->valid())
        return nullptr;
    // Decrypted straight into the key's own locked memory.
    const auto* nonce = bytesOf(*bytes);
    // On a failed check the partly written key is dropped, and sodium_free wipes it.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(key->writable(), nullptr, nullptr, nonce + NonceSize,
                                                   KeySize + TagSize, bytesOf(WrapContext), WrapContext.size(), nonce,
                                                   with->bytes()) != 0)
        return nullptr;
    return made(std::move(key));
}

std::string SodiumSealCrypto::keyId(const SealKey& key)
{
    const SodiumKey* of = sodiumKey(key);
    if (of == nullptr)
        return {};
    unsigned char id[KeyIdSize];
    // BLAKE2b keyed with the key over the fixed text: the same key always gives the same
    // 22-character name, and the name does not show the key.
    crypto_generichash(id, sizeof id, bytesOf(KeyIdText), KeyIdText.size(), of->bytes(), KeySize);
    return toBase64(id, sizeof id);
}

std::string SodiumSealCrypto::seal(const SealKey& key, std::string_view plain, std::string_view context)
{
    const SodiumKey* with = sodiumKey(key);
    if (with == nullptr)
        return {};
    return encrypt(with->bytes(), bytesOf(plain), plain.size(), context);
}

std::optional<std::string> SodiumSealCrypto::open(const SealKey& key, std::string_view sealed, std::string_view context)
{
    const SodiumKey* with = sodiumKey(key);
    const std::optional<std::string> bytes = sealedBytes(sealed);
    if (with == nullptr || !bytes)
        return std::nullopt;
    const auto* nonce = bytesOf(*bytes);
    // The plaintext length is the decoded size less 40; the context must equal the one given to
    // seal, or decryption fails.
    std::string plain(bytes->size() - NonceSize - TagSize, '\0');
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), nullptr, nullptr,
                                                   nonce + NonceSize, bytes->size() - NonceSize, bytesOf(context),
                                                   context.size(), nonce, with->bytes()) != 0)
        return std::nullopt;
    return plain;
}

} // namespace velkora
