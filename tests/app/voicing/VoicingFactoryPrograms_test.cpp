// The voicing editor on the factory programs as they ship, whose macro controls are designed rather than
// one per parameter: ranged and shaped curves, controls that move several parameters at once, and
// parameters that no control moves. Every cell of every program and variation shows a value (a cell it
// cannot edit says why); a step, a typed value and a drag move the parameter by the amount its cell shows,
// through curves that are not the identity, and the rendered sound follows; Initialize, Save and Load
// give a program that sounds at the factory program's level.
#include "app/voicing/BramelVECell.h"
#include "app/voicing/BramelVoicingEditorQTGContentViewController.h"
#include "app/voicing/BramelVoicingEditorTundrelContentViewController.h"
#include "app/voicing/BramelVoicingEditorViewController.h"
#include "app/voicing/VoicingInstrumentSet.h"
#include "core/macro/MacroSetLinear.h"
#include "core/macro/MacroSetQuantized.h"
#include "core/param/CParameter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/Window.h"
#include "tests/app/hosting/AppToneTestSupport.h"
#include "tests/app/hosting/HostingTestSupport.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace orvane::platform::ui;
using namespace vesk::voicing;
using orvane::testing::UiTestClock;

namespace {

// Applies each posted change at once, as the audio thread does at its next block.
class ApplyingDelegate final : public vesk::morv::PluginMacroDelegate {
public:
    void macroValueChanged(vesk::morv::AppPluginControllable& plugin, std::int32_t control, float value,
                           std::uint64_t, bool) override {
        ++posts;
        plugin.macroController->getControl(std::size_t(control)).applyValue(value);
    }
    int posts = 0;
};

vesk::morv::ParameterDescription describe(VEPlugin& plugin, std::int32_t p) {
    vesk::morv::ParameterDescription d{};
    plugin.generator->getParameterDescription(p, d);
    return d;
}

std::string nameOf(VEPlugin& plugin, std::int32_t p) {
    const auto d = describe(plugin, p);
    return std::string(d.name, strnlen(d.name, sizeof d.name));
}

std::int32_t factoryStepsOf(VEPlugin& plugin, std::int32_t p) {
    return veStepCount(describe(plugin, p).step);
}

// The program changes the render thread takes from the instance's ring.
void takeProgramChanges(VoicingInstrumentSet& set) {
    for (std::int32_t t = 0; t < kBramelInstrumentCount; ++t) {
        auto& plugin = set.plugin(static_cast<BramelInstrumentType>(t));
        while (const vesk::morv::MidiMessage* message = plugin.midiRing->peek()) {
            plugin.macroController->loadProgram(message->getProgramChangeNumber(),
                                                message->getProgramBankNumber());
            plugin.midiRing->pop();
        }
    }
}

std::shared_ptr<BramelVoicingEditorContentViewController> gridFor(BramelInstrumentType t) {
    if (t == BramelInstrumentVA)
        return std::make_shared<BramelVoicingEditorTundrelContentViewController>();
    return std::make_shared<BramelVoicingEditorQTGContentViewController>();
}

// Plays one note through the instance's generator as the engine renders it, and gives the energy of
// what sounded. The first call for a key waits until the instrument's samples for it have loaded.
class PhrasePlayer {
public:
    explicit PhrasePlayer(VEPlugin& plugin) : m_plugin(plugin) { m_block.messages.reserve(16); }

    double energy(int key, double heldSeconds = 0.4, double totalSeconds = 1.5) {
        if (!m_warm)
            warmUp_(key);
        double sum = 0;
        m_block.messages.push_back(orvane::testsupport::noteMessage(true, key));
        const auto held = static_cast<std::size_t>(heldSeconds * 44100 / kBlock);
        const auto total = static_cast<std::size_t>(totalSeconds * 44100 / kBlock);
        for (std::size_t b = 0; b < total; ++b) {
            if (b == held)
                m_block.messages.push_back(orvane::testsupport::noteMessage(false, key));
            render_();
            for (std::uint32_t i = 0; i < kBlock; ++i)
                sum += double(m_block.outL[i]) * m_block.outL[i] + double(m_block.outR[i]) * m_block.outR[i];
            if (b % 4 == 3)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        silence_();
        return sum;
    }

private:
    static constexpr std::uint32_t kBlock = 512;
    void render_() {
        m_plugin.generator->process2(m_block.frames(kBlock));
        m_block.messages.clear();
    }
    void silence_() {
        for (int b = 0; b < 2 * 44100 / int(kBlock); ++b)
            render_();
    }
    void warmUp_(int key) {
        m_block.messages.push_back(orvane::testsupport::noteMessage(true, key));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        float peak = 0;
        while (peak < 1e-4f && std::chrono::steady_clock::now() < deadline) {
            render_();
            for (std::uint32_t i = 0; i < kBlock; ++i)
                peak = std::max(peak, std::fabs(m_block.outL[i]));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        m_block.messages.push_back(orvane::testsupport::noteMessage(false, key));
        silence_();
        m_warm = true;
    }

    VEPlugin& m_plugin;
    orvane::testsupport::StereoBlock m_block;
    bool m_warm = false;
};

struct FactoryFixture : ::testing::Test {
    UiTestClock clock;
    orvane::testing::TemporaryDirectory documents;
    orvane::testing::ScopedEnvironment env{"ORVANE_DOCUMENTS_DIR", documents.path().string()};
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 1200, 800));
    VoicingInstrumentSet set{BramelInstrumentAPiano, false};
    ApplyingDelegate delegate;

    vesk::uilayer::BramelProgramLayer& layer() { return set.programLayer(); }
    void TearDown() override {
        window->setRootViewController(nullptr);
        for (std::int32_t t = 0; t < kBramelInstrumentCount; ++t)
            set.plugin(static_cast<BramelInstrumentType>(t)).macroDelegate = nullptr;
    }
    std::shared_ptr<BramelVoicingEditorContentViewController> attach(BramelInstrumentType t) {
        layer().SetCurrentInstrument(t);
        auto grid = gridFor(t);
        window->setRootViewController(grid);
        grid->view()->setFrame(window->bounds());
        grid->setProgramLayer(&layer());
        grid->setPlugin(&set.component(t));
        grid->setUilayer(&set.uilayer(t));
        set.plugin(t).macroDelegate = &delegate;
        return grid;
    }
};

TEST_F(FactoryFixture, EveryCellOfEveryProgramAndVariationShowsAValue) {
    std::size_t cells = 0, readOnly = 0;
    for (std::int32_t t = 0; t < kBramelInstrumentCount; ++t) {
        const auto type = static_cast<BramelInstrumentType>(t);
        auto grid = attach(type);
        VEPlugin& plugin = set.plugin(type);
        auto* programs = layer().GetPluginFactoryProgramFilter(type);
        auto* variations = layer().GetVariationProgramFilter(type);
        ASSERT_GT(layer().GetProgramCount(programs), 0) << t;
        for (auto* filter : {programs, variations}) {
            for (std::int32_t i = 0; i < layer().GetProgramCount(filter); ++i) {
                if (filter == programs)
                    layer().LoadProgram(filter, i);
                else
                    layer().LoadProgramForEditing(filter, i);
                takeProgramChanges(set);
                const auto descriptor = layer().GetCurrentProgramDescriptor();
                const std::string sound = plugin.name + " " + descriptor.Program.ProgramName + "/" +
                                          descriptor.Program.VariationName;
                for (const std::int32_t mode : {0, 1}) {
                    grid->setEditorMode(mode);
                    auto& view = grid->collectionView();
                    for (long s = 0; s < grid->numberOfSections(view); ++s) {
                        for (long k = 0; k < grid->numberOfItems(view, s); ++k) {
                            auto cell = std::dynamic_pointer_cast<BramelVEParameterCell>(
                                grid->cellForItem(view, {s, k}));
                            if (!cell)
                                continue;
                            ++cells;
                            const std::string where = sound + " mode " + std::to_string(mode) + " cell " +
                                                      cell->titleLabel().text();
                            EXPECT_NE(cell->valueLabel().text(), "! Error") << where;
                            EXPECT_FALSE(cell->valueLabel().text().empty()) << where;
                            // A cell that cannot be edited (and is not a knob's or reserved) says why.
                            if (!cell->isEnabled() && !cell->isAssigned() && !cell->isClashing() &&
                                nameOf(plugin, cell->parameter()) != "Reserved") {
                                ++readOnly;
                                EXPECT_FALSE(cell->problem().empty()) << where;
                            }
                            if (!cell->problem().empty()) {
                                EXPECT_FALSE(cell->isEnabled()) << where;
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(cells, 10000u);
    EXPECT_GT(readOnly, 0u) << "the factory programs leave parameters to their designed controls";
}

TEST_F(FactoryFixture, ReadOnlyCellsNameWhatHoldsTheirParameter) {
    auto grid = attach(BramelInstrumentAPiano);
    VEPlugin& piano = set.plugin(BramelInstrumentAPiano);
    struct Case {
        std::int32_t parameter;
        const char* problem;
    };
    // Sound Enable: on no control; MS1 Level: one of four the "Layer Level" control moves; Orvane Level: its
    // own.
    for (const Case& c :
         {Case{57, "No macro control of this program drives it"},
          Case{8, "Moved with 3 other parameters by macro control \"Layer Level\""}, Case{200, ""}}) {
        auto cell = std::make_shared<BramelVEParameterCell>();
        cell->setPlugin(&piano);
        cell->setParameter(c.parameter);
        EXPECT_EQ(cell->problem(), c.problem) << c.parameter;
        EXPECT_EQ(cell->isEnabled(), std::string(c.problem).empty()) << c.parameter;
        EXPECT_EQ(cell->valueLabel().text(), piano.generator->getParameterDisplay(c.parameter))
            << c.parameter;
        // A read-only cell posts nothing.
        const int before = delegate.posts;
        cell->incButtonPushed();
        if (*c.problem != '\0') {
            EXPECT_EQ(delegate.posts, before) << c.parameter;
        }
        // The guide tells why on hover.
        window->addSubview(cell);
        grid->veCellHovered(*cell);
        EXPECT_EQ(grid->guideView().isHidden(), std::string(c.problem).empty()) << c.parameter;
        if (*c.problem != '\0') {
            EXPECT_NE(grid->guideView().text().find(c.problem), std::string::npos);
        }
        cell->removeFromSuperview();
    }
    clock.advance(0.2);
}

TEST(VoicingCurveInverse, EveryCurveShapeGivesBackTheValueAsked) {
    using namespace vesk::morv;
    const std::vector<std::shared_ptr<MacroSetBase>> curves = {
        std::make_shared<MacroSetLinear>(0, 0.0f, 1.0f),
        std::make_shared<MacroSetLinear>(0, 0.35f, 0.95f),
        std::make_shared<MacroSetLinearFlipped>(0, 0.3f, 0.7f),
        std::make_shared<MacroSetSquared>(0, 0.0f, 0.8f),
        std::make_shared<MacroSetSquaredFlipped>(0, 0.1f, 0.9f),
        std::make_shared<MacroSetLogCurved>(0, 0.2f, 1.0f),
        std::make_shared<MacroSetLogCurvedFlipped>(0, 0.0f, 0.5f),
        std::make_shared<MacroSetCubicCurve>(0, 0.1f, 0.9f)};
    for (const auto& curve : curves) {
        const float lo = std::min(curve->getValue(0), curve->getValue(1)),
                    hi = std::max(curve->getValue(0), curve->getValue(1));
        for (float target = lo; target <= hi; target += (hi - lo) / 37) {
            EXPECT_NEAR(curve->getValue(veMacroValueFor(*curve, target)), target, 1e-5f)
                << curve->getTypeName() << " " << target;
        }
        // Out of reach: the nearest end.
        EXPECT_NEAR(curve->getValue(veMacroValueFor(*curve, hi + 0.5f)), hi, 1e-6f) << curve->getTypeName();
        EXPECT_NEAR(curve->getValue(veMacroValueFor(*curve, lo - 0.5f)), lo, 1e-6f) << curve->getTypeName();
    }
    // The identity gives the value itself back, bit for bit.
    EXPECT_EQ(veMacroValueFor(MacroSetLinear(0, 0.0f, 1.0f), 0.123456f), 0.123456f);
    // A quantized curve: the middle of the step whose value is nearest.
    const MacroSetQuantized steps(0, {0.0f, 0.5f, 0.25f, 1.0f});
    EXPECT_FLOAT_EQ(steps.getValue(veMacroValueFor(steps, 0.3f)), 0.25f);
    EXPECT_FLOAT_EQ(veMacroValueFor(steps, 0.3f), CParameter::RegulateFromInt(2, 4, 0));
    EXPECT_FLOAT_EQ(veMacroValueFor(MacroSetLinear(0, 0.4f, 0.4f), 0.9f), 0.0f)
        << "a fixed curve moves nothing";
}

// One designed control per instrument, most of them ranged, flipped or shaped: "Release Time" (0 .. 0.6)
// of the piano, "Release Time" (0 .. 0.5) of the electric piano, "Mute" (decay 0.7 down to 0.3) of the
// clavinet, the organ's level, "Attack" (squared, 0 .. 0.8) of the sample instrument and "Edit 5" (amp
// release 0 .. 0.5) of the synthesizer. For each, a step, a typed value and a drag move the parameter by the
// amount shown, and a larger value makes the note sound with more (or, for the attack, less) energy.
TEST_F(FactoryFixture, StepTypedValueAndDragMoveTheParameterByWhatTheCellShowsAndTheSoundFollows) {
    struct Case {
        BramelInstrumentType type;
        const char* control;
        int key;
        bool louderWhenHigher;
    };
    const std::vector<Case> cases = {{BramelInstrumentAPiano, "Release Time", 60, true},
                                     {BramelInstrumentEPiano, "Release Time", 60, true},
                                     {BramelInstrumentClav, "Mute", 60, true},
                                     {BramelInstrumentOrgan, "Inst Level", 60, true},
                                     {BramelInstrumentSample, "Attack", 60, false},
                                     {BramelInstrumentVA, "Edit 5", 48, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kBramelInstrumentFolders[c.type]) + " " + c.control);
        auto grid = attach(c.type);
        VEPlugin& plugin = set.plugin(c.type);
        layer().LoadProgram(layer().GetPluginFactoryProgramFilter(c.type), 0);
        takeProgramChanges(set);
        auto& controller = *plugin.macroController;
        std::int32_t control = -1;
        for (std::size_t k = 0; k < controller.getNumControls(); ++k)
            if (controller.getControl(k).getName() == c.control)
                control = static_cast<std::int32_t>(k);
        ASSERT_GE(control, 0);
        const auto& curve = controller.getControl(std::size_t(control)).getCurve(0);
        const std::int32_t p = curve.getIndex();
        const std::int32_t n = factoryStepsOf(plugin, p);
        const float lo = std::min(curve.getValue(0), curve.getValue(1)),
                    hi = std::max(curve.getValue(0), curve.getValue(1));
        // The steps the curve reaches.
        const std::int32_t first = CParameter::QuantizeToInt(lo, n, 0) + 1,
                           last = CParameter::QuantizeToInt(hi, n, 0) - 1;
        ASSERT_LT(first + 4, last);

        auto cell = std::make_shared<BramelVEParameterCell>();
        cell->setDelegate(grid);
        cell->setPlugin(&plugin);
        cell->setParameter(p);
        window->addSubview(cell);
        ASSERT_TRUE(cell->isEnabled());
        const auto stepShown = [&] {
            return CParameter::QuantizeToInt(plugin.generator->getParameter(p), n, 0);
        };
        const auto shows = [&] {
            clock.advance(0.11);
            EXPECT_EQ(cell->valueLabel().text(), plugin.generator->getParameterDisplay(p));
            EXPECT_EQ(cell->slider().intValue(), stepShown())
                << "the large control shows the parameter's step";
        };

        // Drag to a step in the middle of the curve's reach.
        const std::int32_t middle = (first + last) / 2;
        cell->slider().changeValue(middle);
        EXPECT_EQ(stepShown(), middle);
        shows();
        // Steps down and up move one step each, however the curve is shaped; repeated, they keep going.
        for (const std::int32_t delta : {-1, -1, +1, +1, +1}) {
            const std::int32_t before = stepShown();
            delta > 0 ? cell->incButtonPushed() : cell->decButtonPushed();
            EXPECT_EQ(stepShown(), before + delta);
            shows();
        }
        // A typed value: the text as the cell shows it gives that value back.
        const std::int32_t target = first + 1;
        const float typedFor = CParameter::RegulateFromInt(target, n, 0);
        const std::string shown = [&] {
            const float keep = plugin.generator->getParameter(p);
            plugin.generator->setParameter(p, typedFor);
            const std::string text = plugin.generator->getParameterDisplay(p);
            plugin.generator->setParameter(p, keep);
            return text;
        }();
        grid->veCellValuePlacedFromTextEdit(*cell, shown);
        EXPECT_EQ(plugin.generator->getParameterDisplay(p), shown) << "typed " << shown;
        shows();

        // The sound: at the lowest and the highest value the curve reaches.
        PhrasePlayer player(plugin);
        cell->slider().changeValue(CParameter::QuantizeToInt(lo, n, 0));
        const double low = player.energy(c.key);
        cell->slider().changeValue(CParameter::QuantizeToInt(hi, n, 0));
        const double high = player.energy(c.key);
        std::printf("%-13s %-13s energy at the low end %8.3f, at the high end %8.3f (%+.1f dB)\n",
                    kBramelInstrumentFolders[c.type], c.control, low, high,
                    10 * std::log10(std::max(high, 1e-12) / std::max(low, 1e-12)));
        ASSERT_GT(std::max(low, high), 1e-6) << "the note sounds";
        if (c.louderWhenHigher)
            EXPECT_GT(high, 1.1 * low);
        else
            EXPECT_LT(high, low / 1.1);
        cell->removeFromSuperview();
    }
    clock.advance(0.2);
}

// Initialize, Save and Load on the acoustic piano: the program sounds within 3 dB of the factory
// program it was made from, with the instrument's level and no knob assignments made up.
TEST_F(FactoryFixture, InitializeSaveAndLoadSoundAtTheFactoryLevel) {
    const auto type = BramelInstrumentAPiano;
    VEPlugin& plugin = set.plugin(type);
    plugin.macroDelegate = &delegate;
    layer().SetCurrentInstrument(type);
    layer().LoadProgram(layer().GetPluginFactoryProgramFilter(type), 0);
    takeProgramChanges(set);
    PhrasePlayer player(plugin);
    const double factory = player.energy(60);
    ASSERT_GT(factory, 1e-6);

    auto editor = std::make_shared<BramelVoicingEditorViewController>();
    editor->setProgramLayer(&layer());
    editor->setPlugin(&set.component(type));
    editor->setUilayer(&set.uilayer(type));
    editor->setSoundMode(BramelVoicingEditorViewController::kModeProgram);
    auto navigation = std::make_shared<NavigationController>(editor);
    window->setRootViewController(navigation);
    window->layoutNow();
    takeProgramChanges(set);
    editor->processInit(0);
    takeProgramChanges(set);
    for (std::int32_t slot = 0; slot < 15; ++slot) {
        EXPECT_EQ(CParameter::QuantizeToInt(plugin.generator->getParameter(201 + 5 * slot), 129, 0), 0)
            << "slot " << slot << " source";
        EXPECT_EQ(CParameter::QuantizeToInt(plugin.generator->getParameter(202 + 5 * slot), 202, 0), 0)
            << "slot " << slot << " target";
    }
    EXPECT_GT(plugin.generator->getParameter(200), 0.5f) << plugin.generator->getParameterDisplay(200);

    editor->processSave("Init Check");
    const auto file = documents.path() / "Init Check.BramelAPiano";
    ASSERT_TRUE(orvane::testing::waitFor(std::chrono::seconds(60), [&] {
        MainQueue::runPending();
        return std::filesystem::exists(file);
    }));
    // Something else plays before the file comes back.
    plugin.macroController->getControl(200).applyValue(0.0f);
    editor->processLoad(file.string());
    takeProgramChanges(set);
    clock.advance(1.0);
    takeProgramChanges(set);
    // The loaded program's samples come in again on the loader's thread: a player of its own waits for
    // them as the first did, so a busy machine does not measure a note whose samples are still loading.
    PhrasePlayer reloaded(plugin);
    const double loaded = reloaded.energy(60);
    const double db = 10 * std::log10(loaded / factory);
    std::printf("factory program %.3f, initialised, saved and loaded %.3f: %+.2f dB\n", factory, loaded, db);
    EXPECT_LT(std::fabs(db), 3.0) << db << " dB from the factory program";
    window->setRootViewController(nullptr);
}

// "-" pressed 40 times on the synthesizer's filter cutoff, which its "Edit 1" control moves from 0.35 to
// 0.95: every press lowers the cutoff by one step until the control's low end, none raises it.
TEST_F(FactoryFixture, RepeatedStepsDownOnARangedControlKeepGoingDown) {
    attach(BramelInstrumentVA);
    VEPlugin& synth = set.plugin(BramelInstrumentVA);
    auto* programs = layer().GetPluginFactoryProgramFilter(BramelInstrumentVA);
    layer().LoadProgram(programs, 0);
    takeProgramChanges(set);
    constexpr std::int32_t kCutoff = 56;
    ASSERT_EQ(nameOf(synth, kCutoff), "Filter Cutoff");
    const auto found = veControlsOf(synth, kCutoff);
    ASSERT_EQ(found.single.size(), 1u);
    const auto& curve = synth.macroController->getControl(std::size_t(found.single[0])).getCurve(0);
    const std::int32_t n = factoryStepsOf(synth, kCutoff);
    const std::int32_t bottom = CParameter::QuantizeToInt(curve.getValue(0), n, 0);
    auto cell = std::make_shared<BramelVEParameterCell>();
    cell->setPlugin(&synth);
    cell->setParameter(kCutoff);
    std::int32_t step = CParameter::QuantizeToInt(synth.generator->getParameter(kCutoff), n, 0);
    ASSERT_GT(step, bottom + 40) << "room for 40 steps";
    for (int press = 0; press < 40; ++press) {
        cell->decButtonPushed();
        const std::int32_t now = CParameter::QuantizeToInt(synth.generator->getParameter(kCutoff), n, 0);
        EXPECT_EQ(now, step - 1) << "press " << press;
        step = now;
    }
    // At the control's low end a further step stays there.
    cell->slider().changeValue(bottom);
    cell->decButtonPushed();
    EXPECT_EQ(CParameter::QuantizeToInt(synth.generator->getParameter(kCutoff), n, 0), bottom);
    clock.advance(0.2);
}

} // namespace
