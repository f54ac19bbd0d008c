// The package page: the command rule over the catalogue, the cards' look, the category bar, the
// progress overlay, and downloads from a local HTTPS server (installed, cancelled, refused for lack of
// space before any request).
#include "app/content/OrvaneAssetPackStore.h"
#include "app/content/OrvaneParse.h"
#include "app/content/PXStoreItemList.h"
#include "app/content/StoreItemReports.h"
#include "app/mainwindow/BramelAppScreens.h"
#include "app/mainwindow/BramelMainViewController.h"
#include "app/store/BramelShopViewController.h"
#include "app/store/StorePageScreens.h"
#include "core/container/OrvaneLocalizedMessage.h"
#include "core/content/BramelStoreItemDescriptor.h"
#include "core/content/ContentManifest.h"
#include "core/pcm/OrvanePCMFileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/UrlSession.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageRenderer.h"
#include "platform/ui/ScreenCapture.h"
#include "platform/ui/TableView.h"
#include "tests/app/content/ContentTestSupport.h"
#include "tests/app/hosting/AppFileTestSupport.h"
#include "tests/app/store/StoreTestSupport.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

namespace fs = std::filesystem;
namespace ui = orvane::platform::ui;
using namespace vesk::morv;
using orvane::contenttest::generateArchive;
using orvane::contenttest::serverRequest;
using orvane::contenttest::TestServer;
using orvane::platform::foundation::Notification;
using orvane::platform::foundation::NotificationCenter;
using orvane::platform::foundation::UserDefaults;

// These titles are looked up in the real catalogue, and the card checks rely on their flags there.
// If the catalogue changes one of them, pick another title with the same flags.
constexpr const char* kDiscontinued = "Bowed Texture Collection";
constexpr const char* kEssential = "Concert Grand";
constexpr const char* kNoSoundData = "World Plucked Strings";
constexpr const char* kDownload = "Chamber String Ensemble"; // sound data 16, its own folder
// Used both to generate the archives and to ask whether the sound data is installed, so it must
// stay the index the catalogue gives to kDownload.
constexpr std::uint64_t kDownloadIndex = 16;

std::string message(std::uint32_t id) {
    return std::string(OrvaneLocalizedMessage::getText(id));
}

// Builds a report that can be posted or handed straight to updateDownloadView. The name parameter
// is a std::string, so a char constant is converted before it goes into userInfo; the failure
// report posted by hand further down does that conversion itself.
Notification progressReport(const std::string& name, float progress) {
    Notification n;
    n.name = kBramelStoreItemDownloadUpdated;
    n.userInfo = {{kBramelStoreItemName, name}, {kBramelStoreItemProgress, progress}};
    return n;
}

// The archives and the HTTPS server are made once for the suite, while the settings, stores, page
// and window are new for each test. Tests call open() to build the page, then drive it through its
// buttons or through notifications and step clock_ to let the results arrive.
class StorePageTest : public orvane::testsupport::AppRootsTest {
protected:
    static void SetUpTestSuite() {
        AppRootsTest::SetUpTestSuite();
        fixtures_ = new orvane::testing::TemporaryDirectory();
        const fs::path docs = fixtures_->path() / "docs" / "orvane";
        fs::create_directories(docs);
        // Both archives carry the same sound data and differ in their root name, so a test picks
        // one by the identifier it gives to open().
        for (const char* id : {"org.test.page", "org.test.pageslow"}) {
            ASSERT_TRUE(generateArchive({"--archive", (docs / (std::string(id) + ".zip")).string(), "--root",
                                         id, "--pcm-index", std::to_string(kDownloadIndex), "--only", "9"}));
        }
        // This archive alone gets a mode file beside it. The cancel test downloads it, because it
        // has to press Cancel while the transfer is still under way.
        orvane::testing::writeTextFile(docs / "org.test.pageslow.zip.mode", "slow");
        server_ = new TestServer("files", fixtures_->path() / "cert", fixtures_->path() / "docs");
    }
    static void TearDownTestSuite() {
        // The server goes first, since its certificate and documents lie in the temporary
        // directory deleted next.
        delete server_;
        delete fixtures_;
        AppRootsTest::TearDownTestSuite();
    }
    void SetUp() override {
        AppRootsTest::SetUp();
        ASSERT_TRUE(server_->running());
        // The server outlives a single test, and so would its log. Removing it lets requests()
        // report on the current test alone; a log that does not exist yet is no error here.
        fs::remove(fixtures_->path() / "docs" / "requests.log");
        defaults_ = std::make_unique<UserDefaults>("store-test", Root("config") / "store-test.plist");
        defaults_->setString(kContentServerAddressKey, server_->base() + "/");
        // The CA file is the certificate from the server's own folder, so that the client can
        // accept this server over HTTPS.
        defaults_->setString(kContentCAFileKey, (fixtures_->path() / "cert" / "cert.pem").string());
        parse_ = std::make_unique<OrvaneParse>(*defaults_, Root("library") / "Resource",
                                               NotificationCenter::defaultCenter());
        packs_ = std::make_unique<OrvaneAssetPackStore>(*defaults_, Root("bundle") / "AssetPacks",
                                                        Root("library") / "AssetPacks");
    }
    void TearDown() override {
        // The list is still null if a test ended before building it. Running downloads are
        // cancelled while the page and the stores they report to still exist.
        if (list_)
            list_->cancelAll();
        // The page was given a raw pointer to the list, so the window and the page are released
        // before the list.
        window_.reset();
        page_.reset();
        list_.reset();
    }
    // The page in a pad window, its first cards the titles given, downloading `identifier` for kDownload.
    void open(std::vector<std::string> titles, const std::string& identifier = "org.test.page",
              float freeSpace = 1000.0f, ui::UserInterfaceIdiom idiom = ui::UserInterfaceIdiom::Pad) {
        // The idiom is set before the page and its window are built, because the layout depends on
        // it. It is a static setting that outlasts the test, which is why the phone tests put Pad
        // back at the end.
        ui::Device::setIdiom(idiom);
        // The store knows a single item, which ties the chosen archive to kDownload. The other
        // titles can be shown but have nothing to download here.
        list_ = std::make_unique<PXStoreItemList>(
            *defaults_, NotificationCenter::defaultCenter(), *parse_, *packs_,
            std::vector<PXStoreItem>{PXStoreItem(identifier, kDownload, 0)});
        StorePageServices services;
        services.storeKit = list_.get();
        services.hasContainer = [] { return true; };
        // The value is captured by copy, because the page calls this long after open() has
        // returned.
        services.freeSpaceInGBs = [freeSpace] { return freeSpace; };
        page_ = std::make_shared<BramelShopViewController>(services);
        // This is a copy of the category lists. Replacing the kAll list in it makes card number i
        // show titles[i], and it is set before the window lays out the first cards.
        auto descs = page_->filter().descs();
        descs[BramelStoreItemDescriptorFilter::kAll] = std::move(titles);
        page_->filter().setDescs(std::move(descs));
        window_ = ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(idiom), page_);
        window_->layoutIfNeeded();
        clock_.advance(0.01);
    }
    // The card of an item, scrolled into view.
    BramelStoreItemCell& card(long item) {
        // The table has cells just for the cards near the visible part. For another card it
        // scrolls without animation and then lays out at once, since the new cell is made during
        // layout.
        if (!page_->collectionTable().cellForItem({0, item})) {
            page_->collectionTable().scrollToItem({0, item}, ui::CollectionScrollPosition::Left, false);
            page_->collectionTable().layoutIfNeeded();
        }
        auto cell = page_->collectionTable().cellForItem({0, item});
        EXPECT_NE(cell, nullptr) << "card " << item;
        return static_cast<BramelStoreItemCell&>(*cell);
    }
    // Null both when nothing is presented and when the presented controller is not an alert, so
    // the tests can use it as a condition to wait for.
    ui::AlertController* alert() {
        return dynamic_cast<ui::AlertController*>(page_->presentedViewController());
    }
    // Steps this test's clock until the condition holds and returns whether it did, so callers
    // wrap it in ASSERT_TRUE to stop on a timeout.
    bool turnUntil(const std::function<bool()>& done) { return orvane::storetest::turnUntil(clock_, done); }
    // A log that is missing reads as an empty string, so "" means that the server has recorded no
    // request since SetUp.
    std::string requests() {
        std::ifstream in(fixtures_->path() / "docs" / "requests.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static inline orvane::testing::TemporaryDirectory* fixtures_ = nullptr;
    static inline TestServer* server_ = nullptr;
    // Members are destroyed in reverse order, so the clock and the defaults, declared first,
    // outlive the stores, the page and the window built on them.
    orvane::testing::UiTestClock clock_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<OrvaneParse> parse_;
    std::unique_ptr<OrvaneAssetPackStore> packs_;
    std::unique_ptr<PXStoreItemList> list_;
    std::shared_ptr<BramelShopViewController> page_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(StorePageTest, CommandRuleOverTheCatalogue) {
    // The columns are tested from left to right. Discontinued wins even over essential and gives
    // 29; essential, missing sound data and already installed give 26. What remains, sound data
    // that is not installed yet, gives 28, the one enabled command in the table.
    const struct {
        bool discontinued, essential, sound, installed;
        std::uint32_t id;
        bool enabled;
    } rule[] = {{true, true, true, false, 29, false},    {true, false, true, false, 29, false},
                {false, true, true, false, 26, false},   {false, true, false, false, 26, false},
                {false, false, false, false, 26, false}, {false, false, true, false, 28, true},
                {false, false, true, true, 26, false}};
    for (const auto& r : rule) {
        const StoreItemCommand c = StoreItemCommandFor(r.discontinued, r.essential, r.sound, r.installed);
        EXPECT_EQ(c.messageId, r.id);
        EXPECT_EQ(c.enabled, r.enabled);
    }
    int essentials = 0;
    for (const auto& row : orvane::content::ContentManifest::Shared().Catalogue())
        essentials += row.essential;
    // A count over the real catalogue: adding or removing an essential item there means changing
    // this number.
    EXPECT_EQ(essentials, 6);

    // One card for each kind of item, in this order, so the indexes 0 to 3 below stand for
    // discontinued, essential, without sound data and downloadable.
    open({kDiscontinued, kEssential, kNoSoundData, kDownload});
    BramelStoreItemCell& discontinued = card(0);
    EXPECT_EQ(discontinued.downloadButton().currentTitle(), message(29));
    EXPECT_FALSE(discontinued.downloadButton().isEnabled());
    EXPECT_DOUBLE_EQ(discontinued.titleLabel().alpha(), 0.7);
    EXPECT_DOUBLE_EQ(discontinued.descView().alpha(), 0.7);
    EXPECT_TRUE(discontinued.demoSongView().view()->isHidden());
    EXPECT_FALSE(discontinued.packageImage().enabled());
    // Its description reaches down over the demo songs' strip.
    EXPECT_EQ(discontinued.descView().frame().maxY(), discontinued.demoSongView().view()->frame().maxY());
    EXPECT_EQ(card(1).downloadButton().currentTitle(), message(26));
    EXPECT_FALSE(card(1).downloadButton().isEnabled());
    // An essential item has a disabled button too, but unlike a discontinued one it is not dimmed
    // and keeps its demo songs.
    EXPECT_DOUBLE_EQ(card(1).titleLabel().alpha(), 1.0);
    EXPECT_FALSE(card(1).demoSongView().view()->isHidden());
    EXPECT_EQ(card(2).downloadButton().currentTitle(), message(26));
    EXPECT_EQ(card(3).downloadButton().currentTitle(), message(28));
    EXPECT_TRUE(card(3).downloadButton().isEnabled());
    EXPECT_EQ(card(1).titleLabel().text(), kEssential);
    const std::string company = BramelStoreItemDescriptor::retrieveDescriptions(kEssential).companyName;
    // With an empty company name the next comparison would also pass on a blank label.
    ASSERT_FALSE(company.empty());
    EXPECT_EQ(card(1).companyLabel().text(), company);
}

TEST_F(StorePageTest, PhoneTitleReadsCompanyAndTitle) {
    open({kEssential}, "org.test.page", 1000.0f, ui::UserInterfaceIdiom::Phone);
    const std::string company = BramelStoreItemDescriptor::retrieveDescriptions(kEssential).companyName;
    // On the phone the company moves into the title line, joined by one space, and its own label
    // is left empty.
    EXPECT_EQ(card(0).titleLabel().text(), company + " " + kEssential);
    EXPECT_EQ(card(0).companyLabel().text(), "");
    EXPECT_EQ(card(0).frame().size.height, 343.0);
    ui::Device::setIdiom(ui::UserInterfaceIdiom::Pad);
}

TEST_F(StorePageTest, CategorySwitchReloadsFromTheFirstCard) {
    ui::Device::setIdiom(ui::UserInterfaceIdiom::Pad);
    // Built by hand and not through open(), which would replace a category list; this test needs
    // the filter's own lists. Nothing is downloaded, so the store has no items.
    list_ = std::make_unique<PXStoreItemList>(*defaults_, NotificationCenter::defaultCenter(), *parse_,
                                              *packs_, std::vector<PXStoreItem>{});
    StorePageServices services;
    services.storeKit = list_.get();
    page_ = std::make_shared<BramelShopViewController>(services);
    window_ = ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(ui::UserInterfaceIdiom::Pad), page_);
    window_->layoutIfNeeded();
    const auto& buttons = page_->itemFilterButtons();
    ASSERT_GE(buttons.size(), 3u);
    // The row is scrolled away from the start first, so that the zero offset checked below can
    // come from nothing but the category switch.
    page_->collectionTable().setContentOffset({900, 0});
    page_->filterButtonPushed(*buttons[2]);
    window_->layoutIfNeeded();
    EXPECT_EQ(page_->filter().currentFilter(), buttons[2]->currentTitle());
    EXPECT_EQ(page_->collectionTable().contentOffset().x, 0.0);
    int selected = 0;
    // Each selected button adds one, so a sum of 1 proves that the earlier selection was cleared.
    for (const auto& b : buttons)
        selected += b->isSelected();
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(buttons[2]->isSelected());
    EXPECT_EQ(card(0).itemName(), page_->filter().titleWithItemOrder(0));
}

// Reports go straight to updateDownloadView here, so no notification has to be delivered and the
// clock need not move.
TEST_F(StorePageTest, OverlayShowsTheLeastAdvancedDownload) {
    open({kDownload});
    page_->updateDownloadView(progressReport("A", 0.8f));
    // The overlay shows the minimum over the names reported so far: of 0.8 for A and 0.3 for B it
    // takes 0.3 and reads "30 %".
    page_->updateDownloadView(progressReport("B", 0.3f));
    ASSERT_NE(page_->indicatorView(), nullptr);
    // Mode 1 stands for downloads the page learned of through reports; pressing a card's button
    // gives mode 2, and 0 means none is running.
    EXPECT_EQ(page_->qMode(), 1);
    EXPECT_EQ(page_->indicatorView()->indicator()->valueText(), "30 %");
    EXPECT_EQ(page_->indicatorView()->indicator()->title(), "Downloading...");
    ASSERT_NE(page_->cancelButton(), nullptr);
    EXPECT_EQ(page_->cancelButton()->currentTitle(), message(15));
    // The percentage is cut off, not rounded, so 0.999 reads 99 and the overlay does not claim 100
    // too early. Values outside 0 to 1 are clamped first: 1.7 reads 100 and -0.4 reads 0.
    const struct {
        float progress;
        const char* text;
    } cases[] = {{0.999f, "99 %"}, {0.5f, "50 %"}, {1.7f, "100 %"}, {-0.4f, "0 %"}, {0.0f, "0 %"}};
    for (const auto& c : cases) {
        page_->indicatorView()->setProgress(c.progress);
        EXPECT_EQ(page_->indicatorView()->indicator()->valueText(), c.text) << c.progress;
    }
    // A report with a value out of range counts as its clamped value.
    page_->updateDownloadView(progressReport("A", 7.0f));
    // B must be raised as well, since its earlier 0.3 would still be the least. A's 7.0 counts as
    // 1.0, so the minimum of the two is 1.0.
    page_->updateDownloadView(progressReport("B", 1.0f));
    EXPECT_EQ(page_->indicatorView()->indicator()->valueText(), "100 %");
}

TEST_F(StorePageTest, ReportsWhileHiddenAreNotRecorded) {
    open({kDownload});
    // Called by hand, as the page stays in its window; this is what makes it ignore reports.
    page_->viewDidDisappear(false);
    NotificationCenter::defaultCenter().post(progressReport("A", 0.5f));
    // Posted reports take effect on a later turn of the clock, so time has to pass before the
    // missing overlay means anything.
    clock_.advance(0.1);
    clock_.advance(0.1);
    EXPECT_EQ(page_->indicatorView(), nullptr);
    page_->viewWillAppear(false);
    // The report sent while hidden is not made up for on return; it takes a new one to create the
    // overlay.
    NotificationCenter::defaultCenter().post(progressReport("A", 0.5f));
    ASSERT_TRUE(turnUntil([&] { return page_->indicatorView() != nullptr; }));
    EXPECT_EQ(page_->indicatorView()->indicator()->valueText(), "50 %");
}

TEST_F(StorePageTest, DownloadInstallsThenShowsCompletedAfterTheFade) {
    open({kDownload});
    ASSERT_EQ(card(0).downloadButton().currentTitle(), message(28));
    card(0).downloadButton().sendActions(ui::ControlEvent::TouchUpInside);
    // The mode and the disabled button are set within the press itself, before the clock moves, so
    // a second press cannot start the same download again.
    EXPECT_EQ(page_->qMode(), 2);
    EXPECT_FALSE(card(0).downloadButton().isEnabled());
    // The mode returns to 0 as soon as the download ends, while the overlay is still fading, so it
    // serves as the signal that the sound data is in place.
    ASSERT_TRUE(turnUntil([&] { return page_->qMode() == 0; }));
    EXPECT_TRUE(OrvanePCMFileManager::isSharedPCMInstalled(kDownloadIndex));
    // The overlay fades out; the alert comes a second after the fade.
    EXPECT_EQ(alert(), nullptr);
    // A hundredth past the fade is enough to have the overlay removed.
    clock_.advance(BramelShopViewController::kFadeOutSeconds + 0.01);
    EXPECT_EQ(page_->indicatorView(), nullptr);
    // That makes 0.81 seconds since the fade ended, still short of the full second, so the alert
    // must not be up yet.
    clock_.advance(0.8);
    EXPECT_EQ(alert(), nullptr);
    ASSERT_TRUE(turnUntil([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->title(), kDownload);
    EXPECT_EQ(alert()->message(), message(40));
    // The card is read after a layout pass, so that its button reflects the new state: now
    // installed, it falls under message 26 and is disabled.
    window_->layoutIfNeeded();
    EXPECT_EQ(card(0).downloadButton().currentTitle(), message(26));
    EXPECT_FALSE(card(0).downloadButton().isEnabled());
}

TEST_F(StorePageTest, CancelEndsWithTheFailedReport) {
    open({kDownload}, "org.test.pageslow");
    card(0).downloadButton().sendActions(ui::ControlEvent::TouchUpInside);
    // The Cancel button comes with the overlay, which does not exist right after the press, so the
    // test waits for it.
    ASSERT_TRUE(turnUntil([&] { return page_->cancelButton() != nullptr; }));
    page_->cancelButton()->sendActions(ui::ControlEvent::TouchUpInside);
    // Cancel itself leaves the overlay: the route's report ends it.
    EXPECT_NE(page_->indicatorView(), nullptr);
    ASSERT_TRUE(turnUntil([&] { return alert() != nullptr; }));
    // The text comes from the download route and is not fixed here; it just has to say something.
    EXPECT_FALSE(alert()->message().empty());
    ASSERT_TRUE(turnUntil([&] { return page_->indicatorView() == nullptr; }));
    EXPECT_EQ(page_->qMode(), 0);
    window_->layoutIfNeeded();
    // After a cancel the card offers the download again, and nothing may be left installed.
    EXPECT_EQ(card(0).downloadButton().currentTitle(), message(28));
    EXPECT_TRUE(card(0).downloadButton().isEnabled());
    EXPECT_FALSE(OrvanePCMFileManager::isSharedPCMInstalled(kDownloadIndex));
}

TEST_F(StorePageTest, DownloadNotStartedHereEndsOnItsFailure) {
    open({kDownload});
    // No button was pressed, so the page takes up a download begun elsewhere and stays in mode 1.
    NotificationCenter::defaultCenter().post(progressReport(kDownload, 0.2f));
    ASSERT_TRUE(turnUntil([&] { return page_->indicatorView() != nullptr; }));
    EXPECT_EQ(page_->qMode(), 1);
    // The failure carries the same name as the progress report, which lets the page end that
    // download. Its error text is shown unchanged as the alert's message.
    NotificationCenter::defaultCenter().post(
        kBramelStoreItemDownloadFailed, nullptr,
        {{kBramelStoreItemName, std::string(kDownload)},
         {kBramelStoreItemError, std::string("the pack could not be fetched")}});
    ASSERT_TRUE(turnUntil([&] { return page_->indicatorView() == nullptr && alert() != nullptr; }));
    EXPECT_EQ(alert()->message(), "the pack could not be fetched");
    EXPECT_EQ(page_->qMode(), 0);
}

TEST_F(StorePageTest, StorageCheckRunsBeforeEveryDownload) {
    // A thousandth of a gigabyte free is too little for the item, so the press ends in a warning
    // and not in a download.
    open({kDownload}, "org.test.page", 0.001f);
    card(0).downloadButton().sendActions(ui::ControlEvent::TouchUpInside);
    ASSERT_TRUE(turnUntil([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->title(), message(30));
    EXPECT_EQ(alert()->message(), BramelStoreItemDescriptor::retrieveWarningMessage(kDownload));
    // The check comes before the page changes any state: the mode stays 0 and the button remains
    // enabled for another try.
    EXPECT_EQ(page_->qMode(), 0);
    EXPECT_TRUE(card(0).downloadButton().isEnabled());
    // Gives a request, had one been started, time to show up in the server's log.
    clock_.advance(1.0);
    EXPECT_EQ(requests(), "");

    // Answers the first alert, so that the one awaited below belongs to the second page.
    alert()->performAction(0);
    clock_.advance(1.0);
    list_ = std::make_unique<PXStoreItemList>(
        *defaults_, NotificationCenter::defaultCenter(), *parse_, *packs_,
        std::vector<PXStoreItem>{PXStoreItem("org.test.page", kDownload, 0)});
    StorePageServices services;
    services.storeKit = list_.get();
    // Services are handed over when the page is constructed, so the case without a container needs
    // a new page. It is built directly because open() provides a container.
    services.hasContainer = [] { return false; };
    page_ = std::make_shared<BramelShopViewController>(services);
    window_ = ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(ui::UserInterfaceIdiom::Pad), page_);
    window_->layoutIfNeeded();
    // The refusal is returned at once, while the alert that explains it appears on a later turn of
    // the clock.
    EXPECT_FALSE(page_->checkAvailability(kDownload));
    ASSERT_TRUE(turnUntil([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->title(), message(23));
    EXPECT_EQ(alert()->message(), message(24));
    EXPECT_EQ(requests(), "");
}

// The main window with the program's store page: a progress report brings the package page forward, a
// report that arrives before it exists is not recorded, and the next one makes the overlay.
TEST(StorePageInMainWindow, ProgressReportBringsThePageForward) {
    orvane::testing::UiTestClock clock;
    orvane::testing::TemporaryDirectory home;
    UserDefaults defaults("store-main-window-test", home.path() / "defaults.plist");
    // AppScreens() returns a reference to shared state, so a copy is kept and written back at the
    // end; otherwise later tests would see the store page registered here.
    const vesk::bramel::BramelAppScreens saved = vesk::bramel::AppScreens();
    // Registered before the main window is built, so that the main window can create this page
    // when a report calls for it.
    vesk::morv::RegisterStorePage(vesk::bramel::AppScreens());
    auto main = std::make_shared<vesk::bramel::BramelMainViewController>(vesk::bramel::BramelAppContext{},
                                                                         nullptr, defaults);
    auto window = ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(ui::UserInterfaceIdiom::Pad), main);
    ASSERT_EQ(main->pageType(), 1);
    NotificationCenter::defaultCenter().post(progressReport("Vintage Keys", 0.4f));
    // Page type 2 is the package page. The report alone causes the switch, and the page controller
    // is fetched after it.
    ASSERT_TRUE(orvane::storetest::turnUntil(clock, [&] { return main->pageType() == 2; }));
    auto* page = dynamic_cast<BramelShopViewController*>(main->shopViewController().get());
    ASSERT_NE(page, nullptr);
    clock.advance(0.5);
    // The first report was spent on bringing the page forward: half a second later there is still
    // no overlay with its 40 percent.
    EXPECT_EQ(page->indicatorView(), nullptr);
    NotificationCenter::defaultCenter().post(progressReport("Vintage Keys", 0.75f));
    ASSERT_TRUE(orvane::storetest::turnUntil(clock, [&] { return page->indicatorView() != nullptr; }));
    EXPECT_EQ(page->qMode(), 1);
    EXPECT_EQ(page->indicatorView()->indicator()->valueText(), "75 %");
    // Released by hand so that both are gone before the screens are restored and the defaults they
    // use are destroyed.
    window.reset();
    main.reset();
    vesk::bramel::AppScreens() = saved;
}

// Every card of the catalogue, in both idioms: the turning box never passes under the contents and size
// texts beside it (its height is checked with the title and description below).
TEST_F(StorePageTest, TheTurningBoxStaysClearOfTheContentsAndSizeTexts) {
    // The whole catalogue is used because the box's proportions and the length of the texts differ
    // from item to item.
    const std::vector<std::string> titles = BramelStoreItemDescriptor::allItemNames();
    for (const ui::UserInterfaceIdiom idiom : {ui::UserInterfaceIdiom::Pad, ui::UserInterfaceIdiom::Phone}) {
        open(titles, "org.test.page", 1000.0f, idiom);
        for (long item = 0; item < long(titles.size()); ++item) {
            BramelStoreItemCell& cell = card(item);
            const ui::View& box = *cell.packageImage().view();
            const double side = box.frame().width();
            EXPECT_GT(side, 0) << titles[std::size_t(item)];
            // The reach is how far the box can extend to either side of its centre while turning,
            // so one check covers all angles. With a centre at 100 and a reach of 40 the box takes
            // up 60 to 140.
            const double reach = PackageBoxView::horizontalReach(cell.packageImage().packageBoxSize(), side);
            const double boxLeft = box.frame().midX() - reach, boxRight = box.frame().midX() + reach;
            for (const ui::Label* label : {&cell.contentsLabel(), &cell.fileSizeLabel()}) {
                // The width of the longest line counts, not the label's frame, which may be much
                // wider than its text.
                double width = 0;
                std::stringstream lines(label->text());
                for (std::string line; std::getline(lines, line);)
                    width = std::max(width, label->font().measure(line).width);
                // A label without text takes up no room and cannot collide.
                if (width <= 0)
                    continue;
                // Right-aligned text ends at the frame's right edge, other text is taken to start
                // at the left one. In a frame from 100 to 300, text 80 wide spans 220 to 300 or
                // 100 to 180.
                const bool right = label->textAlignment() == ui::TextAlignment::Right;
                const double textLeft = right ? label->frame().maxX() - width : label->frame().minX();
                const double textRight = textLeft + width;
                // The two spans must lie entirely beside each other; touching edges are allowed.
                EXPECT_TRUE(boxRight <= textLeft || boxLeft >= textRight)
                    << titles[std::size_t(item)] << ": box " << boxLeft << ".." << boxRight << ", \""
                    << label->text() << "\" " << textLeft << ".." << textRight;
            }
        }
    }
    ui::Device::setIdiom(ui::UserInterfaceIdiom::Pad);
}

// Every card of the catalogue, in both idioms: drawn at sixteen points of its turn and rise, the box stays
// below the title and above the description (it ran over the description before), and it fills most of
// the height between them.
TEST_F(StorePageTest, TheTurningBoxStaysBetweenTheTitleAndTheDescription) {
    constexpr int kSteps = 16;
    const std::vector<std::string> titles = BramelStoreItemDescriptor::allItemNames();
    for (const ui::UserInterfaceIdiom idiom : {ui::UserInterfaceIdiom::Pad, ui::UserInterfaceIdiom::Phone}) {
        open(titles, "org.test.page", 1000.0f, idiom);
        for (long item = 0; item < long(titles.size()); ++item) {
            BramelStoreItemCell& cell = card(item);
            const std::string& title = titles[std::size_t(item)];
            ui::View& box = *cell.packageImage().view();
            // The rows the box's pixels reach in the cell over one turn (the box draws where its model is
            // now).
            double top = 1e9, bottom = -1e9;
            for (int step = 0; step < kSteps; ++step) {
                // Drawn at scale 1, so a pixel row is one point high and can be added to the box's
                // frame directly.
                const QImage pixels =
                    ui::renderImage(box.bounds().size, 1.0,
                                    [&](ui::GraphicsContext& context) { box.draw(context, box.bounds()); })
                        .pixels()
                        .convertToFormat(QImage::Format_ARGB32);
                for (int y = 0; y < pixels.height(); ++y)
                    for (int x = 0; x < pixels.width(); ++x)
                        if (qAlpha(pixels.pixel(x, y)) > 0) {
                            top = std::min(top, box.frame().minY() + y);
                            // The lower edge of the row counts, hence the 1. For a box at y 50
                            // with pixels in rows 10 to 89, top is 60 and bottom is 140.
                            bottom = std::max(bottom, box.frame().minY() + y + 1);
                        }
                // Sixteen steps add up to one full period, so the samples cover the whole motion
                // and the next card starts at the same phase.
                clock_.advance(PackageBoxModel::kPeriod / kSteps);
            }
            // If no pixel was found, top is still 1e9 and bottom -1e9, and the limits below would
            // pass without a box.
            ASSERT_LT(top, bottom) << title << ": no box drawn";
            const double titleEnd = cell.titleLabel().frame().maxY(),
                         descriptionTop = cell.descView().frame().minY();
            EXPECT_GE(top, titleEnd) << title;
            EXPECT_LE(bottom, descriptionTop) << title << ": the box runs under the description";
            // Guards against meeting the limits with a tiny box: with 100 points between title and
            // description it has to cover at least 75 over its motion.
            EXPECT_GE(bottom - top, 0.75 * (descriptionTop - titleEnd)) << title;
        }
    }
    ui::Device::setIdiom(ui::UserInterfaceIdiom::Pad);
}

// On a phone the row shows the first card and part of the second; the row then moves sideways to show the
// second whole, dragged from anywhere on a card (also from its list of demo songs, which only scrolls up
// and down) or turned with the mouse wheel (up and down, as wheels turn).
TEST_F(StorePageTest, OnPhonesTheRowMovesSidewaysToTheSecondCardByDragAndWheel) {
    open(BramelStoreItemDescriptor::allItemNames(), "org.test.page", 1000.0f, ui::UserInterfaceIdiom::Phone);
    ui::CollectionView& row = page_->collectionTable();
    // Converting to a null view gives window coordinates, the same ones used for the cells and for
    // the touches.
    const ui::Rect shown = row.superview()->convertRect(row.superview()->bounds(), nullptr);
    // A card with no cell is not in view; half a point of tolerance absorbs rounding in the
    // layout.
    auto wholeInView = [&](long item) {
        auto cell = row.cellForItem({0, item});
        if (!cell)
            return false;
        const ui::Rect r = cell->convertRect(cell->bounds(), nullptr);
        return r.minX() >= shown.minX() - 0.5 && r.maxX() <= shown.maxX() + 0.5;
    };
    ASSERT_TRUE(wholeInView(0));
    // The first card fits and the second does not, otherwise the drag and the wheel would have
    // nothing to bring into view.
    ASSERT_FALSE(wholeInView(1)) << "the second card shows whole already: nothing to check";
    // A point on the first card's list of demo songs, clear of its play button.
    std::function<ui::TableView*(ui::View&)> findList = [&](ui::View& v) -> ui::TableView* {
        // Searches depth first for the first table among the subviews. The lambda is held in a
        // std::function so that it can call itself by name.
        if (auto* table = dynamic_cast<ui::TableView*>(&v))
            return table;
        for (const auto& sub : v.subviews())
            if (auto* found = findList(*sub))
                return found;
        return nullptr;
    };
    ui::TableView* songs = findList(*card(0).demoSongView().view());
    ASSERT_NE(songs, nullptr);
    const ui::Rect list = songs->convertRect(songs->bounds(), nullptr);
    const ui::Point start{list.minX() + 40, list.midY()};
    bool onList = false;
    // The hit view may be a cell inside the list, so its superviews are walked until the list
    // turns up. This proves that the drag really begins on the list.
    for (ui::View* v = window_->hitTest(start, nullptr); v != nullptr; v = v->superview())
        onList = onList || v == songs;
    ASSERT_TRUE(onList);

    orvane::testing::TouchDriver touch(*window_, clock_);
    touch.down(start);
    // Ten moves of 30 points to the left and 1 down: 300 across against 10 down, so the drag is
    // clearly sideways though not perfectly straight, as with a finger.
    for (int i = 1; i <= 10; ++i)
        touch.move({start.x - 30 * i, start.y + i});
    touch.up({start.x - 300, start.y + 10});
    // Lets the motion after the release come to rest before the offset is read.
    clock_.advance(1);
    EXPECT_GT(row.contentOffset().x, 0) << "a drag over the demo songs does not move the row";
    EXPECT_TRUE(wholeInView(1));

    // Back to the start, so that the wheel has to bring the second card into view by itself.
    row.setContentOffset({0, 0});
    row.layoutIfNeeded();
    ASSERT_FALSE(wholeInView(1));
    // Stops as soon as the second card shows whole; the limit of 20 keeps the loop finite if the
    // wheel has no effect.
    for (int notch = 0; notch < 20 && !wholeInView(1); ++notch) {
        // The horizontal delta is 0 and the vertical one 40, so the row has to turn an up-and-down
        // wheel movement into a sideways one.
        EXPECT_TRUE(window_->dispatchWheel(start, 0, 40));
        // Lays the row out again so that the next wholeInView() call finds the cells for the new
        // offset.
        row.layoutIfNeeded();
    }
    EXPECT_GT(row.contentOffset().x, 0) << "the wheel does not move the row";
    EXPECT_TRUE(wholeInView(1));
    ui::Device::setIdiom(ui::UserInterfaceIdiom::Pad);
}

} // namespace
