/*
 * Plays the plug-in's part in memory, so that the screens can be opened over sample data, and
 * registers those screens by name. A SamplePlugin owns the remote: what the remote sends waits in
 * two queues, and answer() or echoParameters() turns it into replies. The fill functions set up
 * programs, packages and the knob table, and sendEverything() encodes them and passes them through
 * the remote's own receive(). SampleScreen fills a plug-in, builds the principal controller over
 * its remote and, once it is laid out in a window, runs an optional step that opens a view and
 * then answers what was asked. The order of programs and of cc.entries matters throughout, because
 * rows and public parameters are addressed by position.
 */
#include "extension/ui/OrvaneProSample.h"

#include "extension/ui/OrvaneProPanels.h"
#include "extension/ui/OrvaneProScreens.h"
#include "extension/ui/OrvaneProSynthPanels.h"
#include "platform/ui/Window.h"

namespace orvane::lv2ui {

using vesk::uilayer::TotalDescriptor;
namespace ui = orvane::platform::ui;

// The callbacks only queue, so the remote is never called back from inside its own send. They
// capture this, so the object must stay at one address for as long as its remote is used. A get
// request has no reply.
SamplePlugin::SamplePlugin() {
    OrvaneProRemote::Transport t;
    t.message = [this](MessageKind kind, const std::vector<std::uint8_t>& data) {
        sent.emplace_back(kind, data);
    };
    t.parameter = [this](std::size_t i, float v) { parameters.emplace_back(i, v); };
    t.get = [] {};
    remote = std::make_unique<OrvaneProRemote>(std::move(t));
}

void SamplePlugin::sendCurrent(const TotalDescriptor& d) {
    WireWriter w;
    w.descriptor(d);
    remote->receive(MessageKind::Current, w.bytes().data(), w.size());
}

// Sends the state held in the fields, so these must be filled first, and a later change to them
// reaches the remote only by another send. The parts go out as packages, program pages, current
// program, control-change table and master tune.
void SamplePlugin::sendEverything(std::size_t current, std::size_t pageBytes) {
    WireWriter p;
    p.i32(static_cast<std::int32_t>(packages.size()));
    for (const PackageEntry& e : packages) {
        p.i32(e.package.CompanyID);
        p.i32(e.package.PackageID);
        p.i32(e.registered ? 1 : 0);
    }
    remote->receive(MessageKind::Packages, p.bytes().data(), p.size());
    // A long list is split by size into pages, and each page goes as a message of its own.
    for (const auto& page : WriteProgramPages(programs, pageBytes))
        remote->receive(MessageKind::Programs, page.data(), page.size());
    // current is a row of programs counted from 0; a row past the end sends no current program at
    // all.
    if (current < programs.size())
        sendCurrent(programs[current]);
    WireWriter c;
    WriteCCTable(c, cc);
    remote->receive(MessageKind::CCTable, c.bytes().data(), c.size());
    WireWriter m;
    m.f32(masterTune);
    remote->receive(MessageKind::MasterTune, m.bytes().data(), m.size());
}

// Replies to the queued requests in the order they were sent, reading the fields of each in the
// order the remote wrote them. Kinds without a branch here are dropped.
void SamplePlugin::answer() {
    // The queue is emptied before any reply goes out. A reply may make a screen send again; that
    // request lands in the fresh queue, leaves this loop undisturbed and waits for the next call.
    auto requests = std::move(sent);
    sent.clear();
    for (auto& [kind, data] : requests) {
        WireReader r(data.data(), data.size());
        if (kind == MessageKind::Load) {
            // The program is looked up by instrument, bank and number together. A request that
            // matches nothing gets no reply, so the remote keeps its current program.
            vesk::uilayer::MacroDescriptor m;
            m.Instrument = r.i32();
            m.Index.bank = r.i32();
            m.Index.number = r.i32();
            for (const auto& d : programs)
                if (d.Macro == m)
                    sendCurrent(d);
        } else if (kind == MessageKind::Knob) {
            KnobValue v;
            v.instrument = r.i32();
            v.index = r.i32();
            v.value = r.f32();
            // Only a value that differs from the stored one is sent back, so a knob repeating its
            // value causes no further message.
            if (knobs[{v.instrument, v.index}] != v.value) {
                knobs[{v.instrument, v.index}] = v.value;
                sendKnobs({v}, true);
            }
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
            // Learn, SetCC and ClearCC all begin with this pair, so it is read once for the three
            // of them.
            const std::int32_t type = r.i32();
            const std::int32_t index = r.i32();
            if (kind == MessageKind::Learn) {
                // A negative index ends learn mode; zero or above starts it for that knob.
                cc.learning = index >= 0;
                cc.learnInstrument = type;
                cc.learnIndex = index;
            }
            for (auto& e : cc.entries) {
                if (e.instrument != type || e.index != index)
                    continue;
                // The controller number travels as a float and is read only once the entry is
                // found. That relies on each (type, index) pair standing once in the table, since
                // a second match would read again.
                if (kind == MessageKind::SetCC)
                    e.cc = static_cast<std::int32_t>(r.f32());
                if (kind == MessageKind::ClearCC)
                    e.cc = -1;
            }
            // The whole table goes back, even after Learn, which changes no entry, because the
            // learn state travels in it too.
            WireWriter w;
            WriteCCTable(w, cc);
            remote->receive(MessageKind::CCTable, w.bytes().data(), w.size());
        }
    }
}

// Hands the queued public parameter values back to the remote, as a host would. The queue is
// swapped out first, as in answer(), so values set in response wait for the next call.
void SamplePlugin::echoParameters() {
    auto echoed = std::move(parameters);
    parameters.clear();
    for (auto [i, v] : echoed)
        remote->receiveParameter(i, v);
}

// Position of a knob in cc.entries, which is also its public parameter index, or -1 when the knob
// is not public. In the panels' sample (0, 1) gives 0 and (1, 2) gives 7, after six entries of
// type 0 and one of type 1.
std::int32_t SamplePlugin::parameterIndex(std::int32_t type, std::int32_t index) const {
    for (std::size_t i = 0; i < cc.entries.size(); ++i)
        if (cc.entries[i].instrument == type && cc.entries[i].index == index)
            return static_cast<std::int32_t>(i);
    return -1;
}

TotalDescriptor SampleProgram(std::int32_t instrument, std::int32_t number, std::int32_t category,
                              const std::string& name, std::int32_t presetType,
                              vesk::uilayer::PackageDescriptor package) {
    TotalDescriptor d;
    d.Macro.Instrument = instrument;
    // Preset type 2 gets 1 beside its number where other types get 0. This keeps "My Organ",
    // instrument 3 number 0, apart from "Full Drawbars", which has the same instrument and number;
    // a load request would otherwise match both.
    d.Macro.Index = {number, presetType == 2 ? 1 : 0};
    d.Program.PresetType = presetType;
    d.Program.CategoryID = category;
    d.Program.Package = package;
    d.Program.ProgramName = name;
    // Preset type 1 is a variation and carries its own name as the variation name. Other types
    // start with none, and the caller may set one afterwards.
    d.Program.VariationName = presetType == 1 ? name : std::string();
    return d;
}

// Adds 28 programs and 36 knobs without clearing what is there, and sends nothing; the caller
// follows with sendEverything().
void FillSample(SamplePlugin& plugin) {
    static const char* names[][4] = {{"Concert Grand", "Bright Grand", "Warm Upright", "Felt Piano"},
                                     {"Tine Classic", "Tine Phaser", "Reed Bark", "Soft Tines"},
                                     {"Clav Funk", "Clav Wah", "Clav Muted", "Clav Bright"},
                                     {"Full Drawbars", "Jazz Organ", "Gospel Swell", "Soft Flutes"},
                                     {"Strings Pad", "Brass Section", "Choir Aah", "Nylon Guitar"},
                                     {"Saw Lead", "Warm Pad", "Bass Pluck", "Sync Brass"}};
    static const int categories[] = {1, 2, 3, 4, 5, 6};
    for (int type = 0; type < 6; ++type)
        for (int i = 0; i < 4; ++i)
            plugin.programs.push_back(SampleProgram(type, i, categories[type], names[type][i]));
    // Numbers start at 10 to stay clear of 0 to 3, which this instrument's ordinary programs
    // already use in the same bank.
    for (int i = 0; i < 3; ++i)
        plugin.programs.push_back(SampleProgram(0, 10 + i, 1, std::string("Variation ") + char('A' + i), 1));
    plugin.programs.push_back(SampleProgram(3, 0, 4, "My Organ", 2));
    static const char* knobs[] = {"Volume", "Tone", "Reverb", "Drive", "Attack", "Release"};
    // Knob indexes run from 0 here, but from 1 in the panels' sample. Knob 0 is assigned
    // controller 7, knob 1 controller 74, and the rest hold -1, the value that clearing an
    // assignment writes.
    for (int type = 0; type < 6; ++type)
        for (int i = 0; i < 6; ++i)
            plugin.cc.entries.push_back(
                {type, i, i == 0 ? 7 : (i == 1 ? 74 : -1), i == 0 ? 7 : -1, knobs[i]});
}

// Replaces the sample with one that suits the panels. Row order is relied on by the screens below:
// 4 plain programs and 14 variations take rows 0 to 17, the sixteen sample programs 18 to 33,
// their two variations 34 and 35, and the synthesizer starts at 36. Row 28 is therefore "Harp
// Gliss" and row 36 "Saw Lead"; a program inserted earlier shifts them.
void FillPanelSample(SamplePlugin& plugin) {
    plugin.programs.clear();
    plugin.cc.entries.clear();
    // The packages that the variations below name, 1, 8 and 12, must be listed here to count as
    // registered.
    plugin.packages = {{{1, 1}, true}, {{1, 4}, true}, {{1, 8}, true}, {{1, 12}, true}};
    static const char* programs[] = {"Concert Grand", "Tine Classic", "Clav Funk", "Full Drawbars"};
    static const int categories[] = {1, 2, 4, 3, 5, 6};
    for (int type = 0; type < 4; ++type)
        plugin.programs.push_back(SampleProgram(type, 0, categories[type], programs[type]));
    // One counter runs on through the variations of all instruments, from 10 to 28, so no two
    // share a number. Instrument 4 uses 0 to 15 for its plain programs, and its variations get 24
    // and 25.
    int number = 10;
    auto variation = [&](int type, const char* name, vesk::uilayer::PackageDescriptor package = {1, 1}) {
        plugin.programs.push_back(SampleProgram(type, number++, categories[type], name, 1, package));
    };
    for (const char* name : {"Heavy Touch Piano", "Light Touch Piano", "Chorus E.Grand"})
        variation(0, name);
    for (const char* name : {"Normal Reed EP", "Basic FM E.Piano", "Twinkle FM E.Piano", "Vintage Tines"})
        variation(1, name);
    for (const char* name : {"Clav DB", "Clav DA", "Clav CB", "Clav CA"})
        variation(2, name, {1, 12});
    variation(2, "Clav Light DB", {1, 8});
    for (const char* name : {"Jazz Drawbars", "Gospel Full"})
        variation(3, name);
    static const std::vector<std::vector<const char*>> knobs = {
        {"EQ Low", "EQ Mid", "EQ High", "Damper", "Release", "Level"},
        {"Key Off", "Release", "EQ High", "EQ Low", "Tremolo", "Depth", "Speed", "Amp", "Drive", "Level"},
        {"Brilliant", "Treble", "Medium", "Soft", "Level", "Noise", "Mute"},
        {"Rotary", "Vibrato", "Vibrato Type", "Drive", "Level"}};
    // The index is the place in the row plus one, so "EQ Low" of type 0 is knob 1. Both controller
    // fields are -1, meaning unassigned.
    for (int type = 0; type < 4; ++type)
        for (std::size_t i = 0; i < knobs[static_cast<std::size_t>(type)].size(); ++i)
            plugin.cc.entries.push_back(
                {type, static_cast<std::int32_t>(i + 1), -1, -1, knobs[static_cast<std::size_t>(type)][i]});
    // The sample instrument: sixteen programs over two variations, and the synthesizer's programs over
    // three kinds of sound.
    static const char* multis[] = {"Warm Strings", "Slow Strings", "Soft Pad",      "Bright Pad",
                                   "Finger Bass",  "Synth Bass",   "Brass Section", "Soft Brass",
                                   "Choir Aah",    "Nylon Guitar", "Harp Gliss",    "Flute Air",
                                   "Marimba",      "Vibraphone",   "Steel Drum",    "Music Box"};
    for (int i = 0; i < 16; ++i) {
        auto d = SampleProgram(4, i, 5, multis[i]);
        // Even rows take the first variation and odd rows the second, eight programs each. The
        // names must equal those of the variations added below, so that a program and its
        // variation carry the same variation name.
        d.Program.VariationName = i % 2 == 0 ? "Warm String Section" : "Soft Synth Pad";
        plugin.programs.push_back(d);
    }
    for (const char* name : {"Warm String Section", "Soft Synth Pad"})
        variation(4, name);
    static const char* synths[] = {"Saw Lead", "Square Lead", "Warm Pad", "Glass Pad", "Deep Bass"};
    for (int i = 0; i < 5; ++i) {
        auto d = SampleProgram(5, i, 6, synths[i]);
        // Rows 0 and 1 become "Mono Lead", 2 and 3 "Wide Pad", and 4 "Mono Bass".
        d.Program.VariationName = i < 2 ? "Mono Lead" : (i < 4 ? "Wide Pad" : "Mono Bass");
        plugin.programs.push_back(d);
    }
    for (const char* name : {"Mono Lead", "Wide Pad", "Mono Bass"})
        variation(5, name);
    // Public knobs: the sample instrument's seven, the synthesizer's nine, and both instruments' effect
    // edits (the effect types are not public).
    for (std::int32_t i = 1; i <= 7; ++i)
        plugin.cc.entries.push_back({4, i, -1, -1, "Knob " + std::to_string(i)});
    for (std::int32_t i = 1; i <= 9; ++i)
        plugin.cc.entries.push_back({5, i, -1, -1, "Knob " + std::to_string(i)});
    // Each offset is one more than the instrument's knob count, so the effect edits follow its
    // knobs. Instrument 4 has knobs 1 to 7 and offset 8, which makes 9, 10, 12 and 13 public; 8
    // and 11, the two effect types, are left out.
    for (const auto& [type, offset] : {std::pair{0, 7}, {1, 11}, {2, 8}, {3, 6}, {4, 8}, {5, 10}})
        for (std::int32_t p : {1, 2, 4, 5})
            plugin.cc.entries.push_back({type, offset + p, -1, -1, "Effect " + std::to_string(p)});
}

// Sends knob values that are not public parameters. The argument hides the member of the same
// name, so values sent here are not recorded there, and answer() does not compare against them.
void SamplePlugin::sendKnobs(const std::vector<KnobValue>& knobs, bool notify) {
    KnobValues k;
    k.notify = notify;
    k.knobs = knobs;
    WireWriter w;
    WriteKnobValues(w, k);
    remote->receive(MessageKind::Knobs, w.bytes().data(), w.size());
}

// Sends a report with one kind set; the other kinds go out as a new StatusValues holds them.
void SamplePlugin::sendStatus(std::int32_t instrument, std::int32_t kind, float value) {
    StatusValues s;
    s.instrument = instrument;
    s.values[kind] = value;
    WireWriter w;
    WriteStatus(w, s);
    remote->receive(MessageKind::Status, w.bytes().data(), w.size());
}

namespace {

// The principal controller over a sample plug-in, with a step that opens what the screen shows.
class SampleScreen : public ui::ViewController {
public:
    SampleScreen(bool debug, std::function<void(OrvaneAudioUnitViewController&)> step,
                 std::function<void(SamplePlugin&)> fill = {})
        : step_(std::move(step)) {
        // A fill function must also send, since only the default branch does it here. Either way
        // the remote has its data before the controller is built over it.
        if (fill) {
            fill(plugin_);
        } else {
            FillSample(plugin_);
            plugin_.sendEverything(0);
        }
        // The fields are untagged, so their order and types must match what the remote reads for
        // this message.
        WireWriter w;
        w.f32(48000.0f);
        w.i32(3);
        w.i32(2);
        w.f32(182.5f);
        plugin_.remote->receive(MessageKind::Debug, w.bytes().data(), w.size());
        root_ = std::make_shared<OrvaneAudioUnitViewController>(
            plugin_.remote.get(), PanelFactory{}, debug,
            std::vector<std::string>{"componentName = \"Orvane Pro\""});
    }
    // The screens hear the sample's remote: they go before it does.
    ~SampleScreen() override {
        // The base class is destroyed after the members, so a reference it still held to the child
        // would outlast plugin_ and its remote. Detaching first and then dropping root_ avoids
        // that.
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
            // Layout can run before the view is in a window, where there is nothing to present
            // from, so the step waits for a pass that has one.
            if (step_ && view()->rootView() != nullptr && window() != nullptr) {
                // Cleared before the call because the step may force another layout, which comes
                // back into this hook; it would otherwise run twice. The explicit null is needed,
                // as a moved-from function is not certain to be empty.
                auto step = std::move(step_);
                step_ = nullptr;
                ui::View::performWithoutAnimation([&] { step(*root_); });
                // Answers what was queued up to now, including by the step. A screen without a
                // step never gets here, so its requests stay unanswered.
                plugin_.answer();
            }
        });
    }

private:
    SamplePlugin plugin_;
    std::shared_ptr<OrvaneAudioUnitViewController> root_;
    std::function<void(OrvaneAudioUnitViewController&)> step_;
};

// Entry over the default sample. The step is copied into each screen made, so every opening starts
// afresh with its own plug-in; an empty step just shows the main screen.
ui::ScreenEntry entry(const char* name, bool debug,
                      std::function<void(OrvaneAudioUnitViewController&)> step) {
    return {name, [debug, step](const ui::ScreenEnvironment&) {
                return std::make_shared<SampleScreen>(debug, step);
            }};
}

// The panels' sample with program `current` loaded and a few parameters turned.
std::function<void(SamplePlugin&)> panelFill(std::size_t current) {
    return [current](SamplePlugin& plugin) {
        FillPanelSample(plugin);
        // Must come before the values below, which are addressed by position in the table sent
        // here.
        plugin.sendEverything(current);
        static const std::pair<std::pair<int, int>, float> values[] = {
            {{0, 1}, 0.62f},       {{0, 2}, 0.5f},         {{0, 3}, 0.35f},        {{0, 4}, 0.2f},
            {{0, 5}, 0.55f},       {{0, 6}, 0.8f},         {{1, 2}, 0.4f},         {{1, 3}, 0.7f},
            {{1, 4}, 0.3f},        {{1, 5}, 0.5f},         {{1, 6}, 0.6f},         {{1, 7}, 0.45f},
            {{1, 8}, 1.0f},        {{1, 9}, 0.3f},         {{1, 10}, 0.75f},       {{2, 1}, 1.0f},
            {{2, 3}, 1.0f},        {{2, 5}, 0.7f},         {{2, 6}, 0.25f},        {{2, 7}, 0.4f},
            {{3, 1}, 1.0f},        {{3, 2}, 1.0f},         {{3, 3}, 0.8f},         {{3, 4}, 0.35f},
            {{3, 5}, 0.7f},        {{4, 1}, 0.5f},         {{4, 2}, 0.7f},         {{4, 3}, 0.3f},
            {{4, 4}, 0.6f},        {{4, 5}, 0.1f},         {{4, 6}, 0.45f},        {{4, 7}, 0.8f},
            {{5, 1}, 0.65f},       {{5, 2}, 0.3f},         {{5, 3}, 0.5f},         {{5, 4}, 0.2f},
            {{5, 5}, 0.4f},        {{5, 6}, 0.1f},         {{5, 7}, 0.5f},         {{5, 8}, 0.0f},
            {{5, 9}, 0.75f},       {{4, 9}, 100.0f / 127}, {{4, 10}, 64.0f / 127}, {{4, 12}, 80.0f / 127},
            {{4, 13}, 64.0f / 127}};
        for (auto [key, v] : values) {
            // For example (4, 9) is position 60: 28 fixed-panel knobs, 16 for instruments 4 and 5,
            // then four effect edits for each of instruments 0 to 3. A pair that is not in the
            // table is skipped.
            const std::int32_t i = plugin.parameterIndex(key.first, key.second);
            if (i >= 0)
                plugin.remote->receiveParameter(static_cast<std::size_t>(i), v);
        }
        // The sample instrument's effects: "Tube Drive" (type 16) and "Delay" (type 28).
        plugin.sendKnobs({{4, 8, 16.0f / 45}, {4, 11, 28.0f / 45}}, false);
    };
}

// Rows of the panels' sample: the sample instrument's eleventh program and the synthesizer's first.
constexpr std::size_t kSampleScreenProgram = 28, kSynthScreenProgram = 36;

// The panel of the instrument now shown, or null when it is of another class, so callers test the
// result.
template <class Panel> Panel* shownPanel(OrvaneAudioUnitViewController& r) {
    return dynamic_cast<Panel*>(r.mainVc()->panel(r.mainVc()->instrumentType()).get());
}

} // namespace

void RegisterOrvaneProScreens(ui::ScreenRegistry& registry) {
    // The main screen with each fixed instrument's panel, a variation of each loaded.
    static const char* panelScreens[] = {"pro-panel-piano", "pro-panel-epiano", "pro-panel-clav",
                                         "pro-panel-organ"};
    // Rows of the panels' sample: "Light Touch Piano", "Basic FM E.Piano", "Clav CA" and "Jazz
    // Drawbars". The array is static because the factories read it after this function has
    // returned.
    static const std::size_t currents[] = {5, 8, 14, 16};
    for (std::size_t type = 0; type < 4; ++type)
        registry.add({panelScreens[type], [type](const ui::ScreenEnvironment&) {
                          return std::make_shared<SampleScreen>(false, nullptr, panelFill(currents[type]));
                      }});
    registry.add({"pro-panel-sample", [](const ui::ScreenEnvironment&) {
                      return std::make_shared<SampleScreen>(false, nullptr, panelFill(kSampleScreenProgram));
                  }});
    registry.add({"pro-panel-synth", [](const ui::ScreenEnvironment&) {
                      return std::make_shared<SampleScreen>(false, nullptr, panelFill(kSynthScreenProgram));
                  }});
    registry.add({"pro-master-effect", [](const ui::ScreenEnvironment&) {
                      return std::make_shared<SampleScreen>(
                          false, [](OrvaneAudioUnitViewController& r) { r.mainVc()->fxButtonPushed(); },
                          panelFill(kSampleScreenProgram));
                  }});
    registry.add({"pro-master-effect-list", [](const ui::ScreenEnvironment&) {
                      return std::make_shared<SampleScreen>(
                          false,
                          [](OrvaneAudioUnitViewController& r) {
                              r.mainVc()->fxButtonPushed();
                              // Lays out the effect panel just opened, so that its button has a
                              // frame before the selector is set up with it.
                              r.view()->layoutIfNeeded();
                              if (auto* fx = dynamic_cast<OrvaneAUMasterEffectViewController*>(
                                      r.mainVc()->masterFx().get()))
                                  fx->setupFxSelector(0, fx->modFxButton());
                          },
                          panelFill(kSampleScreenProgram));
                  }});
    registry.add({"pro-panel-piano-popup", [](const ui::ScreenEnvironment&) {
                      return std::make_shared<SampleScreen>(
                          false,
                          [](OrvaneAudioUnitViewController& r) {
                              r.view()->layoutIfNeeded();
                              if (auto* piano = shownPanel<OrvaneAUFlatAcousticPianoViewController>(r)) {
                                  // The tooltip has to exist before its hold time can be set, and
                                  // the time has to be set before the touch shows it. With so long
                                  // a hold and no touch up, the popup stays on screen.
                                  piano->setupTooltip();
                                  if (auto* tip = piano->tooltip())
                                      tip->setHoldTime(1e6);
                                  piano->knobTouchDown(*piano->knob(1));
                              }
                          },
                          panelFill(5));
                  }});
    registry.add({"pro-panel-epiano-variations", [](const ui::ScreenEnvironment&) {
                      return std::make_shared<SampleScreen>(
                          false,
                          [](OrvaneAudioUnitViewController& r) {
                              r.view()->layoutIfNeeded();
                              if (auto* ep = shownPanel<OrvaneAUFlatElectricPianoViewController>(r))
                                  ep->variationButtonPushed();
                          },
                          panelFill(8));
                  }});
    registry.add(entry("pro-main", false, {}));
    registry.add(
        {"pro-restore-problem", [](const ui::ScreenEnvironment&) {
             // The problem text goes last, over a sample that is already complete. Having a fill
             // function, the screen skips the default sample, so it is filled and sent here.
             return std::make_shared<SampleScreen>(false, nullptr, [](SamplePlugin& plugin) {
                 FillSample(plugin);
                 plugin.sendEverything(0);
                 WireWriter w;
                 w.str(
                     "the saved state was restored without factory preset 99999 (no such preset); the saved "
                     "program and its values (not a readable state document)");
                 plugin.remote->receive(MessageKind::RestoreProblem, w.bytes().data(), w.size());
             });
         }});
    // The longest status line a restore writes: a short value list, a value and the master tune clamped.
    registry.add(
        {"pro-restore-clamped", [](const ui::ScreenEnvironment&) {
             return std::make_shared<SampleScreen>(false, nullptr, [](SamplePlugin& plugin) {
                 FillSample(plugin);
                 plugin.sendEverything(0);
                 WireWriter w;
                 w.str(
                     "the saved state was restored without 279 of 282 parameter values (3 saved); with 1 "
                     "value clamped to 0..1 (#0 2.5 to 1.0); the master tune clamped (99999.0 to 460.0 Hz)");
                 plugin.remote->receive(MessageKind::RestoreProblem, w.bytes().data(), w.size());
             });
         }});
    registry.add(entry("pro-browser", false,
                       [](OrvaneAudioUnitViewController& r) { r.mainVc()->browseButtonPushed(); }));
    registry.add(entry("pro-settings", false,
                       [](OrvaneAudioUnitViewController& r) { r.mainVc()->settingsButtonPushed(); }));
    registry.add(entry("pro-cc-learn", false, [](OrvaneAudioUnitViewController& r) {
        r.mainVc()->settingsButtonPushed();
        // The settings are reached through their navigation controller. If either cast fails, the
        // screen simply stays on the settings page.
        if (auto nav = std::dynamic_pointer_cast<ui::NavigationController>(r.mainVc()->settings())) {
            if (auto* page = dynamic_cast<OrvaneAUGlobalSettingsViewController*>(nav->topViewController()))
                page->ccLearnButtonPushed();
        }
    }));
    registry.add(entry("pro-variation", false, [](OrvaneAudioUnitViewController& r) {
        // The panels open it from their variation button; shown here from the main screen.
        auto table = std::make_shared<OrvaneAUVariationTableViewController>();
        // Instrument and engine are set before the table is presented, so it has them when its
        // view loads.
        table->setInstrumentType(r.mainVc()->instrumentType());
        table->setEngine(r.mainVc()->engine());
        auto nav = std::make_shared<ui::NavigationController>(table);
        nav->setModalPresentationStyle(ui::PresentationStyle::Popover);
        nav->setPreferredContentSize({320, 240});
        nav->popoverPresentation().sourceView = r.mainVc()->effectButton();
        // The rectangle is the button's bounds, not its frame, because it is measured in the
        // source view's own coordinates.
        nav->popoverPresentation().sourceRect = r.mainVc()->effectButton()->bounds();
        nav->popoverPresentation().permittedArrowDirections = ui::ArrowDirection::Up;
        r.mainVc()->present(nav, false);
    }));
    registry.add(entry("pro-debug", true, {}));
}

} // namespace orvane::lv2ui
