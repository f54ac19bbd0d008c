/*
 * Plugs the program browser into the app's program screen and supplies sample browsers for the
 * screenshot tool. In the app, a factory stored in the screens table creates each browser with a
 * delegate and a binder. The binder runs when the browser's view loads and takes the edited layer,
 * its track keys and its organ from the parent screen; touches travel the other way, through the
 * delegate to that same parent. The screenshot side needs no program screen: it hands the browser
 * a layer and track keys from one sample instrument set that its screens share.
 */
#include "app/browser/ProgramBrowserRegistration.h"

#include "app/browser/BramelProgramBrowserViewController.h"
#include "app/engine/Engine.h"
#include "app/mainwindow/BramelMainWindowBinding.h"
#include "app/mainwindow/BramelProgramViewController.h"
#include "app/voicing/VoicingInstrumentSet.h"
#include "controls/BramelPalette.h"
#include "core/program/ProgramDescriptor.h"
#include "core/program/ProgramList.h"
#include "platform/ui/ScreenCapture.h"

#include <memory>

namespace vesk::bramel {

using namespace orvane::platform::ui;

namespace {

// The program screen hears of the browser's touches through this (it is the browser's parent).
class ProgramScreenBrowserDelegate final : public BramelProgramBrowserViewControllerDelegate {
public:
    // The parent is looked up at each touch instead of being stored, so no pointer here can
    // outlive the screen. With no parent, or one of another type, the cast gives null and the
    // touch is dropped.
    void programBrowserBackgroundTouched(BramelProgramBrowserViewController& browser) override {
        if (auto* screen = dynamic_cast<BramelProgramViewController*>(browser.parent()))
            screen->programBrowserBackgroundTouched();
    }
    void programBrowserCloseButtonTouched(BramelProgramBrowserViewController& browser) override {
        if (auto* screen = dynamic_cast<BramelProgramViewController*>(browser.parent()))
            screen->programBrowserCloseButtonTouched();
    }
};

// The organ's track UI layer of a keyboard layer, when the main window made it.
vesk::dspif::TrackUILayer* organLayerOf(int keyboardLayer) {
    // Index 0 reads the first table and any other value the second. A null name skips the lookup
    // and ends up at end(), so a missing name and a missing entry both return null. The pointer is
    // borrowed; the table keeps ownership.
    auto& table = keyboardLayer == 0 ? GetLayer1KnobDescriptorTable() : GetLayer2KnobDescriptorTable();
    const char* name = PindleNameForInstrument(BramelInstrumentOrgan);
    const auto it = name != nullptr ? table.find(name) : table.end();
    return it == table.end() ? nullptr : it->second.get();
}

// What the browser plays and shows: the edited layer of its parent, the program screen.
void bindToProgramScreen(BramelProgramBrowserViewController& browser, const BramelAppContext& context) {
    // The browser must already be a child of the program screen when this runs. Otherwise, or when
    // no layer is being edited, it returns early and the browser keeps what it had.
    auto* screen = dynamic_cast<BramelProgramViewController*>(browser.parent());
    if (screen == nullptr)
        return;
    const ProgramScreenLayer* edited = screen->currentProgramLayer();
    vesk::uilayer::BramelProgramLayer* layer = edited != nullptr ? edited->programLayer() : nullptr;
    if (layer == nullptr)
        return;
    // The whole "||" expression is the condition, so either sign of the second layer gives 1. For
    // example, a layer equal to programLayers[1] gives 1 even if currentLayerIndex() says 0. Organ
    // and track keys both follow this index and so belong to the same layer.
    const int index = layer == context.programLayers[1] || screen->currentLayerIndex() == 1 ? 1 : 0;
    browser.setOrganLayer(organLayerOf(index));
    browser.setTrackKeys({index == 1 ? screen->secondLayerTrackKeys() : screen->firstLayerTrackKeys()});
    browser.setProgramLayer(layer);
}

// ---- Screenshots ----------------------------------------------------------------------------------

// The built content's programs on one layer, with three content packages beside its own.
vesk::voicing::VoicingInstrumentSet& sampleInstruments() {
    // Built on first use and never deleted, so it stays valid for every showcase until the process
    // ends.
    static vesk::voicing::VoicingInstrumentSet* set = [] {
        auto* s = new vesk::voicing::VoicingInstrumentSet(BramelInstrumentAPiano);
        auto& layer = s->programLayer();
        // The packages the programs come in, and two more.
        const auto* master = layer.GetMasterProgramFilter();
        for (std::int32_t i = 0; i < layer.GetProgramCount(master); ++i)
            layer.RegisterPackage(layer.GetProgramDescriptor(master, i).Program.Package);
        // A package of a few electric piano programs of its own, shown on its tile.
        constexpr vesk::uilayer::PackageDescriptor kSamplePackage{1, 33};
        // addProgram() takes no arguments here, so the encoded name has to be set on the
        // controller before each call.
        auto& controller = *s->plugin(BramelInstrumentEPiano).macroController;
        for (const char* name : {"Digital Tine", "Digital Reed", "Chorus Keys", "Glass Keys", "Night Keys"}) {
            vesk::uilayer::ProgramDescriptor d;
            d.Version = 1;
            d.CategoryID = 2;
            d.Package = kSamplePackage;
            d.ProgramName = name;
            controller.setProgramName(vesk::uilayer::EncodeName(d));
            controller.getBank(0).addProgram();
        }
        // Comes after the five programs are in the bank. Of the packages registered below, only
        // kSamplePackage had programs added here.
        layer.refresh_();
        layer.RegisterPackage(kSamplePackage);
        layer.RegisterPackage({1, 14});
        layer.RegisterPackage({2, 1});
        return s;
    }();
    return *set;
}

// The browser over the page, as the program screen shows it, on the entry `state`.
class BrowserShowcase final : public ViewController {
public:
    explicit BrowserShowcase(vesk::uilayer::CategoryTag state) : m_state(state) {}
    void loadView() override {
        auto v = std::make_shared<View>();
        v->setBackgroundColor(Color::rgb255(28, 30, 36));
        setView(v);
        auto& layer = sampleInstruments().programLayer();
        // The layer is shared between showcases, so each one writes its own entry before its
        // browser is created; otherwise the entry of an earlier screen would remain.
        layer.SetBrowserState(m_state);
        // Without a sequencer the browser plays no phrases.
        m_browser = std::make_shared<BramelProgramBrowserViewController>(nullptr);
        m_browser->setProgramLayer(&layer);
        m_browser->setTrackKeys({layer.GetTrackKeys()});
        addChild(m_browser);
        v->addSubview(m_browser->view());
        v->setLayoutHooks({}, [this] {
            const Rect safe = view()->safeAreaRect();
            m_browser->view()->setFrame(Rect(safe.minX(), safe.minY(), safe.width(), safe.height()));
        });
    }

private:
    vesk::uilayer::CategoryTag m_state;
    std::shared_ptr<BramelProgramBrowserViewController> m_browser;
};

vesk::uilayer::CategoryTag categoryState(std::int32_t cate) {
    vesk::uilayer::CategoryTag t;
    t.Type = vesk::uilayer::CategoryTag::kTypeCategory;
    t.Cate = cate;
    return t;
}

} // namespace

void RegisterProgramBrowser(BramelAppScreens& screens) {
    screens.programBrowser = [](const BramelAppContext& context) -> std::shared_ptr<ViewController> {
        auto browser = std::make_shared<BramelProgramBrowserViewController>(
            context.engine != nullptr ? &context.engine->GetSequencerHost() : nullptr);
        // The browser has to own this delegate: setDelegate() keeps only a weak pointer, and the
        // object would be gone at the end of the statement.
        browser->keepDelegate(std::make_shared<ProgramScreenBrowserDelegate>());
        // The context is captured by value because the binder runs after the factory has returned.
        // The objects its pointers refer to must still be alive at that time.
        browser->setBinder(
            [context](BramelProgramBrowserViewController& b) { bindToProgramScreen(b, context); });
        return browser;
    };
}

void RegisterProgramBrowserScreens(ScreenRegistry& registry) {
    // Registering only stores the functions; the sample instruments are built when a screen first
    // needs them.
    registry.add({"program-browser-all", [](const ScreenEnvironment&) {
                      return std::make_shared<BrowserShowcase>(
                          categoryState(vesk::uilayer::kBrowserAllPrograms));
                  }});
    registry.add({"program-browser-user", [](const ScreenEnvironment&) {
                      return std::make_shared<BrowserShowcase>(
                          categoryState(vesk::uilayer::kBrowserUserPrograms));
                  }});
    registry.add({"program-browser-package", [](const ScreenEnvironment& environment) {
                      // The first package tile with programs.
                      auto& layer = sampleInstruments().programLayer();
                      // Stays in force when no active package tile is found.
                      vesk::uilayer::CategoryTag state = categoryState(vesk::uilayer::kBrowserAllPrograms);
                      for (const auto& tag :
                           EvaluateCategoryList(layer, environment.idiom == UserInterfaceIdiom::Phone))
                          if (tag.Type == vesk::uilayer::CategoryTag::kTypePackage && tag.IsActive) {
                              state = tag;
                              break;
                          }
                      return std::make_shared<BrowserShowcase>(state);
                  }});
}

} // namespace vesk::bramel
