// Message boxes, clipboard, shell and skin as the behaviours get them from Qt.

#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QTextDocument>
#include <QDialogButtonBox>
#include <QFontInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QDesktopServices>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "GuiSupport.h"
#include "platform/qt/MainWindow.h"
#include "platform/qt/HelpWindow.h"
#include "platform/qt/QtInputBox.h"
#include "platform/qt/QtServices.h"
#include "support/Fakes.h"

namespace velkora::testing {
namespace {

// Tests the Qt-backed services the program's behaviours call: message boxes and yes/no questions,
// the text prompt, the context menus Qt gives edit boxes, the clipboard, URL opening, the help
// window and the skin style sheet. A modal dialog blocks the call under test, so each dialog test
// first starts a 10 ms QTimer. The timer polls QApplication::activeModalWidget(), records what the
// dialog shows (a SeenBox or locals), answers it and then deletes itself; when the call returns,
// the test checks the record. URL openings are caught by registering UrlRecorder as the
// QDesktopServices handler for each scheme, and the handlers are removed before the test ends.
struct SeenBox {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::StandardButtons buttons;
    Qt::WindowModality modality = Qt::NonModal;
    // Starts true, so a box without a parent only shows as false once one has been recorded.
    bool hasParent = true;
    QStringList buttonTexts; // as shown, left to right, mnemonic markers taken out
    // The box's width, compared with the width its caption needs.
    int width = 0;
};

// Qt's standard buttons in the program's Chinese: the texts a Chinese desktop shows.
QStringList shownTexts(const QList<QAbstractButton*>& buttons)
{
    QStringList texts;
    for (const QAbstractButton* button : buttons)
        texts << QString(button->text()).remove(QLatin1Char('&'));
    return texts;
}

// Waits for the next modal message box, records it and closes it with `answer`.
void answerNextBox(SeenBox& seen, QMessageBox::StandardButton answer)
{
    // The timer has no parent and frees itself with deleteLater after answering. seen is captured
    // by reference, so it must outlive the box; the blocking call that shows the box ensures that.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &seen, answer] {
        // Until a message box is the active modal widget, each tick does nothing; the box's own
        // exec loop keeps the timer firing.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        // Aggregate initialisation follows the field order of SeenBox.
        seen = {box->icon(),          box->windowTitle(),         box->text(),
                box->textFormat(),    box->standardButtons(),     box->windowModality(),
                box->parentWidget() != nullptr, shownTexts(box->findChild<QDialogButtonBox*>()->buttons()),
                box->width()};
        // Escape is not a button on the box, so the key itself is sent; this tests what the box
        // makes of Escape.
        if (answer == QMessageBox::Escape)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->button(answer)->click();
        // One answer per poll, so a later box from another call is never answered by this timer.
        poll->deleteLater();
    });
    poll->start(10);
}

TEST(QtMessageService, BoxesHaveTheirIconCaptionPlainTextAndOkButton)
{
    QtMessageService messages;
    const std::pair<MessageIcon, QMessageBox::Icon> icons[] = {
        {MessageIcon::Error, QMessageBox::Critical},
        {MessageIcon::Information, QMessageBox::Information},
        {MessageIcon::None, QMessageBox::NoIcon},
    };
    for (const auto& [icon, qtIcon] : icons) {
        SCOPED_TRACE(static_cast<int>(icon));
        SeenBox seen;
        answerNextBox(seen, QMessageBox::Ok);
        // The text holds CR LF and HTML-like tags; the checks below expect LF and PlainText, so
        // the tags show literally.
        messages.showMessage(gb("密保卡：[网游]-[<b>x</b>]\r\n已经被删除！"), icon, gb("热键冲突，被其他程序占用！"));
        EXPECT_EQ(seen.icon, qtIcon);
        EXPECT_EQ(seen.caption, q("热键冲突，被其他程序占用！"));
        EXPECT_EQ(seen.text, q("密保卡：[网游]-[<b>x</b>]\n已经被删除！"));
        EXPECT_EQ(seen.format, Qt::PlainText);
        EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        EXPECT_EQ(seen.buttonTexts, QStringList{q("确定")});
        // Wide enough for a title bar to show the caption whole beside its buttons.
        QFont bold = QApplication::font();
        bold.setBold(true);
        // The caption's width in the bold application font plus 100 pixels for the title bar's
        // buttons.
        EXPECT_GE(seen.width, QFontMetrics(bold).horizontalAdvance(seen.caption) + 100);
        // Application-modal and without a parent: no window needs to exist for the box to block.
        EXPECT_EQ(seen.modality, Qt::ApplicationModal);
        EXPECT_FALSE(seen.hasParent);
    }

    SeenBox seen;
    answerNextBox(seen, QMessageBox::Ok);
    // Without a caption argument the box uses "信息：".
    messages.showMessage(gb("信息"), MessageIcon::Information);
    EXPECT_EQ(seen.caption, q("信息："));
}

TEST(QtMessageService, OnlyYesAnswersAQuestion)
{
    QtMessageService messages;
    // Escape must count as No: only Yes gives true.
    const std::pair<QMessageBox::StandardButton, bool> answers[] = {
        {QMessageBox::Yes, true}, {QMessageBox::No, false}, {QMessageBox::Escape, false}};
    for (const auto& [answer, expected] : answers) {
        SCOPED_TRACE(static_cast<int>(answer));
        SeenBox seen;
        answerNextBox(seen, answer);
        EXPECT_EQ(messages.askYesNo(gb("是否删除密保卡：[网游]-[bob]？")), expected);
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
        // Extra parentheses keep the comma in the braces from splitting the macro arguments.
        EXPECT_EQ(seen.buttonTexts, (QStringList{q("是(Y)"), q("否(N)")}));
        EXPECT_EQ(seen.caption, q("信息："));
    }
}

// The password prompt hides what is typed; other prompts show it. OK gives the text, Cancel none.
TEST(QtInputBox, MaskedPromptWithCaptionAndText)
{
    // A desktop whose default font is larger than the program's 12-pixel interface font.
    const QFont desktopFont = QApplication::font();
    QFont larger = desktopFont;
    larger.setPixelSize(16);
    QApplication::setFont(larger);
    // The deleter puts the desktop font back when the test ends, even when an ASSERT returns
    // early.
    const std::unique_ptr<QFont, std::function<void(QFont*)>> restore(new QFont(desktopFont), [](QFont* font) {
        QApplication::setFont(*font);
        delete font;
    });
    QtInputBox input;
    const struct {
        bool masked;
        bool ok;
    } cases[] = {{true, true}, {false, true}, {true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.masked);
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        QString caption, label, startText;
        int width = 0;
        std::vector<int> fontPixels; // of the prompt, the entry and the buttons
        auto* poll = new QTimer;
        // Every local is captured by reference and read only after askText returns, by which time
        // the timer has run.
        QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
            auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            auto* entry = box->findChild<QLineEdit*>();
            echo = entry->echoMode();
            caption = box->windowTitle();
            label = box->labelText();
            startText = entry->text();
            width = box->width();
            // Pixel sizes of the prompt label, the entry and the first push button, in that order.
            for (const QWidget* part : {static_cast<QWidget*>(box->findChild<QLabel*>()), static_cast<QWidget*>(entry),
                                        static_cast<QWidget*>(box->findChild<QPushButton*>())})
                fontPixels.push_back(QFontInfo(part->font()).pixelSize());
            // Latin keys with a space, then a Chinese character inserted the way an input method
            // delivers it.
            QTest::keyClicks(entry, QStringLiteral("a b"));
            entry->insert(q("密")); // typed through an input method
            if (c.ok)
                box->accept();
            else
                box->reject();
            poll->deleteLater();
        });
        poll->start(10);
        const auto typed = input.askText(gb("Velkora登陆验证系统-42"), gb("请输入您的登陆密码！"), c.masked);
        EXPECT_EQ(echo, c.masked ? QLineEdit::Password : QLineEdit::Normal);
        EXPECT_EQ(caption, q("Velkora登陆验证系统-42"));
        EXPECT_EQ(label, q("请输入您的登陆密码！"));
        EXPECT_TRUE(startText.isEmpty());
        // OK gives the typed text in program encoding; Cancel gives nullopt even though text was
        // typed.
        EXPECT_EQ(typed, c.ok ? std::optional<std::string>(gb("a b密")) : std::nullopt);
        // Wide enough for a title bar to show the caption whole, in the interface font of every
        // other window (the main window's), not the larger default.
        EXPECT_GE(width, 320);
        QFont bold = QApplication::font();
        bold.setBold(true);
        EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance(caption) + 100);
        // A MainWindow is built here only to read its font's pixel size, which the prompt's parts
        // must match instead of the 16-pixel default; it is destroyed at the end of each
        // iteration.
        MainWindow main("");
        EXPECT_EQ(fontPixels, std::vector<int>(3, QFontInfo(main.font()).pixelSize()));
    }
}

// The menus Qt gives the edit boxes: every item in Chinese (its access key and shortcut aside).
TEST(ChineseInterface, EditBoxMenusHaveNoEnglishItems)
{
    QLineEdit line;
    line.setText(QStringLiteral("abc"));
    line.selectAll();
    QPlainTextEdit text;
    text.setPlainText(QStringLiteral("abc"));
    text.selectAll();
    // Each box has text selected, so its standard menu is the one for a box with a selection.
    std::unique_ptr<QMenu> menus[] = {std::unique_ptr<QMenu>(line.createStandardContextMenu()),
                                      std::unique_ptr<QMenu>(text.createStandardContextMenu())};
    // A run of two or more Latin letters; single letters, such as an access key, are allowed.
    const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
    for (const auto& menu : menus) {
        ASSERT_FALSE(menu->actions().isEmpty());
        for (const QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            // The part before the tab, which drops the shortcut text.
            const QString item = action->text().section(QLatin1Char('\t'), 0, 0); // without the shortcut
            EXPECT_FALSE(item.contains(latinWord)) << item.toStdString();
        }
    }
}

TEST(QtClipboard, PutsTheTextOnTheClipboardMarkedSecretForClipboardManagers)
{
    QtClipboard clipboard;
    clipboard.setText(gb("帐号abc"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), q("帐号abc"));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The MIME entry KDE clipboard managers read to keep the text out of their history.
    EXPECT_EQ(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
}

// A QObject with a slot, so QDesktopServices can call it by name; Q_OBJECT needs moc, which is why
// ServicesTest.moc is included at the end.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // setUrlHandler calls a slot by name with one const QUrl& argument; this one only appends the
    // URL to opened.
    void open(const QUrl& url) { opened << url; }
};

TEST(QtShell, OpensOnlyWebAddresses)
{
    UrlRecorder recorder;
    // All six schemes are caught, so any URL the shell hands on is recorded, whatever its scheme.
    const char* schemes[] = {"http", "https", "file", "javascript", "ftp", "mailto"};
    for (const char* scheme : schemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");

    QtShell shell;
    for (const char* url : {"http://127.0.0.1:8080/forum/?type=list&sid=4", "https://www.tamrel.example/",
                            "javascript:alert(1)", "file:///etc/passwd", "ftp://www.tamrel.example/x",
                            "mailto:a@b.example", "http://", "www.tamrel.example", ""})
        shell.openUrl(url);
    shell.showHelpFile("/tmp/velkora run/help.mht"); // the help file is never handed to a browser

    for (const char* scheme : schemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));

    // The recorder keeps the order in which the URLs were opened.
    EXPECT_EQ(recorder.opened, (QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:8080/forum/?type=list&sid=4")),
                                            QUrl(QStringLiteral("https://www.tamrel.example/"))}));
}

// A help file as a browser on Windows saves it: GBK text in quoted-printable, a picture in base64,
// an anchor, a web link and a link to a local file.
std::string savedHelpFile()
{
    // An 8 by 6 picture, so its decoded size can be checked later.
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const std::string html = "<html><head><title>" + gb("帮助") + "</title></head><body>"
                             "<p>" + gb("使用说明") + "</p><img src=\"help.files/p.png\"><img src=\"file:///etc/x.png\">"
                             "<a href=\"http://www.tamrel.example/\">site</a><a href=\"file:///etc/passwd\">f</a>"
                             "</body></html>";
    std::string quoted;
    // Quoted-printable: every byte from 0x80 up and every '=' become "=XX", so '=' turns into
    // "=3D"; no soft line breaks are added.
    for (const unsigned char c : html) {
        if (c >= 0x80 || c == '=') {
            char escape[4];
            // Four bytes hold "=XX" and the terminating zero.
            std::snprintf(escape, sizeof escape, "=%02X", c);
            quoted += escape;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    // The boundary is "--b", so each part starts with the line "----b" and the archive ends with
    // "----b--". Content-Location links the picture part to help.files/p.png next to help.htm.
    return "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"--b\"\r\n\r\n"
           "----b\r\nContent-Type: text/html; charset=\"gb2312\"\r\nContent-Transfer-Encoding: quoted-printable\r\n"
           "Content-Location: file:///C:/help/help.htm\r\n\r\n" + quoted + "\r\n"
           "----b\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n"
           "Content-Location: file:///C:/help/help.files/p.png\r\n\r\n" + png.toBase64().toStdString() + "\r\n"
           "----b--\r\n";
}

TEST(HelpWindow, ShowsThePageWithItsOwnPicturesAndSendsWebLinksToTheBrowser)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = (dir.path() + QStringLiteral("/help.mht")).toStdString();
    std::ofstream(path, std::ios::binary) << savedHelpFile();

    UrlRecorder recorder;
    for (const char* scheme : {"http", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");

    QtShell shell;
    // The help file opens in the program's own help window, not in a browser.
    shell.showHelpFile(path);
    QWidget* window = nullptr;
    // The visible top-level widget with this object name is the help window.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == q("帮助窗口") && top->isVisible())
            window = top;
    ASSERT_NE(window, nullptr);
    // The window title comes from the page's <title>.
    EXPECT_EQ(window->windowTitle(), q("帮助"));
    auto* browser = window->findChild<HelpBrowser*>();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->toPlainText().contains(q("使用说明")));
    // The relative picture is resolved to its archive part through Content-Location; a size of 8
    // by 6 shows it was decoded.
    EXPECT_EQ(browser->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("help.files/p.png")))
                  .value<QImage>()
                  .size(),
              QSize(8, 6));
    // A picture that is not in the archive gives a null resource, not a file read.
    EXPECT_TRUE(browser->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///etc/x.png"))).isNull());

    // Links: the web link goes to the browser, the local file nowhere.
    emit browser->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    emit browser->anchorClicked(QUrl(QStringLiteral("http://www.tamrel.example/")));
    EXPECT_EQ(recorder.opened, QList<QUrl>{QUrl(QStringLiteral("http://www.tamrel.example/"))});

    // F1 again brings the same window back; a file that is gone opens nothing new.
    shell.showHelpFile(path);
    // Every top-level widget with the help window's name is counted, visible or not, so a second
    // window would show up here.
    int shown = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        shown += top->objectName() == q("帮助窗口") ? 1 : 0;
    EXPECT_EQ(shown, 1);
    window->close();
    QApplication::processEvents();
    // A file that does not exist opens nothing and returns false.
    EXPECT_FALSE(showHelpWindow(path + ".gone"));
    // An archive with a single image part and no page must also open nothing.
    std::ofstream(path, std::ios::binary) << "MIME-Version: 1.0\r\nContent-Type: image/png\r\n\r\nxx";
    EXPECT_FALSE(showHelpWindow(path));

    for (const char* scheme : {"http", "file"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

TEST(MainWindowSkin, AttachesAReadableStyleSheetAndIgnoresAMissingOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = (dir.path() + QStringLiteral("/skinh.she")).toStdString();
    const std::string sheet = "QPushButton { color: rgb(1, 2, 3); } /* 皮肤 */";
    std::ofstream(path, std::ios::binary) << sheet;

    MainWindow window("www.tamrel.example");
    // The file's text becomes the application's style sheet.
    window.attachSkin(path);
    EXPECT_EQ(qApp->styleSheet(), q(sheet));

    // A missing file and a directory both leave the sheet as it was and open no error box.
    window.attachSkin(path + ".missing");
    window.attachSkin(dir.path().toStdString()); // a directory cannot be read as a file
    EXPECT_EQ(qApp->styleSheet(), q(sheet));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Cleared so that later tests run without this sheet.
    qApp->setStyleSheet(QString());
}

// Counts the style changes a widget is told of.
class StyleChanges final : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++count;
        // Returning false lets every event go on to the widget.
        return false;
    }
};

// The program puts its skin on before the main window is built; the same sheet attached from the
// skin file at start-up must not style every widget a second time, and another sheet still must.
TEST(MainWindowSkin, TheSheetAlreadyOnIsNotPutOnAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = (dir.path() + QStringLiteral("/skinh.she")).toStdString();
    const std::string sheet = "QLabel { color: rgb(4, 5, 6); } /* 皮肤 */";
    std::ofstream(path, std::ios::binary) << sheet;

    // The same sheet is put on before the window is built, as at program start.
    applySkin(sheet);
    MainWindow window("www.tamrel.example");
    window.show();
    StyleChanges changes;
    auto* caption = window.findChild<QLabel*>(QStringLiteral("标签1"));
    ASSERT_NE(caption, nullptr);
    // Installed after show(), so the styling done while the window is first shown is not counted.
    caption->installEventFilter(&changes);

    // Attaching the identical text must not restyle the label.
    window.attachSkin(path);
    EXPECT_EQ(changes.count, 0);

    // The file is overwritten with a different sheet, which must be put on.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "QLabel { color: rgb(7, 8, 9); }";
    window.attachSkin(path);
    EXPECT_GT(changes.count, 0);
    EXPECT_EQ(qApp->styleSheet(), QStringLiteral("QLabel { color: rgb(7, 8, 9); }"));
    qApp->setStyleSheet(QString());
}

} // namespace
} // namespace velkora::testing

#include "ServicesTest.moc"
