// The update question with the longest change texts that it shows: the box fits a 1024 x 768
// screen and its buttons lie on the screen.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include "gui/mainwindow/GuiSupport.h"
#include "online/UpdateCheck.h"
#include "platform/qt/QtServices.h"
#include "support/Fakes.h"

namespace velkora {
namespace {

using namespace velkora::testing;

struct ShownQuestion {
    QRect box;    // with its frame
    QRect yes;    // on the screen
    QRect no;
    QRect screen;
};

// Asks the question with `changes` as the site sent them, records the box and answers No.
ShownQuestion askWith(const std::string& changes)
{
    ShownQuestion shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
        const auto onScreen = [](QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
        shown = {box->frameGeometry(), onScreen(box->button(QMessageBox::Yes)), onScreen(box->button(QMessageBox::No)),
                 box->screen()->geometry()};
        box->button(QMessageBox::No)->click();
    });
    poll.start(10);
    QtMessageService messages;
    messages.askYesNo(gb("发现新版本[2.6]，是否立即更新？\r\n\r\n新版内容如下：\r\n") + changeTextForQuestion(changes),
                      gb("更新提示"));
    return shown;
}

std::string times(const std::string& piece, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

TEST(UpdateQuestion, TheLongestChangeTextsShownStillFitTheScreen)
{
    const std::pair<const char*, std::string> texts[] = {
        {"many short lines", times("1.\r\n", 5000)},
        {"lines of Chinese", times(gb("修复了在某些情况下查询结果显示不完整以及热键失效的问题") + "\r\n", 200)},
        {"one Chinese line", times(gb("汉"), 100000)},
        {"words", times("word ", 100000)},
        {"one endless word", std::string(100000, 'x')},
    };
    for (const auto& [name, text] : texts) {
        SCOPED_TRACE(name);
        const ShownQuestion shown = askWith(text);
        // Room for a title bar and a desktop panel on a screen 768 pixels high.
        EXPECT_LE(shown.box.height(), 700);
        EXPECT_LE(shown.box.width(), 1024);
        EXPECT_TRUE(shown.screen.contains(shown.yes)) << shown.yes.x() << "," << shown.yes.y();
        EXPECT_TRUE(shown.screen.contains(shown.no)) << shown.no.x() << "," << shown.no.y();
    }
}

} // namespace
} // namespace velkora
