#include "app/store/StorePageScreens.h"

#include "app/content/StoreItemReports.h"
#include "app/mainwindow/BramelAppScreens.h"
#include "app/store/BramelShopViewController.h"
#include "core/content/BramelStoreItemDescriptor.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Device.h"
#include "platform/ui/ScreenCapture.h"

#include <algorithm>

#include <map>
#include <string>
#include <vector>

namespace vesk::morv {

namespace ui = orvane::platform::ui;

namespace {

// The cards the pictures begin with: one discontinued, one essential, one to download.
std::vector<std::string> pictureTitles() {
    std::vector<std::string> titles{"Bowed Texture Collection", "Tine Electric", "Vintage Keys"};
    for (const std::string& title : BramelStoreItemDescriptor::allItemNames())
        if (std::find(titles.begin(), titles.end(), title) == titles.end())
            titles.push_back(title);
    return titles;
}

// A picture shows where the fades end.
void finishAnimations(ui::View& view) {
    view.layer().removeAllAnimations();
    for (const auto& subview : view.subviews())
        finishAnimations(*subview);
}

// Lays the page out at the device's size, so its cards exist before the picture is taken.
void layOut(BramelShopViewController& page) {
    page.view()->setFrame({{0, 0}, ui::Device::screenSize(ui::Device::idiom())});
    page.view()->setSafeAreaInsets(ui::Device::safeAreaInsets(ui::Device::idiom()));
    page.view()->layoutIfNeeded();
    page.collectionTable().layoutIfNeeded();
    finishAnimations(*page.view());
}

std::shared_ptr<BramelShopViewController> makePicturePage() {
    StorePageServices services;
    // The pictures show the catalogue, not this machine's container.
    services.hasContainer = [] { return true; };
    services.freeSpaceInGBs = [] { return 1000.0f; };
    auto page = std::make_shared<BramelShopViewController>(services);
    std::map<std::string, std::vector<std::string>> descs = page->filter().descs();
    descs[BramelStoreItemDescriptorFilter::kAll] = pictureTitles();
    page->filter().setDescs(std::move(descs));
    layOut(*page);
    return page;
}

orvane::platform::foundation::Notification progressReport(const std::string& name, float progress) {
    orvane::platform::foundation::Notification n;
    n.name = kBramelStoreItemDownloadUpdated;
    n.userInfo = {{kBramelStoreItemName, name}, {kBramelStoreItemProgress, progress}};
    return n;
}

} // namespace

void RegisterStorePage(vesk::bramel::BramelAppScreens& screens) {
    screens.storePage = [](const vesk::bramel::BramelAppContext&) -> std::shared_ptr<ui::ViewController> {
        return std::make_shared<BramelShopViewController>();
    };
}

void RegisterStorePageScreens(ui::ScreenRegistry& registry) {
    // The main window's pictures show this page on their Store page, as the program does.
    if (!vesk::bramel::AppScreens().storePage)
        RegisterStorePage(vesk::bramel::AppScreens());
    registry.add({"store-page", [](const ui::ScreenEnvironment&) -> std::shared_ptr<ui::ViewController> {
                      return makePicturePage();
                  }});
    // The row moved sideways to its second card (a drag or a wheel turn does it), whole on phones too.
    registry.add(
        {"store-page-second-card", [](const ui::ScreenEnvironment&) -> std::shared_ptr<ui::ViewController> {
             auto page = makePicturePage();
             page->collectionTable().scrollToItem({0, 1}, ui::CollectionScrollPosition::Left, false);
             page->collectionTable().layoutIfNeeded();
             return page;
         }});
    registry.add(
        {"store-page-progress", [](const ui::ScreenEnvironment&) -> std::shared_ptr<ui::ViewController> {
             auto page = makePicturePage();
             page->updateDownloadView(progressReport("Vintage Keys", 0.8f));
             page->updateDownloadView(progressReport("Chamber String Ensemble", 0.3f));
             finishAnimations(*page->view());
             return page;
         }});
}

} // namespace vesk::morv
