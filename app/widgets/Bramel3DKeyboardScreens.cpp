#include "app/widgets/Bramel3DKeyboardScreens.h"

#include "app/widgets/Bramel3DKeyboardView.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"

#include <algorithm>
#include <array>
#include <string>

using namespace orvane::platform::ui;
namespace geo = Bramel3DKeyboardGeometry;

namespace {

constexpr int kBottomNote = 48;
// The lowest and the top key, and a minor seventh chord with two black keys in the middle octave.
constexpr std::array<int, 6> sm_chord{48, 60, 63, 67, 70, 84};
constexpr double kGap = 12;      // between the two keyboards, in points
constexpr double kCaptionH = 18; // the caption above each keyboard
const char* const sm_screenNames[geo::kTypeCount] = {"AP", "EP", "CL", "CL-Light", "OR", "SA", "VA"};
const char* const sm_instruments[geo::kTypeCount] = {"Acoustic piano",  "Electric piano", "Clavinet",
                                                     "Clavinet, light", "Organ",          "Sample instrument",
                                                     "Synthesizer"};

// Two keyboards of one type, one at rest and one with the chord held, built (and their pictures drawn)
// at construction, so the pictures have the scale the screen was built with.
class KeyboardPairScreen : public ViewController {
public:
    explicit KeyboardPairScreen(int type) : m_type(type) {
        for (auto& k : m_keyboards) {
            k = std::make_shared<Bramel3DKeyboardView>();
            k->setKeyboardType(type);
            const auto& t = geo::sm_types[type];
            k->setFrame(Rect(0, 0, t.viewWidth, t.viewHeight));
            k->setBottomNote(kBottomNote);
        }
        for (int note : sm_chord)
            m_keyboards[1]->applyExternalNoteOn(note);
    }

    void loadView() override {
        auto v = std::make_shared<View>();
        v->setBackgroundColor(Color::rgb255(28, 30, 36));
        m_stack = std::make_shared<View>();
        const auto& t = geo::sm_types[m_type];
        m_stack->setFrame(Rect(0, 0, t.viewWidth, 2 * (kCaptionH + t.viewHeight) + kGap));
        const char* captions[2] = {"At rest", "Chord held"};
        double y = 0;
        for (int i = 0; i < 2; ++i) {
            auto caption = std::make_shared<Label>(Rect(0, y, t.viewWidth, kCaptionH));
            caption->setText(std::string(sm_instruments[m_type]) + ": " + captions[i]);
            caption->setTextColor(Color::white(0.85, 1));
            m_stack->addSubview(caption);
            m_keyboards[i]->setFrame(Rect(0, y + kCaptionH, t.viewWidth, t.viewHeight));
            m_stack->addSubview(m_keyboards[i]);
            y += kCaptionH + t.viewHeight + kGap;
        }
        v->addSubview(m_stack);
        setView(v);
        view()->setLayoutHooks({}, [this] {
            // Scaled down to fit a small screen, centred in the safe area.
            const Rect safe = view()->safeAreaRect();
            const Rect b = m_stack->bounds();
            const double scale = std::min({1.0, safe.width() / b.width(), safe.height() / b.height()});
            m_stack->setTransform(AffineTransform::scale(scale, scale));
            m_stack->setCenter({safe.midX(), safe.midY()});
        });
    }

private:
    int m_type;
    std::array<std::shared_ptr<Bramel3DKeyboardView>, 2> m_keyboards;
    std::shared_ptr<View> m_stack;
};

} // namespace

void registerBramel3DKeyboardScreens(ScreenRegistry& registry) {
    for (int type = 0; type < geo::kTypeCount; ++type)
        for (int scale : {1, 2})
            registry.add(
                {std::string("keyboard3d-") + sm_screenNames[type] + "-" + std::to_string(scale) + "x",
                 [type, scale](const ScreenEnvironment& environment) {
                     // The keyboard draws its pictures at the screen's scale when it builds them.
                     Device::setScale(scale);
                     auto screen = std::make_shared<KeyboardPairScreen>(type);
                     Device::setScale(environment.scale);
                     return screen;
                 }});
}
