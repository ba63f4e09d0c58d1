// The advertising panel off screen against a site on 127.0.0.1: the page loads without the window
// waiting, its picture arrives, and a clicked link is opened outside while the panel goes back to
// the advertising address.

#include "platform/qt/AdvertisingBrowser.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <httplib.h>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "carddata/Text.h"
#include "gui/mainwindow/GuiSupport.h"
#include "online/AdvertisingPanel.h"
#include "support/Fakes.h"

namespace velkora {
namespace {

using namespace velkora::testing;

// A small red PNG.
std::string redPng()
{
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

class Site {
public:
    Site()
    {
        const std::string page = utf8ToGb("<html><body><img src=\"/TAMRELAD/pic.png\" width=\"20\" height=\"20\">"
                                          "<a href=\"/shop/offer.html\">点击查看优惠活动</a> "
                                          "<a href=\"/TAMRELAD/flash.htm\">再看一次</a></body></html>");
        const auto servePage = [this, page](const httplib::Request& request, httplib::Response& response) {
            record(request.path);
            response.set_content(page, "text/html; charset=gbk");
        };
        server_.Get("/tamrelad/flash.htm", servePage);
        server_.Get("/TAMRELAD/flash.htm", servePage);
        server_.Get("/TAMRELAD/pic.png", [this](const httplib::Request& request, httplib::Response& response) {
            record(request.path);
            response.set_content(png_, "image/png");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~Site()
    {
        server_.stop();
        thread_.join();
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> paths() const
    {
        std::lock_guard lock(mutex_);
        return paths_;
    }

private:
    void record(const std::string& path)
    {
        std::lock_guard lock(mutex_);
        paths_.push_back(path);
    }

    std::string png_ = redPng();
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> paths_;
};

TEST(AdvertisingBrowser, PanelAndMaskAtTheirPlaces)
{
    QWidget client;
    const AdvertisingPanelWidgets widgets = placeAdvertisingPanel(&client);
    EXPECT_EQ(named(client, "超文本浏览框1"), widgets.browser);
    EXPECT_EQ(widgets.browser->geometry(), QRect(5, 340, 321, 74));
    EXPECT_EQ(named(client, "广告遮罩"), widgets.mask);
    EXPECT_EQ(widgets.mask->geometry(), QRect(308, 320, 32, 104));
    EXPECT_TRUE(widgets.mask->text().isEmpty());
}

TEST(AdvertisingBrowser, ALinkIsOpenedOutsideAndThePanelReturnsToTheAdvertisingAddress)
{
    Site site;
    AdvertisingBrowser browser;
    browser.resize(321, 74);
    browser.show();
    FakeShell shell;
    AdvertisingPanel rule(browser, shell, site.host());
    browser.setNavigationHandler([&rule](const std::string& target) { return rule.aboutToNavigate(target); });
    QSignalSpy shown(&browser, &AdvertisingBrowser::pageShown);

    rule.start(); // returns at once: the page comes while the event loop runs
    ASSERT_TRUE(shown.wait(20000));
    EXPECT_TRUE(browser.toPlainText().contains(q("点击查看优惠活动")));
    EXPECT_TRUE(shell.urls.empty()); // the first load is the program's own
    QTRY_VERIFY_WITH_TIMEOUT(browser.document()->resource(QTextDocument::ImageResource, QUrl("/TAMRELAD/pic.png")).isValid(),
                             20000);

    const QTextCursor link = browser.document()->find(q("优惠"));
    ASSERT_FALSE(link.isNull());
    QTest::mouseClick(browser.viewport(), Qt::LeftButton, {}, browser.cursorRect(link).center());
    EXPECT_EQ(shell.urls, std::vector<std::string>{"http://" + site.host() + "/shop/offer.html"});
    ASSERT_TRUE(shown.wait(20000));
    EXPECT_EQ(browser.currentAddress().toString().toStdString(), "http://" + site.host() + "/TAMRELAD/flash.htm");
    std::vector<std::string> paths = site.paths();
    EXPECT_EQ(paths.front(), "/tamrelad/flash.htm");
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/TAMRELAD/flash.htm"), 1);

    // A link to the advertising address itself stays in the panel and opens nothing outside.
    const QTextCursor again = browser.document()->find(q("再看一次"));
    ASSERT_FALSE(again.isNull());
    QTest::mouseClick(browser.viewport(), Qt::LeftButton, {}, browser.cursorRect(again).center());
    ASSERT_TRUE(shown.wait(20000));
    EXPECT_EQ(shell.urls.size(), 1u);
    paths = site.paths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/TAMRELAD/flash.htm"), 2);
}

TEST(AdvertisingBrowser, AnUnreachablePageLeavesThePanelEmpty)
{
    AdvertisingBrowser browser;
    browser.setHtml(QStringLiteral("old"));
    QSignalSpy shown(&browser, &AdvertisingBrowser::pageShown);
    browser.navigatePanel("http://127.0.0.1:1/tamrelad/flash.htm");
    QTRY_VERIFY_WITH_TIMEOUT(browser.toPlainText().isEmpty(), 20000);
    EXPECT_EQ(shown.count(), 0);
    browser.navigatePanel("file:///etc/hostname"); // never loaded
    EXPECT_TRUE(browser.toPlainText().isEmpty());
}

} // namespace
} // namespace velkora
