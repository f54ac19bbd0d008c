#include "extension/ui/OrvaneProSample.h"

#include "extension/ui/OrvaneProScreens.h"
#include "platform/ui/Window.h"

namespace orvane::lv2ui {

using vesk::uilayer::TotalDescriptor;
namespace ui = orvane::platform::ui;

SamplePlugin::SamplePlugin() {
    OrvaneProRemote::Transport t;
    t.message = [this](MessageKind kind, const std::vector<std::uint8_t>& data) { sent.emplace_back(kind, data); };
    t.parameter = [](std::size_t, float) {};
    t.get = [] {};
    remote = std::make_unique<OrvaneProRemote>(std::move(t));
}

void SamplePlugin::sendCurrent(const TotalDescriptor& d) {
    WireWriter w;
    w.descriptor(d);
    remote->receive(MessageKind::Current, w.bytes().data(), w.size());
}

void SamplePlugin::sendEverything(std::size_t current, std::size_t pageBytes) {
    WireWriter p;
    p.i32(static_cast<std::int32_t>(packages.size()));
    for (const PackageEntry& e : packages) {
        p.i32(e.package.CompanyID);
        p.i32(e.package.PackageID);
        p.i32(e.registered ? 1 : 0);
    }
    remote->receive(MessageKind::Packages, p.bytes().data(), p.size());
    for (const auto& page : WriteProgramPages(programs, pageBytes)) remote->receive(MessageKind::Programs, page.data(), page.size());
    if (current < programs.size()) sendCurrent(programs[current]);
    WireWriter c;
    WriteCCTable(c, cc);
    remote->receive(MessageKind::CCTable, c.bytes().data(), c.size());
    WireWriter m;
    m.f32(masterTune);
    remote->receive(MessageKind::MasterTune, m.bytes().data(), m.size());
}

void SamplePlugin::answer() {
    auto requests = std::move(sent);
    sent.clear();
    for (auto& [kind, data] : requests) {
        WireReader r(data.data(), data.size());
        if (kind == MessageKind::Load) {
            vesk::uilayer::MacroDescriptor m;
            m.Instrument = r.i32();
            m.Index.bank = r.i32();
            m.Index.number = r.i32();
            for (const auto& d : programs)
                if (d.Macro == m) sendCurrent(d);
        } else if (kind == MessageKind::SetBrowser) {
            WireWriter w;
            w.tag(r.tag());
            remote->receive(MessageKind::Browser, w.bytes().data(), w.size());
        } else if (kind == MessageKind::SetMasterTune) {
            masterTune = r.f32();
            WireWriter w;
            w.f32(masterTune);
            remote->receive(MessageKind::MasterTune, w.bytes().data(), w.size());
        } else if (kind == MessageKind::Learn || kind == MessageKind::SetCC || kind == MessageKind::ClearCC) {
            const std::int32_t type = r.i32();
            const std::int32_t index = r.i32();
            if (kind == MessageKind::Learn) {
                cc.learning = index >= 0;
                cc.learnInstrument = type;
                cc.learnIndex = index;
            }
            for (auto& e : cc.entries) {
                if (e.instrument != type || e.index != index) continue;
                if (kind == MessageKind::SetCC) e.cc = static_cast<std::int32_t>(r.f32());
                if (kind == MessageKind::ClearCC) e.cc = -1;
            }
            WireWriter w;
            WriteCCTable(w, cc);
            remote->receive(MessageKind::CCTable, w.bytes().data(), w.size());
        }
    }
}

TotalDescriptor SampleProgram(std::int32_t instrument, std::int32_t number, std::int32_t category, const std::string& name,
                              std::int32_t presetType, vesk::uilayer::PackageDescriptor package) {
    TotalDescriptor d;
    d.Macro.Instrument = instrument;
    d.Macro.Index = {number, presetType == 2 ? 1 : 0};
    d.Program.PresetType = presetType;
    d.Program.CategoryID = category;
    d.Program.Package = package;
    d.Program.ProgramName = name;
    d.Program.VariationName = presetType == 1 ? name : std::string();
    return d;
}

void FillSample(SamplePlugin& plugin) {
    static const char* names[][4] = {{"Concert Grand", "Bright Grand", "Warm Upright", "Felt Piano"},
                                     {"Tine Classic", "Tine Phaser", "Reed Bark", "Soft Tines"},
                                     {"Clav Funk", "Clav Wah", "Clav Muted", "Clav Bright"},
                                     {"Full Drawbars", "Jazz Organ", "Gospel Swell", "Soft Flutes"},
                                     {"Strings Pad", "Brass Section", "Choir Aah", "Nylon Guitar"},
                                     {"Saw Lead", "Warm Pad", "Bass Pluck", "Sync Brass"}};
    static const int categories[] = {1, 2, 3, 4, 5, 6};
    for (int type = 0; type < 6; ++type)
        for (int i = 0; i < 4; ++i) plugin.programs.push_back(SampleProgram(type, i, categories[type], names[type][i]));
    for (int i = 0; i < 3; ++i)
        plugin.programs.push_back(SampleProgram(0, 10 + i, 1, std::string("Variation ") + char('A' + i), 1));
    plugin.programs.push_back(SampleProgram(3, 0, 4, "My Organ", 2));
    static const char* knobs[] = {"Volume", "Tone", "Reverb", "Drive", "Attack", "Release"};
    for (int type = 0; type < 6; ++type)
        for (int i = 0; i < 6; ++i)
            plugin.cc.entries.push_back({type, i, i == 0 ? 7 : (i == 1 ? 74 : -1), i == 0 ? 7 : -1, knobs[i]});
}

namespace {

// The principal controller over a sample plug-in, with a step that opens what the screen shows.
class SampleScreen : public ui::ViewController {
public:
    SampleScreen(bool debug, std::function<void(OrvaneAudioUnitViewController&)> step) : step_(std::move(step)) {
        FillSample(plugin_);
        plugin_.sendEverything(0);
        WireWriter w;
        w.f32(48000.0f);
        w.i32(3);
        w.i32(2);
        w.f32(182.5f);
        plugin_.remote->receive(MessageKind::Debug, w.bytes().data(), w.size());
        root_ = std::make_shared<OrvaneAudioUnitViewController>(plugin_.remote.get(), PanelFactory{}, debug,
                                                                std::vector<std::string>{"componentName = \"Orvane Pro\""});
    }
    // The screens hear the sample's remote: they go before it does.
    ~SampleScreen() override {
        root_->removeFromParent();
        root_.reset();
    }
    void loadView() override {
        auto v = std::make_shared<ui::View>();
        setView(v);
        addChild(root_);
        v->addSubview(root_->view());
        v->setLayoutHooks({}, [this] {
            root_->view()->setFrame(view()->safeAreaRect());
            root_->view()->layoutNow();
            if (step_ && view()->rootView() != nullptr && window() != nullptr) {
                auto step = std::move(step_);
                step_ = nullptr;
                ui::View::performWithoutAnimation([&] { step(*root_); });
                plugin_.answer();
            }
        });
    }

private:
    SamplePlugin plugin_;
    std::shared_ptr<OrvaneAudioUnitViewController> root_;
    std::function<void(OrvaneAudioUnitViewController&)> step_;
};

ui::ScreenEntry entry(const char* name, bool debug, std::function<void(OrvaneAudioUnitViewController&)> step) {
    return {name, [debug, step](const ui::ScreenEnvironment&) { return std::make_shared<SampleScreen>(debug, step); }};
}

}  // namespace

void RegisterOrvaneProScreens(ui::ScreenRegistry& registry) {
    registry.add(entry("pro-main", false, {}));
    registry.add(entry("pro-browser", false, [](OrvaneAudioUnitViewController& r) { r.mainVc()->browseButtonPushed(); }));
    registry.add(entry("pro-settings", false, [](OrvaneAudioUnitViewController& r) { r.mainVc()->settingsButtonPushed(); }));
    registry.add(entry("pro-cc-learn", false, [](OrvaneAudioUnitViewController& r) {
        r.mainVc()->settingsButtonPushed();
        if (auto nav = std::dynamic_pointer_cast<ui::NavigationController>(r.mainVc()->settings())) {
            if (auto* page = dynamic_cast<OrvaneAUGlobalSettingsViewController*>(nav->topViewController())) page->ccLearnButtonPushed();
        }
    }));
    registry.add(entry("pro-variation", false, [](OrvaneAudioUnitViewController& r) {
        // The panels open it from their variation button; shown here from the main screen.
        auto table = std::make_shared<OrvaneAUVariationTableViewController>();
        table->setInstrumentType(r.mainVc()->instrumentType());
        table->setEngine(r.mainVc()->engine());
        auto nav = std::make_shared<ui::NavigationController>(table);
        nav->setModalPresentationStyle(ui::PresentationStyle::Popover);
        nav->setPreferredContentSize({320, 240});
        nav->popoverPresentation().sourceView = r.mainVc()->effectButton();
        nav->popoverPresentation().sourceRect = r.mainVc()->effectButton()->bounds();
        nav->popoverPresentation().permittedArrowDirections = ui::ArrowDirection::Up;
        r.mainVc()->present(nav, false);
    }));
    registry.add(entry("pro-debug", true, {}));
}

}  // namespace orvane::lv2ui
