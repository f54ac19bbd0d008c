// Sheets and panels over a page, as the screenshot harness draws them: each stands on an opaque
// background at full strength, so nothing of the page beneath shows through its text.
#include "app/browser/ProgramBrowserRegistration.h"
#include "app/recording/RecordingScreens.h"
#include "app/setlistscreen/SetListScreen.h"
#include "app/settings/SettingsScreens.h"
#include "controls/BramelPalette.h"
#include "platform/ui/Device.h"
#include "platform/ui/ScreenCapture.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvane::platform::ui;

namespace {

// Views filled with the palette's background, at least `minimum` points on each side, with the alpha
// they are drawn at (their own fill's times every view's alpha up to the window).
struct Fill {
    std::string where;
    double alpha;
};
void collectFills(const View& view, const View& root, double above, std::vector<Fill>& out) {
    if (view.isHidden())
        return;
    const double alpha = above * view.alpha();
    const Color c = view.backgroundColor();
    const Color palette = BramelColor::sheetBackgroundColor();
    const Rect f = view.convertRect(view.bounds(), &root);
    const bool same = std::abs(c.red - palette.red) < 1e-3 && std::abs(c.green - palette.green) < 1e-3 &&
                      std::abs(c.blue - palette.blue) < 1e-3;
    if (same && c.alpha > 0 && f.width() >= 200 && f.height() >= 150)
        out.push_back({viewClassName(view) + " at " + std::to_string(int(f.minX())) + "," +
                           std::to_string(int(f.minY())),
                       alpha * c.alpha});
    for (const auto& sub : view.subviews())
        collectFills(*sub, root, alpha, out);
}

} // namespace

TEST(SheetScreens, SheetsOverAPageAreOpaqueOnceShown) {
    orvane::testing::UiTestClock clock;
    ScreenRegistry registry;
    vesk::bramel::RegisterSetListScreenScreens(registry);
    vesk::bramel::registerRecordingScreenshots(registry);
    vesk::bramel::RegisterSettingsScreenshots(registry);
    vesk::bramel::RegisterProgramBrowserScreens(registry);
    const UserInterfaceIdiom saved = Device::idiom();
    for (const char* name :
         {"setlist-screen-layer-editor", "setlist-screen-velocity", "setlist-screen-browser",
          "main-window-recording", "main-window-settings", "main-window-velocity"}) {
        const ScreenEntry* entry = registry.find(name);
        ASSERT_NE(entry, nullptr) << name;
        for (const UserInterfaceIdiom idiom : {UserInterfaceIdiom::Pad, UserInterfaceIdiom::Phone}) {
            const BuiltScreen screen = buildScreen(*entry, idiom);
            std::vector<Fill> fills;
            collectFills(*screen.window, *screen.window, 1.0, fills);
            EXPECT_FALSE(fills.empty()) << name << ": no sheet found";
            for (const Fill& f : fills)
                EXPECT_GE(f.alpha, 0.999) << name << " (" << idiomName(idiom) << "): " << f.where;
            screen.window->setRootViewController(nullptr);
        }
    }
    Device::setIdiom(saved);
}
