#pragma once
// The about window: a banner, the credits, what the program is for, a link to the publisher's web
// site and a button that closes it.

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "mainwindow/WindowShell.h"
#include "platform/files/RunDir.h"

namespace velkora {

class AboutWindow final : public QDialog {
    Q_OBJECT
public:
    static constexpr int Width = 338;
    static constexpr int Height = 353;

    // `openSite` runs when the link to the web site is clicked.
    AboutWindow(const std::string& siteHost, std::function<void()> openSite, QWidget* parent = nullptr);

    // Two lines under the description, `标签4` and `标签5`: whether this run keeps its files beside
    // the program (portable) or in the user's data folder (installed), and that folder.
    void showRunFolders(const RunFolders& folders);
};

// Opens the about window modal over the main window and returns when it is closed.
class QtAboutWindowOpener final : public AboutWindowOpener {
public:
    QtAboutWindowOpener(QWidget& owner, std::string siteHost);
    // What the window's link does: open the publisher's web site.
    void setOpenSite(std::function<void()> openSite) { openSite_ = std::move(openSite); }
    // Where this run keeps its files, shown in the window.
    void setRunFolders(RunFolders folders) { folders_ = std::move(folders); }
    void openAboutWindow() override;

private:
    QWidget& owner_;
    std::string siteHost_;
    std::function<void()> openSite_;
    std::optional<RunFolders> folders_;
};

} // namespace velkora
