// The screenshot harness's pictures of the main window and the program screen's popovers show what the
// running program shows: the written view trees (as `make screenshots` writes them) hold the real
// program's names and master-effect labels, the sections at full strength once their animations end,
// and a long popover list at its own size.
#include "app/mainwindow/MainWindowScreens.h"
#include "app/mainwindow/ProgramScreenScreens.h"
#include "app/setlistscreen/SetListScreen.h"
#include "platform/ui/Device.h"
#include "platform/ui/ScreenCapture.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiTestSupport.h"

#include <picojson.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace orvane::platform::ui;

namespace {

picojson::value readTree(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    picojson::value tree;
    const std::string error = picojson::parse(tree, text.str());
    EXPECT_TRUE(error.empty()) << error;
    return tree;
}

// Every view of the tree with the alpha it is drawn at (its own times its ancestors').
void eachView(const picojson::value& v, double above,
              const std::function<void(const picojson::object&, double)>& f) {
    const auto& o = v.get<picojson::object>();
    if (o.at("hidden").get<bool>())
        return;
    const double alpha = above * o.at("alpha").get<double>();
    f(o, alpha);
    if (auto it = o.find("subviews"); it != o.end())
        for (const auto& s : it->second.get<picojson::array>())
            eachView(s, alpha, f);
}

std::vector<std::string> shownTexts(const picojson::value& tree) {
    std::vector<std::string> texts;
    eachView(tree, 1.0, [&](const picojson::object& o, double alpha) {
        if (auto it = o.find("text"); it != o.end() && alpha > 0.99)
            texts.push_back(it->second.get<std::string>());
    });
    return texts;
}

bool has(const std::vector<std::string>& texts, const std::string& t) {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
}

// The texts shown in the picture of a registered screen, as `make screenshots` writes it.
std::vector<std::string> capturedTexts(const ScreenRegistry& registry, const std::string& name,
                                       UserInterfaceIdiom idiom,
                                       const orvane::testing::TemporaryDirectory& folder) {
    const ScreenEntry* entry = registry.find(name);
    EXPECT_NE(entry, nullptr) << name;
    if (entry == nullptr)
        return {};
    std::string error;
    EXPECT_TRUE(writeScreenCapture(*entry, idiom, folder.path().string(), error)) << name << ": " << error;
    return shownTexts(readTree(folder.path() / (name + "-" + idiomName(idiom) + ".json")));
}

} // namespace

TEST(ScreenshotHarness, TheMainWindowShowsTheRealProgramAndItsMasterEffects) {
    orvane::testing::TemporaryDirectory folder;
    ScreenRegistry registry;
    vesk::bramel::registerMainWindowScreens(registry);
    const ScreenEntry* entry = registry.find("main-window-orvane");
    ASSERT_NE(entry, nullptr);
    const UserInterfaceIdiom saved = Device::idiom();
    for (const UserInterfaceIdiom idiom : {UserInterfaceIdiom::Pad, UserInterfaceIdiom::Phone}) {
        SCOPED_TRACE(idiomName(idiom));
        std::string error;
        ASSERT_TRUE(writeScreenCapture(*entry, idiom, folder.path().string(), error)) << error;
        const auto texts = shownTexts(
            readTree(folder.path() / (std::string("main-window-orvane-") + idiomName(idiom) + ".json")));
        EXPECT_TRUE(has(texts, "Concert Grand")) << "the program section names the loaded program";
        EXPECT_TRUE(has(texts, "Grand Piano")) << "the variation box shows the program's variation";
        if (idiom == UserInterfaceIdiom::Pad) {
            EXPECT_TRUE(has(texts, "A.Piano"));
            EXPECT_TRUE(has(texts, "COMPRESSOR"));
            EXPECT_TRUE(has(texts, "SENS")) << "the master-effect knobs are labelled with the effect's names";
            EXPECT_FALSE(has(texts, "------"));
        }
    }
    Device::setIdiom(saved);
}

// On a phone the effect-type list shows at its own width and scrolls, as its popover does, rather than
// shrunk to fit the whole list on the screen.
TEST(ScreenshotHarness, TheEffectTypeListStaysAtItsOwnSizeOnAPhone) {
    orvane::testing::UiTestClock clock;
    ScreenRegistry registry;
    vesk::bramel::RegisterProgramScreenScreens(registry);
    const UserInterfaceIdiom saved = Device::idiom();
    for (const char* name : {"program-fx-type-list-modulation", "program-fx-type-list-ambience"}) {
        for (const UserInterfaceIdiom idiom : {UserInterfaceIdiom::Pad, UserInterfaceIdiom::Phone}) {
            const BuiltScreen screen = buildScreen(*registry.find(name), idiom);
            const auto& list = screen.controller->children().front();
            const Rect onScreen = list->view()->convertRect(list->view()->bounds(), nullptr);
            EXPECT_DOUBLE_EQ(onScreen.width(), list->preferredContentSize().width)
                << name << " " << idiomName(idiom);
            EXPECT_LE(onScreen.height(), screen.window->safeAreaRect().height()) << name;
            screen.window->setRootViewController(nullptr);
        }
    }
    Device::setIdiom(saved);
}

// Each instrument's program screen, 3D and flat, runs over the real engine with the first keyboard layer
// on that instrument's first factory program: the program section names it, and the panel shows its
// variation (stand-in layers left the variation boxes empty).
TEST(ScreenshotHarness, EachProgramScreenShowsItsInstrumentsFirstProgram) {
    struct Case {
        const char* instrument;
        const char* program;
        const char* variation; // null where the panel shows its variation by switches
    };
    const Case cases[] = {
        {"ap", "Concert Grand", "Grand Piano"}, {"ep", "Tine Classic", "Basic FM"},
        {"clav", "Clav Bright", nullptr},       {"organ", "Jazz Drawbars Slow", "Jazz Drawbars"},
        {"sample", "Warm Strings", nullptr},    {"synth", "Brass Stab", nullptr}};
    orvane::testing::TemporaryDirectory folder;
    ScreenRegistry registry;
    vesk::bramel::RegisterProgramScreenScreens(registry);
    const UserInterfaceIdiom saved = Device::idiom();
    for (const Case& c : cases) {
        for (const char* form : {"-3d", "-flat"}) {
            for (const UserInterfaceIdiom idiom : {UserInterfaceIdiom::Pad, UserInterfaceIdiom::Phone}) {
                const std::string name = std::string("program-screen-") + c.instrument + form;
                SCOPED_TRACE(name + " " + idiomName(idiom));
                const auto texts = capturedTexts(registry, name, idiom, folder);
                EXPECT_TRUE(has(texts, c.program));
                if (c.variation) {
                    EXPECT_TRUE(has(texts, c.variation)) << "the variation box shows the program's variation";
                }
            }
        }
    }
    Device::setIdiom(saved);
}

// The layer editors name the programs of the real program layers: the harness's own (the acoustic piano
// and the synthesizer) and the set list's (the current song's electric piano and synthesizer), never the
// "----" of a layer without a program.
TEST(ScreenshotHarness, LayerEditorsNameTheLoadedPrograms) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"layer-editor-single", {"Concert Grand"}},
        {"layer-editor-layer", {"Concert Grand", "Brass Stab"}},
        {"layer-editor-split", {"Concert Grand", "Brass Stab"}},
        {"setlist-screen-layer-editor", {"Tine Classic", "Brass Stab"}},
    };
    orvane::testing::TemporaryDirectory folder;
    ScreenRegistry registry;
    vesk::bramel::RegisterProgramScreenScreens(registry);
    vesk::bramel::RegisterSetListScreenScreens(registry);
    const UserInterfaceIdiom saved = Device::idiom();
    for (const auto& [name, programs] : cases) {
        for (const UserInterfaceIdiom idiom : {UserInterfaceIdiom::Pad, UserInterfaceIdiom::Phone}) {
            SCOPED_TRACE(name + " " + idiomName(idiom));
            const auto texts = capturedTexts(registry, name, idiom, folder);
            for (const std::string& program : programs)
                EXPECT_TRUE(has(texts, program));
            EXPECT_FALSE(has(texts, "----"));
        }
    }
    Device::setIdiom(saved);
}
