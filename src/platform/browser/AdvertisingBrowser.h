#pragma once
// The advertising panel's browser: a QTextBrowser that fetches its page and the page's pictures
// itself, asynchronously, so the window never waits for the network. It runs no scripts and loads
// no frames, so a page cannot go anywhere by itself: only a link the user clicks is a navigation,
// and every one goes through the panel's rule with the address as the page wrote it.
//
// What a site sends is bounded before it costs anything: the page and each picture at their
// download limits; a page whose tables nest deeper than a few levels is not laid out (the time
// Qt's layout takes grows exponentially with that depth: 20 levels hold it for minutes); at most a
// few dozen pictures a page; and each picture's decoded size read from its header before it is
// decoded, against a budget per picture and one for the page's pictures together. A picture over
// budget is left out and the page shows without it; a page over its limits leaves the panel empty.

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>

#include <functional>
#include <string>

#include "online/AdvertisingPanel.h"

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;

namespace velkora {

class AdvertisingBrowser final : public QTextBrowser, public AdPanelView {
    Q_OBJECT
public:
    explicit AdvertisingBrowser(QWidget* parent = nullptr);
    ~AdvertisingBrowser() override;

    // Asked about every clicked link with its absolute address: true lets the panel go there.
    void setNavigationHandler(std::function<bool(const std::string&)> handler) { handler_ = std::move(handler); }
    void navigatePanel(const std::string& address) override;

    QUrl currentAddress() const { return address_; }

    static constexpr qint64 MaxPageBytes = 16 * 1024;            // downloaded
    static constexpr int MaxTableNesting = 6;
    static constexpr qint64 MaxPictureBytes = 4 * 1024 * 1024;   // downloaded
    static constexpr qint64 MaxPicturePixels = 4 * 1024 * 1024;  // decoded, each
    static constexpr qint64 MaxPageDecodedBytes = 16 * 1024 * 1024; // decoded, all of a page's
    static constexpr int MaxPictures = 32;                       // fetched for one page

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

signals:
    void pageShown();       // the page (not necessarily its pictures) is in
    void pageLeftEmpty();   // the page came but could not be loaded or passed its limits
    void picturesSettled(); // every picture fetched for the page shown is in or left out

private:
    void pageArrived(QNetworkReply* reply);
    void fetchPictures();
    void pictureArrived(QNetworkReply* reply, const QString& name);
    void linkActivated(const QUrl& link);
    QNetworkReply* get(const QUrl& url, qint64 maxBytes);

    QNetworkAccessManager* network_ = nullptr;
    QPointer<QNetworkReply> page_;
    QUrl address_;
    QString html_;
    QHash<QString, QImage> pictures_;
    qint64 decodedBytes_ = 0; // of the pictures taken for the page shown
    bool relayoutDue_ = false; // pictures that came close together are laid out once
    int picturesPending_ = 0;
    int pageLoad_ = 0; // which page the pictures under way belong to
    QString activatedHref_;   // the link being activated, exactly as the page wrote it
    std::function<bool(const std::string&)> handler_;
};

// The panel 超文本浏览框1 at 5,340 (321 x 74) and the empty mask 广告遮罩 at 308,320 (32 x 104)
// on the main window's client area.
struct AdvertisingPanelWidgets {
    AdvertisingBrowser* browser = nullptr;
    QLabel* mask = nullptr;
};
AdvertisingPanelWidgets placeAdvertisingPanel(QWidget* client);

} // namespace velkora
