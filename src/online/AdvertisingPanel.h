#pragma once
// The advertising panel of the main window: it shows the publisher's advertising page and nothing
// else. Every navigation that leads elsewhere is opened in the user's browser instead, and the
// panel goes back to the advertising page.

#include <string>

namespace velkora {

class Shell;

class AdPanelView {
public:
    virtual ~AdPanelView() = default;
    // Starts loading `address` in the panel; returns at once.
    virtual void navigatePanel(const std::string& address) = 0;
};

class AdvertisingPanel {
public:
    // `siteHost` empty: a build without a site, whose panel shows nothing.
    AdvertisingPanel(AdPanelView& view, Shell& shell, std::string siteHost);

    std::string initialAddress() const;     // where the panel starts
    std::string advertisingAddress() const; // the one address the panel keeps

    // Loads the initial address (a build without a site loads nothing). This first load is the
    // program's own doing, not a navigation of the page, so it is not sent through the rule below.
    void start();
    // A navigation of the panel is about to go to `target` (an absolute address). True when it
    // goes on in the panel (the advertising address itself); otherwise the address has been
    // opened outside and the panel sent back to the advertising address instead.
    bool aboutToNavigate(const std::string& target);

private:
    AdPanelView& view_;
    Shell& shell_;
    std::string siteHost_;
};

} // namespace velkora
