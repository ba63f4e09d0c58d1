#pragma once
// The help window: the page of "help.mht" shown by the program itself, so that help opens for
// every user, whatever browser (if any) the desktop has. Pictures come only from the file itself;
// web links go to the user's browser; nothing else is fetched.

#include <QTextBrowser>
#include <QUrl>

#include <map>
#include <string>

#include "mainwindow/HelpPage.h"

namespace velkora {

class HelpBrowser final : public QTextBrowser {
    Q_OBJECT
public:
    explicit HelpBrowser(QWidget* parent = nullptr);
    // Shows the page; false when the file holds no page.
    bool showPage(const std::string& fileBytes);
    QVariant loadResource(int type, const QUrl& name) override;

signals:
    void webLinkClicked(const QUrl& url);

private:
    std::map<QString, QByteArray> resources_; // by location, content id ("cid:...") and file name
};

// Opens the help window for the file at `path` (reading it anew), or brings the open one to the
// front; false when the file cannot be read or holds no page.
bool showHelpWindow(const std::string& path);

// The page's text decoded by its charset: UTF-8, the GB family (gb2312, gbk, gb18030), or what
// Qt knows by that name; Latin-1 for anything else.
QString decodeHelpText(const std::string& bytes, const std::string& charset);

} // namespace velkora
