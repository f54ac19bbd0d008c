// The list of the variation popover of the 3D organ and acoustic piano panels: until the variation
// screen of its own lands, a scrolling column of the current instrument's variations, the current one
// marked; a touch loads that variation.
#include "app/panels/BramelMacroPanel.h"

#include "app/hosting/BramelProgramLayer.h"
#include "controls/BramelPalette.h"
#include "platform/ui/ScrollView.h"

using namespace orvane::platform::ui;

namespace vesk::bramel {

namespace {

constexpr double kRowHeight = 40;
constexpr double kWidth = 280;
constexpr int kVisibleRows = 8;

// The rows are built once in loadView and the mark is not updated afterwards, which is enough
// because a touch closes the page. The layer is not owned and must outlive the page.
class VariationPage : public ViewController {
public:
    explicit VariationPage(vesk::uilayer::BramelProgramLayer* layer) : m_layer(layer) {
        setTitle("Variation");
        // The popover is between one and eight rows high: no variations still give 40, and twelve
        // give 320 with the rest reached by scrolling.
        const int rows = std::max(1, std::min(kVisibleRows, count_()));
        setPreferredContentSize(Size(kWidth, rows * kRowHeight));
    }

    void loadView() override {
        auto scroll = std::make_shared<ScrollView>(Rect(0, 0, kWidth, kVisibleRows * kRowHeight));
        scroll->setBackgroundColor(BramelColor::backgroundColorWithAlpha(1.0));
        setView(scroll);
        const int n = count_();
        const std::string current = m_layer ? m_layer->GetCurrentProgramDescriptor().Program.VariationName : std::string();
        for (int i = 0; i < n; ++i) {
            // m_layer needs no check here, because count_ returns 0 without a layer and the loop
            // then never runs.
            const std::string name = m_layer->GetProgramDescriptor(filter_(), i).Program.VariationName;
            auto row = std::make_shared<Button>(Rect(0, i * kRowHeight, kWidth, kRowHeight));
            // The mark goes by name, so two entries with the current name are both marked.
            row->setTitle(name == current ? "\u2713 " + name : name);
            row->setTitleColor(name == current ? Color::rgb255(81, 205, 255) : Color::white(0.92));
            row->setTitleFont(Font::system(15));
            // The row number is captured by value and used as the index into the variation filter,
            // so rows must stay in filter order.
            row->addTarget(this, [this, i](Control&, std::uint32_t) {
                if (m_layer) m_layer->LoadProgram(filter_(), i);
                if (auto* nav = navigationController())
                    nav->dismiss(true);
                else
                    dismiss(true);
            }, ControlEvent::TouchUpInside);
            scroll->addSubview(row);
        }
        scroll->setContentSize(Size(kWidth, n * kRowHeight));
    }

private:
    // Dereferences m_layer unchecked; callers have to test it first, as count_ and the touch
    // handler do.
    const vesk::uilayer::ProgramFilter* filter_() const { return m_layer->GetVariationProgramFilter(); }
    int count_() const { return m_layer ? m_layer->GetProgramCount(filter_()) : 0; }

    vesk::uilayer::BramelProgramLayer* m_layer;
};

}  // namespace

std::shared_ptr<ViewController> MakeVariationPage(vesk::uilayer::BramelProgramLayer* layer) {
    return std::make_shared<VariationPage>(layer);
}

}  // namespace vesk::bramel
