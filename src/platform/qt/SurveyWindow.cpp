/*
 * Builds the survey dialog at a fixed size, with each control placed at set coordinates under its
 * control name, and passes its clicks to the Survey given by connectSurvey, which answers through
 * the SurveyView overrides below. Until a survey is connected, 退出, Escape and the close box close
 * the window directly. closing_ separates a close the survey ordered from one the user asked for.
 */
#include "platform/qt/SurveyWindow.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "platform/qt/Placement.h"
#include "platform/qt/QtText.h"

namespace velkora {

SurveyDialog::SurveyDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Velkora - 投票系统 - （提交后将不在显示）"));
    setFixedSize(Width, Height);
    setModal(true);

    auto* welcome = place(new QLabel(this), "简单超文本框1", 3, 8, 394, 40);
    welcome->setTextFormat(Qt::RichText);
    welcome->setWordWrap(false);
    welcome->setText(QStringLiteral(
        "<h3 style=\"font-size:12pt; font-weight:bold; color:#0000FF; margin:0\">  欢迎您使用Velkora，由于您是首次使用本程序，"
        "<br />所以耽误您的几分钟宝贵时间做一下用户调查。</h3>"));

    auto* group = place(new QGroupBox(this), "分组框1", 8, 48, 384, 280);
    place(new QLabel(QStringLiteral("您是从哪里知道本程序（Velkora）的呢？"), group), "标签1", 7, 13, 289, 24);
    struct Place {
        int top;
        int width;
    };
    // Top and width of each answer's button, in the order of surveyChoices(). The tops step by 24
    // from 40, and the loop reads seven choices, so that list must hold at least seven.
    static constexpr Place places[7] = {{40, 192}, {64, 192}, {88, 120}, {112, 112}, {136, 96}, {160, 104}, {184, 104}};
    for (int i = 0; i < 7; ++i) {
        const SurveyChoice& choice = surveyChoices()[static_cast<std::size_t>(i)];
        auto* radio = place(new QRadioButton(QString::fromUtf8(choice.caption), group), choice.control, 8,
                            places[i].top, places[i].width, 24);
        // The choice follows the button's tick, however it was ticked: a click, the keyboard, or a
        // screen reader's toggle action, which ticks the button without clicking it. A click on
        // the button already ticked changes no tick and chooses it again.
        connect(radio, &QRadioButton::toggled, this, [this, i](bool ticked) {
            if (ticked && survey_)
                survey_->choose(i);
        });
        // Works with the clicked handler below. On an unticked button this records false, the tick
        // fires toggled, which chooses once, and clicked adds nothing. On the ticked button it
        // records true, no toggle comes, and clicked chooses it again.
        connect(radio, &QRadioButton::pressed, this, [this, radio] { tickedWhenPressed_ = radio->isChecked(); });
        connect(radio, &QRadioButton::clicked, this, [this, i] {
            if (tickedWhenPressed_ && survey_)
                survey_->choose(i);
        });
    }
    box_ = place(new QLineEdit(group), "编辑框1", 9, 211, 358, 20);
    auto* submit = button(group, "按钮1", "提  交", 48, 240, 64, 32);
    auto* exit = button(group, "按钮2", "退  出", 256, 240, 64, 32);
    connect(submit, &QPushButton::clicked, this, [this] {
        if (survey_)
            survey_->submit();
    });
    connect(exit, &QPushButton::clicked, this, [this] {
        if (survey_)
            survey_->exit();
        else
            closeSurvey();
    });
}

void SurveyDialog::connectSurvey(Survey& survey)
{
    survey_ = &survey;
}

void SurveyDialog::setBoxText(const std::string& text)
{
    box_->setText(toQt(text));
}

std::string SurveyDialog::boxText() const
{
    return fromQt(box_->text());
}

void SurveyDialog::setBoxEnabled(bool enabled)
{
    box_->setEnabled(enabled);
}

void SurveyDialog::closeSurvey()
{
    closing_ = true;
    // This is the base reject, not this class's, which would hand the close back to the survey.
    QDialog::reject();
}

void SurveyDialog::closeEvent(QCloseEvent* event)
{
    // The close box sends nothing and stores nothing, as 退出 does.
    if (!closing_ && survey_) {
        // Ignored so the window stays open; the survey decides whether to close it through
        // closeSurvey.
        event->ignore();
        survey_->exit();
        return;
    }
    QDialog::closeEvent(event);
}

void SurveyDialog::reject()
{
    if (survey_)
        survey_->exit();
    else
        closeSurvey();
}

QtSurveyOpener::QtSurveyOpener(HttpClient& http, MessageService& messages, Settings& settings, std::string siteHost)
    : http_(http), messages_(messages), settings_(settings), siteHost_(std::move(siteHost))
{
}

void QtSurveyOpener::openSurvey()
{
    SurveyDialog dialog;
    // Declared after the dialog and alive through all of exec, as connectSurvey requires; exec
    // returns once the dialog is closed.
    Survey survey(dialog, http_, messages_, settings_, siteHost_);
    dialog.connectSurvey(survey);
    dialog.exec();
}

} // namespace velkora
