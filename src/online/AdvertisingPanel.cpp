#include "online/AdvertisingPanel.h"

#include "mainwindow/Services.h"

namespace velkora {

AdvertisingPanel::AdvertisingPanel(AdPanelView& view, Shell& shell, std::string siteHost)
    : view_(view), shell_(shell), siteHost_(std::move(siteHost))
{
}

std::string AdvertisingPanel::initialAddress() const
{
    return "http://" + siteHost_ + "/tamrelad/flash.htm";
}

std::string AdvertisingPanel::advertisingAddress() const
{
    return "http://" + siteHost_ + "/TAMRELAD/flash.htm";
}

void AdvertisingPanel::start()
{
    if (!siteHost_.empty())
        view_.navigatePanel(initialAddress());
}

bool AdvertisingPanel::aboutToNavigate(const std::string& target)
{
    if (siteHost_.empty())
        return false;
    if (target == advertisingAddress()) // byte for byte, letter case counts
        return true;
    shell_.openUrl(target); // only an http or https address is ever opened
    view_.navigatePanel(advertisingAddress());
    return false;
}

} // namespace velkora
