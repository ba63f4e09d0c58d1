#include "startup/StartupSequence.h"

#include "carddata/CardStore.h"
#include "carddata/Text.h"
#include "carddata/FileSystem.h"
#include "mainwindow/CardList.h"
#include "mainwindow/HotKeyTyping.h"
#include "mainwindow/QueryPanel.h"
#include "mainwindow/Services.h"
#include "mainwindow/TypingOptions.h"
#include "online/UpdateCheck.h"
#include "carddata/Settings.h"

namespace velkora {
namespace {

// Win32 modifier flags and virtual-key codes of the two hot keys.
constexpr std::uint32_t ModAlt = 1;
constexpr std::uint32_t ModControl = 2;
constexpr std::uint32_t KeyF12 = 0x7B;
constexpr std::uint32_t KeyP = 0x50;

// The carried style sheet is written out whole. A file of exactly its length is kept as it is,
// whatever it holds; a file of any other length is replaced.
void writeOutSkin(FileSystem& files, const std::string& path, std::string_view skin)
{
    if (files.fileSize(path) != static_cast<std::int64_t>(skin.size()))
        files.remove(path);
    if (!files.exists(path))
        (void)files.writeFile(path, skin); // a failure shows nothing; start-up goes on
}

// The failure messages say that another program holds a key, so they are shown only when one
// does. A desktop that binds no key for the program gets one information box instead, at the
// first start that finds it so: how to bind the two commands in its keyboard settings.
void bindHotKeys(StartupContext& context)
{
    HotKeys& hotKeys = context.hotKeys;
    MessageService& messages = context.messages;
    const std::string& conflict = VK_TEXT("热键冲突，被其他程序占用！");
    const KeyBinding toggle = hotKeys.bindHotKey(ModControl, KeyF12, [&hotKeys] { hotKeys.toggleMainWindow(); });
    if (toggle == KeyBinding::Refused)
        messages.showMessage(VK_TEXT("热键Ctrl+F12注册失败！"), MessageIcon::Error, conflict);
    const KeyBinding type = hotKeys.bindHotKey(ModAlt, KeyP, [&hotKeys] { hotKeys.typeResult(); });
    if (type == KeyBinding::Refused)
        messages.showMessage(VK_TEXT("热键ALT+P注册失败，无法使用热键输入坐标功能！"), MessageIcon::Error, conflict);

    if (toggle != KeyBinding::LeftToDesktop && type != KeyBinding::LeftToDesktop)
        return;
    if (context.settings.read("hotkey", CommandHintKey, "0") == "1")
        return;
    const std::string path = utf8ToGb(context.programPath);
    messages.showMessage(VK_TEXT("本桌面不为程序登记热键。请在桌面的键盘设置中添加快捷键：\r\nALT+P：") +
                             commandLineOf(path, "--type") + VK_TEXT("\r\nCtrl+F12：") +
                             commandLineOf(path, "--toggle"),
                         MessageIcon::Information);
    context.settings.write("hotkey", CommandHintKey, "1");
}

} // namespace

std::string mainWindowCaption(const std::string& siteHost)
{
    return VK_TEXT("Velkora Ver ") + std::string(RunningVersion) + VK_TEXT(" 2011年正月版 [永久免费使用] ") +
           siteHost;
}

std::string commandLineOf(const std::string& programPath, std::string_view option)
{
    const bool plain = !programPath.empty() && programPath.find_first_not_of(
                                                   "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._+-") ==
                                                   std::string::npos;
    std::string line;
    if (plain) {
        line = programPath;
    } else {
        line = "'";
        for (char c : programPath)
            line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += "'";
    }
    return line + " " + std::string(option);
}

StartupResult runStartupSequence(StartupContext& context)
{
    if (!context.instance.acquire())
        return StartupResult::ExitProcess;

    const std::string skinPath = context.runDir + "/skinh.she";
    writeOutSkin(context.files, skinPath, context.skinData);
    context.frame.attachSkin(skinPath);

    context.frame.setCaption(mainWindowCaption(context.siteHost));
    context.frame.setWidth(MainWindowWidth);

    if (!context.login.checkLoginPassword())
        return StartupResult::ExitProcess;
    // Made on every start, before the card database is touched. A build without a publisher's
    // site has nothing to ask and nothing to survey for.
    const bool hasSite = !context.siteHost.empty();
    if (hasSite && !context.update.checkForUpdate(std::string(RunningVersion)))
        return StartupResult::ExitProcess;

    // The reason goes on a second line, so that the user knows which file or folder to look after.
    const auto databaseFailed = [&context](const std::string& reason) {
        context.messages.showMessage(VK_TEXT("数据库加载失败！") + (reason.empty() ? "" : "\r\n" + reason),
                                     MessageIcon::Error);
        return StartupResult::ExitProcess;
    };
    if (!context.runDirProblem.empty())
        return databaseFailed(context.runDirProblem);
    // Copies of the database and its backup that a killed backup, restore or compaction left
    // half-made beside them.
    context.files.removeStaleTemporaries(context.runDir + "/tamcard1.mdb");
    context.files.removeStaleTemporaries(context.runDir + "/tamcard1.mdb.bak");
    // An existing database file is never overwritten, even when it cannot be opened.
    if (!context.files.exists(context.runDir + "/tamcard1.mdb"))
        context.store.createDefaultDatabase();
    if (!context.store.openStore())
        return databaseFailed(context.store.openFailure());

    context.cardList.fillCardList();
    context.queryPanel.showNoCard();
    context.tray.addTrayIcon(VK_TEXT("Velkora托盘信息"));
    bindHotKeys(context);

    // Remembered options, each read afresh from the settings file, in this order.
    context.typingOptions.restoreSpeed();
    context.typingOptions.restoreFullInput();
    context.queryPanel.setAutoSearch(context.settings.read("Soft", "AutoSearch", "1") == "1");
    context.queryPanel.setAutoLine(context.settings.read("Soft", "AutoLine", "1") == "1");

    // Only the exact text "0" (or a missing key) means the survey has not been answered.
    if (hasSite && context.settings.read("run", "vote", "0") == "0")
        context.survey.openSurvey();

    return StartupResult::ShowWindow;
}

} // namespace velkora
