#pragma once
// The advertising panel's browser: a QTextBrowser that fetches its page and the page's pictures
// itself, asynchronously, so the window never waits for the network. It runs no scripts and loads
// no frames, so a page cannot go anywhere by itself: only a link the user clicks is a navigation,
// and every one goes through the panel's rule.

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

protected:
    QVariant loadResource(int type, const QUrl& name) override;

signals:
    void pageShown(); // the page (not necessarily its pictures) is in

private:
    void pageArrived(QNetworkReply* reply);
    void fetchPictures();

    QNetworkAccessManager* network_ = nullptr;
    QPointer<QNetworkReply> page_;
    QUrl address_;
    QString html_;
    QHash<QString, QImage> pictures_;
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
