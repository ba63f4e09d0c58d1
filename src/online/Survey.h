#pragma once
// The one-time survey: how the user came to know the program. A choice of seven answers and a
// text box; submitting sends both to the publisher's site, and once the site confirms, the survey
// is marked answered in the settings and never comes back.

#include <array>
#include <string>

namespace velkora {

class HttpClient;
class MessageService;
class Settings;

struct SurveyChoice {
    const char* control; // the radio button's name
    const char* caption; // UTF-8
    const char* code;
};

// The seven answers in their order (UTF-8 captions).
const std::array<SurveyChoice, 7>& surveyChoices();

class SurveyView {
public:
    virtual ~SurveyView() = default;
    virtual void setBoxText(const std::string& text) = 0; // 编辑框1
    virtual std::string boxText() const = 0;
    virtual void setBoxEnabled(bool enabled) = 0;
    virtual void closeSurvey() = 0;
};

class Survey {
public:
    Survey(SurveyView& view, HttpClient& http, MessageService& messages, Settings& settings, std::string siteHost);

    // The radio button `index` (0 for 单选框1 .. 6 for 单选框7) was ticked, or clicked while ticked.
    void choose(int index);
    void submit(); // 按钮1
    // 按钮2 and the close box: nothing is sent or stored. While an answer is on its way the
    // request is given up at once, and nothing of its reply is shown or stored.
    void exit();

    const std::string& choice() const { return choice_; }
    // The request for the current choice and text; the text is carried percent-encoded.
    std::string requestUrl(const std::string& text) const;

private:
    SurveyView& view_;
    HttpClient& http_;
    MessageService& messages_;
    Settings& settings_;
    std::string siteHost_;
    std::string choice_;
    bool sending_ = false;
    bool cancelled_ = false;
};

} // namespace velkora
