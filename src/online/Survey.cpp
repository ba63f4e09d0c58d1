/*
 * Survey records the code of the ticked answer in choose, builds the request address from the site
 * host, that code and the percent-encoded box text, and submit sends it through readUrlBytes.
 * Because the client keeps the windows alive while it waits, exit or a second submit can run in
 * the middle of submit; sending_ and cancelled_ carry that between them. Only a reply equal to the
 * confirmation text, read up to its first zero byte, writes the setting and closes the survey.
 */
#include "online/Survey.h"

#include "carddata/Text.h"
#include "mainwindow/Services.h"
#include "online/HttpFetch.h"
#include "online/Url.h"
#include "carddata/Settings.h"

namespace velkora {

const std::array<SurveyChoice, 7>& surveyChoices()
{
    static const std::array<SurveyChoice, 7> choices = {{
        {"单选框1", "通过官方网站（Tamrel工作室）", "NO1"},
        {"单选框2", "通过Hollin系列其他软件", "NO2"},
        {"单选框3", "通过非凡软件站", "NO3"},
        {"单选框4", "通过多特软件站", "NO4"},
        {"单选框5", "通过搜索引擎", "NO5"},
        {"单选框6", "通过朋友介绍", "NO6"},
        {"单选框7", "通过其他方式", "NO7"},
    }};
    return choices;
}

Survey::Survey(SurveyView& view, HttpClient& http, MessageService& messages, Settings& settings,
               std::string siteHost)
    : view_(view), http_(http), messages_(messages), settings_(settings), siteHost_(std::move(siteHost))
{
}

void Survey::choose(int index)
{
    if (index < 0 || index >= static_cast<int>(surveyChoices().size()))
        return;
    // Index 6, the last answer, is the free one: its box gets a prompt and stays editable, while
    // every other answer fills the box with its caption passed through utf8ToGb and locks it.
    const bool other = index == 6;
    view_.setBoxText(other ? VK_TEXT("请在这里填写其他方式，如：网站名称、网站地址、其他方式等等")
                           : utf8ToGb(surveyChoices()[static_cast<std::size_t>(index)].caption));
    view_.setBoxEnabled(other);
    choice_ = surveyChoices()[static_cast<std::size_t>(index)].code;
}

std::string Survey::requestUrl(const std::string& text) const
{
    // Blanks, "&", "#" and the GBK bytes could not travel raw in a query: the text goes
    // percent-encoded, byte for byte.
    return "http://" + siteHost_ + "/update/Qorvex/VOTE/VOTE.ASP?TYPE=" + choice_ + "&TEXT=" + percentEncode(text);
}

void Survey::submit()
{
    if (sending_)
        return; // the windows stay alive while the answer travels; a second click waits for it
    if (choice_.empty()) {
        messages_.showMessage(VK_TEXT("您是从哪里知道本程序（Velkora）的呢？"), MessageIcon::Error,
                              VK_TEXT("提示：请选择一个项目"));
        return;
    }
    sending_ = true;
    // Reset before each send, so a cancel left over from an earlier request cannot end this one.
    cancelled_ = false;
    // The flag's address lets the client notice at its next turn that exit() ran during the wait.
    const std::string bytes = http_.readUrlBytes(requestUrl(view_.boxText()), ReadOptions{0, &cancelled_});
    sending_ = false;
    if (cancelled_)
        return; // the window was closed while the answer travelled
    // The reply counts up to its first zero byte, so bytes after a terminating zero do not spoil a
    // match.
    const std::string reply = bytes.substr(0, bytes.find('\0'));
    if (reply != VK_TEXT("发送成功")) {
        messages_.showMessage(VK_TEXT("服务器繁忙，请稍后重试！"), MessageIcon::Information, VK_TEXT("提示"));
        return;
    }
    messages_.showMessage(VK_TEXT("谢谢您的支持"), MessageIcon::Information, VK_TEXT("提示"));
    // Stored only after the site confirmed; a busy reply leaves the survey open for another try.
    settings_.write("run", "vote", "1");
    view_.closeSurvey();
}

void Survey::exit()
{
    if (sending_)
        cancelled_ = true;
    view_.closeSurvey();
}

} // namespace velkora
