// The voicing editor's grid for the five instruments of the sample-based tone generator: two timbres of
// 61 shown parameters, three effect slots, the instrument level and 15 macro-knob assignment slots in
// mode 1; the variation selector and the knobs in mode 0; the information pages in mode 2. It offers
// pickers for the list-valued parameters (waves of the timbre's package, packs, effect types, knob
// sources and destinations), converts typed values, assigns knobs from the context menus and records
// knob names in "Quorran.assign" in Documents. Main thread only.
#pragma once

#include "app/voicing/BramelVoicingEditorContentViewController.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vesk::voicing {

class BramelVoicingEditorQTGContentViewController : public BramelVoicingEditorContentViewController {
public:
    static constexpr const char* kKnobNameFile = "Quorran.assign";

    explicit BramelVoicingEditorQTGContentViewController(
        orvane::platform::ui::FlowLayout layout = editorLayout());

    // Own knob descriptors of an instrument type, the hidden "None" included.
    static std::int32_t numberOfKnobs(std::int32_t instrumentType);
    std::int32_t instrumentType() const;

    long numberOfSections(orvane::platform::ui::CollectionView&) override;
    long numberOfItems(orvane::platform::ui::CollectionView&, long section) override;
    std::shared_ptr<orvane::platform::ui::CollectionViewCell>
    cellForItem(orvane::platform::ui::CollectionView&, const orvane::platform::ui::IndexPath&) override;
    std::string headerTitle(long section) override;
    std::int32_t editorCellType(std::int32_t mode, long section) override;
    std::int32_t localParamIndexOfIndexPath(const orvane::platform::ui::IndexPath& path) const;
    // The parameter an item of mode 1 shows (0 beyond the list).
    std::int32_t parameterAt(const orvane::platform::ui::IndexPath& path) const;
    orvane::platform::ui::Size sizeForItemAtIndexPath(const orvane::platform::ui::IndexPath& path) override;
    bool shouldParameterDisplay(std::int32_t p) override;
    void reorderParams() override;
    std::int32_t numAssigns() override { return 15; }
    void scrollTo(std::int32_t jump) override;
    void processParameterValidation() override;

    // Pickers: the list of a parameter (empty: it has none) and its width.
    std::vector<OVESection> pickerListFor(std::int32_t p, double* width = nullptr);
    void knobCellSelected(BramelVECell& cell) override;
    void knobCellValueSelected(BramelVECell& cell, std::int64_t value) override;
    void parameterCellSelected(BramelVECell& cell) override;
    void parameterCellValueSelected(BramelVECell& cell, std::int64_t value, std::int64_t section) override;
    // The normalised value of a typed text for `p` (before clamping).
    float typedValue(std::int32_t p, const std::string& text);
    void parameterChangedViaTextEdit(BramelVECell& cell, const std::string& text) override;
    // The guide tells why a read-only parameter cannot be edited; otherwise it stays hidden.
    void veCellHovered(BramelVECell& cell) override;
    void veCellHoverCompeted(BramelVECell&) override { guideView().setHidden(true); }

    // Menus.
    std::optional<orvane::platform::ui::MenuElement>
    contextMenuForItem(orvane::platform::ui::CollectionView&, const orvane::platform::ui::IndexPath& path,
                       orvane::platform::ui::Point) override;
    orvane::platform::ui::MenuElement
    contextMenuConfigForUIKnobs(const orvane::platform::ui::IndexPath& path);
    orvane::platform::ui::MenuElement
    contextMenuConfigForParameters(const orvane::platform::ui::IndexPath& path);
    // The slots whose destination is `p`: (source index, slot).
    std::vector<std::pair<std::int32_t, std::int32_t>> getMacroKnobAssignForParameter(std::int32_t p);
    // Puts knob `j` on parameter `p`; false when no slot is free.
    bool test(std::int32_t j, std::int32_t p);

    // Knob rename.
    void renameKnob(const orvane::platform::ui::IndexPath& path);
    void makeNameViewNamedAs(vesk::morv::MakeNameViewController& dialog, const std::string& name) override;

private:
    long itemsIn_(long section) const;
    VEPlugin* controllable_() const;
    std::int32_t knobStepsFor_(BramelVECell& cell) const;
};

} // namespace vesk::voicing
