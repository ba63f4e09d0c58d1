#pragma once
// The survey window: the welcome heading, the question with its seven answers, the text box and
// the two buttons, each at its designed place under its control name. The answer's rules live in
// the survey behaviour; this window shows what it is told and passes the clicks on.

#include <QDialog>

#include <string>

#include "online/Survey.h"
#include "startup/StartupSequence.h"

class QLineEdit;

namespace velkora {

class HttpClient;
class MessageService;
class Settings;

class SurveyDialog final : public QDialog, public SurveyView {
    Q_OBJECT
public:
    static constexpr int Width = 406;
    static constexpr int Height = 368;

    explicit SurveyDialog(QWidget* parent = nullptr);
    // Wires the clicks to the behaviour, which must outlive the window.
    void connectSurvey(Survey& survey);

    void setBoxText(const std::string& text) override;
    std::string boxText() const override;
    void setBoxEnabled(bool enabled) override;
    void closeSurvey() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override; // Escape, like the close box

private:
    QLineEdit* box_ = nullptr;
    Survey* survey_ = nullptr;
    bool closing_ = false;
    bool tickedWhenPressed_ = false; // the radio button being clicked was ticked already
};

// Opens the survey modally at the end of the start-up and returns when it is closed.
class QtSurveyOpener final : public SurveyWindow {
public:
    QtSurveyOpener(HttpClient& http, MessageService& messages, Settings& settings, std::string siteHost);
    void openSurvey() override;

private:
    HttpClient& http_;
    MessageService& messages_;
    Settings& settings_;
    std::string siteHost_;
};

} // namespace velkora
