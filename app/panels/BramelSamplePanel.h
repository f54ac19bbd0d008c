// What the sample instrument's 3D and flat panels share: the backlit list of the instrument's programs
// (a filter of its own on the edited program layer, made per layer and deleted from the layer that
// made it), the four edit names from the assignable-parameter library, seven controls that glide to
// values changed elsewhere at 0.635 steps per millisecond while a 1/30 s timer runs, the finger's touch
// states and the value bubbles.
#pragma once

#include "app/panels/BramelKnobGlide.h"
#include "app/panels/BramelMacroPanel.h"
#include "controls/BramelFlatMultiVariationCell.h"
#include "core/program/TotalDescriptor.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <array>
#include <map>

class VYControl;

namespace vesk::uilayer {
class ProgramFilter;
}

namespace vesk::bramel {

// The 3D panel's list cell: the flat cell with a larger face.
class BramelMultiVariationCell : public BramelFlatMultiVariationCell {
public:
    BramelMultiVariationCell(orvane::platform::ui::TableViewCellStyle style, std::string reuseIdentifier);
};

class BramelSamplePanel : public BramelMacroPanel,
                          public orvane::platform::ui::TableViewDataSource,
                          public orvane::platform::ui::TableViewDelegate {
public:
    static constexpr int kControlCount = 7;
    using GlideMap = std::map<int, float>;

    BramelSamplePanel(bool flat, orvane::platform::foundation::NotificationCenter& center);
    ~BramelSamplePanel() override;

    void setProgramLayer(vesk::uilayer::BramelProgramLayer* layer) override;
    void updateUIMacro(bool force) override;

    // The value each control shows, fractional while it glides.
    const GlideMap& glideKnob() const { return m_glide; }
    vesk::uilayer::ProgramFilter* displayFilter() const { return m_filter; }
    const std::shared_ptr<orvane::platform::ui::TableView>& waveTableView() const { return m_table; }
    const std::array<std::shared_ptr<VYControl>, kControlCount>& controls() const { return m_controls; }
    const std::array<std::shared_ptr<orvane::platform::ui::Label>, 4>& editLabels() const { return m_labels; }
    BramelKnobGlide& timer() { return m_timer; }
    bool isTimerRunning() const { return m_timer.isRunning(); }

    // The macro of one of the seven controls (0 for another sender).
    int controlIndex(const orvane::platform::ui::View* control) const;
    void knobValueChanged(VYControl& control);
    void knobTouched(VYControl& control);
    void continuousControlTouchDown(VYControl& control);
    void continuousControlTouchUp(VYControl& control);
    // The bubble's text and description for a macro at step v.
    std::pair<std::string, std::string> bubbleFor(int index, int v) const;

    // --- the list ---
    long numberOfRows(orvane::platform::ui::TableView&, long section) override;
    std::shared_ptr<orvane::platform::ui::TableViewCell>
    cellForRow(orvane::platform::ui::TableView&, const orvane::platform::ui::IndexPath& path) override;
    void didSelectRow(orvane::platform::ui::TableView&, const orvane::platform::ui::IndexPath& path) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

protected:
    void showMacros(const std::vector<std::pair<int, int>>&) override {}
    std::string macroName(int index) const override { return bubbleFor(index, 0).second; }
    std::string bubbleText(int index, int value) const override { return bubbleFor(index, value).first; }
    TooltipStyle tooltipStyle() const override;
    // Wires a control's events to the handlers above and adds it to the body.
    void addControl(int index, std::shared_ptr<VYControl> control);
    // The list title and the list on the body.
    void setupWaveTableView(const orvane::platform::ui::Rect& title, const orvane::platform::ui::Rect& list,
                            double titleSize, double rowHeight);
    // The four edit labels.
    void addEditLabel(int slot, const orvane::platform::ui::Rect& frame, double fontSize);
    // Selects the current program (found) and scrolls its predecessor to the top; names the edit knobs.
    void showCurrentProgram(const vesk::uilayer::TotalDescriptor& current);

    std::array<std::shared_ptr<VYControl>, kControlCount> m_controls;
    std::array<std::shared_ptr<orvane::platform::ui::Label>, 4> m_labels;
    std::shared_ptr<orvane::platform::ui::TableView> m_table;
    std::shared_ptr<orvane::platform::ui::Label> m_listTitle;

private:
    void deleteFilter_();

    GlideMap m_glide;
    vesk::uilayer::ProgramFilter* m_filter = nullptr;
    vesk::uilayer::BramelProgramLayer* m_filterLayer = nullptr;
    BramelKnobGlide m_timer;
    std::string m_cellIdentifier;
};

} // namespace vesk::bramel
