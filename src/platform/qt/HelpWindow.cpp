/*
 * Shows a help file in a text browser inside one top-level window, which is reused while it stays
 * open. readHelpPage splits the file into parts. The HTML part is decoded by its charset, and the
 * other parts are kept in memory under their locations, file names and content ids. loadResource
 * answers the page's pictures only from that store. Web links go out through webLinkClicked to
 * QtShell, and links within the page scroll to their anchor.
 */
#include "platform/qt/HelpWindow.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QStringDecoder>
#include <QTextDocument>
#include <QVBoxLayout>

#include "carddata/Text.h"
#include "platform/qt/QtServices.h"

namespace velkora {

namespace {

QString fileName(const QString& location)
{
    // Returns the text after the last slash or backslash, so "pics/b.png" gives "b.png". With
    // neither character, lastIndexOf gives -1 and the whole string comes back.
    const qsizetype slash = std::max(location.lastIndexOf(QLatin1Char('/')), location.lastIndexOf(QLatin1Char('\\')));
    return location.mid(slash + 1);
}

QPointer<QWidget>& openWindow()
{
    // Holds the one help window. The guarded pointer turns null once the window deletes itself on
    // close, so the next call builds a new one.
    static QPointer<QWidget> window;
    return window;
}

} // namespace

QString decodeHelpText(const std::string& bytes, const std::string& charset)
{
    // Charset names are matched exactly as written. Other spellings go to QStringDecoder, and a
    // name it does not know gives Latin-1, which maps each byte to one character.
    if (charset.empty() || charset == "utf-8" || charset == "utf8")
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (charset == "gb2312" || charset == "gbk" || charset == "gb18030" || charset == "cp936" ||
        charset == "x-gbk") {
        const std::string utf8 = gbToUtf8(bytes);
        return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    }
    QStringDecoder decoder(charset.c_str());
    if (decoder.isValid())
        return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

HelpBrowser::HelpBrowser(QWidget* parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("帮助页"));
    // The browser follows no link by itself. A bare "#name" link scrolls within the page, an http
    // or https link is passed on, and any other link does nothing.
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (url.scheme().isEmpty() && url.path().isEmpty() && url.hasFragment())
            scrollToAnchor(url.fragment());
        else if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
            emit webLinkClicked(url);
    });
}

bool HelpBrowser::showPage(const std::string& fileBytes)
{
    const std::optional<HelpPage> page = readHelpPage(fileBytes);
    if (!page)
        return false;
    // The old resources are dropped only after a page has been read, so a file with no page leaves
    // the shown page and its pictures as they were.
    resources_.clear();
    for (const HelpPart& part : page->others) {
        const QByteArray body(part.body.data(), static_cast<qsizetype>(part.body.size()));
        if (!part.location.empty()) {
            const QString location = QString::fromUtf8(part.location.c_str());
            resources_[location] = body;
            // Each part is kept under its full location and under its bare file name, so the page
            // finds it whichever way it refers to it.
            resources_[fileName(location)] = body;
        }
        if (!part.contentId.empty())
            resources_[QStringLiteral("cid:") + QString::fromUtf8(part.contentId.c_str())] = body;
    }
    setHtml(decodeHelpText(page->html.body, page->html.charset));
    return true;
}

QVariant HelpBrowser::loadResource(int type, const QUrl& name)
{
    // Only what the file carries; never a file of the disk or an address of the network.
    for (const QString& key : {name.toString(), fileName(name.path())}) {
        const auto found = resources_.find(key);
        if (found == resources_.end())
            continue;
        if (type == QTextDocument::ImageResource)
            return QImage::fromData(found->second);
        return found->second;
    }
    return {};
}

bool showHelpWindow(const std::string& path)
{
    QFile file(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();

    QPointer<QWidget>& window = openWindow();
    if (window == nullptr) {
        window = new QWidget(nullptr, Qt::Window);
        window->setObjectName(QStringLiteral("帮助窗口"));
        // Deleting on close clears the guarded pointer for the next call.
        window->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* browser = new HelpBrowser(window);
        layout->addWidget(browser);
        QObject::connect(browser, &HelpBrowser::webLinkClicked, window,
                         [](const QUrl& url) { QtShell().openUrl(url.toString().toStdString()); });
        window->resize(800, 600);
    }
    auto* browser = window->findChild<HelpBrowser*>();
    // A file with no page deletes the window, even one that was already open, and reports false.
    if (!browser->showPage(bytes.toStdString())) {
        delete window;
        return false;
    }
    const QString title = browser->documentTitle();
    // A page without a title of its own gets a fixed caption.
    window->setWindowTitle(title.isEmpty() ? QStringLiteral("使用说明") : title);
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

} // namespace velkora
