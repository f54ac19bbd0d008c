/*
 * Builds voicing editor screens on demand and registers each under a name with the instrument,
 * sound mode and extra popup it shows. Loading a screen makes its own instrument set, connects the
 * editor to that set, writes sample programs into the layer, and only then sets and resets the
 * sound mode. The editor sits in a navigation controller that the root's layout hook keeps within
 * the safe area. The same hook opens the requested menu or popover, once, on the first layout pass
 * that has a window.
 */
#include "app/voicing/VoicingEditorScreens.h"

#include "app/voicing/BramelVoicingEditorViewController.h"
#include "app/voicing/VoicingInstrumentSet.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

namespace vesk::voicing {

using namespace orvane::platform::ui;

namespace {

enum class Extra { None, ActionMenu, SavePopover, LoadPopover };

struct EditorShot {
    BramelInstrumentType type;
    std::int32_t mode;
    // Registrations that give only an instrument and a mode open nothing on top of the editor.
    Extra extra = Extra::None;
};

class VoicingEditorScreen final : public ViewController {
public:
    explicit VoicingEditorScreen(EditorShot shot) : m_shot(shot) {}
    // The context menu is hidden through a static call, not through a member, so dropping the
    // screen's own objects would not by itself close a menu opened for Extra::ActionMenu.
    ~VoicingEditorScreen() override { ContextMenu::hide(); }

    void loadView() override {
        m_set = std::make_unique<VoicingInstrumentSet>(m_shot.type);
        auto root = std::make_shared<View>();
        setView(root);
        m_editor = std::make_shared<BramelVoicingEditorViewController>();
        // The editor gets plain pointers into m_set from here on, so the set has to exist first
        // and stay alive while the editor uses it.
        m_editor->setProgramLayer(&m_set->programLayer());
        m_editor->setPlugin(&m_set->component(m_shot.type));
        m_editor->setUilayer(&m_set->uilayer(m_shot.type));
        m_editor->setDspAssigns(m_set->programLayer().GetDspAssigns());
        // The sample programs must be in the layer before the sound mode is reset below, because
        // that reset is what lists them.
        addEntries_();
        m_editor->setSoundMode(m_shot.mode);
        // The mode's program, as after a mode change (the entries of Initialize are listed now).
        m_editor->resetSoundMode(true);
        m_navigation = std::make_shared<NavigationController>(m_editor);
        addChild(m_navigation);
        root->addSubview(m_navigation->view());
        // The hook is stored in the root view and captures a plain `this`. The weak token lets it
        // return before it touches a member when the controller is already gone.
        std::weak_ptr<const void> alive = lifetime();
        root->setLayoutHooks({}, [this, alive] {
            if (alive.expired())
                return;
            const Rect safe = view()->safeAreaRect();
            // The frame is set only when it differs, so a layout pass that changes nothing does
            // not set it again.
            if (m_navigation->view()->frame() != safe)
                m_navigation->view()->setFrame(safe);
            // A pass without a window leaves m_shown false, so a later pass, once the view is in a
            // window, still opens the extra.
            if (m_shown || window() == nullptr)
                return;
            // Set before anything is laid out or opened, so a layout pass caused by the calls
            // below cannot open the extra a second time.
            m_shown = true;
            // Gives the editor's views their frames before a menu or popover is opened over them.
            m_navigation->view()->layoutNow();
            switch (m_shot.extra) {
            case Extra::ActionMenu:
                m_editor->openActionMenu();
                break;
            case Extra::SavePopover:
                m_editor->saveButtonPushed();
                break;
            case Extra::LoadPopover:
                m_editor->loadButtonPushed();
                break;
            case Extra::None:
                break;
            }
        });
    }

private:
    // A few stored programs and variations beside the initial ones, so the lists show rows.
    void addEntries_() {
        auto& layer = m_set->programLayer();
        // A copy, not a reference: it is the base of every sample entry and is put back at the
        // end, after the loop has changed the layer's current descriptor.
        const vesk::uilayer::TotalDescriptor initial = layer.GetCurrentProgramDescriptor();
        const struct {
            std::int32_t type;
            const char* program;
            const char* variation;
            std::int32_t category;
        } entries[] = {{0, "Warm Keys", "Init Variation", 2},
                       {0, "Bright Lead", "Init Variation", 6},
                       {0, "Soft Pad", "Init Variation", 7},
                       {1, "", "Round", 2},
                       {1, "", "Glassy", 2}};
        for (const auto& e : entries) {
            vesk::uilayer::TotalDescriptor d = initial;
            d.Program.PresetType = e.type;
            d.Program.ProgramName = e.program;
            d.Program.VariationName = e.variation;
            d.Program.CategoryID = e.category;
            d.Program.Package = {1, 1};
            // WriteCurrentProgram takes no argument, so each entry has to be made the current
            // descriptor before it can be written.
            layer.SetCurrentProgramDescriptor(d);
            layer.WriteCurrentProgram();
        }
        // Without this the layer would be left on the last sample, the variation "Glassy".
        layer.SetCurrentProgramDescriptor(initial);
    }

    EditorShot m_shot;
    std::unique_ptr<VoicingInstrumentSet> m_set;
    std::shared_ptr<BramelVoicingEditorViewController> m_editor;
    std::shared_ptr<NavigationController> m_navigation;
    bool m_shown = false;
};

} // namespace

void RegisterVoicingEditorScreenScreens(ScreenRegistry& registry) {
    // The shot is captured by value, so the factory stays valid after this function returns. Each
    // call of it makes a new screen, and with it a new instrument set.
    auto add = [&registry](const char* name, EditorShot shot) {
        registry.add(
            {name, [shot](const ScreenEnvironment&) { return std::make_shared<VoicingEditorScreen>(shot); }});
    };
    add("voicing-editor-sample-program",
        {BramelInstrumentEPiano, BramelVoicingEditorViewController::kModeProgram});
    add("voicing-editor-sample-variation",
        {BramelInstrumentEPiano, BramelVoicingEditorViewController::kModeVariation});
    add("voicing-editor-sample-normal",
        {BramelInstrumentEPiano, BramelVoicingEditorViewController::kModeNormal});
    add("voicing-editor-va-program", {BramelInstrumentVA, BramelVoicingEditorViewController::kModeProgram});
    add("voicing-editor-va-normal", {BramelInstrumentVA, BramelVoicingEditorViewController::kModeNormal});
    add("voicing-editor-action-menu",
        {BramelInstrumentEPiano, BramelVoicingEditorViewController::kModeNormal, Extra::ActionMenu});
    add("voicing-editor-save-popover",
        {BramelInstrumentEPiano, BramelVoicingEditorViewController::kModeProgram, Extra::SavePopover});
    add("voicing-editor-load-popover",
        {BramelInstrumentVA, BramelVoicingEditorViewController::kModeProgram, Extra::LoadPopover});
}

} // namespace vesk::voicing
