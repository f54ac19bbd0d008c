// A sample screen of the kit: a navigation bar over a page of labels (alignments, truncation,
// shrink-to-fit) and buttons, laid out in the safe area of either idiom.
#include "controls/BramelPalette.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "tools/screenshots/Screens.h"

namespace orvane::tools::screenshots {

using namespace platform::ui;

namespace {

// viewDidLoad creates the labels and buttons and keeps them in two lists; place_ later sets their
// frames by position in those lists. The order of adding is therefore the order on the screen, and
// the last label gets special treatment.
class KitSamplePage : public ViewController {
public:
    void viewDidLoad() override {
        auto& v = view();
        v->setBackgroundColor(BramelColor::backgroundColor());
        const std::vector<std::pair<TextAlignment, std::string>> aligned{
            {TextAlignment::Left, "Left aligned"},
            {TextAlignment::Center, "Centred"},
            {TextAlignment::Right, "Right aligned"}};
        for (auto& [align, text] : aligned) {
            auto l = std::make_shared<Label>();
            l->setText(text);
            l->setTextAlignment(align);
            l->setTextColor(BramelColor::normalLabelColor());
            // The faint backing makes the label's frame visible, so the text's position inside it
            // can be judged.
            l->setBackgroundColor(Color::white(1, 0.06));
            v->addSubview(l);
            m_labels.push_back(l);
        }
        const std::vector<std::pair<LineBreakMode, std::string>> cut{
            {LineBreakMode::TruncateTail, "A long program name cut at its tail"},
            {LineBreakMode::TruncateMiddle, "A long program name cut in its middle"},
            {LineBreakMode::Clip, "A long program name clipped at the edge"}};
        for (auto& [mode, text] : cut) {
            auto l = std::make_shared<Label>();
            l->setText(text);
            l->setLineBreakMode(mode);
            l->setTextColor(BramelColor::normalLabelColor());
            l->setBackgroundColor(Color::white(1, 0.06));
            v->addSubview(l);
            m_labels.push_back(l);
        }
        // Must stay the last label added: place_ gives the last one a narrower frame, which is
        // what makes this text shrink.
        auto shrink = std::make_shared<Label>();
        shrink->setText("Shrinks to fit its width");
        shrink->setAdjustsFontSizeToFitWidth(true);
        shrink->setMinimumScaleFactor(0.5);
        shrink->setTextColor(BramelColor::normalLabelColor());
        shrink->setBackgroundColor(Color::white(1, 0.06));
        v->addSubview(shrink);
        m_labels.push_back(shrink);
        for (const char* title : {"Load", "Save", "Delete"}) {
            auto b = std::make_shared<Button>();
            b->setTitle(title);
            b->setTitleColor(Color::white(0.5, 1), ControlState::Highlighted);
            b->setBackgroundColor(Color::rgb255(48, 56, 80));
            b->layer().setCornerRadius(6);
            v->addSubview(b);
            m_buttons.push_back(b);
        }
        // Disables "Delete", the last title in the list, so the page shows a disabled button
        // beside enabled ones.
        m_buttons.back()->setEnabled(false);
        // No frames are set while loading; place_ works them out from the safe area when the
        // layout hook runs.
        v->setLayoutHooks({}, [this] { place_(); });
    }

private:
    void place_() {
        const Rect safe = view()->safeAreaRect().insetBy(16, 12);
        // Half the width less 8 leaves a gap of 16 between two equal columns, up to a limit of
        // 300. A safe width of 343 gives 163.5, one of 800 gives 300.
        const double column = std::min(300.0, safe.width() / 2 - 8);
        double y = safe.minY();
        for (std::size_t i = 0; i < m_labels.size(); ++i) {
            // A label is 28 high and the next starts 36 further down, leaving 8 between them.
            const double w = i == m_labels.size() - 1 ? 130.0 : column;
            m_labels[i]->setFrame({safe.minX(), y, w, 28});
            y += 36;
        }
        // The buttons start level with the first label, in a row to the right of the label column;
        // 90 wide at steps of 100, they stand 10 apart.
        double x = safe.minX() + column + 16;
        for (auto& b : m_buttons) {
            b->setFrame({x, safe.minY(), 90, 36});
            x += 100;
        }
    }
    std::vector<std::shared_ptr<Label>> m_labels;
    std::vector<std::shared_ptr<Button>> m_buttons;
};

} // namespace

// The page looks the same whatever the environment, so the parameter has no name.
std::shared_ptr<ViewController> makeKitSampleScreen(const ScreenEnvironment&) {
    auto page = std::make_shared<KitSamplePage>();
    page->setTitle("Screen kit");
    return std::make_shared<NavigationController>(page);
}

} // namespace orvane::tools::screenshots
