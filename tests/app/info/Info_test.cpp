// The information screen: its file decoder (order, language, broken files and their fallbacks), the
// device generation codes, the links it opens, the screen itself in a window on the stepped clock, and
// the diagnostics overlay over fake /proc files.
#include "app/hosting/OrvaneCloudResource.h"
#include "app/info/BramelDebugInfoViewController.h"
#include "app/info/BramelHelpWebViewController.h"
#include "app/info/BramelInfoViewController.h"
#include "app/info/HelpLinkPolicy.h"
#include "app/info/InfoScreenRegistration.h"
#include "app/info/OrvaneInformationDecoder.h"
#include "app/info/UIDeviceHardware.h"
#include "app/mainwindow/BramelAppScreens.h"
#include "app/mainwindow/BramelHeaderViewController.h"
#include "app/mainwindow/BramelMainViewController.h"
#include "platform/foundation/FoundationConstants.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScreenCapture.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace vesk::bramel;
using orvane::platform::foundation::Locale;
using orvane::testing::ScopedEnvironment;
using orvane::testing::TemporaryDirectory;
using vesk::morv::HelpLinkPolicy;
using vesk::morv::OrvaneCloudResource;
using vesk::morv::OrvaneInformationDecoder;
using vesk::morv::UIDeviceHardware;
namespace ui = orvane::platform::ui;

namespace {

void writeFile(const std::filesystem::path& path, const std::string& text) {
    // Missing folders are made on the way and an existing file is replaced. The unnamed stream
    // closes with its statement, so the text can be read back as soon as the call returns.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The languages the user prefers, for one test.
class ScopedLanguages {
public:
    explicit ScopedLanguages(std::vector<std::string> languages) { Locale::setPreferredLanguages(languages); }
    // The setting is shared by the whole process. It goes back to an empty list, not to the list
    // before, so two of these must not be nested.
    ~ScopedLanguages() { Locale::setPreferredLanguages({}); }
};

// A bundle folder of the test's own, and the downloads the backend client reports.
class InfoFiles {
public:
    // Points the bundle folder's environment variable into the test's own folder. Nothing is
    // written there until bundled() is called, so without that call there is no bundled file at
    // all.
    InfoFiles() : m_bundle(orvane::platform::foundation::kEnvBundleDir, (m_folder / "bundle").string()) {}
    // The lookups are shared by the process; left in place they would hand later tests a path in a
    // folder that no longer exists.
    ~InfoFiles() { OrvaneCloudResource::setDownloadLookups({}, {}); }
    void bundled(const std::string& text) { writeFile(m_folder / "bundle" / "info.json", text); }
    void downloaded(const std::string& text) {
        const auto path = m_folder / "Resource" / "info.json.3";
        writeFile(path, text);
        // The file's name ends in a number, so it is the lookup that leads the decoder to it. The
        // function keeps its own copy of the path because it is called long after this method has
        // returned, and it answers for "info" alone.
        OrvaneCloudResource::setDownloadLookups(
            [path](const std::string& name, const std::string&) -> std::optional<std::string> {
                if (name == "info")
                    return path.string();
                return std::nullopt;
            },
            {});
    }

private:
    // Must stay before m_bundle, whose initial value is a path inside this folder. In the other
    // direction, the environment is restored before the folder is removed.
    TemporaryDirectory m_folder;
    ScopedEnvironment m_bundle;
};

// Seven records in an order that sorting has to change: section b stands before a, and the rows of
// a run 2.9, 2, 1. One row names a section that does not exist, one has no order, and some have
// only English or only part of the optional texts.
const char* kGoodFile = R"([
  {"type": "section", "name": "b", "order": 2, "entext": "Second", "jptext": "二"},
  {"type": "section", "name": "a", "order": 1, "entext": "First"},
  {"type": "link", "section": "a", "order": 2.9, "entext": "Late", "enlink": "https://orvane.org/late"},
  {"type": "link", "section": "a", "order": 2, "entext": "Early", "jptext": "早い"},
  {"type": "link", "section": "a", "order": 1, "entext": "Earliest", "scheme": "orvane", "appid": 7},
  {"type": "link", "section": "nowhere", "order": 0, "entext": "Lost"},
  {"type": "iconlink", "section": "b", "entext": "Icon", "endetail": "Detail", "enbrowse": "Page", "icon": "x"}
])";

std::vector<std::string> texts(const std::vector<vesk::uilayer::InformationCellContent>& records) {
    std::vector<std::string> out;
    for (const auto& r : records)
        out.push_back(r.Text);
    return out;
}

// The two steps are checked apart. Decoding keeps all seven records in file order, the row without
// a section too; grouping then sorts them and leaves that row out.
TEST(InformationDecoder, SortsSectionsAndRowsByTruncatedOrderAndDropsRowsWithoutSection) {
    const auto records = OrvaneInformationDecoder::decodeTable(kGoodFile, false);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 7u);
    EXPECT_EQ((*records)[2].Order, 2); // 2.9 reads as 2
    EXPECT_EQ((*records)[4].Scheme, "orvane");
    EXPECT_EQ((*records)[4].AppId, 7);
    // The index is the record's position in the file, counted from 0, whatever its order says.
    EXPECT_EQ((*records)[6].Index, 6);
    const auto table = OrvaneInformationDecoder::group(*records);
    EXPECT_EQ(texts(table.Sections), (std::vector<std::string>{"First", "Second"}));
    ASSERT_EQ(table.Contents.size(), 2u);
    // Orders 1, 2, 2.9 (= 2): the equal orders keep their file order.
    EXPECT_EQ(texts(table.Contents[0]), (std::vector<std::string>{"Earliest", "Late", "Early"}));
    EXPECT_EQ(texts(table.Contents[1]), (std::vector<std::string>{"Icon"}));
    EXPECT_EQ(table.Contents[1][0].Detail, "Detail");
    EXPECT_EQ(table.Contents[1][0].Browse, "Page");
    EXPECT_EQ(table.Contents[1][0].Icon, "x");
}

// A section named twice is one section, the one first in order, and lists its entries once.
TEST(InformationDecoder, SectionNamedTwiceListsItsEntriesOnce) {
    // Section a appears with the orders 2, 1 and 4. The one with order 1 gives the title "First"
    // and the place before b, whose order is 3. If the three were kept apart, the entry "One"
    // would be listed three times.
    const auto records = OrvaneInformationDecoder::decodeTable(R"([
  {"type": "section", "name": "a", "order": 2, "entext": "Again"},
  {"type": "link", "section": "a", "order": 1, "entext": "One"},
  {"type": "section", "name": "b", "order": 3, "entext": "Other"},
  {"type": "section", "name": "a", "order": 1, "entext": "First"},
  {"type": "link", "section": "b", "order": 1, "entext": "Two"},
  {"type": "section", "name": "a", "order": 4, "entext": "Last"}
])",
                                                               false);
    ASSERT_TRUE(records);
    const auto table = OrvaneInformationDecoder::group(*records);
    EXPECT_EQ(texts(table.Sections), (std::vector<std::string>{"First", "Other"}));
    ASSERT_EQ(table.Contents.size(), 2u);
    EXPECT_EQ(texts(table.Contents[0]), (std::vector<std::string>{"One"}));
    EXPECT_EQ(texts(table.Contents[1]), (std::vector<std::string>{"Two"}));
}

// A text that is missing in Japanese comes out empty; the English one is not used in its place.
TEST(InformationDecoder, JapaneseReadsOnlyTheJapaneseKeys) {
    const auto records = OrvaneInformationDecoder::decodeTable(kGoodFile, true);
    ASSERT_TRUE(records);
    EXPECT_EQ((*records)[0].Text, "二");
    EXPECT_EQ((*records)[1].Text, ""); // "entext" only
    EXPECT_EQ((*records)[3].Text, "早い");
    EXPECT_EQ((*records)[2].Link, ""); // "enlink" only
}

struct BrokenCase {
    // Becomes the last part of the test's name, so it must be unique and consist of letters,
    // digits and underscores.
    const char* name;
    const char* text; // null: no file
};

class InformationDecoderBroken : public ::testing::TestWithParam<BrokenCase> {};

// Each broken text is used twice: first as the download beside a good bundled file, where the
// bundled table must appear, then as the bundled file with no download, where nothing is left to
// fall back to and the table is empty.
TEST_P(InformationDecoderBroken, BrokenDownloadFallsBackAndBrokenBundleGivesAnEmptyTable) {
    const std::string good =
        R"([{"type":"section","name":"s","entext":"S"},{"type":"tips","section":"s","entext":"Tips"}])";
    {
        InfoFiles files;
        files.bundled(good);
        if (GetParam().text != nullptr)
            files.downloaded(GetParam().text);
        else
            OrvaneCloudResource::setDownloadLookups(
                [](const std::string&, const std::string&) {
                    // Stands for a download that is reported but not on disk: the lookup does give
                    // a path, and only opening it fails.
                    return std::optional<std::string>("/nonexistent/info.json.1");
                },
                {});
        const auto table = OrvaneInformationDecoder::retrieve();
        // One section with one row is what the good text holds, so the bundled file was read in
        // full and nothing of the broken one was mixed in.
        ASSERT_EQ(table.Sections.size(), 1u);
        EXPECT_EQ(table.Contents[0].size(), 1u);
    }
    {
        // A new set of files: the one above has already cleared its lookups and removed its
        // folder. For the case without text nothing is written here, so even the bundled file is
        // missing.
        InfoFiles files;
        if (GetParam().text != nullptr)
            files.bundled(GetParam().text);
        const auto table = OrvaneInformationDecoder::retrieve();
        EXPECT_TRUE(table.Sections.empty());
        EXPECT_TRUE(table.Contents.empty());
    }
}

// The cases fail at different depths: no file, text that does not parse, the wrong outermost type,
// a wrong element, a wrong value type. In element_not_object the first element is well formed, yet
// the whole file is given up and not just its second element.
INSTANTIATE_TEST_SUITE_P(
    Files, InformationDecoderBroken,
    ::testing::Values(BrokenCase{"missing", nullptr}, BrokenCase{"not_an_array", R"({"type":"section"})"},
                      BrokenCase{"invalid_json", "[{"},
                      BrokenCase{"element_not_object", R"([{"type":"section"}, 3])"},
                      BrokenCase{"wrong_key_type", R"([{"type":"section","order":"1"}])"},
                      BrokenCase{"text_as_number", R"([{"type":"link","entext":5}])"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InformationDecoder, DownloadedFileWinsAndDeviceListKeepsLowEightBitsOfTruncatedNumbers) {
    InfoFiles files;
    files.bundled(R"([{"type":"section","name":"s","entext":"Bundled"}])");
    files.downloaded(R"([{"type":"section","name":"s","entext":"Downloaded"}])");
    // Both files are valid and differ only in their text, so the text tells which one was read.
    EXPECT_EQ(OrvaneInformationDecoder::retrieve().Sections.at(0).Text, "Downloaded");

    const auto lists = OrvaneInformationDecoder::decodeDeviceList("[[1, 258, 3.7], []]");
    ASSERT_TRUE(lists);
    // 258 is 256 + 2, so its low eight bits give 2; 3.7 is cut to 3; the empty list stays as an
    // empty entry.
    EXPECT_EQ(*lists, (std::vector<std::vector<std::uint8_t>>{{1, 2, 3}, {}}));
    // One wrong item, a string among the numbers or a number where a list belongs, makes the whole
    // list fail instead of being skipped.
    EXPECT_FALSE(OrvaneInformationDecoder::decodeDeviceList("[[1, \"2\"]]"));
    EXPECT_FALSE(OrvaneInformationDecoder::decodeDeviceList("[1]"));
}

// The number after the comma matters as well as the one before it: iPad3,1 gives 130, iPad3,5
// gives 140, and iPad3,7 gives 0 like the other identifiers without a code.
TEST(DeviceHardware, GenerationByModelIdentifier) {
    const std::pair<const char*, int> cases[] = {
        {"iPad3,5", 140},  {"iPad4,7", 150}, {"iPod6,1", 255}, {"iPhone8,1", 0},
        {"iPad13,1", 110}, {"iPad3,1", 130}, {"iPad3,7", 0},   {"iPhone3,1", 240},
        {"iPod5,1", 245},  {"x86_64", 0},    {"", 0},
    };
    for (const auto& [id, code] : cases)
        EXPECT_EQ(UIDeviceHardware::generationOf(id), code) << id;
    // Built without an identifier, the object describes the machine the test runs on, which has a
    // name but no generation code and is neither pad nor phone.
    UIDeviceHardware here;
    EXPECT_FALSE(here.platform().empty());
    EXPECT_EQ(here.generation(), 0);
    EXPECT_FALSE(here.isDevicePad());
    EXPECT_FALSE(here.isDevicePhone());
    EXPECT_TRUE(UIDeviceHardware("iPad2,1").isDevicePad());
    // An iPod counts as a phone here.
    EXPECT_TRUE(UIDeviceHardware("iPod7,1").isDevicePhone());

    TemporaryDirectory folder;
    writeFile(folder / "product_name", "  Orvane Board 3\n");
    // Blanks and the line end around the name are dropped; the spaces inside it stay.
    EXPECT_EQ(UIDeviceHardware::readModelIdentifier((folder / "product_name").string()), "Orvane Board 3");
    writeFile(folder / "empty", "\n");
    // A file with nothing but a line end counts as having no name, so the fallback has to supply
    // one.
    EXPECT_FALSE(UIDeviceHardware::readModelIdentifier((folder / "empty").string()).empty()); // uname -m
}

// Web addresses come back exactly as written, even the capital letters of the scheme, and a name
// inside the resource folder comes back as a full file address. All other links give no address.
TEST(HelpLinks, OnlyWebAddressesAndFilesOfTheResourceFolderPass) {
    TemporaryDirectory folder;
    writeFile(folder / "res" / "README.md", "# Manual\n");
    // This file exists right beside the resource folder, so the links that reach it through ".."
    // are refused for where they lead and not because nothing is there.
    writeFile(folder / "secret.txt", "no\n");
    // The temporary folder may itself be reached through a symbolic link. Resolving it first lets
    // the expected addresses match the resolved ones the policy returns.
    const auto res = std::filesystem::canonical(folder / "res");
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"https://orvane.org/", "https://orvane.org/"},
        {"HTTP://orvane.org/a?b=c", "HTTP://orvane.org/a?b=c"},
        {"README.md", "file://" + (res / "README.md").string()},
        {"file://" + (res / "README.md").string(), "file://" + (res / "README.md").string()},
        {"file://" + (res / ".." / "secret.txt").string(), std::nullopt},
        {"../secret.txt", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"-dump_source", std::nullopt},
        {"--help", std::nullopt},
        {"ftp://orvane.org/", std::nullopt},
        {"https:", std::nullopt},
        {"https://a b", std::nullopt},
        {"", std::nullopt},
        {"/etc/passwd", std::nullopt},
    };
    for (const auto& [link, expected] : cases)
        EXPECT_EQ(HelpLinkPolicy::openableAddress(link, res), expected) << link;
}

// ---- The screen ---------------------------------------------------------------------------------------

// Remembers the tips the screen asked for.
class TipsRecorder : public BramelInfoViewControllerDelegate {
public:
    void tipsCellSelected(BramelInfoViewController&) override { ++count; }
    int count = 0;
};

// The members build on each other in this order: the clock, then the screen, then the navigation
// controller made from the screen. The window comes last, in the constructor.
struct ScreenRig {
    orvane::testing::UiTestClock clock;
    std::shared_ptr<BramelInfoViewController> screen = std::make_shared<BramelInfoViewController>();
    std::shared_ptr<ui::NavigationController> navigation = std::make_shared<ui::NavigationController>(screen);
    std::shared_ptr<ui::Window> window;
    ScreenRig() {
        window =
            ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(ui::UserInterfaceIdiom::Pad), navigation);
        window->layoutIfNeeded();
    }
    // Takes the controllers out of the window before the members are destroyed.
    ~ScreenRig() { window->setRootViewController(nullptr); }
};

// One section with a row of each known type and one of an unknown type. Only the first two rows
// have a browse text, the title their viewer gets; the manual has none and must find its title
// elsewhere.
const char* kScreenFile = R"([
  {"type": "section", "name": "s", "order": 1, "entext": "Help"},
  {"type": "iconlink", "section": "s", "order": 1, "entext": "Project", "endetail": "Home", "enlink": "https://orvane.org/", "enbrowse": "orvane.org", "icon": "info-orvane"},
  {"type": "link", "section": "s", "order": 2, "entext": "Terms", "enlink": "https://orvane.org/terms.html", "enbrowse": "Terms"},
  {"type": "manual", "section": "s", "order": 3, "entext": "Manual", "enlink": "README.md"},
  {"type": "tips", "section": "s", "order": 4, "entext": "Tips"},
  {"type": "video", "section": "s", "order": 5, "entext": "Unknown"}
])";

TEST(InfoScreen, HeaderTextsButtonsAndSizeFromTheBundle) {
    ScreenRig rig;
    EXPECT_EQ(rig.screen->preferredContentSize(), (ui::Size{350, 600}));
    EXPECT_EQ(rig.screen->productNameLabel().text(), "VESK Orvane");
    EXPECT_EQ(rig.screen->subtitleLabel().text(), "Mobile Sound Orvane");
    // rfind from position 0 is a test for the beginning of the text. The number itself is left
    // open so that a new version does not break the test; the next check wants a second part in
    // brackets after it.
    EXPECT_EQ(rig.screen->versionLabel().text().rfind("Version ", 0), 0u);
    EXPECT_NE(rig.screen->versionLabel().text().find(" ("), std::string::npos);
    EXPECT_EQ(rig.screen->productButton().currentTitle(), "Product Page");
    EXPECT_EQ(rig.screen->policyButton().currentTitle(), "Privacy Policy");
    // The buttons share a line: the first ends at 175 + 80 = 255, the second starts 4 points
    // further at 259 and ends at 339, inside the screen's width of 350.
    EXPECT_EQ(rig.screen->productButton().frame(), (ui::Rect{175, 73, 80, 22}));
    EXPECT_EQ(rig.screen->policyButton().frame(), (ui::Rect{259, 73, 80, 22}));
    EXPECT_FALSE(rig.screen->iconView().image().isNull());
    // The logo's text is whole: its picture's left and right edges stay clear.
    const QImage& logo = rig.screen->iconView().image().pixels();
    // Finds the first and last column with visible ink. The starting values are the wrong way
    // round, so that any inked pixel replaces both; a picture without ink leaves inkRight at -1,
    // which the assertion after the loops catches.
    int inkLeft = logo.width(), inkRight = -1;
    for (int y = 0; y < logo.height(); ++y)
        for (int x = 0; x < logo.width(); ++x)
            if (qAlpha(logo.pixel(x, y)) > 16)
                inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x);
    ASSERT_GE(inkRight, 0);
    // Column 0 and the last column must both be free of ink: text cut off at the picture's edge
    // would reach one of them.
    EXPECT_GT(inkLeft, 0);
    EXPECT_LT(inkRight, logo.width() - 1);
    // The bundled information file gives the table its sections.
    EXPECT_GT(rig.screen->tableView().numberOfSections(), 0);
    {
        // The language has to be set before the second screen is built. It ends with this block,
        // after that screen has gone, so the tests that follow are not affected.
        ScopedLanguages japanese({"ja-JP", "en"});
        ScreenRig rigJa;
        EXPECT_EQ(rigJa.screen->productButton().currentTitle(), "製品情報");
        EXPECT_EQ(rigJa.screen->policyButton().currentTitle(), "プライバシーポリシー");
    }
}

// Shows the rows of kScreenFile and follows each known type from its cell to what selecting it
// does: the first three open a viewer, the last calls the delegate.
TEST(InfoScreen, EachRowTypeHasItsCellAndAction) {
    ScreenRig rig;
    auto tips = std::make_shared<TipsRecorder>();
    rig.screen->setDelegate(tips);
    // Replaces the bundled content, so that the rows and their order are known to the test. The
    // layout after it lets the table build its cells from the new content.
    rig.screen->setContent(
        OrvaneInformationDecoder::group(*OrvaneInformationDecoder::decodeTable(kScreenFile, false)));
    rig.window->layoutIfNeeded();
    auto& table = rig.screen->tableView();
    ASSERT_EQ(table.numberOfRows(0), 4); // the unknown type is left out
    // The link and manual rows share one kind of cell; the icon row has a subtitle cell for its
    // detail text, and the tips row has a cell of its own.
    const std::pair<const char*, ui::TableViewCellStyle> cells[] = {
        {"AboutAppCell2", ui::TableViewCellStyle::Subtitle},
        {"AboutAppCell3", ui::TableViewCellStyle::Default},
        {"AboutAppCell3", ui::TableViewCellStyle::Default},
        {"AboutAppCell4", ui::TableViewCellStyle::Default}};
    for (long row = 0; row < 4; ++row) {
        auto cell = table.cellForRow({0, row});
        ASSERT_NE(cell, nullptr) << row;
        EXPECT_EQ(cell->reuseIdentifier(), cells[row].first);
        EXPECT_EQ(cell->style(), cells[row].second);
    }
    EXPECT_EQ(table.cellForRow({0, 0})->detailTextLabel().text(), "Home");
    EXPECT_EQ(table.cellForRow({0, 1})->textLabel().textAlignment(), ui::TextAlignment::Center);

    // Link rows open the viewer with their address and title; the manual's title is "Orvane".
    const std::tuple<long, const char*, const char*> opened[] = {
        {0, "https://orvane.org/", "orvane.org"},
        {1, "https://orvane.org/terms.html", "Terms"},
        {2, "README.md", "Orvane"}};
    for (const auto& [row, url, title] : opened) {
        // Calls the table's selection method directly instead of touching the row; the touch path
        // is covered for the info button in the main window's test.
        rig.screen->didSelectRow(table, {0, row});
        // The viewer comes inside a navigation controller of its own, which supplies the bar for
        // the Done item; the viewer is the controller on top of it.
        auto* navigation = dynamic_cast<ui::NavigationController*>(rig.screen->presentedViewController());
        ASSERT_NE(navigation, nullptr) << row;
        auto* viewer = dynamic_cast<BramelHelpWebViewController*>(navigation->topViewController());
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(viewer->pageUrls(), std::vector<std::string>{url});
        EXPECT_EQ(viewer->titles(), std::vector<std::string>{title});
        EXPECT_EQ(navigation->modalPresentationStyle(), ui::PresentationStyle::FullScreen);
        ASSERT_NE(viewer->navigationItem().rightItem, nullptr);
        // Done closes it.
        viewer->navigationItem().rightItem->sendActions(ui::ControlEvent::TouchUpInside);
        // Closing runs on the stepped clock, so the viewer counts as gone only after this step.
        // The next row can't be tried before that, as the screen must be free to present again.
        rig.clock.advance(1.0);
        EXPECT_EQ(rig.screen->presentedViewController(), nullptr);
        EXPECT_FALSE(table.indexPathForSelectedRow());
    }
    // None of the three viewer rows reached the delegate, so the one call counted below belongs to
    // the tips row.
    EXPECT_EQ(tips->count, 0);
    rig.screen->didSelectRow(table, {0, 3});
    rig.clock.advance(0.1);
    EXPECT_EQ(tips->count, 1);
    // Unlike the other rows, the tips row puts nothing on this screen; what happens next is up to
    // the delegate.
    EXPECT_EQ(rig.screen->presentedViewController(), nullptr);
}

// Goes through the slot as the app does: registering fills in a function, the function builds the
// screen from a context, and selecting the tips row must end in that context's callback.
TEST(InfoScreen, RegisteredSlotReachesTheMainWindowsTipsAndShowsSectionHeaders) {
    BramelAppScreens screens;
    RegisterInfoScreen(screens);
    ASSERT_TRUE(screens.infoScreen);
    int tips = 0;
    BramelAppContext context;
    context.tipsCellSelected = [&tips] { ++tips; };
    orvane::testing::UiTestClock clock;
    // The slot returns a general controller; the cast checks that it is a navigation controller,
    // from which the information screen is then taken.
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(screens.infoScreen(context));
    ASSERT_NE(navigation, nullptr);
    EXPECT_EQ(navigation->preferredContentSize(), (ui::Size{350, 600}));
    auto window =
        ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(ui::UserInterfaceIdiom::Phone), navigation);
    window->layoutIfNeeded();
    auto* screen = dynamic_cast<BramelInfoViewController*>(navigation->topViewController());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(navigation->barTitle(), "Information");
    // The bundled file: find the tips row and select it.
    const auto& content = screen->content();
    // Both loops stop at the first match, so a single row is selected and the callback count can
    // be compared with exactly 1.
    bool found = false;
    for (std::size_t s = 0; s < content.Contents.size() && !found; ++s)
        for (std::size_t r = 0; r < content.Contents[s].size() && !found; ++r)
            if (content.Contents[s][r].Type == "tips") {
                screen->didSelectRow(screen->tableView(), {long(s), long(r)});
                found = true;
            }
    ASSERT_TRUE(found);
    clock.advance(0.1);
    EXPECT_EQ(tips, 1);
    // Section headers are the screen's own views with the section's title.
    window->layoutIfNeeded();
    // The view tree names the class of each view, which is enough to see that the table uses the
    // screen's own header view and not a plain one.
    const std::string tree = ui::viewTreeJson(*window);
    EXPECT_NE(tree.find("AboutTableHeaderView"), std::string::npos);
    // There is no rig in this test, so the controllers are taken out of the window by hand.
    window->setRootViewController(nullptr);
}

// The whole way in one test: a touch on the header's button, the popover it opens, the tips row in
// it, and the main window showing tips once the popover has closed.
TEST(InfoScreen, MainWindowsInfoButtonOpensItAndItsTipsRowClosesIt) {
    orvane::testing::UiTestClock clock;
    TemporaryDirectory home;
    // The settings go to a file in the test's own folder, so the user's are neither read nor
    // changed. The object is declared before the main controller that is given it and so outlives
    // it.
    orvane::platform::foundation::UserDefaults defaults("info-test", home / "defaults.plist");
    // The registered screens are shared by the process; the slot's old content is kept here and
    // put back on the test's last line.
    const auto saved = AppScreens().infoScreen;
    RegisterInfoScreen(AppScreens());
    auto main = std::make_shared<BramelMainViewController>(BramelAppContext{}, nullptr, defaults);
    auto window = ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(ui::UserInterfaceIdiom::Pad), main);
    window->layoutIfNeeded();
    ASSERT_NE(main->header(), nullptr);
    // A touch on the header's info button.
    auto& button = *main->header()->infoButton();
    // Converting to a null view gives window coordinates, which is what the touch driver works in.
    // The button's middle keeps the tap clear of its edges.
    const ui::Point at = button.convertPoint({button.bounds().midX(), button.bounds().midY()}, nullptr);
    orvane::testing::TouchDriver touches(*window, clock);
    touches.tap(at);
    // Gives the popover's opening time to finish on the stepped clock before its controller and
    // size are looked at.
    clock.advance(1.0);
    auto* navigation = dynamic_cast<ui::NavigationController*>(main->presentedViewController());
    ASSERT_NE(navigation, nullptr);
    EXPECT_EQ(navigation->modalPresentationStyle(), ui::PresentationStyle::Popover);
    EXPECT_EQ(navigation->popoverPresentation().permittedArrowDirections, ui::ArrowDirection::Up);
    auto* screen = dynamic_cast<BramelInfoViewController*>(navigation->topViewController());
    ASSERT_NE(screen, nullptr);
    // The popover takes its size from the screen's preferred content size, which has to pass
    // through the navigation controller around it.
    EXPECT_EQ(navigation->view()->bounds().size, (ui::Size{350, 600}));
    // The tips row: the popover closes and the page shows its tips.
    const int tipsBefore = main->tipsPresented();
    const auto& content = screen->content();
    for (std::size_t s = 0; s < content.Contents.size(); ++s)
        for (std::size_t r = 0; r < content.Contents[s].size(); ++r)
            if (content.Contents[s][r].Type == "tips")
                screen->didSelectRow(screen->tableView(), {long(s), long(r)});
    clock.advance(1.0);
    EXPECT_EQ(main->presentedViewController(), nullptr);
    // Compared with the count taken before the selection, so tips the main window may have shown
    // earlier do not matter.
    EXPECT_EQ(main->tipsPresented(), tipsBefore + 1);
    window->setRootViewController(nullptr);
    AppScreens().infoScreen = saved;
}

// Builds the registered screenshot scene instead of tapping its way there, then checks the stack
// of controllers and the picture itself: the viewer's bar must hide what lies under it.
TEST(InfoScreen, TheManualOpenedFromTheMainWindowCoversItsHeaderWithAnOpaqueBar) {
    ui::ScreenRegistry registry;
    registerInfoScreenshots(registry);
    const ui::ScreenEntry* entry = registry.find("help-viewer-over-main-window");
    ASSERT_NE(entry, nullptr);
    const ui::BuiltScreen built = ui::buildScreen(*entry, ui::UserInterfaceIdiom::Pad);
    built.window->layoutIfNeeded();
    // The viewer is up, full screen, over the information popover.
    auto* main = dynamic_cast<BramelMainViewController*>(built.controller->children().front().get());
    ASSERT_NE(main, nullptr);
    // The controllers are reached one by one: the main window presents the information stack, and
    // the screen on top of that stack presents the viewer's own stack.
    auto* infoStack = dynamic_cast<ui::NavigationController*>(main->presentedViewController());
    ASSERT_NE(infoStack, nullptr);
    ASSERT_NE(infoStack->topViewController(), nullptr);
    auto* viewerStack =
        dynamic_cast<ui::NavigationController*>(infoStack->topViewController()->presentedViewController());
    ASSERT_NE(viewerStack, nullptr);
    ASSERT_NE(dynamic_cast<BramelHelpWebViewController*>(viewerStack->topViewController()), nullptr);
    // Between the bar's left item and its title the bar is one flat colour: the header's round buttons
    // and the popover's title beneath it do not show through.
    const double scale = built.environment.scale;
    // The picture is in pixels while the positions here are in points, so each coordinate below is
    // multiplied by the scale.
    const QImage picture = ui::renderScreen(built);
    const double barBottom = built.environment.safeArea.top + ui::NavigationController::kBarHeight;
    // One pixel inside the bar serves as the reference for the whole area, from 90 to 300 points
    // across and to within 2 points of the bar's top and bottom, which keeps its edges out of the
    // comparison.
    const QColor first(picture.pixel(int(90 * scale), int(2 * scale)));
    int worst = 0;
    for (int y = int(2 * scale); y < int((barBottom - 2) * scale); ++y)
        for (int x = int(90 * scale); x < int(300 * scale); ++x) {
            const QColor c(picture.pixel(x, y));
            // Keeps the largest difference found in any one colour channel. A sum or an average
            // could hide a small shape showing through; the limit of 2 out of 255 allows for
            // rounding only.
            worst = std::max({worst, std::abs(c.red() - first.red()), std::abs(c.green() - first.green()),
                              std::abs(c.blue() - first.blue())});
        }
    EXPECT_LE(worst, 2);
    built.window->setRootViewController(nullptr);
}

// ---- The diagnostics overlay ---------------------------------------------------------------------------

struct FakeProc {
    // Laid out like /proc/self: a stat file for each thread under task, and one statm file for the
    // process.
    TemporaryDirectory folder;
    void thread(int tid, std::uint64_t user, std::uint64_t system) {
        // The thread's name contains blanks and a closing bracket, so a reader has to count its
        // fields from the last bracket. Eleven fields stand between that and the user time, which
        // puts user and system time in places 14 and 15, as in Linux's own file.
        writeFile(folder / "task" / std::to_string(tid) / "stat",
                  std::to_string(tid) + " (a name) with spaces) S 1 1 1 0 -1 0 0 0 0 0 " +
                      std::to_string(user) + " " + std::to_string(system) + " 0 0 20 0 1 0\n");
    }
    void statm(std::uint64_t size, std::uint64_t resident) {
        // Both numbers are in memory pages, not bytes: the total size first, then the resident
        // part.
        writeFile(folder / "statm", std::to_string(size) + " " + std::to_string(resident) + " 0 0 0 0 0\n");
    }
};

struct OverlayRig {
    orvane::testing::UiTestClock clock;
    FakeProc proc;
    float audio = 0.25f;
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<BramelDebugInfoViewController> overlay;
    // The fake files are written before the overlay is attached, because its timer may read them
    // from then on. The audio source keeps a pointer to the rig, so the rig must stay where it was
    // built.
    OverlayRig() {
        proc.thread(10, 100, 50);
        proc.thread(11, 7, 0);
        proc.statm(25600, 2560);
        window = ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(ui::UserInterfaceIdiom::Pad), root);
        BramelDebugInfoViewController::Sources sources;
        sources.audioLoad = [this] { return audio; };
        // Sends the overlay to the fake folder, so its numbers depend on what the test writes and
        // not on the test process.
        sources.procSelf = proc.folder.path();
        overlay = BramelDebugInfoViewController::attach(*root, *window, sources);
        window->layoutIfNeeded();
    }
    ~OverlayRig() { window->setRootViewController(nullptr); }
};

TEST(DiagnosticsOverlay, ProbesReadTheirSourcesAndLabelsSitAlongTheBottom) {
    {
        orvane::testing::UiTestClock clock;
        BramelDebugInfoViewController alone;
        alone.updateCpuLoadDisplay();
        // With no source for the audio load it shows zero instead of failing.
        EXPECT_EQ(alone.auLoadDisplay().text(), "AU:0.0%");
    }
    OverlayRig rig;
    EXPECT_TRUE(rig.overlay->isTimerRunning());
    // The overlay lies over the app's own controls; with interaction off, touches go to whatever
    // is beneath it.
    EXPECT_FALSE(rig.overlay->view()->isUserInteractionEnabled());
    // Idle threads: no CPU time over the interval.
    rig.overlay->cpuLoad();
    // The reading just taken starts the interval. Half a second passes without a new tick in
    // either thread, so the load is 0.
    rig.clock.clock().advance(0.5);
    rig.overlay->updateCpuLoadDisplay();
    EXPECT_EQ(rig.overlay->cpuLoadDisplay().text(), "CPU:0.0%");
    EXPECT_EQ(rig.overlay->auLoadDisplay().text(), "AU:25.0%");
    // Only the beginning is compared for these two labels; their values are left open.
    EXPECT_EQ(rig.overlay->voiceLoadDisplay().text().rfind("Voice:", 0), 0u);
    EXPECT_EQ(rig.overlay->vmtLoadDisplay().text().rfind("VMT:", 0), 0u);
    // Two threads used 1 s of CPU (in clock ticks) over 0.5 s: 200 %.
    const auto ticks = std::uint64_t(::sysconf(_SC_CLK_TCK));
    // With 100 ticks a second, for example, each thread gains 50, together 100 ticks or one second
    // of CPU time. Over half a second of clock time that is 200 %: the load adds up all threads
    // and may pass 100.
    rig.proc.thread(10, 100 + ticks / 2, 50);
    rig.proc.thread(11, 7 + ticks / 2, 0);
    rig.clock.clock().advance(0.5);
    rig.overlay->updateCpuLoadDisplay();
    EXPECT_EQ(rig.overlay->cpuLoadDisplay().text(), "CPU:200.0%");
    // Memory from statm pages.
    const double page = double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
    // With pages of 4096 bytes, for example, 25600 pages are 100 MB and 2560 pages are 10 MB. The
    // page size is asked from the system, so the check holds for other sizes too.
    EXPECT_DOUBLE_EQ(rig.overlay->virtualMemory(), 25600 * page);
    EXPECT_DOUBLE_EQ(rig.overlay->realMemory(), 2560 * page);
    // Six labels, 100 x 16, 105 apart, along the bottom edge.
    const double bottom = rig.window->bounds().height();
    // The row starts at the safe area's left edge but sits on the window's own bottom edge. The
    // sixth label begins at left + 525 and ends at left + 625.
    const double left = rig.overlay->view()->safeAreaRect().minX();
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(rig.overlay->labels()[i]->frame(),
                  (ui::Rect{left + 105.0 * double(i), bottom - 16, 100, 16}))
            << i;
}

TEST(DiagnosticsOverlay, ViewCountCoversEveryWindowButNotTheWindows) {
    orvane::testing::UiTestClock clock;
    // Windows from elsewhere in the process would be counted too, so the test compares with the
    // number found before its own window is made.
    const auto before = BramelDebugInfoViewController::countSubviewsInApp();
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 100, 100});
    auto holder = std::make_shared<ui::View>();
    holder->addSubview(std::make_shared<ui::View>());
    holder->addSubview(std::make_shared<ui::View>());
    window->addSubview(holder);
    // The holder and its two children make 3; the window the count starts from is not included.
    EXPECT_EQ(BramelDebugInfoViewController::countSubviewsInView(*window), 3);
    EXPECT_EQ(BramelDebugInfoViewController::countSubviewsInApp() - before, 3);
    BramelDebugInfoViewController overlay;
    overlay.updateViewsCountDisplay();
    // This overlay was not put into a window, so its own labels do not add to the number it shows.
    EXPECT_EQ(overlay.viewsCountDisplay().text(), "UIView:" + std::to_string(before + 3));
}

TEST(DiagnosticsOverlay, GroupsRefreshAtTheirOwnRatesAndTouchesGoThrough) {
    OverlayRig rig;
    // Each tick of the 1/30 s timer refreshes the loads.
    rig.clock.advance(0.04);
    EXPECT_EQ(rig.overlay->auLoadDisplay().text(), "AU:25.0%");
    // The timer is already running, but the memory group's first half second is not over, so its
    // label is still empty.
    EXPECT_EQ(rig.overlay->ramUsageDisplay().text(), "");
    rig.audio = 0.5f;
    rig.clock.advance(0.04);
    EXPECT_EQ(rig.overlay->auLoadDisplay().text(), "AU:50.0%");
    // Memory after half a second, views after a second.
    for (int i = 0; i < 11; ++i)
        rig.clock.advance(0.04); // 0.52 s
    // Two steps before the loop and eleven in it make 13 x 0.04 = 0.52 s: past the memory group's
    // half second, but short of the second the view count waits for.
    EXPECT_NE(rig.overlay->ramUsageDisplay().text(), "");
    EXPECT_EQ(rig.overlay->viewsCountDisplay().text(), "");
    const std::string memory = rig.overlay->ramUsageDisplay().text();
    // The numbers are doubled so that the next refresh must change the text; that it stays the
    // same one tick later shows the file is not read on each tick.
    rig.proc.statm(51200, 5120);
    rig.clock.advance(0.04);
    EXPECT_EQ(rig.overlay->ramUsageDisplay().text(), memory); // not yet half a second again
    for (int i = 0; i < 13; ++i)
        rig.clock.advance(0.04); // 1.08 s
    // By now 27 steps have passed, 1.08 s in all, so the memory group is due a second time and the
    // view count for the first time.
    EXPECT_NE(rig.overlay->ramUsageDisplay().text(), memory);
    EXPECT_EQ(rig.overlay->viewsCountDisplay().text().rfind("UIView:", 0), 0u);

    // A button under the overlay still gets its tap.
    int taps = 0;
    // The button lies 14 to 2 points above the bottom edge, within the 16 points the labels take
    // up, so the tap 8 points above the edge has to pass the overlay to reach it.
    auto button = std::make_shared<ui::Button>(ui::Rect{10, rig.window->bounds().height() - 14, 60, 12});
    button->addTarget(
        nullptr, [&taps](ui::Control&, std::uint32_t) { ++taps; }, ui::ControlEvent::TouchUpInside);
    rig.root->view()->addSubview(button);
    orvane::testing::TouchDriver touches(*rig.window, rig.clock);
    touches.tap({20, rig.window->bounds().height() - 8});
    EXPECT_EQ(taps, 1);

    // Off screen, the timer stops.
    rig.overlay->viewDidDisappear(false);
    EXPECT_FALSE(rig.overlay->isTimerRunning());
}

} // namespace
