#pragma once
// The program's start: every step from the single-instance check to the window being shown, in
// its fixed order. Each step's means come in through a small interface, so the order and the
// early ends are testable with fakes.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace velkora {

class CardStore;
class FileSystem;
class UpdateCheck;
class HotKeys;
class CardList;
class QueryPanel;
class TypingOptions;
class Settings;
class MessageService;

class InstanceGuard {
public:
    virtual ~InstanceGuard() = default;
    virtual bool acquire() = 0; // false: another instance is running
};

class MainFrame {
public:
    virtual ~MainFrame() = default;
    virtual void setCaption(const std::string& caption) = 0;
    virtual void setWidth(int width) = 0;
    virtual void attachSkin(const std::string& styleSheetPath) = 0;
};

class LoginGate {
public:
    virtual ~LoginGate() = default;
    virtual bool checkLoginPassword() = 0; // false: the prompt was cancelled
};

class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    virtual void addTrayIcon(const std::string& tip) = 0;
};

class SurveyWindow {
public:
    virtual ~SurveyWindow() = default;
    virtual void openSurvey() = 0; // modal
};

struct StartupContext {
    std::string runDir;   // no trailing slash
    std::string siteHost; // publisher's web site host, e.g. "www.tamrel.example"; empty: no site
    std::string_view skinData; // the carried style sheet

    InstanceGuard& instance;
    FileSystem& files;
    MainFrame& frame;
    LoginGate& login;
    UpdateCheck& update;
    CardStore& store;
    CardList& cardList;
    QueryPanel& queryPanel;
    TypingOptions& typingOptions;
    TrayIcon& tray;
    HotKeys& hotKeys;
    Settings& settings;
    SurveyWindow& survey;
    MessageService& messages;
    // Why the run directory cannot hold the card database (it belongs to another user, say); the
    // start then ends as when the database cannot be opened, with this as the reason. Empty: it can.
    std::string runDirProblem = {};
    // The running program's full path (file-system bytes), for the commands that the desktop's
    // keyboard settings can run in place of hot keys the desktop does not bind.
    std::string programPath = {};
};

enum class StartupResult { ShowWindow, ExitProcess };

inline constexpr std::string_view RunningVersion = "2.5";

// Where the desktop binds no hot key for the program, the user is told once how to bind the two
// commands instead; this key of section "hotkey" remembers that it was said ("1").
inline constexpr std::string_view CommandHintKey = "commandhint";

// A command line that runs `programPath` with `option`, as a desktop's keyboard settings take it:
// the path in single quotes when it holds anything but letters, digits and / . _ + -.
std::string commandLineOf(const std::string& programPath, std::string_view option);
inline constexpr int MainWindowWidth = 485;

std::string mainWindowCaption(const std::string& siteHost);

StartupResult runStartupSequence(StartupContext& context);

} // namespace velkora
