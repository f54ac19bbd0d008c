/*
 * Fills the screenshot tool's registry with named screens, each entry pairing a name with a
 * function that builds the screen when it is asked for. Two entries are added directly; the rest
 * come from the registration functions of the app, extension and widget modules, which receive the
 * same registry. The control gallery needs an adapter, GalleryScreen, because the gallery is built
 * around a window while the registry wants a view controller.
 */
#include "tools/screenshots/Screens.h"

#include "app/browser/ProgramBrowserRegistration.h"
#include "app/developer/DeveloperHost.h"
#include "app/developer/macro/DeveloperMacroScreens.h"
#include "app/info/InfoScreenRegistration.h"
#include "app/mainwindow/MainWindowScreens.h"
#include "app/mainwindow/ProgramScreenScreens.h"
#include "app/panels/InstrumentPanelScreens.h"
#include "app/recording/RecordingScreens.h"
#include "app/setlists/BramelMidiPlayerScreens.h"
#include "app/setlists/ScoreScreens.h"
#include "app/setlists/SetListDocumentScreens.h"
#include "app/setlists/SongAudioPlayerScreens.h"
#include "app/setlistscreen/SetListScreen.h"
#include "app/settings/SettingsScreens.h"
#include "app/sharing/SharingScreens.h"
#include "app/sharing/VQDropboxUploadViewController.h"
#include "app/sharing/service/SharingServiceScreens.h"
#include "app/store/StorePageScreens.h"
#include "app/voicing/VoicingCellGallery.h"
#include "app/widgets/Bramel3DKeyboardScreens.h"
#include "app/widgets/ControlKitShowcase.h"
#include "app/widgets/ScaledKeyboardScreens.h"
#include "extension/ui/OrvaneProSample.h"
#include "tools/gallery/Gallery.h"

#include <algorithm>
#include <cmath>

namespace orvane::tools::screenshots {

using namespace platform::ui;

namespace {

// The control gallery's panel as a screen of its own, centred in the safe area.
class GalleryScreen : public ViewController {
public:
    // The window must have at least one subview, since front() on an empty list is undefined. The
    // hook goes on the view that setView() has just installed, so that call comes first.
    void loadView() override {
        m_gallery = gallery::buildGallery({});
        auto v = std::make_shared<View>();
        v->setBackgroundColor(Color::rgb255(12, 14, 20));
        m_panel = m_gallery.window->subviews().front();
        v->addSubview(m_panel);
        setView(v);
        // The first hook is left empty; the second does the layout. It captures a bare this, so it
        // may run only while the screen is alive.
        view()->setLayoutHooks({}, [this] {
            // Scaled down to fit a small screen, centred in the safe area.
            const Rect safe = view()->safeAreaRect();
            const Rect b = m_panel->bounds();
            // The 1.0 keeps a small panel from being enlarged. A 1000 x 800 panel in a 400 x 700
            // safe area gives min(1, 0.4, 0.875) = 0.4, one factor for both axes, so proportions
            // hold.
            const double scale = std::min({1.0, safe.width() / b.width(), safe.height() / b.height()});
            m_panel->setTransform(AffineTransform::scale(scale, scale));
            m_panel->setCenter({safe.midX(), safe.midY()});
        });
    }

private:
    // Held as a member so that what the gallery owns lives as long as the screen, not just until
    // loadView() returns.
    gallery::Gallery m_gallery;
    std::shared_ptr<View> m_panel;
};

} // namespace

// Entry names should stay unique across modules: main() selects by name and derives the output
// file names from it.
void registerScreens(ScreenRegistry& registry) {
    registry.add(
        {"control-gallery", [](const ScreenEnvironment&) { return std::make_shared<GalleryScreen>(); }});
    registry.add({"kit-sample", makeKitSampleScreen});
    registerBramel3DKeyboardScreens(registry);
    app::widgets::registerScaledKeyboardScreens(registry);
    app::widgets::registerControlKitScreens(registry);
    lv2ui::RegisterOrvaneProScreens(registry);
    vesk::voicing::RegisterVoicingEditorScreens(registry);
    vesk::bramel::registerMidiFilePlayerScreens(registry);
    vesk::bramel::RegisterSongPlayerScreens(registry);
    vesk::bramel::RegisterProgramScreenScreens(registry);
    vesk::bramel::RegisterProgramBrowserScreens(registry);
    vesk::bramel::registerMainWindowScreens(registry);
    vesk::bramel::registerDocumentScreenshots(registry);
    vesk::bramel::RegisterSettingsScreenshots(registry);
    vesk::bramel::RegisterInstrumentPanelScreens(registry);
    vesk::bramel::RegisterSampleAndFlatPanelScreens(registry);
    vesk::bramel::registerScoreScreenshots(registry);
    vesk::bramel::registerInfoScreenshots(registry);
    vesk::morv::RegisterStorePageScreens(registry);
    vesk::bramel::RegisterSetListScreenScreens(registry);
    vesk::bramel::registerRecordingScreenshots(registry);
    vesk::bramel::registerSharingServiceScreenshots(registry);
    vesk::bramel::registerSharingScreenshots(registry);
    vesk::bramel::registerFileUploadScreenshot(registry);
    vesk::morv::RegisterDeveloperMacroScreens(registry);
    vesk::morv::RegisterDeveloperScreens(registry);
}

} // namespace orvane::tools::screenshots
