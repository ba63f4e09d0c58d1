// A login field of a Qt Widgets program, as the input method sees it: a focused QLineEdit that
// reports, one line each on standard output,
//   "ready <window id>"  once it has the keyboard focus,
//   "text <text>"        its whole text after every change,
//   "preedit <text>"     the input method's composition after every change (empty when none).

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>

#include <csignal>
#include <sys/prctl.h>

namespace {

void say(const char* what, const QString& text)
{
    std::printf("%s %s\n", what, text.toUtf8().constData());
    std::fflush(stdout);
}

class Field : public QLineEdit {
protected:
    void inputMethodEvent(QInputMethodEvent* event) override
    {
        QLineEdit::inputMethodEvent(event);
        say("preedit", event->preeditString());
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QLineEdit::focusInEvent(event);
        if (!announced_) {
            announced_ = true;
            say("ready", QString::number(winId()));
        }
    }

private:
    bool announced_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM); // ends with the test that started it
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    Field field;
    QObject::connect(&field, &QLineEdit::textChanged, [](const QString& text) { say("text", text); });
    field.setWindowTitle(QStringLiteral("velkora qt field"));
    field.setGeometry(20, 200, 320, 40);
    field.show();
    field.activateWindow();
    field.setFocus();
    return app.exec();
}
