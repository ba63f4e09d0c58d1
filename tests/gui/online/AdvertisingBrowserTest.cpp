// The advertising panel off screen against a site on 127.0.0.1: the page loads without the window
// waiting, its picture arrives, and a clicked link is opened outside while the panel goes back to
// the advertising address.

#include "platform/browser/AdvertisingBrowser.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <httplib.h>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include "carddata/Text.h"
#include "gui/mainwindow/GuiSupport.h"
#include "online/AdvertisingPanel.h"
#include "support/Fakes.h"
#include "support/http/BlankPng.h"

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

// A site on 127.0.0.1 serving fixed resources by path; every request is recorded with whether it
// carried credentials.
class Site {
public:
    struct Resource {
        std::string body;
        std::string type;
    };

    Site()
    {
        server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            paths_.push_back(request.path);
            credentials_ = credentials_ || request.has_header("Authorization");
            const auto found = resources_.find(request.path);
            if (found == resources_.end())
                response.status = 404;
            else
                response.set_content(found->second.body, found->second.type.c_str());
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
    void serve(const std::string& path, Resource resource)
    {
        std::lock_guard lock(mutex_);
        resources_[path] = std::move(resource);
    }
    // The advertising page at both of its addresses.
    void serveAdvertising(const std::string& utf8Page)
    {
        const Resource page{utf8ToGb(utf8Page), "text/html; charset=gbk"};
        serve("/tamrelad/flash.htm", page);
        serve("/TAMRELAD/flash.htm", page);
    }
    std::vector<std::string> paths() const
    {
        std::lock_guard lock(mutex_);
        return paths_;
    }
    bool credentialsSeen() const
    {
        std::lock_guard lock(mutex_);
        return credentials_;
    }

private:
    std::map<std::string, Resource> resources_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> paths_;
    bool credentials_ = false;
};


// The panel of the main window, its rule, and the addresses opened outside.
struct Panel {
    explicit Panel(const std::string& host) : rule(browser, shell, host)
    {
        browser.resize(321, 74);
        browser.show();
        browser.setNavigationHandler([this](const std::string& target) { return rule.aboutToNavigate(target); });
    }
    AdvertisingBrowser browser;
    FakeShell shell;
    AdvertisingPanel rule;
};

// Clicks into the text `utf8` (after its first character, so inside a link that it is the whole
// of).
void clickText(AdvertisingBrowser& browser, const char* utf8)
{
    QTextCursor at = browser.document()->find(q(utf8));
    ASSERT_FALSE(at.isNull()) << utf8;
    at.setPosition(at.selectionStart() + 1);
    QTest::mouseClick(browser.viewport(), Qt::LeftButton, {}, browser.cursorRect(at).center());
}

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
    site.serveAdvertising("<html><body><img src=\"/TAMRELAD/pic.png\" width=\"20\" height=\"20\">"
                          "<a href=\"/shop/offer.html\">点击查看优惠活动</a> "
                          "<a href=\"/TAMRELAD/flash.htm\">再看一次</a></body></html>");
    site.serve("/TAMRELAD/pic.png", {redPng(), "image/png"});
    Panel panel(site.host());
    AdvertisingBrowser& browser = panel.browser;
    QSignalSpy shown(&browser, &AdvertisingBrowser::pageShown);

    panel.rule.start(); // returns at once: the page comes while the event loop runs
    ASSERT_TRUE(shown.wait(20000));
    EXPECT_TRUE(browser.toPlainText().contains(q("点击查看优惠活动")));
    EXPECT_TRUE(panel.shell.urls.empty()); // the first load is the program's own
    QTRY_VERIFY_WITH_TIMEOUT(browser.document()->resource(QTextDocument::ImageResource, QUrl("/TAMRELAD/pic.png")).isValid(),
                             20000);

    clickText(browser, "优惠");
    EXPECT_EQ(panel.shell.urls, std::vector<std::string>{"http://" + site.host() + "/shop/offer.html"});
    ASSERT_TRUE(shown.wait(20000));
    EXPECT_EQ(browser.currentAddress().toString().toStdString(), "http://" + site.host() + "/TAMRELAD/flash.htm");
    std::vector<std::string> paths = site.paths();
    EXPECT_EQ(paths.front(), "/tamrelad/flash.htm");
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/TAMRELAD/flash.htm"), 1);

    // A link to the advertising address itself stays in the panel and opens nothing outside.
    clickText(browser, "再看一次");
    ASSERT_TRUE(shown.wait(20000));
    EXPECT_EQ(panel.shell.urls.size(), 1u);
    paths = site.paths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/TAMRELAD/flash.htm"), 2);
}

TEST(AdvertisingBrowser, TheRuleSeesEachLinkAsThePageWroteIt)
{
    // Written with the scheme or the host in capitals, the advertising address is another address,
    // byte for byte, and is opened outside like any other; only the exact text stays in the panel.
    Site site;
    const std::string ad = site.host() + "/TAMRELAD/flash.htm";
    struct Link {
        std::string href;
        bool outside;
    };
    const Link links[] = {{"HTTP://" + ad, true},
                          {"Http://" + ad, true},
                          {"http://" + ad + "?", true},
                          {"http://" + ad, false},
                          {"/TAMRELAD/flash.htm", false}}; // relative to the page: the exact address
    std::string page = "<html><body>";
    for (std::size_t i = 0; i < std::size(links); ++i)
        page += "<a href=\"" + links[i].href + "\">link" + std::to_string(i) + "</a><br>";
    site.serveAdvertising(page + "</body></html>");
    Panel panel(site.host());
    QSignalSpy shown(&panel.browser, &AdvertisingBrowser::pageShown);
    panel.rule.start();
    ASSERT_TRUE(shown.wait(20000));
    for (std::size_t i = 0; i < std::size(links); ++i) {
        SCOPED_TRACE(links[i].href);
        panel.shell.urls.clear();
        clickText(panel.browser, ("link" + std::to_string(i)).c_str());
        EXPECT_EQ(panel.shell.urls, links[i].outside ? std::vector<std::string>{links[i].href} : std::vector<std::string>{});
        // Either way the panel loads the advertising address again.
        ASSERT_TRUE(shown.wait(20000));
        EXPECT_EQ(panel.browser.currentAddress().toString().toStdString(), "http://" + ad);
    }
    // Chosen with the keyboard (Tab to the first link, Enter), the link is seen as written too.
    panel.shell.urls.clear();
    panel.browser.activateWindow();
    panel.browser.setFocus();
    QTest::keyClick(&panel.browser, Qt::Key_Tab);
    QTest::keyClick(&panel.browser, Qt::Key_Return);
    EXPECT_EQ(panel.shell.urls, std::vector<std::string>{links[0].href});
}

TEST(AdvertisingBrowser, APictureIsTakenOnlyWithinTheDecodedBudgets)
{
    // Small on the wire, large once decoded: 5,600 x 5,600 is 125 MB, 3,000 x 3,000 passes the
    // 4 megapixels of one picture, and of the 1,500 x 1,500 ones (9 MB each) only one fits the
    // 16 MB of the page's pictures together. A picture that names a user is never asked for.
    Site site;
    std::string page = "<html><body>";
    const auto picture = [&](const std::string& path, std::uint32_t side) {
        site.serve(path, {blankPng(side, side), "image/png"});
        page += "<img src=\"" + path + "\" width=\"10\" height=\"10\">";
    };
    picture("/huge.png", 5600);
    picture("/large.png", 3000);
    for (int i = 0; i < 4; ++i)
        picture("/medium" + std::to_string(i) + ".png", 1500);
    picture("/small.png", 20);
    site.serve("/named.png", {redPng(), "image/png"});
    page += "<img src=\"http://user:secret@" + site.host() + "/named.png\">";
    site.serveAdvertising(page + "</body></html>");

    Panel panel(site.host());
    QSignalSpy settled(&panel.browser, &AdvertisingBrowser::picturesSettled);
    panel.rule.start();
    ASSERT_TRUE(settled.wait(60000));
    const auto taken = [&](const std::string& path) {
        return panel.browser.document()->resource(QTextDocument::ImageResource, QUrl(QString::fromStdString(path))).isValid();
    };
    EXPECT_FALSE(taken("/huge.png"));
    EXPECT_FALSE(taken("/large.png"));
    int medium = 0;
    for (int i = 0; i < 4; ++i)
        medium += taken("/medium" + std::to_string(i) + ".png") ? 1 : 0;
    EXPECT_EQ(medium, 1);
    EXPECT_TRUE(taken("/small.png")); // fits beside any one of them
    const std::vector<std::string> paths = site.paths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/named.png"), 0);
    EXPECT_FALSE(site.credentialsSeen());
}

TEST(AdvertisingBrowser, APageThatWouldHoldTheWindowIsLeftOut)
{
    // Tables nested twenty deep keep Qt's layout busy for minutes; the panel stays empty instead.
    Site site;
    std::string page;
    for (int i = 0; i < 20; ++i)
        page += "<table><tr><td>";
    site.serveAdvertising(page + "deep");
    Panel panel(site.host());
    panel.browser.setHtml(QStringLiteral("old"));
    QSignalSpy empty(&panel.browser, &AdvertisingBrowser::pageLeftEmpty);
    panel.rule.start();
    ASSERT_TRUE(empty.wait(20000));
    EXPECT_TRUE(panel.browser.toPlainText().isEmpty());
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
