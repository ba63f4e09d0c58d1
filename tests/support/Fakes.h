/*
 * Stands in for the message, input, settings, clipboard, about-window, clock and shell services
 * and for a query panel view, so window behaviours can run without a real window. Each fake keeps
 * what it was asked in public fields that a test reads afterwards. Canned answers are set in other
 * public fields before the call: answerYes, queued replies, stored values and the clock's time.
 * Message and prompt texts arrive in GB18030 and are converted on recording, while settings,
 * clipboard and shell values are stored exactly as passed.
 */
#pragma once
// Fakes of the services and views the window behaviours talk to. Texts are recorded as UTF-8 so
// that failing assertions read plainly.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "carddata/MonotonicClock.h"
#include "carddata/Text.h"
#include "mainwindow/QueryPanel.h"
#include "mainwindow/Services.h"
#include "mainwindow/WindowShell.h"
#include "carddata/Settings.h"

namespace velkora::testing {

// gb turns a UTF-8 test literal into the GB18030 text the code under test handles, and u8 converts
// it back for comparison.
inline std::string gb(const std::string& utf8) { return utf8ToGb(utf8); }
inline std::string u8(const std::string& gbText) { return gbToUtf8(gbText); }

// One recorded message box; entries logged by askYesNo always carry MessageIcon::Question.
struct RecordedMessage {
    std::string text;    // UTF-8
    MessageIcon icon;
    std::string caption; // UTF-8
};

// A query panel view that shows nothing and holds nothing; a fake overrides what it watches.
class NullQueryPanelView : public QueryPanelView {
public:
    void setQueryGroupEnabled(bool) override {}
    void setQueryGroupCaption(const std::string&) override {}
    void setAccountText(const std::string&) override {}
    // Every getter returns an empty string, so the code under test reads a blank account, serial
    // and cells unless a subclass overrides them.
    std::string accountText() const override { return {}; }
    void setSerialText(const std::string&) override {}
    std::string serialText() const override { return {}; }
    std::string cellText(int) const override { return {}; }
    void setCellText(int, const std::string&) override {}
    void focusCell(int) override {}
    void focusQueryButton() override {}
    void setQueryButtonCaption(const std::string&) override {}
    void setResultText(const std::string&) override {}
    void startAdvanceTimer(int) override {}
    void stopAdvanceTimer() override {}
    void setAutoSearchTicked(bool) override {}
    void setAutoLineTicked(bool) override {}
};

class FakeMessages : public MessageService {
public:
    using MessageService::askYesNo;
    using MessageService::showMessage;

    void showMessage(const std::string& text, MessageIcon icon, const std::string& caption) override
    {
        shown.push_back({u8(text), icon, u8(caption)});
    }
    // The question's text has no effect on the answer: every call returns the current answerYes.
    bool askYesNo(const std::string& text, const std::string& caption) override
    {
        asked.push_back({u8(text), MessageIcon::Question, u8(caption)});
        return answerYes;
    }

    std::vector<RecordedMessage> shown;
    std::vector<RecordedMessage> asked;
    bool answerYes = true;
};

// Answers each prompt with the next queued reply (no value: cancelled); cancels when none is left.
class FakeInputBox : public InputBox {
public:
    std::optional<std::string> askText(const std::string& caption, const std::string& prompt, bool masked) override
    {
        asked.push_back({u8(caption), u8(prompt), masked});
        if (replies.empty())
            return std::nullopt;
        // A queued nullopt is handed out as a cancel, just like an empty queue, but it still uses
        // up its slot.
        std::optional<std::string> reply = replies.front();
        replies.erase(replies.begin());
        return reply;
    }

    struct Prompt {
        std::string caption; // UTF-8
        std::string prompt;  // UTF-8
        bool masked;
    };
    std::vector<Prompt> asked;
    std::vector<std::optional<std::string>> replies; // GB18030
};

class FakeSettings : public Settings {
public:
    std::string read(std::string_view section, std::string_view key, std::string_view defaultValue) const override
    {
        // Entries are keyed by the (section, key) pair, so the same key under two sections is
        // stored separately.
        auto it = values.find({std::string(section), std::string(key)});
        return it == values.end() ? std::string(defaultValue) : it->second;
    }
    void write(std::string_view section, std::string_view key, std::string_view value) override
    {
        values[{std::string(section), std::string(key)}] = std::string(value);
        // values keeps only the last value per key, while writes logs every call in order, repeats
        // included, as "section/key=value".
        writes.emplace_back(std::string(section) + "/" + std::string(key) + "=" + std::string(value));
    }

    std::map<std::pair<std::string, std::string>, std::string> values;
    std::vector<std::string> writes;
};

class FakeClipboard : public Clipboard {
public:
    // sets counts every call, even one that copies the same text again.
    void setText(const std::string& copied) override { text = copied; ++sets; }
    std::string text;
    int sets = 0;
};

class FakeAbout : public AboutWindowOpener {
public:
    void openAboutWindow() override { ++opened; }
    int opened = 0;
};

// Time that moves only when the test says so.
class FakeMonotonicClock : public MonotonicClock {
public:
    std::int64_t milliseconds() override { return now; }
    // For example, advance(250ms) makes the next milliseconds() call return now + 250.
    void advance(std::chrono::milliseconds by) { now += by.count(); }
    std::int64_t now = 3'600'000;
};

class FakeShell : public Shell {
public:
    void openUrl(const std::string& url) override { urls.push_back(url); }
    void showHelpFile(const std::string& path) override { files.push_back(path); }
    // Each list keeps its arguments in call order, duplicates included.
    std::vector<std::string> urls, files;
};

} // namespace velkora::testing
