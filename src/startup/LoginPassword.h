#pragma once
// The login password: asked for at start-up when one is set, and set, changed or removed from the
// main window's menu. The record holds a salted hash of the password; a record written in the
// older form (the MD5 digest of the password as 32 lowercase hexadecimal digits) is still
// accepted and replaced by a salted hash after the first successful login.
//
// With the cards' keys (CardKeys), the password also seals the cards. The database then has the
// last word: cards sealed in it ask for the password that opens them, whatever the record says or
// whether it is there at all (the record is brought back into line afterwards); cards in the
// keyless form while the record holds a password are sealed under it at that login.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "startup/StartupSequence.h"

namespace velkora {

class CardKeys;
class PasswordRecord;
class InputBox;
class MessageService;

// Turns typed passwords (GB18030 bytes exactly as typed) into stored forms and checks them.
class PasswordHasher {
public:
    virtual ~PasswordHasher() = default;
    // A salted, slow hash string of `typed`; empty when none could be made.
    virtual std::string hashPassword(std::string_view typed) = 0;
    // True when `stored` is a hash string made by hashPassword from `typed`.
    virtual bool verifyHash(std::string_view stored, std::string_view typed) = 0;
    // True when `stored` has the form of a hash string that verifyHash can check, whatever password
    // it holds; false for anything else, such as a damaged or cut-off string.
    virtual bool isHash(std::string_view stored) = 0;
    // The MD5 digest of `typed` as 32 lowercase hexadecimal digits.
    virtual std::string md5Hex(std::string_view typed) = 0;
};

// True when `stored` is an MD5 digest in the older form: exactly 32 lowercase hexadecimal digits.
bool isLegacyDigest(std::string_view stored);

// The record's text without one line break (LF or CR LF) at its end: a record written by hand with
// `echo` carries one, and it is no part of the digest.
std::string_view withoutLineBreak(std::string_view text);

// `typed` without any ordinary space (0x20) or full-width space (0xA1 0xA1), character by
// character, so that a full-width space is only ever recognised as a whole character.
std::string withoutSpaces(std::string_view typed);

class LoginPassword final : public LoginGate {
public:
    // `tickCount` gives the system's millisecond tick, the seed of the number in the login caption.
    // `keys`, when given, seals the cards with the password.
    LoginPassword(PasswordRecord& record, PasswordHasher& hasher, InputBox& input, MessageService& messages,
                  std::function<std::uint32_t()> tickCount, CardKeys* keys = nullptr);

    // True when the user may go on: no password is set, or the right one was typed. False when the
    // prompt was cancelled, or when the record exists but cannot be read or holds neither a hash
    // nor a digest (after saying so): the process then ends.
    bool checkLoginPassword() override;
    // The menu command: returns when the user has finished or cancelled.
    void changeLoginPassword();

    // True when `typed` is the password that `stored` holds.
    bool matches(std::string_view stored, std::string_view typed);

private:
    // The stored text without its line break (empty: no password), or no value once it has been
    // said that the record cannot be read (unreadable, or damaged: neither a hash string nor a
    // digest of 32 hexadecimal digits).
    std::optional<std::string> readStored();
    void showUnreadable(const std::string& reason);
    enum class Stored { Done, RecordFailed, CardsFailed };
    // Stores the new password `typed` (hashed as `hashed`), or removes the password when `typed`
    // is empty. Nothing changed unless Done.
    Stored storeNewPassword(const std::string& typed, const std::string& hashed);
    void showNotStored(Stored why);
    void showNotSaved();

    PasswordRecord& record_;
    PasswordHasher& hasher_;
    InputBox& input_;
    MessageService& messages_;
    std::function<std::uint32_t()> tickCount_;
    CardKeys* keys_;
};

} // namespace velkora
