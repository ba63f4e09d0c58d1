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

    // Fetched before the comparison, on every start that got the description.
    const std::string changes = http_.HttpFetch(textUrl); // empty for an empty or unusable address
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
