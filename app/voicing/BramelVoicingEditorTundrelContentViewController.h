// The voicing editor's grid for the virtual-analogue synthesizer: in modes 0 and 1 every editable
// parameter in 24 titled sections (voice, four VCOs, noise, the sub-oscillator sample and its settings,
// filter and amplifier, envelopes, arpeggiator, two LFOs, sixteen virtual patches, effects, 30 knob
// assignments, the knobs and the category), with pickers in the synthesizer's vocabulary, typed values,
// help texts on hover, the modulation shown on each cell, jumps to sections, the context menus of the
// virtual patches and knob assignments, the program check, and knob names recorded in
// "Tundrel.assign" in Documents. Mode 2 is the base grid. Main thread only.
#pragma once

#include "app/voicing/BramelVoicingEditorContentViewController.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk::voicing {

class BramelVoicingEditorTundrelContentViewController : public BramelVoicingEditorContentViewController {
public:
    static constexpr const char* kKnobNameFile = "Tundrel.assign";
    static constexpr std::int32_t kSections = 24;

    explicit BramelVoicingEditorTundrelContentViewController(
        orvane::platform::ui::FlowLayout layout = editorLayout());

    // The 18 route slots [target, depth]: VP1 to VP16, then LFO 1 and LFO 2.
    const std::vector<std::array<std::int32_t, 2>>& vpatchTargetParameterIds() const { return m_routes; }

    long numberOfSections(orvane::platform::ui::CollectionView&) override;
    long numberOfItems(orvane::platform::ui::CollectionView&, long section) override;
    std::shared_ptr<orvane::platform::ui::CollectionViewCell>
    cellForItem(orvane::platform::ui::CollectionView&, const orvane::platform::ui::IndexPath&) override;
    void willDisplayCell(orvane::platform::ui::CollectionView&,
                         orvane::platform::ui::CollectionViewCell& cell,
                         const orvane::platform::ui::IndexPath&) override;
    void didEndDisplayingCell(orvane::platform::ui::CollectionView&,
                              orvane::platform::ui::CollectionViewCell& cell,
                              const orvane::platform::ui::IndexPath&) override;
    std::string headerTitle(long section) override;
    std::int32_t editorCellType(std::int32_t mode, long section) override;
    std::int32_t localParamIndexOfIndexPath(const orvane::platform::ui::IndexPath& path) const;
    // The parameter of a parameter item (-1 beyond the list).
    std::int32_t parameterAt(const orvane::platform::ui::IndexPath& path) const;
    orvane::platform::ui::Size sizeForItemAtIndexPath(const orvane::platform::ui::IndexPath& path) override;
    bool shouldParameterDisplay(std::int32_t p) override;
    void reorderParams() override;
    std::int32_t numAssigns() override { return 30; }
    void scrollTo(std::int32_t jump) override;
    // The section a jump shows (-1: none).
    static long sectionOfJump(std::int32_t jump);

    // Cell set-up of a parameter: its cell type and valid steps (-1 all).
    static std::pair<std::int64_t, std::int32_t> cellTypeOf(std::int32_t p);

    // Pickers.
    std::vector<OVESection> pickerListFor(std::int32_t p);
    // The sample list of 384 under `folder`.
    static std::vector<OVESection> sampleList(const std::string& folder);
    void knobCellSelected(BramelVECell& cell) override;
    void knobCellValueSelected(BramelVECell& cell, std::int64_t value) override;
    void parameterCellSelected(BramelVECell& cell) override;
    void parameterCellValueSelected(BramelVECell& cell, std::int64_t value, std::int64_t section) override;
    void parameterCellValueChanged(BramelVECell& cell) override;
    float typedValue(std::int32_t p, const std::string& text);
    void parameterChangedViaTextEdit(BramelVECell& cell, const std::string& text) override;

    // Help texts: the text of a parameter (empty: none) and its placement (0 right, 1 left, 2 above).
    static std::string helpText(std::int32_t p, int* placement = nullptr);
    void veCellHovered(BramelVECell& cell) override;
    void veCellHoverCompeted(BramelVECell&) override { guideView().setHidden(true); }

    // Modulation.
    bool isModulatableParameter(std::int32_t p) const;
    std::vector<std::int32_t> modulationSourceFor(std::int32_t p) const;
    bool modulationInfoForParam(std::int32_t p, std::int32_t* depthIndex, float* value) const;

    // Menus.
    std::optional<orvane::platform::ui::MenuElement>
    contextMenuForItem(orvane::platform::ui::CollectionView&, const orvane::platform::ui::IndexPath& path,
                       orvane::platform::ui::Point) override;
    orvane::platform::ui::MenuElement
    contextMenuConfigForUIKnobs(const orvane::platform::ui::IndexPath& path);
    std::optional<orvane::platform::ui::MenuElement>
    contextMenuConfigForParameters(const orvane::platform::ui::IndexPath& path);
    // Routes parameter `p` from source row `source` through the first free virtual patch.
    bool assignVpatch(std::int32_t p, std::int64_t source);
    void removeVpatch(std::int32_t target);
    void editVpatchDepth(std::int32_t target, const orvane::platform::ui::IndexPath& path);
    bool test(std::int32_t j, std::int32_t p);
    void processParameterValidation() override;

    // Knob rename.
    void renameKnob(const orvane::platform::ui::IndexPath& path);
    void makeNameViewNamedAs(vesk::morv::MakeNameViewController& dialog, const std::string& name) override;

private:
    long itemsIn_(long section) const;
    VEPlugin* controllable_() const;
    // The destination-table parameter that route slot target `t` modulates now (-1 none).
    std::int64_t routedParameter_(std::int32_t t) const;
    void reloadItemLater_(const orvane::platform::ui::IndexPath& path);
    void updateWaveCells_();

    std::vector<std::array<std::int32_t, 2>> m_routes;
};

} // namespace vesk::voicing
