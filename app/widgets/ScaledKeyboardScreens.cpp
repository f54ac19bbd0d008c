/*
 * Builds screens that show the mini keyboard strip on a fixed-size coloured canvas, and registers
 * them by name. Each screen owns its own scale host, puts it into a fixed state in the constructor
 * and hands the strip a pointer to it in loadView. A layout hook then fits the canvas into the
 * safe area, and the chooser variant opens its chooser once the screen has appeared.
 */
#include "app/widgets/ScaledKeyboardScreens.h"

#include "app/widgets/ScaleHost.h"
#include "app/widgets/ZX9MiniKeyboardViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ScreenCapture.h"

#include <algorithm>
#include <filesystem>
#include <string>

namespace orvane::app::widgets {

using namespace platform::ui;
using vesk::zx9app::scale::ScaleHost;

namespace {

constexpr Size kFlatCanvas{736, 378};
// Indexed by instrument type, so the order must match the type numbers passed to
// setInstrumentType.
const char* const kTypeNames[6] = {"apiano", "epiano", "clav", "organ", "sample", "synth"};

// The body colours of the flat panels behind the strip.
Color panelColour(int type) {
    switch (type) {
    case 2:
        return Color::rgb255(120, 36, 30);
    case 3:
        return Color::rgb255(70, 44, 30);
    case 4:
        return Color::rgb255(34, 38, 50);
    case 5:
        return Color::rgb255(22, 24, 28);
    default:
        return Color::rgb255(40, 40, 44);
    }
}

// A flat panel's canvas scaled into the safe area, with the strip of one instrument type embedded as
// the panels embed it. The scale host reads no saved settings and saves nothing (no listener).
class FlatStripScreen : public ViewController {
public:
    FlatStripScreen(int type, bool chordMode, bool openChooser)
        : m_defaults("orvane-screens-scale",
                     orvane::platform::ui::screenScratchFolder() / "scale-unsaved.plist"),
          m_host(nullptr, m_defaults), m_type(type), m_openChooser(openChooser) {
        // C Ionian on the keys face; D Ionian on the chord face, so that black keys show too.
        m_host.SetScaleType(1);
        // Key 2 is D. The scale type is set before the steps because SetScaleSteps limits its
        // argument to the note count of the current scale.
        m_host.SetKey(chordMode ? 2 : 0);
        m_host.SetScaleSteps(7);
        m_host.SetOctaveRange(2);
        m_host.SetOctavePosition(4);
        m_host.SetChordMode(chordMode);
    }

    void loadView() override {
        auto root = std::make_shared<View>();
        root->setBackgroundColor(Color::rgb255(12, 14, 20));
        m_canvas = std::make_shared<View>(Rect({0, 0}, kFlatCanvas));
        m_canvas->setBackgroundColor(panelColour(m_type));
        m_canvas->setClipsToBounds(true);
        root->addSubview(m_canvas);
        m_mini = std::make_shared<ZX9MiniKeyboardViewController>();
        m_mini->setInstrumentType(m_type);
        m_mini->setScale(&m_host);
        addChild(m_mini);
        m_mini->view()->setFrame(m_canvas->bounds());
        m_canvas->addSubview(m_mini->view());
        setView(root);
        view()->setLayoutHooks({}, [this] {
            // The smaller ratio wins, so the whole canvas fits without distortion. A safe area of
            // 1104 x 756 gives ratios 1.5 and 2, so the canvas becomes 1104 x 567 and is centred
            // with 94.5 free above and below.
            const Rect safe = view()->safeAreaRect();
            const double scale =
                std::min(safe.width() / kFlatCanvas.width, safe.height() / kFlatCanvas.height);
            m_canvas->setTransform(AffineTransform::scale(scale, scale));
            m_canvas->setCenter({safe.midX(), safe.midY()});
        });
    }

    void viewDidAppear(bool) override {
        if (!m_openChooser)
            return;
        // The view is prepared first, so that the chooser opens over a strip that is ready for
        // display.
        view()->prepareForDisplay();
        m_mini->scaleButtonPushed();
    }

private:
    // Must stay declared before m_host, which keeps a reference to it and already reads from it
    // while being constructed.
    platform::foundation::UserDefaults m_defaults;
    ScaleHost m_host;
    int m_type;
    bool m_openChooser;
    std::shared_ptr<View> m_canvas;
    std::shared_ptr<ZX9MiniKeyboardViewController> m_mini;
};

} // namespace

// Adds twelve strip screens, six types with two faces each, and one chooser screen. Type 2 with
// chords becomes "keyboard-strip-clav-chords".
void registerScaledKeyboardScreens(ScreenRegistry& registry) {
    for (int type = 0; type < 6; ++type)
        for (bool chords : {false, true})
            registry.add({std::string("keyboard-strip-") + kTypeNames[type] + (chords ? "-chords" : "-keys"),
                          [type, chords](const ScreenEnvironment&) {
                              return std::make_shared<FlatStripScreen>(type, chords, false);
                          }});
    registry.add({"scale-chooser", [](const ScreenEnvironment&) {
                      return std::make_shared<FlatStripScreen>(0, false, true);
                  }});
}

} // namespace orvane::app::widgets
