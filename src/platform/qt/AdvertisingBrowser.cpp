#include "platform/qt/AdvertisingBrowser.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

#include <QImage>

#include <set>

#include "platform/qt/Placement.h"
#include "platform/qt/QtText.h"

namespace velkora {
namespace {

// A page or picture larger than this is not taken: the panel is 321 x 74 pixels.
constexpr qint64 MaxResourceBytes = 4 * 1024 * 1024;

QNetworkRequest requestFor(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(18000);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)"));
    return request;
}

// Aborts a download that grows beyond the limit.
void limitSize(QNetworkReply* reply)
{
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > MaxResourceBytes)
            reply->abort();
    });
}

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
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        const std::string target = fromQt(address_.resolved(link).toString(QUrl::FullyEncoded));
        if (handler_ && handler_(target))
            navigatePanel(target);
    });
}

AdvertisingBrowser::~AdvertisingBrowser()
{
    if (page_)
        page_->abort();
}

void AdvertisingBrowser::navigatePanel(const std::string& address)
{
    const QUrl url(toQt(address));
    if (page_)
        page_->abort(); // the newer navigation takes the place of the one under way
    address_ = url;
    if (!isWebUrl(url)) {
        html_.clear();
        clear();
        return;
    }
    if (!network_)
        network_ = new QNetworkAccessManager(this); // made on the first load: a build without a site never needs it
    QNetworkReply* reply = network_->get(requestFor(url));
    limitSize(reply);
    page_ = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { pageArrived(reply); });
}

void AdvertisingBrowser::pageArrived(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != page_ || reply->error() == QNetworkReply::OperationCanceledError)
        return;
    page_ = nullptr;
    if (reply->error() != QNetworkReply::NoError && reply->bytesAvailable() == 0) {
        html_.clear();
        clear(); // a page that cannot be loaded leaves the panel empty
        return;
    }
    const QByteArray body = reply->readAll().left(MaxResourceBytes);
    pictures_.clear();
    html_ = decodePage(body, reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    setHtml(html_);
    emit pageShown();
    fetchPictures();
}

void AdvertisingBrowser::fetchPictures()
{
    // Every picture the page names, fetched once; each shows as soon as it is in.
    std::set<QString> names;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                names.insert(format.toImageFormat().name());
        }
    const QUrl page = address_;
    for (const QString& name : names) {
        const QUrl url = page.resolved(QUrl(name));
        if (!isWebUrl(url))
            continue;
        QNetworkReply* reply = network_->get(requestFor(url));
        limitSize(reply);
        connect(reply, &QNetworkReply::finished, this, [this, reply, name, page] {
            reply->deleteLater();
            if (reply->error() != QNetworkReply::NoError || address_ != page)
                return;
            QImage image;
            if (!image.loadFromData(reply->readAll()))
                return;
            pictures_.insert(name, image);
            setHtml(html_); // laid out again, with the picture in its place
        });
    }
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
