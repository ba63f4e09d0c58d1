/*
 * Tests AdvertisingPanel with a fake panel that records what it loads and the shared fake shell
 * that records the addresses it opens. A navigation stays in the panel only when its target
 * matches byte for byte the address with the uppercase folder. Any other target is refused and
 * handed to the shell, and the panel is loaded back at that address. start loads a
 * lowercase-folder address only when a site host is given; with no host the panel loads nothing
 * and refuses every navigation without opening anything.
 */
#include "online/AdvertisingPanel.h"

#include <gtest/gtest.h>

#include "support/Fakes.h"

namespace velkora {
namespace {

using testing::FakeShell;

class FakePanel final : public AdPanelView {
public:
    void navigatePanel(const std::string& address) override { loads.push_back(address); }
    std::vector<std::string> loads;
};

struct NavigationCase {
    const char* target;
    bool openedOutside;
};

class PanelNavigation : public ::testing::TestWithParam<NavigationCase> {};

// aboutToNavigate returns true to let the panel follow. For a foreign target the test expects
// exactly one shell open and one reload; for the exact address it expects neither.
TEST_P(PanelNavigation, OnlyTheExactAdvertisingAddressStaysInThePanel)
{
    FakePanel panel;
    FakeShell shell;
    AdvertisingPanel ad(panel, shell, "site.example:8080");
    EXPECT_EQ(ad.aboutToNavigate(GetParam().target), !GetParam().openedOutside);
    if (GetParam().openedOutside) {
        EXPECT_EQ(shell.urls, std::vector<std::string>{GetParam().target});
        EXPECT_EQ(panel.loads, std::vector<std::string>{"http://site.example:8080/TAMRELAD/flash.htm"});
    } else {
        EXPECT_TRUE(shell.urls.empty());
        EXPECT_TRUE(panel.loads.empty());
    }
}

// A different case in the host or folder, or an added fragment, is enough to make a target
// foreign.
INSTANTIATE_TEST_SUITE_P(
    Targets, PanelNavigation,
    ::testing::Values(NavigationCase{"http://site.example:8080/TAMRELAD/flash.htm", false},
                      // the initial address differs in the case of its folder: foreign
                      NavigationCase{"http://site.example:8080/tamrelad/flash.htm", true},
                      NavigationCase{"http://SITE.example:8080/TAMRELAD/flash.htm", true},
                      NavigationCase{"http://site.example:8080/TAMRELAD/flash.htm#top", true},
                      NavigationCase{"http://shop.example/offer?id=7", true},
                      // handed to the shell, which opens only http and https
                      NavigationCase{"javascript:alert(1)", true}));

// The first load goes straight to the panel, not through aboutToNavigate.
TEST(AdvertisingPanel, StartsAtTheInitialAddressOnlyWithASite)
{
    FakePanel panel;
    FakeShell shell;
    AdvertisingPanel ad(panel, shell, "site.example");
    ad.start();
    EXPECT_EQ(panel.loads, std::vector<std::string>{"http://site.example/tamrelad/flash.htm"});
    EXPECT_TRUE(shell.urls.empty()); // the first load is not a foreign navigation

    FakePanel none;
    // With an empty host, start does nothing and even an outside address is neither followed nor
    // opened.
    AdvertisingPanel dormant(none, shell, "");
    dormant.start();
    EXPECT_FALSE(dormant.aboutToNavigate("http://shop.example/"));
    EXPECT_TRUE(none.loads.empty());
    EXPECT_TRUE(shell.urls.empty());
}

} // namespace
} // namespace velkora
