#include "platform/browser/AdvertisingBrowser.h"

#include <QBuffer>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTimer>

#include <algorithm>

#include "platform/qt/Placement.h"
#include "platform/qt/QtText.h"

namespace velkora {
namespace {

// The site's pages are in GBK unless they say they are UTF-8.
QString decodePage(const QByteArray& body, const QByteArray& contentType)
{
    const QByteArray head = (contentType + body.left(1024)).toLower();
    if (head.contains("charset=utf-8") || head.contains("charset=\"utf-8"))
        return QString::fromUtf8(body);
    return toQt(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
}

bool isWebUrl(const QUrl& url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

// An address the panel fetches from: http or https, and no user name or password, which would go
// to the site as credentials.
bool isFetchable(const QUrl& url)
{
    return isWebUrl(url) && url.userInfo().isEmpty();
}

// How deeply the page's tables nest, counted from its tags (an unclosed table counts as open).
int tableNesting(const QByteArray& page)
{
    const QByteArray lower = page.toLower();
    int depth = 0;
    int deepest = 0;
    for (qsizetype at = lower.indexOf('<'); at >= 0; at = lower.indexOf('<', at + 1)) {
        if (lower.mid(at + 1, 5) == "table")
            deepest = std::max(deepest, ++depth);
        else if (lower.mid(at + 1, 6) == "/table")
            depth = std::max(0, depth - 1);
    }
    return deepest;
}

} // namespace

AdvertisingBrowser::AdvertisingBrowser(QWidget* parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Only what the panel fetches itself is shown: no local file is ever read for a page.
    document()->setMetaInformation(QTextDocument::DocumentUrl, QString());
    connect(this, &QTextBrowser::anchorClicked, this, &AdvertisingBrowser::linkActivated);
}

AdvertisingBrowser::~AdvertisingBrowser()
{
    if (page_)
        page_->abort();
}

void AdvertisingBrowser::mouseReleaseEvent(QMouseEvent* event)
{
    // A click activates the link under the pointer during the release.
    activatedHref_ = anchorAt(event->position().toPoint());
    QTextBrowser::mouseReleaseEvent(event);
    activatedHref_.clear();
}

void AdvertisingBrowser::keyPressEvent(QKeyEvent* event)
{
    // Enter activates the link that the keyboard selected.
    activatedHref_ = textCursor().charFormat().anchorHref();
    QTextBrowser::keyPressEvent(event);
    activatedHref_.clear();
}

void AdvertisingBrowser::linkActivated(const QUrl& link)
{
    // The rule compares the address byte for byte, so an absolute link goes to it exactly as the
    // page wrote it: QUrl would have turned "HTTP://Host/" into "http://host/" on the way. A link
    // relative to the page is made absolute first.
    const QString written = activatedHref_.isEmpty() ? link.toString(QUrl::FullyEncoded) : activatedHref_;
    const QUrl parsed(written);
    const QString target = parsed.isRelative() ? address_.resolved(parsed).toString(QUrl::FullyEncoded) : written;
    const std::string address = fromQt(target);
    if (handler_ && handler_(address))
        navigatePanel(address);
}

QNetworkReply* AdvertisingBrowser::get(const QUrl& url, qint64 maxBytes)
{
    if (!network_)
        network_ = new QNetworkAccessManager(this); // made on the first load: a build without a site never needs it
    QNetworkRequest request(url);
    request.setTransferTimeout(18000);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)"));
    // A redirection is followed only to an address the panel would fetch itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply* reply = network_->get(request);
    connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        if (isFetchable(target))
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    // A download that grows beyond its limit ends there.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64) {
        if (received > maxBytes)
            reply->abort();
    });
    return reply;
}

void AdvertisingBrowser::navigatePanel(const std::string& address)
{
    const QUrl url(toQt(address));
    if (page_)
        page_->abort(); // the newer navigation takes the place of the one under way
    address_ = url;
    if (!isFetchable(url)) {
        html_.clear();
        clear();
        return;
    }
    QNetworkReply* reply = get(url, MaxPageBytes);
    page_ = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { pageArrived(reply); });
}

void AdvertisingBrowser::pageArrived(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != page_ || reply->error() == QNetworkReply::OperationCanceledError)
        return;
    page_ = nullptr;
    ++pageLoad_;
    pictures_.clear();
    decodedBytes_ = 0;
    const QByteArray body = reply->read(MaxPageBytes);
    // A page that cannot be loaded, or that would hold the window while it is laid out, leaves
    // the panel empty.
    if ((reply->error() != QNetworkReply::NoError && body.isEmpty()) || tableNesting(body) > MaxTableNesting) {
        html_.clear();
        clear();
        emit pageLeftEmpty();
        return;
    }
    html_ = decodePage(body, reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    setHtml(html_);
    emit pageShown();
    fetchPictures();
}

void AdvertisingBrowser::fetchPictures()
{
    // Every picture the page names, fetched once, up to the limit in the order of the page; each
    // shows as soon as it is in.
    QStringList names;
    for (QTextBlock block = document()->begin(); block.isValid() && names.size() < MaxPictures; block = block.next())
        for (auto it = block.begin(); !it.atEnd() && names.size() < MaxPictures; ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat() && !names.contains(format.toImageFormat().name()))
                names.append(format.toImageFormat().name());
        }
    const QUrl page = address_;
    const int load = pageLoad_;
    picturesPending_ = 0;
    for (const QString& name : names) {
        const QUrl url = page.resolved(QUrl(name));
        if (!isFetchable(url))
            continue;
        QNetworkReply* reply = get(url, MaxPictureBytes);
        ++picturesPending_;
        connect(reply, &QNetworkReply::finished, this, [this, reply, name, load] {
            reply->deleteLater();
            if (load != pageLoad_ || page_)
                return; // the panel has gone on to another page, or is loading one
            if (reply->error() == QNetworkReply::NoError)
                pictureArrived(reply, name);
            if (--picturesPending_ == 0)
                emit picturesSettled();
        });
    }
    if (picturesPending_ == 0)
        emit picturesSettled();
}

void AdvertisingBrowser::pictureArrived(QNetworkReply* reply, const QString& name)
{
    QBuffer bytesIn;
    bytesIn.setData(reply->read(MaxPictureBytes));
    bytesIn.open(QIODevice::ReadOnly);
    QImageReader reader(&bytesIn);
    // The size the picture would have once decoded, from its header, before anything is decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return;
    const qint64 pixels = qint64(size.width()) * size.height();
    const qint64 bytes = pixels * 4;
    if (pixels > MaxPicturePixels || decodedBytes_ + bytes > MaxPageDecodedBytes)
        return;
    // A header that understates the size does not get more than the budget either.
    reader.setAllocationLimit(int(MaxPageDecodedBytes / (1024 * 1024)));
    const QImage image = reader.read();
    if (image.isNull())
        return;
    decodedBytes_ += bytes;
    pictures_.insert(name, image);
    // Laid out again with the pictures in their places, once for those that come together.
    if (relayoutDue_)
        return;
    relayoutDue_ = true;
    QTimer::singleShot(50, this, [this] {
        relayoutDue_ = false;
        document()->markContentsDirty(0, document()->characterCount());
    });
}

QVariant AdvertisingBrowser::loadResource(int type, const QUrl& name)
{
    // Pictures come only from the network, through fetchPictures; nothing is read from files.
    if (type == QTextDocument::ImageResource) {
        const auto found = pictures_.constFind(name.toString());
        if (found != pictures_.constEnd())
            return *found;
    }
    return {};
}

AdvertisingPanelWidgets placeAdvertisingPanel(QWidget* client)
{
    AdvertisingPanelWidgets widgets;
    widgets.browser = place(new AdvertisingBrowser(client), "超文本浏览框1", 5, 340, 321, 74);
    widgets.mask = place(new QLabel(client), "广告遮罩", 308, 320, 32, 104);
    widgets.mask->raise();
    return widgets;
}

} // namespace velkora
