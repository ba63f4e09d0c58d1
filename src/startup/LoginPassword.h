#pragma once
// The login password: asked for at start-up when one is set, and set, changed or removed from the
// main window's menu. The record holds a salted hash of the password; a record written in the
// older form (the MD5 digest of the password as 32 lowercase hexadecimal digits) is still
// accepted and replaced by a salted hash after the first successful login.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "startup/StartupSequence.h"

namespace velkora {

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
    // The MD5 digest of `typed` as 32 lowercase hexadecimal digits.
    virtual std::string md5Hex(std::string_view typed) = 0;
};

// True when `stored` is an MD5 digest in the older form: exactly 32 lowercase hexadecimal digits.
bool isLegacyDigest(std::string_view stored);

// `typed` without any ordinary space (0x20) or full-width space (0xA1 0xA1), character by
// character, so that a full-width space is only ever recognised as a whole character.
std::string withoutSpaces(std::string_view typed);

class LoginPassword final : public LoginGate {
public:
    // `tickCount` gives the system's millisecond tick, the seed of the number in the login caption.
    LoginPassword(PasswordRecord& record, PasswordHasher& hasher, InputBox& input, MessageService& messages,
                  std::function<std::uint32_t()> tickCount);

    // True when the user may go on: no password is set, or the right one was typed. False when the
    // prompt was cancelled, or when the record exists but cannot be read (after saying so): the
    // process then ends.
    bool checkLoginPassword() override;
    // The menu command: returns when the user has finished or cancelled.
    void changeLoginPassword();

    // True when `typed` is the password that `stored` holds.
    bool matches(std::string_view stored, std::string_view typed);

private:
    void showUnreadable();
    void showNotSaved();

    PasswordRecord& record_;
    PasswordHasher& hasher_;
    InputBox& input_;
    MessageService& messages_;
    std::function<std::uint32_t()> tickCount_;
};

} // namespace velkora
