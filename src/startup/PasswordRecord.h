#pragma once
// The per-user record that holds the login password's stored form. It is absent, empty or holds
// a hash; absent and empty both mean that no password is set. A record that exists but cannot be
// read is told apart from an absent one, so that it never counts as "no password".

#include <string>
#include <string_view>

namespace velkora {

struct PasswordRecordText {
    enum class Status { Absent, Present, Unreadable };
    Status status = Status::Absent;
    std::string text; // exactly the stored text when Present

    static PasswordRecordText absent() { return {Status::Absent, {}}; }
    static PasswordRecordText present(std::string value) { return {Status::Present, std::move(value)}; }
    static PasswordRecordText unreadable() { return {Status::Unreadable, {}}; }
};

class PasswordRecord {
public:
    virtual ~PasswordRecord() = default;
    virtual PasswordRecordText read() const = 0;
    // Creates or replaces the record. False when it could not be stored.
    virtual bool write(std::string_view stored) = 0;
    // Deletes the record; removing an absent record succeeds.
    virtual bool remove() = 0;
    // Where the record lives, for messages (GB18030).
    virtual std::string location() const = 0;
};

} // namespace velkora
