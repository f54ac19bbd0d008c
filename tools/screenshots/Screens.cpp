#include "tools/screenshots/Screens.h"

#include "tools/gallery/Gallery.h"

#include <cmath>

namespace orvane::tools::screenshots {

using namespace platform::ui;

namespace {

// The control gallery's panel as a screen of its own, centred in the safe area.
class GalleryScreen : public ViewController {
public:
    void loadView() override {
        m_gallery = gallery::buildGallery({});
        auto v = std::make_shared<View>();
        v->setBackgroundColor(Color::rgb255(12, 14, 20));
        m_panel = m_gallery.window->subviews().front();
        v->addSubview(m_panel);
        setView(v);
        view()->setLayoutHooks({}, [this] {
            const Rect safe = view()->safeAreaRect();
            const Rect f = m_panel->frame();
            m_panel->setFrame({std::floor(safe.midX() - f.width() / 2), std::floor(safe.midY() - f.height() / 2), f.width(), f.height()});
        });
    }

private:
    gallery::Gallery m_gallery;
    std::shared_ptr<View> m_panel;
};

}  // namespace

void registerScreens(ScreenRegistry& registry) {
    registry.add({"control-gallery", [](const ScreenEnvironment&) { return std::make_shared<GalleryScreen>(); }});
    registry.add({"kit-sample", makeKitSampleScreen});
}

}  // namespace orvane::tools::screenshots
