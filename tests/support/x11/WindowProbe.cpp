// The program's own windows as an input method sees them: the main window wired to the real
// behaviours over a card store holding one card (selected, its query boxes ready), and the card
// editor beside it. Reports, one line each on standard output:
//   "ready"                      once the card is loaded and the first coordinate box has the focus,
//   "focus <window>/<name>"      the keyboard focus moved to that control,
//   "text <window>/<name> <t>"   a line edit's whole text after every change,
//   "preedit <window>/<name> <t>" the input method's composition in that control changed,
//   "commit <window>/<name> <t>" the input method put text into that control,
//   "result <t>"                 the result label changed (its lines joined by "|"),
//   "message <t>"                a message the behaviours would have shown.
// <window> is "main" or "editor". Reads commands, one a line, on standard input:
//   "focus <window>/<name>"      gives that control the keyboard focus (its window activated).

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTimer>
#include <QTreeView>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

#include "platform/qt/CardEditorWindow.h"
#include "platform/qt/Interface.h"
#include "platform/qt/MainWindow.h"
#include "support/Fakes.h"
#include "support/TempStore.h"

namespace {

using namespace velkora;

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class ReportingMessages : public MessageService {
public:
    using MessageService::askYesNo;
    using MessageService::showMessage;
    void showMessage(const std::string& text, MessageIcon, const std::string&) override
    {
        say(QStringLiteral("message ") + QString::fromStdString(gbToUtf8(text)).replace(QLatin1String("\r\n"), QLatin1String("|")));
    }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
};

class NoEditor : public CardEditorOpener {
public:
    void openCardEditor(EditorMode, const std::string&) override {}
};

// The control's name as reported, or an empty text for a widget of no interest.
QString nameOf(const QObject* object, const QWidget* main, const QWidget* editor)
{
    const auto* widget = qobject_cast<const QWidget*>(object);
    if (widget == nullptr || widget->objectName().isEmpty())
        return {};
    const QWidget* window = widget->window();
    if (window == main)
        return QStringLiteral("main/") + widget->objectName();
    if (window == editor)
        return QStringLiteral("editor/") + widget->objectName();
    return {};
}

class Reporter : public QObject {
public:
    Reporter(QWidget* main, QWidget* editor) : main_(main), editor_(editor) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::InputMethod) {
            // A plain text edit gets the event on its viewport's parent; name the control.
            QObject* control = watched;
            if (nameOf(control, main_, editor_).isEmpty() && control->parent() != nullptr)
                control = control->parent();
            const QString name = nameOf(control, main_, editor_);
            const auto* im = static_cast<QInputMethodEvent*>(event);
            if (!name.isEmpty() && !im->preeditString().isEmpty())
                say(QStringLiteral("preedit %1 %2").arg(name, im->preeditString()));
            if (!name.isEmpty() && !im->commitString().isEmpty())
                say(QStringLiteral("commit %1 %2").arg(name, im->commitString()));
        }
        return false;
    }

private:
    QWidget* main_;
    QWidget* editor_;
};

} // namespace

int main(int argc, char** argv)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM); // ends with the test that started it
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    setUpChineseInterface();

    // Letters across, so A1 B2 C3 are the diagonal: 12, Ab, 56.
    testing::TempStore db;
    db.add(utf8ToGb("网银"), "probe", "SN1", "12-70-71\r\n72-Ab-73\r\n74-75-56", "A,B,C");
    ReportingMessages messages;
    testing::FakeSettings settings; // auto-advance and auto-query on, as by default
    testing::FakeClipboard clipboard;
    NoEditor editorOpener;
    MainWindow window("");
    CardList cardList(window, db.store, messages, editorOpener);
    QueryPanel queryPanel(window, db.store, messages, settings, clipboard);
    TypingOptions typing(window, settings);
    window.connectBehaviour(cardList, queryPanel, typing);
    queryPanel.showNoCard();

    CardEditorWindow editor;
    editor.setWindowModality(Qt::NonModal);
    editor.move(560, 20);

    Reporter reporter(&window, &editor);
    app.installEventFilter(&reporter);
    for (QWidget* top : {static_cast<QWidget*>(&window), static_cast<QWidget*>(&editor)})
        for (QLineEdit* edit : top->findChildren<QLineEdit*>())
            QObject::connect(edit, &QLineEdit::textChanged, [edit, &window, &editor](const QString& text) {
                const QString name = nameOf(edit, &window, &editor);
                if (!name.isEmpty())
                    say(QStringLiteral("text %1 %2").arg(name, text));
            });
    QObject::connect(&app, &QApplication::focusChanged, [&window, &editor](QWidget*, QWidget* now) {
        const QString name = nameOf(now, &window, &editor);
        if (!name.isEmpty())
            say(QStringLiteral("focus ") + name);
    });
    auto* result = window.findChild<QLabel*>(QStringLiteral("标签4"));
    QString shownResult = result->text();
    QTimer resultWatch;
    QObject::connect(&resultWatch, &QTimer::timeout, [&] {
        if (result->text() != shownResult) {
            shownResult = result->text();
            say(QStringLiteral("result ") + QString(shownResult).replace(QLatin1Char('\n'), QLatin1Char('|')));
        }
    });
    resultWatch.start(20);

    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QString pending;
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char chunk[256];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            commands.setEnabled(false);
            return;
        }
        pending += QString::fromUtf8(chunk, n);
        for (qsizetype nl; (nl = pending.indexOf(QLatin1Char('\n'))) >= 0;) {
            const QString line = pending.left(nl);
            pending.remove(0, nl + 1);
            if (!line.startsWith(QLatin1String("focus ")))
                continue;
            const QString target = line.mid(6);
            QWidget* top = target.startsWith(QLatin1String("editor/")) ? static_cast<QWidget*>(&editor) : &window;
            QWidget* control = top->findChild<QWidget*>(target.mid(target.indexOf(QLatin1Char('/')) + 1));
            if (control == nullptr)
                continue;
            top->activateWindow();
            control->setFocus(Qt::OtherFocusReason);
        }
    });

    editor.show();
    window.show();
    window.activateWindow();
    cardList.fillCardList();
    auto* list = window.findChild<QTreeView*>(QStringLiteral("超级列表框1"));
    list->setFocus();
    list->selectionModel()->setCurrentIndex(list->model()->index(0, 1),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // What a click on the row does once it is handled.
    queryPanel.loadSelectedCard(window.selectedRow());
    // Ready once the window has the focus and the first box too, as after a click into it.
    QTimer readyWatch;
    QObject::connect(&readyWatch, &QTimer::timeout, [&] {
        auto* first = window.findChild<QLineEdit*>(QStringLiteral("编辑框4"));
        if (!window.isActiveWindow() || !first->isEnabled())
            return;
        if (QApplication::focusWidget() != first) {
            first->setFocus(Qt::MouseFocusReason);
            return;
        }
        readyWatch.stop();
        say(QStringLiteral("ready"));
    });
    readyWatch.start(20);
    return app.exec();
}
