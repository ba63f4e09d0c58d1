#include "online/UpdateCheck.h"

#include "carddata/CoordinateLookup.h"
#include "carddata/Text.h"
#include "mainwindow/Services.h"
#include "online/HttpFetch.h"
#include "carddata/IniProfile.h"

namespace velkora {

float versionValue(std::string_view version)
{
    return static_cast<float>(textToNumber(version));
}

std::string changeTextForQuestion(std::string_view text)
{
    std::size_t end = 0;
    int lines = 1;
    while (end < text.size() && text[end] != '\0') {
        if (text[end] == '\n' && ++lines > ChangeTextLines) {
            if (end > 0 && text[end - 1] == '\r')
                --end; // the line ends before its CR LF
            break;
        }
        const std::size_t length = gbCharLength(text, end);
        if (end + length > ChangeTextBytes)
            break;
        end += length;
    }
    return std::string(text.substr(0, end));
}

OnlineUpdateCheck::OnlineUpdateCheck(HttpClient& http, UpdateDescriptionFile& file, NotificationSound& sound,
                                     MessageService& messages, Shell& shell, std::string siteHost)
    : http_(http), file_(file), sound_(sound), messages_(messages), shell_(shell), siteHost_(std::move(siteHost))
{
}

std::string OnlineUpdateCheck::descriptionUrl() const
{
    return "http://" + siteHost_ + "/update/qorvex/mbupdate.txt";
}

bool OnlineUpdateCheck::checkForUpdate(const std::string& runningVersion)
{
    const std::string& failure = VK_TEXT("连接服务器超时！");
    const std::string& failureCaption = VK_TEXT("自动更新检测失败");
    const std::string description = http_.readUrlBytes(descriptionUrl());
    if (description.empty() || !file_.write(description)) {
        messages_.showMessage(failure, MessageIcon::None, failureCaption);
        return true;
    }
    // What is read back from the stored copy counts, as for any profile file.
    const std::string stored = file_.read().value_or(std::string());
    const std::string version = readProfileString(stored, "update", "ver", "");
    const std::string url = readProfileString(stored, "update", "url", "");
    const std::string textUrl = readProfileString(stored, "update", "text", "");

    // Fetched before the comparison, on every start that got the description (empty for an empty
    // or unusable address). Only what the question can show is read: a few bytes more than its
    // limit, so that the last character whole is there to be kept.
    const std::string changes = changeTextForQuestion(
        http_.HttpFetch(textUrl, {}, {}, {}, {}, nullptr, ReadOptions{ChangeTextBytes + 4}));
    if (!(versionValue(version) > versionValue(runningVersion)))
        return true;

    sound_.play();
    const std::string question = VK_TEXT("发现新版本[") + version + VK_TEXT("]，是否立即更新？\r\n\r\n新版内容如下：\r\n") + changes;
    if (!messages_.askYesNo(question, VK_TEXT("更新提示")))
        return true;
    shell_.openUrl(url); // only an http or https address is ever opened
    return false;
}

} // namespace velkora
