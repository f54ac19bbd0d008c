/*
 * Builds screens that show the voicing editor in fixed, repeatable states and registers them by
 * name. VoicingCellGalleryScreen places single cells by hand on one scaled panel, while
 * VoicingGridScreen hosts a real content view controller and brings it into the state a GridShot
 * describes. Both create a VoicingInstrumentSet first, write control values into it and hand out
 * pointers to its layers and plugins. Screens for BramelInstrumentVA may also share a generated
 * sample folder through g_demoSamples.
 */
#include "app/voicing/VoicingCellGallery.h"
#include "app/voicing/VoicingEditorScreens.h"

#include "app/voicing/BramelVECell.h"
#include "app/voicing/BramelVEWaveCell.h"
#include "app/voicing/BramelVoicingEditorQTGContentViewController.h"
#include "app/voicing/BramelVoicingEditorTundrelContentViewController.h"
#include "app/voicing/VoicingInstrumentSet.h"
#include "core/macro/MacroSetLinear.h"
#include "core/param/CParameter.h"
#include "core/pcm/PathResolver.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace orvane::platform::ui;

namespace vesk::voicing {

namespace {

constexpr double kCell = 120;
constexpr double kGap = 8;
constexpr int kColumns = 7;

class VoicingCellGalleryScreen : public ViewController {
public:
    // The instrument set and the panel must exist before buildCells_, which reads from the one and
    // adds subviews to the other.
    void loadView() override {
        m_set = std::make_unique<VoicingInstrumentSet>(BramelInstrumentEPiano);
        auto root = std::make_shared<View>();
        root->setBackgroundColor(Color::rgb255(30, 31, 34));
        // Each cell takes 120 plus a gap of 8, with one closing gap and 34 for the header: 7 * 128
        // + 8 = 904 wide and 4 * 128 + 8 + 34 = 554 high.
        m_panel = std::make_shared<View>(
            Rect(0, 0, kColumns * (kCell + kGap) + kGap, 4 * (kCell + kGap) + kGap + 34));
        root->addSubview(m_panel);
        setView(root);
        buildCells_();
        std::weak_ptr<const void> alive = lifetime();
        // The hook captures a raw this, so it tests the lifetime token before it touches a member.
        view()->setLayoutHooks({}, [this, alive] {
            if (alive.expired())
                return;
            const Rect safe = view()->safeAreaRect();
            const Rect b = m_panel->bounds();
            // The 1.0 in the list keeps the panel from growing past its design size. A safe area
            // 452 wide and high enough gives 452 / 904 = 0.5.
            const double scale = std::min({1.0, safe.width() / b.width(), safe.height() / b.height()});
            m_panel->setTransform(AffineTransform::scale(scale, scale));
            m_panel->setCenter({safe.midX(), safe.midY()});
        });
    }

private:
    // Column 2, row 1 lands at x = 8 + 2 * 128 = 264 and y = 34 + 8 + 128 = 170. A span also
    // covers the gaps between its columns: 7 * 120 + 6 * 8 = 888, which leaves a gap of 8 on both
    // sides of the panel.
    void place_(const std::shared_ptr<BramelVECell>& cell, int column, int row, int span = 1) {
        cell->setFrame({kGap + column * (kCell + kGap), 34 + kGap + row * (kCell + kGap),
                        span * kCell + (span - 1) * kGap, kCell});
        m_panel->addSubview(cell);
    }
    // The layers, plugin and parameter are all set before the single updateUI call, so the refresh
    // sees the full setup. A caller that changes the underlying control later has to refresh the
    // cell again.
    std::shared_ptr<BramelVEParameterCell> parameter_(std::int32_t p, std::int64_t type = 0,
                                                      std::int32_t valid = -1) {
        auto cell = std::make_shared<BramelVEParameterCell>();
        cell->setCellType(type);
        cell->setValidMaxResolution(valid);
        cell->setUilayer(&m_set->uilayer(BramelInstrumentEPiano));
        cell->setProgramLayer(&m_set->programLayer());
        cell->setPlugin(&m_set->plugin(BramelInstrumentEPiano));
        cell->setParameter(p);
        cell->updateUI();
        return cell;
    }
    // Searches the parameters in index order and gives the first match, or -1 when there is none.
    // The comparison is bounded by the array size, so a name that fills the array without a
    // terminator is not read past its end.
    std::int32_t find_(const char* name) {
        auto& plugin = m_set->plugin(BramelInstrumentEPiano);
        vesk::morv::ParameterDescription d{};
        for (std::int32_t i = 0; i < plugin.generator->numParameters(); ++i) {
            plugin.generator->getParameterDescription(i, d);
            if (std::strncmp(d.name, name, sizeof d.name) == 0)
                return i;
        }
        return -1;
    }
    void buildCells_() {
        auto& plugin = m_set->plugin(BramelInstrumentEPiano);
        auto& layer = m_set->programLayer();
        auto header = std::make_shared<BramelVESectionHeaderView>(Rect(kGap, 0, 400, 34));
        header->titleLabel().setText("Variation");
        header->prepareForReuse();
        m_panel->addSubview(header);

        auto company = std::make_shared<BramelVECompanyCell>();
        company->setProgramLayer(&layer);
        company->updateUI();
        place_(company, 0, 0);
        auto category = std::make_shared<BramelVECategoryCell>();
        category->setProgramLayer(&layer);
        category->updateUI();
        place_(category, 1, 0);
        auto variation = std::make_shared<BramelVEVariationCell>();
        variation->setProgramLayer(&layer);
        variation->updateUI();
        place_(variation, 2, 0);
        // The cell's index counts from 0 but its assign index from 1; the four knobs fill columns
        // 3 to 6.
        for (int k = 1; k <= 4; ++k) {
            auto knob = std::make_shared<BramelVEUserInterfaceCell>();
            knob->setProgramLayer(&layer);
            knob->setIndex(k - 1);
            knob->setUilayer(&m_set->uilayer(BramelInstrumentEPiano));
            knob->setAssignIndex(k);
            place_(knob, 2 + k, 0);
        }

        // Parameters: plain, centred, selector, switch, modulated, a knob-assign source and an error.
        const std::int32_t offset = find_("Assign1 UI Src");
        std::vector<std::int32_t> stepped;
        std::int32_t few = 0;
        for (std::int32_t i = 0; i < std::max(offset, 0); ++i) {
            vesk::morv::ParameterDescription d{};
            plugin.generator->getParameterDescription(i, d);
            if (std::strncmp(d.name, "Reserved", sizeof d.name) == 0)
                continue;
            const std::int32_t n = veStepCount(d.step);
            // Up to six parameters with more than 8 steps serve the ordinary cells, and one with 3
            // to 8 steps serves the selector. A few of 0 stands for none found yet.
            if (n > 8 && stepped.size() < 6)
                stepped.push_back(i);
            if (n >= 3 && n <= 8 && few == 0)
                few = i;
        }
        // Pads with parameter 0, so that stepped[0] to stepped[5] can be indexed even when fewer
        // matches were found.
        stepped.resize(6, 0);
        auto& controller = *plugin.macroController;
        auto steps = [&](std::int32_t i) {
            vesk::morv::ParameterDescription d{};
            plugin.generator->getParameterDescription(i, d);
            return veStepCount(d.step);
        };
        // Converts a step number to a control value with that parameter's own step count, so
        // callers can write plain step numbers.
        auto set = [&](std::int32_t control, std::int32_t step) {
            controller.getControl(std::size_t(control))
                .applyValue(CParameter::RegulateFromInt(step, steps(control), 0));
        };
        // Slots lie five controls apart, which puts their targets at offset + 1, + 6 and + 11. A
        // target is written as the parameter index plus one.
        if (offset > 0) {
            // Knob-assign slots: slot 1 puts knob 3 on the second cell; slots 2 and 3 both point at the
            // third, which clashes.
            set(offset, 3);
            set(offset + 1, stepped[1] + 1);
            set(offset + 5, 2);
            set(offset + 6, stepped[2] + 1);
            set(offset + 11, stepped[2] + 1);
        }
        controller.getControl(std::size_t(stepped[0])).applyValue(0.7f);
        controller.getControl(std::size_t(stepped[1])).applyValue(0.3f);
        place_(parameter_(stepped[0]), 0, 1);
        place_(parameter_(stepped[1], 1), 1, 1);
        place_(parameter_(stepped[2], 2), 2, 1);
        controller.getControl(std::size_t(few)).applyValue(1.0f);
        place_(parameter_(few), 3, 1);
        auto modulated = parameter_(stepped[4]);
        // Modulation is set on the cell itself; the control's own value stays unchanged.
        modulated->setModulated(true);
        modulated->setModulationValue(0.8f);
        place_(modulated, 4, 1);
        if (offset > 0)
            place_(parameter_(offset), 5, 1);
        auto error = parameter_(stepped[5]);
        controller.getControl(std::size_t(stepped[5]))
            .addCurve(std::make_unique<vesk::morv::MacroSetLinear>(stepped[5] + 1, 0.0f, 1.0f));
        // The curve was added after parameter_ had already refreshed the cell, so a second refresh
        // is needed.
        error->updateUI();
        place_(error, 6, 1);

        auto info = std::make_shared<BramelVEInfoCell>();
        info->setIndex(2);
        place_(info, 0, 2, kColumns);
        auto page = std::make_shared<BramelVEInfoCell>();
        page->setIndex(1);
        place_(page, 0, 3, kColumns);
    }

    std::unique_ptr<VoicingInstrumentSet> m_set;
    std::shared_ptr<View> m_panel;
};

// One instrument family's grid as the editor shows it, at a mode and a jump, with an optional help
// text or context menu open.
struct GridShot {
    // RegisterVoicingEditorScreens fills these fields by position, so their order matters. A jump
    // or section of -1 means that the action is left out.
    BramelInstrumentType type = BramelInstrumentEPiano;
    std::int32_t mode = 1;
    std::int32_t jump = -1;
    long helpSection = -1, helpItem = 0; // hover over this item
    long menuSection = -1, menuItem = 0; // open this item's menu
    long topSection = -1;                // scroll this section's header to the top
};

// A folder of one generated sample set ("1 Demo/1 Sweep.wav": a decaying tone that falls in pitch)
// for the synthesizer's screens when the container holds none; removed with the screen.
std::string g_demoSamples;
// InstallResolvers takes this function's address, so the path reaches it through the global, which
// has to be set before the resolver is used.
std::string demoSampleFolder() {
    return g_demoSamples;
}

// Builds the whole WAV file in memory and returns the root folder, not the file. The process id in
// the folder name keeps two running processes apart.
std::string makeDemoSamples() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path root = fs::temp_directory_path(ec) / ("orvane-voicing-demo-" + std::to_string(::getpid()));
    fs::create_directories(root / "1 Demo", ec);
    constexpr int kRate = 44100, kFrames = kRate;
    std::string b;
    // Appends the low n bytes of v, lowest first, as WAV requires: put(44100, 4) gives 44 AC 00
    // 00.
    auto put = [&b](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    b += "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36, plus 88200 bytes of samples.
    put(36 + 2 * kFrames, 4);
    b += "WAVEfmt ";
    // In order: chunk length 16, PCM, one channel, sample rate, 88200 bytes per second, 2 bytes
    // per frame and 16 bits per sample.
    put(16, 4), put(1, 2), put(1, 2), put(kRate, 4), put(2 * kRate, 4), put(2, 2), put(16, 2);
    b += "data";
    put(2 * kFrames, 4);
    double phase = 0;
    for (int i = 0; i < kFrames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The phase is summed frame by frame because the frequency keeps changing, from 220 Hz
        // down to about 49 Hz after one second. Summing keeps the wave continuous.
        phase += 2 * 3.14159265358979 * (220.0 * std::exp(-1.5 * t)) / kRate;
        // The second factor fades the tone in over the first 5 ms (0.005 * 200 = 1), which avoids
        // a click at the start.
        const double env = std::exp(-3.0 * t) * std::min(1.0, t * 200);
        // The envelope, the sine and the tremolo factor (0.2 to 1.0) stay within 1 in size, so a
        // sample stays within 28000 and fits 16 bits.
        put(static_cast<std::uint16_t>(
                static_cast<std::int16_t>(28000 * env * std::sin(phase) * (0.6 + 0.4 * std::sin(7 * t)))),
            2);
    }
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // folder is returned.
    std::ofstream(root / "1 Demo" / "1 Sweep.wav", std::ios::binary) << b;
    return root.string();
}

class VoicingGridScreen : public ViewController {
public:
    explicit VoicingGridScreen(GridShot shot) : m_shot(shot) {}
    ~VoicingGridScreen() override {
        if (g_demoSamples.empty())
            return;
        // The resolvers are reset before the folder they lead to is deleted, and the path is
        // cleared last because remove_all still needs it.
        vesk::bramel::PCM::PathResolver::InstallResolvers(nullptr, nullptr);
        std::error_code ec;
        std::filesystem::remove_all(g_demoSamples, ec);
        g_demoSamples.clear();
    }

    void loadView() override {
        m_set = std::make_unique<VoicingInstrumentSet>(m_shot.type);
        auto root = std::make_shared<View>();
        root->setBackgroundColor(Color::rgb255(30, 31, 34));
        setView(root);
        // The control values are written before the grid controller is created, so it finds them
        // in place when it is wired up and told that the macro program changed.
        if (m_shot.type == BramelInstrumentVA) {
            prepareSynthesizer_();
            m_grid = std::make_shared<BramelVoicingEditorTundrelContentViewController>();
        } else {
            prepareSampleBased_();
            m_grid = std::make_shared<BramelVoicingEditorQTGContentViewController>();
        }
        addChild(m_grid);
        root->addSubview(m_grid->view());
        m_grid->setProgramLayer(&m_set->programLayer());
        m_grid->setPlugin(&m_set->component(m_shot.type));
        m_grid->setUilayer(&m_set->uilayer(m_shot.type));
        m_grid->setEditorMode(m_shot.mode);
        m_grid->macroProgramChanged();
        std::weak_ptr<const void> alive = lifetime();
        view()->setLayoutHooks({}, [this, alive] {
            if (alive.expired())
                return;
            const Rect safe = view()->safeAreaRect();
            // Layout can run many times. Stopping when the frame already fits means that the
            // scrolling, the hover and the menu are applied once per size, not at each pass.
            if (m_grid->view()->frame() == safe)
                return;
            m_grid->view()->setFrame(safe);
            m_grid->updateUI();
            if (m_shot.jump >= 0)
                m_grid->scrollTo(m_shot.jump);
            // This comes after the jump, so a top section decides the final offset when both are
            // given.
            if (m_shot.topSection >= 0) {
                auto& c = m_grid->collectionView();
                c.setContentOffset({0, c.frameForHeader(m_shot.topSection).minY()});
            }
            // Lays the cells out at the new offset before showExtras_ asks for a visible one.
            m_grid->collectionView().layoutNow();
            showExtras_();
        });
    }

private:
    void set_(std::int32_t control, float value) {
        m_set->plugin(m_shot.type).macroController->getControl(std::size_t(control)).applyValue(value);
    }
    std::int32_t steps_(std::int32_t p) {
        vesk::morv::ParameterDescription d{};
        m_set->plugin(m_shot.type).generator->getParameterDescription(p, d);
        return veStepCount(d.step);
    }
    void prepareSampleBased_() {
        // Knob 2 drives the first filter cutoff and knob 3 the transpose of timbre 2.
        set_(201, CParameter::RegulateFromInt(2, steps_(201), 0));
        // The target is written as parameter index plus one, so 21 goes in as 22. The next slot's
        // pair sits five controls further on, at 206 and 207.
        set_(202, CParameter::RegulateFromInt(21 + 1, steps_(202), 0));
        set_(206, CParameter::RegulateFromInt(3, steps_(206), 0));
        set_(207, CParameter::RegulateFromInt(102 + 1, steps_(207), 0));
    }
    void prepareSynthesizer_() {
        // The first generated sample, played reversed over its middle part; VP1 routes velocity to the
        // filter cutoff; knob 1 drives the amplifier level.
        using vesk::bramel::PCM::PathResolver;
        auto folders =
            BramelVoicingEditorTundrelContentViewController::sampleList(PathResolver::ResolveTundrelPath());
        const bool any =
            std::any_of(folders.begin(), folders.end(), [](const OVESection& f) { return !f.data.empty(); });
        // Samples are generated only when no listed folder holds one and none were generated
        // before. The list is then read again, because the path now resolves to the new folder.
        if (!any && g_demoSamples.empty()) {
            g_demoSamples = makeDemoSamples();
            PathResolver::InstallResolvers(nullptr, &demoSampleFolder);
            folders = BramelVoicingEditorTundrelContentViewController::sampleList(
                PathResolver::ResolveTundrelPath());
        }
        for (const auto& folder : folders) {
            if (folder.data.empty())
                continue;
            set_(382, 0.0f);
            // The half step puts the value in the middle of its slot: index 3 becomes 3.5 / 32768,
            // which scales back to 3.5 and truncates to 3, away from a rounding edge.
            set_(383, (static_cast<float>(folder.section.value_or(0)) + 0.5f) / 32768.0f);
            set_(384, (static_cast<float>(folder.data.front().value) + 0.5f) / 32768.0f);
            break;
        }
        set_(375, 1.0f);
        set_(376, 0.15f);
        set_(377, 0.6f);
        set_(378, 0.4f);
        set_(371, 1.0f);
        set_(285, CParameter::RegulateFromInt(28, steps_(285), 0));
        set_(283, CParameter::RegulateFromInt(2, steps_(283), 0));
        set_(286, 0.8f);
        set_(734, CParameter::RegulateFromInt(1, steps_(734), 0));
        set_(735, CParameter::RegulateFromInt(60 + 1, steps_(735), 0));
    }
    void showExtras_() {
        auto& collection = m_grid->collectionView();
        if (m_shot.helpSection >= 0) {
            if (auto cell = m_grid->visibleCell({m_shot.helpSection, m_shot.helpItem}))
                m_grid->veCellHovered(*cell);
        }
        if (m_shot.menuSection >= 0) {
            // The menu needs a Window to open in; if the root view is not one, the cast gives null
            // and no menu is shown.
            auto* window = dynamic_cast<Window*>(const_cast<View*>(view()->rootView()));
            const IndexPath path{m_shot.menuSection, m_shot.menuItem};
            auto menu = m_grid->contextMenuForItem(collection, path, {});
            if (window && menu)
                ContextMenu::show(*window, collection.convertRect(collection.frameForItem(path), nullptr),
                                  *menu);
        }
    }

    GridShot m_shot;
    // The grid controller is given pointers into this set, so the set has to stay alive while the
    // grid uses them.
    std::unique_ptr<VoicingInstrumentSet> m_set;
    std::shared_ptr<BramelVoicingEditorContentViewController> m_grid;
};

} // namespace

std::shared_ptr<ViewController> makeVoicingCellGallery() {
    return std::make_shared<VoicingCellGalleryScreen>();
}

void RegisterVoicingEditorScreens(ScreenRegistry& registry) {
    registry.add({"voicing-cells", [](const ScreenEnvironment&) { return makeVoicingCellGallery(); }});
    // The inner lambda copies the shot because it runs when a screen is requested, after this
    // function has returned. The registry reference is used only during registration.
    auto grid = [&registry](const char* name, GridShot shot) {
        registry.add(
            {name, [shot](const ScreenEnvironment&) { return std::make_shared<VoicingGridScreen>(shot); }});
    };
    grid("voicing-sample-program", {BramelInstrumentEPiano, 0});
    grid("voicing-sample-variation", {BramelInstrumentEPiano, 1});
    // Mode 1 with no jump and no help, and the menu open on section 1, item 1.
    grid("voicing-sample-macro", {BramelInstrumentEPiano, 1, -1, -1, 0, 1, 1});
    grid("voicing-sample-normal", {BramelInstrumentEPiano, 2});
    grid("voicing-va-vco", {BramelInstrumentVA, 1, 0, 0, 5});
    grid("voicing-va-filter", {BramelInstrumentVA, 1, 8, -1, 0, 8, 2});
    grid("voicing-va-macro", {BramelInstrumentVA, 1, 6});
    // Help on section 6, item 0, no menu, and the header of section 5 scrolled to the top.
    grid("voicing-va-sample", {BramelInstrumentVA, 1, -1, 6, 0, -1, 0, 5});
    RegisterVoicingEditorScreenScreens(registry);
}

} // namespace vesk::voicing
