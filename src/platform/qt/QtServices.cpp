#include "platform/qt/QtServices.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

#include "platform/qt/HelpWindow.h"
#include "platform/qt/QtText.h"

namespace velkora {

int captionWidth(const QString& caption)
{
    QFont titleFont = QApplication::font();
    titleFont.setBold(true); // title bars mostly draw their caption in bold
    return QFontMetrics(titleFont).horizontalAdvance(caption) + TitleBarRoom;
}

namespace {

QMessageBox::Icon qtIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

int runBox(QMessageBox::Icon icon, const std::string& text, const std::string& caption,
           QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, toQt(caption), toQtLines(text), buttons);
    box.setTextFormat(Qt::PlainText); // a card's account may look like markup
    box.setWindowModality(Qt::ApplicationModal);
    // A window manager cuts a caption wider than its window: a short message under a long
    // caption ("热键冲突，被其他程序占用！") is widened so that its title bar shows it whole.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(captionWidth(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    return box.exec();
}

} // namespace

void QtMessageService::showMessage(const std::string& text, MessageIcon icon, const std::string& caption)
{
    runBox(qtIcon(icon), text, caption, QMessageBox::Ok);
}

bool QtMessageService::askYesNo(const std::string& text, const std::string& caption)
{
    return runBox(QMessageBox::Question, text, caption, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void QtClipboard::setText(const std::string& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return;
    // What is copied here is an account or a card's serial: the hint asks clipboard managers
    // (Klipper, CopyQ and others) not to keep it in their history.
    auto* data = new QMimeData;
    data->setText(toQt(text));
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    clipboard->setMimeData(data);
}

bool QtShell::isWebAddress(const std::string& url)
{
    const QUrl parsed(toQt(url), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void QtShell::openUrl(const std::string& url)
{
    if (isWebAddress(url))
        QDesktopServices::openUrl(QUrl(toQt(url), QUrl::StrictMode));
}

void QtShell::showHelpFile(const std::string& path)
{
    showHelpWindow(path); // a file that cannot be shown is not reported, like a failing open
}

} // namespace velkora
