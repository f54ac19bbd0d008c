// The two instrument families' grids of the voicing editor (sections, order, pickers, typed values,
// knob assignments, menus, the program check, knob names), the knob-name file, the sub-oscillator
// sample cell with its region view, and the menus' check marks and secondary clicks; on the factory's
// instruments rebuilt as their initial macro programs.
#include "app/voicing/BramelVEWaveCell.h"
#include "app/voicing/BramelVoicingEditorQTGContentViewController.h"
#include "app/voicing/BramelVoicingEditorTundrelContentViewController.h"
#include "app/voicing/KnobNameFile.h"
#include "app/voicing/VoicingInstrumentSet.h"
#include "app/voicing/Vpatch.h"
#include "core/param/CParameter.h"
#include "core/pcm/OrvanePCMFileNames.h"
#include "core/pcm/PathResolver.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

using namespace orvane::platform::ui;
using namespace vesk::voicing;
using orvane::testing::UiTestClock;
namespace fs = std::filesystem;

namespace {

// Takes the posted values and applies them on the next turn of the main loop, as the engine's queue would.
class ContentDelegate final : public vesk::morv::PluginMacroDelegate {
public:
    void macroValueChanged(vesk::morv::AppPluginControllable& plugin, std::int32_t control, float value,
                           std::uint64_t, bool) override {
        posts[control] = value;
        order.push_back(control);
        MainQueue::async([&plugin, control, value] {
            plugin.macroController->getControl(std::size_t(control)).applyValue(value);
        });
    }
    // Keeps the last value posted for a control, so count tells whether it was posted at all, and
    // at() throws and fails the test if it was not.
    std::map<std::int32_t, float> posts;
    std::vector<std::int32_t> order;
};

// The entries as shown: inline menus in place, submenus by their title.
std::vector<std::string> titles(const MenuElement& m) {
    std::vector<std::string> out;
    for (const auto& e : m.children) {
        if (e.kind == MenuElement::Kind::Menu && e.displayInline) {
            for (auto& t : titles(e))
                out.push_back(t);
        } else {
            out.push_back(e.title);
        }
    }
    return out;
}

// Searches depth first and into submenus, inline or not, and returns the first match or null. The
// pointer is into the given menu, which must outlive it.
const MenuElement* entry(const MenuElement& m, const std::string& title) {
    for (const auto& e : m.children) {
        if (e.title == title)
            return &e;
        if (e.kind == MenuElement::Kind::Menu)
            if (const MenuElement* found = entry(e, title))
                return found;
    }
    return nullptr;
}

// The path resolvers are installed as plain function pointers, which carry no state, so the folder
// they look in is kept in a global.
std::string gStorageFolder;
std::string storagePath(int, const char* name) {
    const fs::path p = fs::path(gStorageFolder) / (name ? name : "");
    // A null name or a file that does not exist gives an empty path.
    return name && fs::exists(p) ? p.string() : std::string();
}
std::string gTundrelFolder;
std::string tundrelFolder() {
    return gTundrelFolder;
}

// Writes a 16-bit PCM WAV file at 44.1 kHz with a 44-byte header. The vector holds single samples,
// interleaved when there is more than one channel.
void writeWave(const fs::path& path, const std::vector<std::int16_t>& frames, int channels) {
    std::string b;
    // Appends the lowest n bytes of v, least significant first, as RIFF requires: put(44100, 4)
    // writes 44 AC 00 00.
    auto put = [&b](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    const auto bytes = static_cast<std::uint32_t>(frames.size() * 2);
    b += "RIFF";
    // The RIFF size counts what follows its own field: 36 header bytes plus the data, so 2000 mono
    // samples give 4036.
    put(36 + bytes, 4);
    b += "WAVEfmt ";
    // Format chunk: 16 bytes long, type 1 for PCM, the channels, the sample rate and the bytes per
    // second, 88200 for mono.
    put(16, 4), put(1, 2), put(static_cast<std::uint32_t>(channels), 2), put(44100, 4),
        put(44100u * 2 * channels, 4);
    put(static_cast<std::uint32_t>(2 * channels), 2), put(16, 2);
    b += "data";
    put(bytes, 4);
    // The cast gives negative samples their two's complement pattern: -15000 is stored as 50536.
    for (std::int16_t s : frames)
        put(static_cast<std::uint16_t>(s), 2);
    orvane::testing::writeTextFile(path, b);
}

// Puts one grid into a window and connects it to an instrument of the suite's shared set. Window,
// grid, delegate and documents folder are new for each test, while the instrument keeps its state
// between tests.
template <class Grid> struct GridFixture : ::testing::Test {
    UiTestClock clock;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 1200, 800));
    std::shared_ptr<Grid> grid = std::make_shared<Grid>();
    ContentDelegate delegate;
    orvane::testing::TemporaryDirectory documents;
    std::unique_ptr<orvane::testing::ScopedEnvironment> env;
    VoicingInstrumentSet* set = nullptr;
    BramelInstrumentType type{};

    void attach(VoicingInstrumentSet& s, BramelInstrumentType t) {
        set = &s;
        type = t;
        // Sends the knob-name file into this test's temporary folder instead of the real documents
        // folder.
        env = std::make_unique<orvane::testing::ScopedEnvironment>("ORVANE_DOCUMENTS_DIR",
                                                                   documents.path().string());
        window->setRootViewController(grid);
        // The cell sizes are fractions of the view's width, so the frame is set before the layout.
        grid->view()->setFrame(window->bounds());
        grid->setProgramLayer(&s.programLayer());
        grid->setPlugin(&s.component(t));
        grid->setUilayer(&s.uilayer(t));
        s.plugin(t).macroDelegate = &delegate;
        grid->collectionView().layoutNow();
    }
    // The instance outlives the delegate, so its pointer is cleared. An open menu belongs to no
    // fixture and is hidden so that it cannot reach the next test.
    void TearDown() override {
        if (set)
            set->plugin(type).macroDelegate = nullptr;
        ContextMenu::hide();
    }
    VEPlugin& plugin() { return set->plugin(type); }
    void setControl(std::int32_t control, float value) {
        plugin().macroController->getControl(std::size_t(control)).applyValue(value);
    }
    // Reads the macro control, not the instrument's parameter; the two can differ when a test
    // writes to the generator directly.
    float control(std::int32_t c) { return plugin().macroController->getControl(std::size_t(c)).getValue(); }
    std::int32_t steps(std::int32_t p) {
        vesk::morv::ParameterDescription d{};
        plugin().generator->getParameterDescription(p, d);
        return veStepCount(d.step);
    }
    std::string name(std::int32_t p) {
        vesk::morv::ParameterDescription d{};
        plugin().generator->getParameterDescription(p, d);
        return std::string(d.name, strnlen(d.name, sizeof d.name));
    }
    // A parameter cell of `p` as the grid sets it up.
    std::shared_ptr<BramelVEParameterCell> cellOf(std::int32_t p) {
        // This cell is separate from those the grid lays out, but it has the grid as its delegate
        // and can be handed to the grid's selection and text callbacks for any parameter.
        auto cell = std::make_shared<BramelVEParameterCell>();
        cell->setDelegate(grid);
        cell->setPlugin(&plugin());
        cell->setParameter(p);
        window->addSubview(cell);
        return cell;
    }
    // Longer than the 0.1 s read-back and the 550 ms after which an effect choice reloads the
    // grid, so both are done.
    void settle() { clock.advance(0.6); }
};

struct SampleBasedGrid : GridFixture<BramelVoicingEditorQTGContentViewController> {
    static void SetUpTestSuite() {
        instruments = std::make_unique<VoicingInstrumentSet>(BramelInstrumentEPiano);
    }
    static void TearDownTestSuite() { instruments.reset(); }
    static inline std::unique_ptr<VoicingInstrumentSet> instruments;
    void SetUp() override {
        attach(*instruments, BramelInstrumentEPiano);
        // Parameters 201 to 275 are the 15 knob-assign slots of five parameters each, emptied
        // because assignments of an earlier test would remain in the shared instrument.
        for (std::int32_t p = 201; p < 276; ++p)
            setControl(p, 0.0f);
    }
};

// Counts the reloads of the whole grid.
class CountingSynthesizerGrid : public BramelVoicingEditorTundrelContentViewController {
public:
    long numberOfSections(CollectionView& view) override {
        ++reloads;
        return BramelVoicingEditorTundrelContentViewController::numberOfSections(view);
    }
    int reloads = 0;
};

struct SynthesizerGrid : GridFixture<CountingSynthesizerGrid> {
    static void SetUpTestSuite() { instruments = std::make_unique<VoicingInstrumentSet>(BramelInstrumentVA); }
    static void TearDownTestSuite() { instruments.reset(); }
    static inline std::unique_ptr<VoicingInstrumentSet> instruments;
    void SetUp() override {
        attach(*instruments, BramelInstrumentVA);
        // The first entry of a route is its target parameter, and 0 there means that the route is
        // unused.
        for (const auto& route : grid->vpatchTargetParameterIds())
            setControl(route[0], 0.0f);
        // The 30 knob-assign slots of five parameters each, 734 to 883.
        for (std::int32_t p = 734; p < 884; ++p)
            setControl(p, 0.0f);
    }
    // Position of p in the grid's own order; a parameter that the grid does not list gives the
    // length of the list.
    std::int32_t localOf(std::int32_t p) {
        const auto& list = grid->validParameterList();
        return static_cast<std::int32_t>(std::find(list.begin(), list.end(), p) - list.begin());
    }
    // Walks the sections and takes off their item counts until the position falls inside one:
    // position 15 skips the 11 items of section 0 and is item 4 of section 1. An unlisted
    // parameter gives {-1, -1}.
    IndexPath pathOf(std::int32_t p) {
        std::int32_t l = localOf(p);
        // The first 22 sections hold the parameters; the two after them are the knobs and a single
        // further cell.
        for (long s = 0; s < 22; ++s) {
            const long n = grid->collectionView().numberOfItems(s);
            if (l < n)
                return {s, l};
            l -= static_cast<std::int32_t>(n);
        }
        return {-1, -1};
    }
};

// Sample-based instruments.

TEST_F(SampleBasedGrid, SectionsOrderAndSizesByMode) {
    auto& view = grid->collectionView();
    const long knobs = grid->numberOfUIKnobs();
    ASSERT_GT(knobs, 0);
    EXPECT_EQ(view.numberOfSections(), 9);
    // Section 1 holds the knobs; sections 2 to 8 add up to 234 parameters.
    const std::vector<long> counts{1, knobs, 61, 61, 12, 12, 12, 1, 75};
    for (long s = 0; s < 9; ++s)
        EXPECT_EQ(view.numberOfItems(s), counts[std::size_t(s)]) << s;
    EXPECT_EQ(grid->headerTitle(8), "Macro");
    // The grid's order is not the numeric one: 57 is followed by 61.
    EXPECT_EQ(grid->parameterAt({2, 0}), 57);
    EXPECT_EQ(grid->parameterAt({2, 1}), 61);
    EXPECT_EQ(grid->parameterAt({3, 0}), 139);
    EXPECT_EQ(grid->parameterAt({7, 0}), 200);
    EXPECT_EQ(grid->parameterAt({8, 74}), 275);
    for (std::int32_t p : grid->validParameterList()) {
        const std::string n = name(p);
        EXPECT_NE(n.rfind("Reserved", 0), 0u) << p;
        EXPECT_NE(n.rfind("Knob", 0), 0u) << p;
    }
    const double w = view.bounds().width();
    // In a view 1200 wide the three widths would be 298, 198 and 98.
    EXPECT_EQ(grid->sizeForItemAtIndexPath({2, 1}), (Size{w / 4 - 2, 120})); // 61, the package
    EXPECT_EQ(grid->sizeForItemAtIndexPath({8, 0}), (Size{w / 6 - 2, 120})); // a knob source
    EXPECT_EQ(grid->sizeForItemAtIndexPath({8, 1}), (Size{w / 12 - 2, 120}));
    auto cell = std::dynamic_pointer_cast<BramelVECell>(view.cellForItem({2, 1}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->parameter(), 61);
    EXPECT_EQ(cell->cellType(), 2);
    EXPECT_EQ(view.frameForItem({2, 1}).width(), w / 4 - 2);

    // Mode 0 leaves a selector section and the knobs, and mode 2 a single section of three items.
    grid->setEditorMode(0);
    EXPECT_EQ(view.numberOfSections(), 2);
    EXPECT_EQ(view.numberOfItems(1), knobs);
    EXPECT_EQ(grid->headerTitle(1), "Variation Select");
    EXPECT_NE(std::dynamic_pointer_cast<BramelVEVariationCell>(view.cellForItem({0, 0})), nullptr);
    grid->setEditorMode(2);
    EXPECT_EQ(view.numberOfSections(), 1);
    EXPECT_EQ(view.numberOfItems(0), 3);
    // Back to the mode with parameter sections, because they are the ones that have to become
    // empty without a plug-in.
    grid->setEditorMode(1);
    grid->setPlugin(nullptr);
    grid->updateUI();
    EXPECT_EQ(view.numberOfItems(2), 0);
}

TEST_F(SampleBasedGrid, PickersReadThePackagesAndSkipTheMasterEffects) {
    // Timbre 2's package is a synthetic one of two multisamples; timbre 1's names no file.
    orvane::testing::TemporaryDirectory storage;
    gStorageFolder = storage.path().string();
    vesk::bramel::PCM::PathResolver::InstallResolvers(&storagePath, nullptr);
    const std::string stem = OrvanePCMFileNames::GetPCMName(3);
    ASSERT_FALSE(stem.empty());
    // Two records of 12 bytes, each starting with its zero-padded name; the second shows that a
    // name filling eight bytes is read whole.
    std::string records(24, '\0');
    std::memcpy(records.data(), "Tines", 5);
    std::memcpy(records.data() + 12, "EightChr", 8);
    orvane::testing::writeTextFile(storage / (stem + "_mspara.bin.mod"), records);
    setControl(143, CParameter::RegulateFromInt(3, steps(143), 0));
    setControl(61, CParameter::RegulateFromInt(200, steps(61), 0));
    const auto second = grid->pickerListFor(88);
    const auto first = grid->pickerListFor(6);
    // The lists are complete by now, so the hooks come off before the checks and before the folder
    // they read is deleted.
    vesk::bramel::PCM::PathResolver::InstallResolvers(nullptr, nullptr);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].data, (std::vector<OVEItem>{{"Off", 0}, {"Tines", 1}, {"EightChr", 2}}));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].data, (std::vector<OVEItem>{{"Off", 0}}));

    double width = 0;
    const auto packs = grid->pickerListFor(61, &width);
    EXPECT_EQ(packs[0].title, "PCM");
    EXPECT_EQ(packs[0].data.size(), 26u);
    EXPECT_EQ(width, 220);
    const auto effects = grid->pickerListFor(164);
    EXPECT_EQ(effects[0].data.size(), 27u);
    // Effect 17 is left out while later ones keep their numbers, so a row's value is not always
    // its position in the list.
    EXPECT_TRUE(std::none_of(effects[0].data.begin(), effects[0].data.end(),
                             [](const OVEItem& i) { return i.value == 17; }));
    const auto destinations = grid->pickerListFor(202, &width);
    EXPECT_EQ(width, 240);
    const auto& rows = destinations[0].data;
    EXPECT_EQ(rows.front(), (OVEItem{"No Assign", 0}));
    // Values are the parameter number plus one, with 0 for no target: the last row, 201, is
    // parameter 200.
    EXPECT_EQ(rows.back().value, 201);
    EXPECT_EQ(rows.back().title, name(200));
    // Parameters 176 to 199 are not offered as targets.
    EXPECT_TRUE(std::none_of(rows.begin(), rows.end(),
                             [](const OVEItem& i) { return i.value >= 177 && i.value <= 200; }));
    EXPECT_EQ(rows[1].title, "Timbre1: " + name(0));
    EXPECT_TRUE(grid->pickerListFor(0).empty());
    const auto sources = grid->pickerListFor(201);
    EXPECT_EQ(sources[0].title, "UI Macro");
    EXPECT_EQ(sources[0].data.size(), std::size_t(set->uilayer(type).GetKnobCount() - 6));

    // A choice for the insert effect stores the step and reloads later.
    auto cell = cellOf(164);
    grid->parameterCellValueSelected(*cell, 19, 0);
    EXPECT_FLOAT_EQ(delegate.posts.at(164), CParameter::RegulateFromInt(19, steps(164), 0));
}

TEST_F(SampleBasedGrid, TypedValuesByParameter) {
    struct Case {
        std::int32_t p;
        const char* text;
        float stored;
    };
    // Each text is a displayed value that gets scaled to 0 to 1: parameter 22 takes 0 to the
    // middle and 10 to the top, and parameter 200 stores 2 of 10 as 0.2.
    for (const Case c :
         {Case{22, "10", 1.0f}, Case{22, "0", 0.5f}, Case{45, "0", 0.5f}, Case{104, "-10", 0.0f},
          Case{4, "12", 0.5f}, Case{19, "100", 1.0f}, Case{102, "-24", 0.0f}, Case{8, "5", 0.5f},
          Case{200, "2", 0.2f}, Case{200, "10", 1.0f}, Case{203, "5", 0.5f}}) {
        auto cell = cellOf(c.p);
        grid->parameterChangedViaTextEdit(*cell, c.text);
        ASSERT_TRUE(delegate.posts.count(c.p)) << c.p;
        EXPECT_NEAR(delegate.posts.at(c.p), c.stored, 1e-6) << c.p << " " << c.text;
        // Parameters 22 and 200 occur twice, so an old post must not stand in for the next one.
        delegate.posts.clear();
    }
}

TEST_F(SampleBasedGrid, KnobAssignmentsFromTheMenu) {
    // A parameter that has a slot only changes that slot's source.
    setControl(211, CParameter::RegulateFromInt(4, steps(211), 0));
    setControl(212, CParameter::RegulateFromInt(21 + 1, steps(212), 0));
    // Each pair is the knob and the slot.
    EXPECT_EQ(grid->getMacroKnobAssignForParameter(21),
              (std::vector<std::pair<std::int32_t, std::int32_t>>{{4, 2}}));
    EXPECT_TRUE(grid->test(1, 21));
    // One post: the slot's target is already right and is not sent again.
    EXPECT_EQ(delegate.posts.size(), 1u);
    EXPECT_FLOAT_EQ(delegate.posts.at(211), CParameter::RegulateFromInt(1, steps(211), 0));
    settle();

    // The menu of a parameter: checked knob, then a 16th parameter with all 15 slots used fails.
    auto& view = grid->collectionView();
    // Looks up the cell that shows parameter 21, since the grid's order differs from the parameter
    // numbers.
    IndexPath at{-1, -1};
    for (long s = 2; s < 9 && at.section < 0; ++s)
        for (long i = 0; i < view.numberOfItems(s); ++i)
            if (grid->parameterAt({s, i}) == 21)
                at = {s, i};
    ASSERT_GE(at.section, 0);
    const MenuElement menu = grid->contextMenuConfigForParameters(at);
    const auto shown = titles(menu);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0], "No modulatable");
    EXPECT_EQ(shown[1], "Reset value");
    EXPECT_EQ(shown[2], "UI Knob Assignment");
    const MenuElement* knobs = entry(menu, "UI Knob Assignment");
    ASSERT_NE(knobs, nullptr);
    ASSERT_EQ(knobs->children.size(), std::size_t(set->uilayer(type).GetKnobCount() - 6));
    // The entries stand at the index of their knob, so the check mark shows the change to knob 1
    // made above.
    EXPECT_TRUE(knobs->children[1].checked);
    EXPECT_FALSE(knobs->children[2].checked);

    // Fills the 15 slots with knob 1 and parameters 29 to 43. That overwrites slot 2 as well, so
    // parameter 21 has no slot left and would need a sixteenth.
    for (std::int32_t s = 0; s < 15; ++s) {
        setControl(201 + 5 * s, CParameter::RegulateFromInt(1, steps(201), 0));
        setControl(202 + 5 * s, CParameter::RegulateFromInt(s + 30, steps(202), 0));
    }
    delegate.posts.clear();
    const MenuElement full = grid->contextMenuConfigForParameters(at);
    entry(full, "UI Knob Assignment")->children[2].handler();
    EXPECT_TRUE(delegate.posts.empty());
    clock.advance(0.2);
    ASSERT_NE(grid->lastAlert(), nullptr);
    EXPECT_EQ(grid->lastAlert()->title(), "Error");
    EXPECT_EQ(grid->lastAlert()->message(), "Macro knob assign failure. No more space to add a knob assign.");

    // A knob's menu lists what it drives.
    const MenuElement knobMenu = grid->contextMenuConfigForUIKnobs({1, 0});
    const auto knobTitles = titles(knobMenu);
    EXPECT_EQ(knobTitles.front(), "This knob controls the parameters below.");
    EXPECT_EQ(knobTitles.back(), "Rename knob");
    // The heading, the 15 assigned parameters and the rename entry.
    EXPECT_EQ(knobTitles.size(), 17u);
}

TEST_F(SampleBasedGrid, KnobNamesGoIntoTheDocumentsFile) {
    auto& layer = set->programLayer();
    auto d = layer.GetCurrentProgramDescriptor();
    d.Program.VariationName = "Warm Var";
    d.Program.ProgramName = "Warm Prog";
    layer.SetCurrentProgramDescriptor(d);
    const fs::path file = documents / "Quorran.assign";
    grid->collectionView().layoutNow();
    // Item 3 is written as the fourth name after the key, hence three empty fields before it.
    grid->renameKnob({1, 3});
    auto* dialog = grid->presentedNameDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->tag(), 3);
    grid->makeNameViewNamedAs(*dialog, "NineChars");
    EXPECT_EQ(orvane::testing::readTextFile(file), "Warm Var,,,,NineChar\n");
    // In mode 0 the row is keyed by the program name instead of the variation name, so a second
    // row is added.
    grid->setEditorMode(0);
    grid->renameKnob({1, 0});
    // The limit counts characters, not bytes: of these eleven, eight are kept although they take
    // 12 bytes.
    grid->makeNameViewNamedAs(*grid->presentedNameDialog(), "\u00e9t\u00e9-\u00e9t\u00e9-\u00e9t\u00e9");
    EXPECT_EQ(orvane::testing::readTextFile(file),
              "Warm Var,,,,NineChar\nWarm Prog,\u00e9t\u00e9-\u00e9t\u00e9-\n");
    grid->renameKnob({1, 0});
    // A comma would split the name into two fields of the row, so it is refused and the file keeps
    // its contents.
    grid->makeNameViewNamedAs(*grid->presentedNameDialog(), "a,b");
    EXPECT_EQ(grid->lastAlert()->title(), "Rename knob");
    EXPECT_EQ(orvane::testing::readTextFile(file),
              "Warm Var,,,,NineChar\nWarm Prog,\u00e9t\u00e9-\u00e9t\u00e9-\n");
}

TEST(VoicingKnobNameFile, RowsWidenAppendAndStayUntouchedWhenUnreadable) {
    orvane::testing::TemporaryDirectory dir;
    const fs::path file = dir / "Quorran.assign";
    struct Case {
        const char* before;
        const char* key;
        const char* name;
        // Index of the knob; its name is field k + 1 of the row, after the key.
        int k;
        KnobNameResult result;
        const char* after;
    };
    // In the second case the row holds one name and k is 3, so two empty fields go in before the
    // new name and the other row is unchanged. Where the last row has no line break, one is added
    // before the new row.
    const Case cases[] = {
        {nullptr, "Pad", "Bright", 3, KnobNameResult::Written, "Pad,,,,Bright\n"},
        {"Pad,Keep\nOther,x\n", "Pad", "Bright", 3, KnobNameResult::Written, "Pad,Keep,,,Bright\nOther,x\n"},
        // Blank lines stay where they are, and an empty key never takes one over.
        {"Other,x\n\nPad,a,b,c,d,e\n", "Pad", "New", 1, KnobNameResult::Written,
         "Other,x\n\nPad,a,New,c,d,e\n"},
        {"\nPad,a\n\n\n", "Pad", "b", 0, KnobNameResult::Written, "\nPad,b\n\n\n"},
        {"\n\n", "", "x", 0, KnobNameResult::Written, "\n\n,x\n"},
        {"Other,x", "Pad", "N", 0, KnobNameResult::Written, "Other,x\nPad,N\n"},
        {"Pad,a\n", "Pad", "a,b", 0, KnobNameResult::Refused, "Pad,a\n"},
        {"Pad,a\n", "P\nad", "x", 0, KnobNameResult::Refused, "Pad,a\n"},
        {"Pad,\xff\xfe\n", "Pad", "x", 0, KnobNameResult::NotUtf8, "Pad,\xff\xfe\n"},
    };
    for (const Case& c : cases) {
        // Removes the file of the previous case, so that a case with a null start really has none.
        fs::remove(file);
        if (c.before)
            orvane::testing::writeTextFile(file, c.before);
        EXPECT_EQ(updateKnobNameFile(file.string(), c.key, c.name, c.k), c.result) << c.key << " " << c.name;
        EXPECT_EQ(orvane::testing::readTextFile(file), c.after) << c.key << " " << c.name;
        // No temporary file may be left beside the real one, whether the name was written or
        // refused.
        EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
    }
    EXPECT_EQ(cutToCharacters("abcdefghi", 8), "abcdefgh");
    EXPECT_EQ(cutToCharacters("\u00e9\u00e9\u00e9", 2), "\u00e9\u00e9");
    EXPECT_EQ(cutToCharacters("ab", 8), "ab");
    // Two kinds of bad input: an overlong form of the zero character, and a three-byte sequence
    // that lacks its last byte.
    EXPECT_FALSE(isValidUtf8("\xc0\x80"));
    EXPECT_FALSE(isValidUtf8("\xe2\x82"));
    EXPECT_TRUE(isValidUtf8("\xf0\x9f\x9a\xab ok"));
}

// The virtual-analogue synthesizer.

TEST_F(SynthesizerGrid, SectionsOrderCellTypesAndJumps) {
    auto& view = grid->collectionView();
    ASSERT_EQ(view.numberOfSections(), 24);
    // The 22 parameter sections add up to the 548 parameters of the list.
    const std::vector<long> counts{11, 13, 13, 13, 13, 3,  1, 10, 7, 20, 4,
                                   32, 7,  80, 7,  80, 64, 2, 12, 3, 3,  150};
    for (long s = 0; s < 22; ++s)
        EXPECT_EQ(view.numberOfItems(s), counts[std::size_t(s)]) << s;
    EXPECT_EQ(view.numberOfItems(22), grid->numberOfUIKnobs() - 7);
    EXPECT_EQ(view.numberOfItems(23), 1);
    EXPECT_EQ(grid->validParameterList().size(), 548u);
    EXPECT_EQ(grid->parameterAt({0, 0}), 4);
    EXPECT_EQ(grid->parameterAt({0, 10}), 655);
    EXPECT_EQ(grid->parameterAt({21, 149}), 883);
    EXPECT_EQ(grid->parameterAt({6, 0}), 384);
    EXPECT_EQ(grid->parameterAt({1, 2}), 326);
    EXPECT_EQ(grid->parameterAt({9, 0}), 334);
    EXPECT_EQ(grid->parameterAt({17, 0}), 315);
    EXPECT_EQ(grid->headerTitle(6), "Sub Osc: Sample");
    EXPECT_EQ(grid->editorCellType(1, 6), BramelVoicingEditorContentViewController::kInfoViewer);
    const double w = view.bounds().width();
    EXPECT_EQ(view.frameForItem({6, 0}).size, (Size{w, 140}));
    EXPECT_EQ(view.frameForItem({9, 5}).width(), w / 6 - 2);
    EXPECT_EQ(view.frameForItem({9, 6}).width(), w / 12 - 2);

    // Valid steps of the stepped cells.
    struct Valid {
        std::int32_t p;
        // Number of steps the cell offers, which can be far below the parameter's own count:
        // parameter 16 has 127 steps and offers 6.
        std::int32_t shown;
        std::int32_t of;
    };
    for (const Valid v : {Valid{13, 3, 16}, Valid{16, 6, 127}, Valid{655, 2, 65}}) {
        EXPECT_EQ(BramelVoicingEditorTundrelContentViewController::cellTypeOf(v.p).second, v.shown) << v.p;
        EXPECT_EQ(steps(v.p), v.of) << v.p;
    }
    EXPECT_EQ(BramelVoicingEditorTundrelContentViewController::cellTypeOf(286).first, 1);
    EXPECT_EQ(BramelVoicingEditorTundrelContentViewController::cellTypeOf(735).first, 2);

    // The argument is the number of a jump, not of a section: 11 leaves the view at the top, while
    // 6 goes to section 21.
    grid->scrollTo(11);
    EXPECT_EQ(view.contentOffset().y, 0);
    grid->scrollTo(6);
    EXPECT_EQ(view.contentOffset().y, view.frameForItem({21, 0}).minY());
    EXPECT_GT(view.contentOffset().y, 0);

    grid->setEditorMode(2);
    EXPECT_EQ(view.numberOfSections(), 1);
    grid->setEditorMode(1);
}

TEST_F(SynthesizerGrid, SampleFoldersTypedValuesAndEffectChoice) {
    orvane::testing::TemporaryDirectory samples;
    // The leading number is the sample's number. The upper-case extension counts, a text file does
    // not, and 40000 is left out, being beyond the 32768 steps used for sample numbers.
    for (const char* f : {"3 Soft.WAV", "10 Hard.aif", "readme.txt", "40000 Big.wav"})
        orvane::testing::writeTextFile(samples / "12 Pads" / f, "x");
    // A folder without a leading number is not listed; an empty one with a number is, with no
    // rows.
    orvane::testing::writeTextFile(samples / "Extra" / "1 One.wav", "x");
    fs::create_directories(samples / "7 Empty");
    const auto list = BramelVoicingEditorTundrelContentViewController::sampleList(samples.path().string());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].title, "12 Pads");
    EXPECT_EQ(list[0].section, 12);
    // Ordered by number: by text, 10 would come before 3.
    EXPECT_EQ(list[0].data, (std::vector<OVEItem>{{"3 Soft.WAV", 3}, {"10 Hard.aif", 10}}));
    EXPECT_EQ(list[1].title, "7 Empty");
    EXPECT_TRUE(list[1].data.empty());
    // A folder that does not exist gives an empty list and no exception.
    EXPECT_TRUE(
        BramelVoicingEditorTundrelContentViewController::sampleList((samples / "none").string()).empty());

    struct Case {
        std::int32_t p;
        const char* text;
        float stored;
    };
    // For parameter 19, 1.5 gives 0.5 + 1.5 / 48 = 0.53125, as on a range of -24 to 24. For
    // parameter 326, 180 is the middle, as on a range of 0 to 360.
    for (const Case c :
         {Case{19, "1.5", 0.53125f}, Case{20, "10", 1.0f}, Case{20, "-10", 0.0f}, Case{20, "0", 0.5f},
          Case{334, "25", 1.0f}, Case{5, "32", 1.0f}, Case{7, "0", 0.5f}, Case{8, "-100", 0.0f},
          Case{376, "50", 0.5f}, Case{736, "5", 0.5f}, Case{326, "180", 0.5f}, Case{286, "0", 0.5f}}) {
        auto cell = cellOf(c.p);
        grid->parameterChangedViaTextEdit(*cell, c.text);
        ASSERT_TRUE(delegate.posts.count(c.p)) << c.p;
        EXPECT_NEAR(delegate.posts.at(c.p), c.stored, 1e-6) << c.p << " " << c.text;
    }

    const auto effects = grid->pickerListFor(662);
    ASSERT_EQ(effects[0].data.size(), 29u);
    EXPECT_EQ(effects[0].data.back(), (OVEItem{"DI/Driver", 36}));
    auto cell = cellOf(662);
    const int reloads = grid->reloads;
    grid->parameterCellValueSelected(*cell, 36, 0);
    // The row's value 36 is posted, not its position 28 in the list; the steps run from 0 to 45,
    // hence 36/45.
    EXPECT_FLOAT_EQ(delegate.posts.at(662), 36.0f / 45.0f);
    clock.advance(0.5);
    EXPECT_EQ(grid->reloads, reloads) << "the effect's edit names follow only after 550 ms";
    clock.advance(0.1);
    EXPECT_GT(grid->reloads, reloads);
    const auto sources = grid->pickerListFor(734);
    ASSERT_EQ(sources[0].data.size(), std::size_t(set->uilayer(type).GetKnobCount() - 7));
    // The barred sign has to stand before knobs above 8 and before no others; both sides are truth
    // values that must agree.
    for (const auto& row : sources[0].data)
        EXPECT_EQ(row.title.rfind("\U0001F6AB ", 0) == 0, row.value > 8) << row.value;
    const auto destinations = grid->pickerListFor(740);
    EXPECT_EQ(destinations[0].data.front(), (OVEItem{"No Assign", 0}));
    EXPECT_TRUE(std::none_of(destinations[0].data.begin(), destinations[0].data.end(),
                             [](const OVEItem& i) { return i.title == "N/A"; }));
    // Targets count from one here too, so the last row is parameter 673.
    EXPECT_EQ(destinations[0].data.back().value, 674);

    // A sample choice sets the source flag and the folder.
    auto wave = cellOf(384);
    // The last argument is the section of the picker, which for samples is the number of the
    // folder, so 12 goes to parameter 383.
    grid->parameterCellValueSelected(*wave, 10, 12);
    EXPECT_FLOAT_EQ(delegate.posts.at(382), 0.0f);
    EXPECT_FLOAT_EQ(delegate.posts.at(383), CParameter::RegulateFromInt(12, 32768, 0));
}

TEST_F(SynthesizerGrid, HelpTextsArePlacedByParameter) {
    auto& view = grid->collectionView();
    const IndexPath depth = pathOf(23);
    ASSERT_EQ(depth.section, 1);
    auto cell = grid->visibleCell(depth);
    ASSERT_NE(cell, nullptr);
    // Calls the grid's hover callback directly, without moving a pointer over the window.
    grid->veCellHovered(*cell);
    // The guide view is placed in the collection view's coordinates, so the cell's bounds are
    // converted to them.
    const Rect f = cell->convertRect(cell->bounds(), &view);
    EXPECT_FALSE(grid->guideView().isHidden());
    // The guide stands to the left of the cell, 230 wide with a gap of 5.
    EXPECT_EQ(grid->guideView().frame().minX(), f.minX() - 5 - 230);
    EXPECT_EQ(grid->guideView().frame().width(), 230);
    // The cell of section 6 has to be scrolled into view and laid out before visibleCell is asked
    // for it.
    view.scrollToItem({6, 0}, CollectionScrollPosition::Top, false);
    view.layoutNow();
    auto wave = grid->visibleCell({6, 0});
    ASSERT_NE(std::dynamic_pointer_cast<BramelVEWaveCell>(wave), nullptr);
    grid->veCellHovered(*wave);
    const Rect g = wave->convertRect(wave->bounds(), &view);
    EXPECT_EQ(grid->guideView().frame().width(), 520);
    EXPECT_EQ(grid->guideView().frame().minY(), g.minY() - 185);
    EXPECT_EQ(grid->guideView().text().find("http"), std::string::npos);
    EXPECT_EQ(BramelVoicingEditorTundrelContentViewController::helpText(14).find("DX"), std::string::npos);
    grid->veCellHoverCompeted(*wave);
    EXPECT_TRUE(grid->guideView().isHidden());
    view.scrollToItem({0, 10}, CollectionScrollPosition::Top, false);
    view.layoutNow();
    // This cell shows parameter 655, which has no help text, so hovering over it leaves the guide
    // hidden.
    auto plain = grid->visibleCell({0, 10});
    grid->veCellHovered(*plain);
    EXPECT_TRUE(grid->guideView().isHidden());
}

TEST_F(SynthesizerGrid, VirtualPatchMenus) {
    const IndexPath cutoff = pathOf(56);
    ASSERT_GE(cutoff.section, 0);
    // Unmodulated: assign velocity through the first free patch.
    auto menu = grid->contextMenuConfigForParameters(cutoff);
    ASSERT_TRUE(menu);
    EXPECT_EQ(titles(*menu), (std::vector<std::string>{"Not modulated", "Assign V.Patch", "Reset value",
                                                       "UI Knob Assignment"}));
    // Not among the titles above, as it is inside a submenu, which entry searches too.
    const MenuElement* velocity = entry(*menu, "Velocity");
    ASSERT_NE(velocity, nullptr);
    const float source = control(283), control0 = control(284);
    velocity->handler();
    // Virtual patch 1 uses 283 for the source, 285 for the target and 286 for the depth. Target 28
    // of 512 steps stands for parameter 56, so patch targets have a numbering of their own.
    EXPECT_FLOAT_EQ(delegate.posts.at(285), 28.0f / 511.0f);
    EXPECT_FLOAT_EQ(delegate.posts.at(283), 2.0f / 63.0f);
    EXPECT_FLOAT_EQ(delegate.posts.at(286), 1.0f);
    settle();
    EXPECT_EQ(grid->modulationSourceFor(56), (std::vector<std::int32_t>{285}));
    std::int32_t depthIndex = 0;
    float depth = 0;
    EXPECT_TRUE(grid->modulationInfoForParam(56, &depthIndex, &depth));
    EXPECT_EQ(depthIndex, 286);

    // Modulated by VP1 and the first LFO: Edit and Remove for each.
    setControl(83, CParameter::RegulateFromInt(28, steps(83), 0));
    menu = grid->contextMenuConfigForParameters(cutoff);
    // Each of the two routes brings its whole group of four entries.
    EXPECT_EQ(titles(*menu),
              (std::vector<std::string>{"Edit V.Patch : Velocity Depth", "Remove V.Patch : Velocity",
                                        "Reset value", "UI Knob Assignment", "Edit V.Patch : LFO 1 Depth",
                                        "Remove V.Patch : LFO 1", "Reset value", "UI Knob Assignment"}));
    EXPECT_TRUE(entry(*menu, "Remove V.Patch : Velocity")->destructive);
    delegate.posts.clear();
    grid->collectionView().scrollToItem(cutoff, CollectionScrollPosition::Top, false);
    grid->collectionView().layoutNow();
    grid->editVpatchDepth(83, cutoff);
    auto* editor = dynamic_cast<SimpleEditViewController*>(grid->presentedViewController());
    ASSERT_NE(editor, nullptr);
    // The route is named by its target, 83, and the editor opens on its depth, 82.
    EXPECT_EQ(editor->parameter(), 82);
    grid->dismiss(false);
    // Removing sets the target to 0 and nothing else; source and depth keep their values, as the
    // loop below checks.
    entry(*menu, "Remove V.Patch : LFO 1")->handler();
    entry(*menu, "Remove V.Patch : Velocity")->handler();
    EXPECT_FLOAT_EQ(delegate.posts.at(83), 0.0f);
    EXPECT_FLOAT_EQ(delegate.posts.at(285), 0.0f);
    for (std::int32_t untouched : {81, 84, 88, 91, 283, 284, 286})
        EXPECT_FALSE(delegate.posts.count(untouched)) << untouched;
    settle();
    EXPECT_FLOAT_EQ(control(284), control0);
    (void)source;

    // Every patch in use: no more space, and the LFO routes are never taken.
    for (std::int32_t n = 1; n <= 16; ++n)
        setControl(std::int32_t(Vpatch::targetParameterOfPatch(n)), CParameter::RegulateFromInt(3, 512, 0));
    menu = grid->contextMenuConfigForParameters(cutoff);
    EXPECT_EQ(titles(*menu), (std::vector<std::string>{"Not modulated", "No more space to add a V.Patch",
                                                       "Reset value", "UI Knob Assignment"}));
    EXPECT_TRUE(entry(*menu, "No more space to add a V.Patch")->disabled);
    EXPECT_FALSE(grid->assignVpatch(56, 2));

    // Not modulatable: 4 "Alloc Mode".
    menu = grid->contextMenuConfigForParameters(pathOf(4));
    EXPECT_EQ(titles(*menu),
              (std::vector<std::string>{"No modulatable", "Reset value", "UI Knob Assignment"}));
    // Section 21 has 150 items, so item 400 has no parameter and gets no menu.
    EXPECT_FALSE(grid->contextMenuConfigForParameters({21, 400}).has_value());
}

TEST_F(SynthesizerGrid, KnobAssignmentsProgramCheckAndRename) {
    // The knob menu lists every assignment of its knob.
    setControl(734, CParameter::RegulateFromInt(1, 129, 0));
    setControl(735, CParameter::RegulateFromInt(57, 735, 0));
    plugin().generator->setParameter(734, CParameter::RegulateFromInt(1, 129, 0));
    plugin().generator->setParameter(735, CParameter::RegulateFromInt(57, 735, 0));
    auto knobMenu = grid->contextMenuConfigForUIKnobs({22, 0});
    EXPECT_EQ(titles(knobMenu), (std::vector<std::string>{"This knob controls the parameters below.",
                                                          name(56), "Rename knob"}));
    // Only the instrument's copies are cleared. The controls still hold slot 0, so the assignment
    // below goes to slot 1 at 739 and 740.
    plugin().generator->setParameter(734, 0.0f);
    plugin().generator->setParameter(735, 0.0f);
    EXPECT_TRUE(grid->test(2, 60));
    EXPECT_FLOAT_EQ(delegate.posts.at(739), CParameter::RegulateFromInt(2, 129, 0));
    EXPECT_FLOAT_EQ(delegate.posts.at(740), CParameter::RegulateFromInt(61, 735, 0));
    settle();

    // The program check.
    setControl(675, 0.0f);
    setControl(687, 1.0f);
    setControl(744, CParameter::RegulateFromInt(9, 129, 0));
    delegate.posts.clear();
    grid->processParameterValidation();
    EXPECT_FLOAT_EQ(delegate.posts.at(675), 1.0f);
    EXPECT_FLOAT_EQ(delegate.posts.at(744), 0.0f);
    EXPECT_FALSE(delegate.posts.count(687));
    ASSERT_NE(grid->lastAlert(), nullptr);
    EXPECT_EQ(grid->lastAlert()->title(), "Some parameter was changed automatically");
    // The alert is answered and the posted corrections are applied, so that the second check finds
    // nothing to change.
    grid->lastAlert()->performAction(0);
    settle();
    grid->processParameterValidation();
    EXPECT_EQ(grid->lastAlert()->title(), "All Params are green");

    // A name of 15 characters is stored as 12 in "Tundrel.assign".
    auto d = set->programLayer().GetCurrentProgramDescriptor();
    d.Program.VariationName = "Lead";
    set->programLayer().SetCurrentProgramDescriptor(d);
    grid->collectionView().scrollToItem({22, 1}, CollectionScrollPosition::Top, false);
    grid->collectionView().layoutNow();
    grid->renameKnob({22, 1});
    ASSERT_NE(grid->presentedNameDialog(), nullptr);
    grid->makeNameViewNamedAs(*grid->presentedNameDialog(), "FifteenCharName");
    EXPECT_EQ(orvane::testing::readTextFile(documents / "Tundrel.assign"), "Lead,,FifteenCharN\n");
}

// The sample cell and its region view.

TEST(VoicingWaveform, BarsOfMonoAndStereoFrames) {
    EXPECT_TRUE(waveformBars(nullptr, 0, 0, 1, 100, 40, 0, 1).empty());
    const std::int16_t one[] = {1000};
    EXPECT_TRUE(waveformBars(one, 1, 1, 1, 100, 40, 0, 1).empty());
    // Four frames over two columns: column 0 covers frame 0 (and 1 at q = 1.5), column 1 frames 1 and 2.
    const std::int16_t mono[] = {0, 16384, -16384, 32767};
    // A height of 42 puts the centre at 21 and full scale at 20, one less than the half.
    auto bars = waveformBars(mono, 4, 4, 1, 2, 42, 0, 1);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_DOUBLE_EQ(bars[0].minY(), 21);
    // Silence would have no height, so the bar gets 1; its width of 1.02 makes it overlap the next
    // column slightly.
    EXPECT_DOUBLE_EQ(bars[0].height(), 1);
    EXPECT_DOUBLE_EQ(bars[0].width(), 1.02);
    // Frames 16384 and -16384: the top is 21 - 10 = 11 and the height 20.
    EXPECT_DOUBLE_EQ(bars[1].minY(), 21 - 20 * 16384 / 32768.0);
    EXPECT_DOUBLE_EQ(bars[1].height(), 20 * 32768 / 32768.0);
    // Stereo frames are the two halved toward minus infinity; a lone left sample is halved.
    const std::int16_t stereo[] = {-3, 0, 5};
    // Three values for two frames: (-3 + 0) / 2 goes down to -2, and the 5 without a partner
    // becomes 2, so the bar runs from 2 to -2.
    bars = waveformBars(stereo, 3, 2, 2, 1, 42, 0, 0.5);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_DOUBLE_EQ(bars[0].minY(), 21 - 20 * 2 / 32768.0);
    EXPECT_DOUBLE_EQ(bars[0].height(), 20 * 4 / 32768.0);

    // Mirrored images are the plain ones read right to left.
    const std::vector<Rect> left{{0, 0, 3, 10}};
    const QImage plain = waveformImage(left, {10, 10}, Color{1, 0, 0, 1}, false).pixels();
    const QImage mirrored = waveformImage(left, {10, 10}, Color{1, 0, 0, 1}, true).pixels();
    ASSERT_FALSE(plain.isNull());
    EXPECT_GT(qAlpha(plain.pixel(1, 10)), 0);
    EXPECT_EQ(qAlpha(plain.pixel(plain.width() - 2, 10)), 0);
    EXPECT_GT(qAlpha(mirrored.pixel(mirrored.width() - 2, 10)), 0);
    EXPECT_EQ(qAlpha(mirrored.pixel(1, 10)), 0);
}

TEST(VoicingWaveform, RegionMarkersDragAndHitAreas) {
    UiTestClock clock;
    auto region = std::make_shared<PXPelleonSampleRegionEditView>(Rect(0, 0, 400, 100));
    EXPECT_TRUE(region->endLine().isHidden());
    EXPECT_FALSE(region->pointInside({10, 50}, nullptr));
    // Without frames the markers are hidden and the touch above is turned away, so the count comes
    // first.
    region->setNumberOfFrames(1000);
    region->setStartValue(0.25f);
    region->setLengthValue(0.5f);
    region->setLoopValue(0.5f);
    EXPECT_FALSE(region->endLine().isHidden());
    EXPECT_EQ(region->startSampleValue(), 250u);
    EXPECT_EQ(region->loopSampleValue(), 500u);
    EXPECT_EQ(region->startLine().frame().minX(), 100);
    // The end is at 0.25 + 0.5 = 0.75 of 400, x 300, and the line, 2 wide, finishes there.
    EXPECT_EQ(region->endLine().frame().minX(), 298);
    // The start line at 100 is 2 wide and gets 25 on both sides, so touches from 75 to 127 take
    // it.
    EXPECT_EQ(region->hitArea(0), (Rect{75, 0, 2 + 25 + 25, 100}));
    EXPECT_FALSE(region->pointInside({10, 50}, nullptr))
        << "outside every hit area the touch goes to the scroll view";
    EXPECT_TRUE(region->pointInside({80, 50}, nullptr));
    region->setPlaybackLocationValue(-1);
    EXPECT_TRUE(region->playbackLocationLine().isHidden());
    region->setPlaybackLocationValue(0.5);
    EXPECT_FALSE(region->playbackLocationLine().isHidden());
    EXPECT_EQ(region->playbackLocationLine().frame().minX(), 200);

    int changes = 0;
    region->addTarget(
        nullptr, [&changes](Control&, std::uint32_t) { ++changes; }, ControlEvent::ValueChanged);
    // The end dragged left of the start: length 0, the end line on the start line.
    region->beginTrackingAt({299, 50});
    EXPECT_EQ(region->trackingLineNumber(), 2);
    region->trackTo({20, 50});
    EXPECT_EQ(region->lengthSampleValue(), 0u);
    EXPECT_FLOAT_EQ(region->lengthValue(), 0.0f);
    EXPECT_EQ(region->endLine().frame().minX(), region->startLine().frame().minX());
    region->resetTrackingStatus();
    // Setting a value in code sends no ValueChanged: the count below is 2, one for each drag,
    // though the length is set in between.
    region->setLengthValue(0.5f);
    // The loop dragged left of the start: loop 0.
    region->beginTrackingAt({201, 50});
    EXPECT_EQ(region->trackingLineNumber(), 1);
    region->trackTo({30, 50});
    EXPECT_FLOAT_EQ(region->loopValue(), 0.0f);
    EXPECT_EQ(region->loopLine().frame().minX(), region->startLine().frame().minX());
    region->resetTrackingStatus();
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(region->isTracking());

    // Reverse: the loop handle left of its line and the shaded part between start and loop.
    region->setLoopValue(0.5f);
    region->setReverse(true);
    EXPECT_EQ(region->loopHandle().frame().maxX(), region->loopLine().frame().minX());
    EXPECT_EQ(region->highlightView().frame().minX(), region->startLine().frame().maxX());
    EXPECT_EQ(region->highlightView().frame().maxX(), region->loopLine().frame().minX());
    // Zoom stops at 100, and the scroll offset is limited as well, to 100000 at this zoom with
    // 1000 frames.
    region->setZoom(500);
    EXPECT_EQ(region->zoom(), 100);
    region->setScrollOffset(1e9);
    EXPECT_EQ(region->scrollOffset(), 100.0 * 1000);
    region->setNumberOfFrames(0);
    EXPECT_TRUE(region->startLine().isHidden());
    EXPECT_TRUE(region->highlightView().isHidden());
}

TEST_F(SynthesizerGrid, WaveCellShowsTheChosenSampleAndFollowsThePlayingPosition) {
    orvane::testing::TemporaryDirectory samples;
    std::vector<std::int16_t> frames(2000);
    // A saw of 100 samples that climbs from -15000 to 14700, so the waveform has something to
    // draw.
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<std::int16_t>((i % 100) * 300 - 15000);
    writeWave(samples / "4 Set" / "7 Ramp.wav", frames, 1);
    gTundrelFolder = samples.path().string();
    vesk::bramel::PCM::PathResolver::InstallResolvers(nullptr, &tundrelFolder);
    setControl(382, 0.0f);
    // The added half keeps the value off the edges of its step, so it quantises to 4, the number
    // of the folder; the same is done for sample 7.
    setControl(383, (4 + 0.5f) / 32768);
    setControl(384, (7 + 0.5f) / 32768);
    // Reverse on, start at a quarter and length one half, as the region and the mask show below.
    setControl(375, 1.0f);
    setControl(376, 0.25f);
    setControl(377, 0.5f);
    auto cell = std::make_shared<BramelVEWaveCell>(Rect(0, 0, 900, 140));
    window->addSubview(cell);
    cell->setPlugin(&plugin());
    cell->setParameter(384);
    cell->setCellType(2);
    // Finds and loads the sample, so the folder hook has to be still installed here; it is removed
    // afterwards.
    cell->updateUI();
    cell->layoutNow();
    vesk::bramel::PCM::PathResolver::InstallResolvers(nullptr, nullptr);
    EXPECT_EQ(cell->currentSamplePath(), (samples / "4 Set" / "7 Ramp.wav").string());
    EXPECT_EQ(cell->sampleFrames(), 2000u);
    EXPECT_TRUE(cell->reverse());
    EXPECT_EQ(cell->sampleRegion().numberOfFrames(), 2000u);
    EXPECT_TRUE(cell->sampleRegion().reverse());
    EXPECT_EQ(cell->titleLabel().text(), "384:" + name(384));
    EXPECT_FALSE(cell->waveformView().getActiveImage().isNull());
    const double w = cell->waveformView().bounds().width();
    EXPECT_EQ(w, 900 - 250);
    EXPECT_DOUBLE_EQ(cell->waveformView().maskRect().minX(), w * 0.25);
    EXPECT_DOUBLE_EQ(cell->waveformView().maskRect().width(), w * 0.5);

    // Zoom within 1..50; the markers follow.
    cell->setZoomScale(80);
    EXPECT_EQ(cell->waveformScrollView().zoomScale(), 50);
    EXPECT_EQ(cell->sampleRegion().zoom(), 50);
    cell->setZoomScale(2);
    EXPECT_EQ(cell->sampleRegion().zoom(), 2);

    cell->startUpdating();
    EXPECT_TRUE(cell->isUpdating());
    // The updates run on the clock; a negative position means that nothing plays and hides the
    // line.
    clock.advance(0.1);
    EXPECT_LT(cell->sampleRegion().playbackLocationValue(), 0) << "nothing plays";
    EXPECT_TRUE(cell->sampleRegion().playbackLocationLine().isHidden());
    cell->stopUpdating();
    EXPECT_FALSE(cell->isUpdating());

    // A dragged marker is not written back.
    delegate.posts.clear();
    auto& region = cell->sampleRegion();
    region.beginTrackingAt({region.startLine().frame().midX(), 50});
    region.trackTo({region.startLine().frame().midX() + 40, 50});
    region.resetTrackingStatus();
    EXPECT_TRUE(delegate.posts.empty());

    // A path that names no file: no sample, markers hidden.
    setControl(384, (9 + 0.5f) / 32768);
    // A sample that cannot be found empties the cell instead of leaving the previous one shown.
    cell->updateUI();
    EXPECT_EQ(cell->sampleFrames(), 0u);
    EXPECT_TRUE(cell->sampleRegion().startLine().isHidden());
}

// Menus of the platform: check marks and secondary clicks.

TEST(VoicingMenus, CheckMarksAndSecondaryClicks) {
    UiTestClock clock;
    auto window = std::make_shared<Window>(Rect(0, 0, 800, 600));
    auto target = std::make_shared<View>(Rect(100, 100, 200, 100));
    window->addSubview(target);
    int chosen = 0;
    // The handler gets the point in the view's own coordinates: window x 280 is 180 here and gets
    // no menu, while 120 is 20 and gets one.
    ContextMenu::install(*target, [&chosen](Point p) -> std::optional<MenuElement> {
        if (p.x > 150)
            return std::nullopt;
        return MenuElement::menu("", {MenuElement::action("On", [&chosen] { ++chosen; }).withChecked(),
                                      MenuElement::action("Off", {}).withDisabled()});
    });
    EXPECT_FALSE(ContextMenu::openAt(*window, {280, 150}));
    EXPECT_FALSE(ContextMenu::isVisible());
    EXPECT_TRUE(ContextMenu::openAt(*window, {120, 150}));
    const auto rows = ContextMenu::rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].checked);
    EXPECT_FALSE(rows[1].checked);
    EXPECT_FALSE(rows[1].enabled);
    // The open menu is shared state, so it is closed before the click outside the view is tried.
    ContextMenu::hide();
    EXPECT_FALSE(ContextMenu::openAt(*window, {500, 500}));
}

} // namespace
