#pragma once
// The check for a newer version at start-up: the description is downloaded and kept as
// "mbupdate.ini" in the user's own temporary directory, the change text it names is fetched, and a
// newer version is announced with a sound and offered; accepting opens its page and ends the
// start.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velkora {

// What start-up asks of the update check.
class UpdateCheck {
public:
    virtual ~UpdateCheck() = default;
    virtual bool checkForUpdate(const std::string& runningVersion) = 0; // false: the user accepted an update
};

class HttpClient;
class MessageService;
class Shell;

// The downloaded copy of the description.
class UpdateDescriptionFile {
public:
    virtual ~UpdateDescriptionFile() = default;
    virtual bool write(std::string_view bytes) = 0;     // creates or replaces it; false on failure
    virtual std::optional<std::string> read() const = 0; // no value when it cannot be read
};

// Starts playing the notification sound and returns at once.
class NotificationSound {
public:
    virtual ~NotificationSound() = default;
    virtual void play() = 0;
};

// A version text as a single-precision number (see textToNumber).
float versionValue(std::string_view version);

// The change text is a few lines in a message box. A site may send megabytes or one endless line;
// the question shows at most this much of it, so that the box fits a 1024 x 768 screen with its
// buttons, and nothing more than that is ever downloaded or converted.
inline constexpr std::size_t ChangeTextBytes = 1024;
inline constexpr int ChangeTextLines = 20;
// The change text as the question shows it: cut before its first zero byte, before the line that
// would be line 21, and before the character that would pass 1024 bytes (never inside a GB18030
// character).
std::string changeTextForQuestion(std::string_view text);

class OnlineUpdateCheck final : public UpdateCheck {
public:
    OnlineUpdateCheck(HttpClient& http, UpdateDescriptionFile& file, NotificationSound& sound,
                      MessageService& messages, Shell& shell, std::string siteHost);

    // False when the user accepted the update: the process is to end.
    bool checkForUpdate(const std::string& runningVersion) override;

    std::string descriptionUrl() const;

private:
    HttpClient& http_;
    UpdateDescriptionFile& file_;
    NotificationSound& sound_;
    MessageService& messages_;
    Shell& shell_;
    std::string siteHost_;
};

} // namespace velkora
