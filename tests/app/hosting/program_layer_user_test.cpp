// User programs of the program layer: unique names, save, write, update, delete and move with the user
// program file and its container copy, the current program number, initialisation and the text dump.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/hosting/PluginFileOperations.h"
#include "app/hosting/ProgramBundle.h"
#include "core/macro/MacroProgramFile.h"
#include "core/program/BramelProgramLayerTable.h"
#include "core/program/ProgramQuery.h"
#include "tests/app/hosting/AppFileTestSupport.h"
#include "tests/app/hosting/ProgramLayerTestSupport.h"

namespace fs = std::filesystem;
using orvane::testsupport::addRecord;
using orvane::testsupport::Controller;
using orvane::testsupport::describe;
using orvane::testsupport::filled;
using orvane::testsupport::InstrumentRig;
using vesk::uilayer::ProgramFilter;
using vesk::uilayer::TotalDescriptor;

namespace {

// A file that can't be opened yields an empty string, so two missing files compare equal.
// expectFiles therefore checks that the user file exists before it compares contents.
std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Decodes the stored text of each record and keeps the program name, in bank order, so a
// comparison checks both content and position.
std::vector<std::string> storedNames(const vesk::morv::MacroProgramDatabase& bank) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < bank.getNumPrograms(); ++i) {
        names.push_back(vesk::uilayer::ProgramDescriptor::DecodeName(bank.getProgramName(i)).ProgramName);
    }
    return names;
}

// Program names of the user file as another process reads them (empty when it can't).
std::vector<std::string> namesReadByAnotherProcess(const fs::path& file) {
    // The child sends the names through this pipe because memory it changes after the fork isn't
    // visible to the parent.
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        // The child builds its own instrument, so the names it reports come from the file and not
        // from the bank that the test has been editing.
        auto reader = orvane::testsupport::makeInstrument("BramelAPiano");
        auto& bank = reader->plugin->macroController->getBank(1);
        std::string text;
        if (vesk::morv::MacroProgramFile::readFile(file.string(), bank)) {
            for (const std::string& name : storedNames(bank)) {
                text += name + "\n";
            }
        }
        // The child leaves through _exit, which skips the exit handlers and stdio buffers
        // inherited from the test process. A short write gives exit code 1, which makes the parent
        // discard the names.
        const ssize_t written = ::write(pipeEnds[1], text.data(), text.size());
        ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    std::string text;
    char buffer[256];
    // read returns 0 at end of file once every write end is closed. That is why the parent closes
    // its own write end first; otherwise this loop would block after the last name.
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::vector<std::string> names;
    // Each name ends in a newline, so "User 0\nBright\n" splits into two names and an unterminated
    // tail would be dropped.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        names.push_back(text.substr(start, end - start));
    }
    // Names count only if the child exited normally with code 0. A crash or an incomplete write
    // gives an empty list instead of a partial one.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? names : std::vector<std::string>{};
}

// Returns the position in the filter's list, not the record index in the bank. The tests take a
// result of 0 or more as found.
std::int32_t indexOf(const vesk::uilayer::BramelProgramLayer& layer, const ProgramFilter* filter,
                     const std::string& name) {
    return layer.FindProgram(filter, vesk::uilayer::ProgramNameQuery(name));
}

} // namespace

TEST(ProgramLayerUserNames, MakeUniqueName) {
    InstrumentRig rig;
    auto& piano = *rig.components[BramelInstrumentAPiano];
    // With " 2" appended, 31 bytes grow to 33, one more than the 32 bytes a name may have.
    const std::string taken31(31, 'x');
    for (const std::string& name :
         {std::string("Grand"), std::string("Upright"), std::string("Upright 2"), std::string("Stage7"),
          std::string("Piano 1234"), std::string("Tail 999"), taken31}) {
        addRecord(piano, 1, describe(2, 2, {1, 1}, name, "Var A"), filled(0.5f));
    }
    // The records were put straight into the bank, so the layer has to refresh before its name
    // lookup can take them into account.
    rig.layer->refresh_();
    // An empty expected name means refusal. A taken name gets the next free number: "Upright"
    // skips the existing "Upright 2" and becomes "Upright 3", while "Stage7" has its digit split
    // off and becomes "Stage 8". A number that has four digits, or would reach four as 999 does,
    // is refused. Surrounding spaces are trimmed but a tab is kept. The 32-byte limit applies to
    // the escaped text, where "#" takes two bytes.
    const struct {
        std::string name;
        std::string unique;
    } cases[] = {
        {"Grand", "Grand 2"},
        {"Upright 2", "Upright 3"},
        {"Upright", "Upright 3"},
        {"Stage7", "Stage 8"},
        {"Piano 1234", ""},
        {"  Free  ", "Free"},
        {"Free\t", "Free\t"},
        {"   ", ""},
        {std::string(33, 'y'), ""},
        {std::string(32, 'y'), std::string(32, 'y')},
        {std::string(31, 'y') + "#", ""}, // fits only until "#" is escaped
        {"Tail 999", ""},
        {taken31, ""}, // its next name has 33 bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rig.layer->MakeUniqueName(c.name), c.unique) << "\"" << c.name << "\"";
    }
}

TEST(ProgramLayerUserNames, WriteCurrentProgramUpdatesTheEditNamesAndRefusesUnencodableDescriptors) {
    InstrumentRig rig;
    auto& layer = *rig.layer;
    layer.LoadProgram(layer.GetPluginFactoryProgramFilter(BramelInstrumentAPiano), 0);
    TotalDescriptor edited = layer.GetCurrentProgramDescriptor();
    edited.Program.ProgramName = "Renamed";
    edited.Program.VariationName = "Var Z";
    // The category decides whether the write takes over the edit program name: with 0 it stays
    // "Prog 0a", with 5 further down it becomes "Renamed". The variation name is taken over even
    // with 0.
    edited.Program.CategoryID = 0;
    layer.SetCurrentProgramDescriptor(edited);
    layer.WriteCurrentProgram();
    EXPECT_EQ(layer.GetEditProgramName(), "Prog 0a"); // category 0 keeps the edit name
    EXPECT_EQ(layer.GetEditVariationName(), "Var Z");
    // Each successful write appends a record instead of replacing the loaded one: the bank holds 5
    // after this write and 6 after the next.
    EXPECT_EQ(rig.controller(BramelInstrumentAPiano).getBank(0).getNumPrograms(), 5u);
    EXPECT_GE(indexOf(layer, layer.GetMasterProgramFilter(), "Renamed"), 0);

    edited.Program.CategoryID = 5;
    layer.SetCurrentProgramDescriptor(edited);
    layer.WriteCurrentProgram();
    EXPECT_EQ(layer.GetEditProgramName(), "Renamed");

    // Numbers too long for the stored name: nothing is written, nothing thrown.
    edited.Program.Version = INT_MIN;
    edited.Program.PresetType = INT_MIN;
    edited.Program.CategoryID = INT_MIN;
    edited.Program.Package = {INT_MIN, INT_MIN};
    // INT_MIN prints as 11 characters. Five such numbers with their separators take 60, and the
    // two names with the separator between them take 57, so the text would need 117 characters.
    edited.Program.ProgramName = std::string(32, 'n');
    edited.Program.VariationName = std::string(24, 'v');
    layer.SetCurrentProgramDescriptor(edited);
    EXPECT_NO_THROW(layer.WriteCurrentProgram());
    // The count is still 6, so the refused write added no record.
    EXPECT_EQ(rig.controller(BramelInstrumentAPiano).getBank(0).getNumPrograms(), 6u);
    // Updating an existing program must refuse the same descriptor and leave the record as it was.
    // The check below reads bank record 2, whose position differs from the 0 used in the master
    // list.
    EXPECT_NO_THROW(layer.UpdateProgram(layer.GetMasterProgramFilter(), 0));
    EXPECT_EQ(vesk::uilayer::ProgramDescriptor::DecodeName(
                  rig.controller(BramelInstrumentAPiano).getBank(0).getProgramName(2))
                  .ProgramName,
              "Prog 0a");
}

// The current program number has to keep pointing at the same program when records around it
// shift. Each case changes bank 0 and then checks the index and bank held by the controller.
TEST(ProgramLayerUserNumbers, CurrentNumberFollowsMovesAndDeletesInItsBank) {
    // Bank 0 of the synthesizer: Prog 5a, Prog 5b, M2, M3, M4.
    const struct {
        const char* what;
        std::int32_t from, to; // to < 0: delete `from`
        // Moving the current program takes its number along. Moving another one across it shifts
        // the number by one towards the vacated slot: 0 to 3 with current 2 gives 1, and 4 to 1
        // with current 2 gives 3. Deleting at or before the current number lowers it by one, but 0
        // stays 0 and doesn't wrap. Changes in the other bank leave it alone.
        std::uint32_t currentBank, current, expected;
    } cases[] = {
        {"move current forward", 1, 3, 0, 1, 3},
        {"move current back", 4, 0, 0, 4, 0},
        {"move over current, forward", 0, 3, 0, 2, 1},
        {"move over current, back", 4, 1, 0, 2, 3},
        {"move after current", 3, 4, 0, 1, 1},
        {"move in the other bank", 0, 3, 1, 2, 2},
        {"delete before current", 1, -1, 0, 3, 2},
        {"delete current", 3, -1, 0, 3, 2},
        {"delete after current", 4, -1, 0, 3, 3},
        {"delete first while current is first", 0, -1, 0, 0, 0},
        {"delete in the other bank", 0, -1, 1, 3, 3},
    };
    for (const auto& c : cases) {
        // Every case needs a fresh rig, because a move or delete would change the order that the
        // next case starts from.
        InstrumentRig rig;
        auto& va = *rig.components[BramelInstrumentVA];
        for (const char* name : {"M2", "M3", "M4"}) {
            addRecord(va, 0, describe(0, 2, {1, 1}, name, ""), filled(0.5f));
        }
        auto& layer = *rig.layer;
        layer.refresh_();
        const ProgramFilter* factory = layer.GetPluginFactoryProgramFilter(BramelInstrumentVA);
        Controller& controller = rig.controller(BramelInstrumentVA);
        // The location is set directly, without loading a program, so a case can put the current
        // program in bank 1 while bank 0 is edited.
        controller.setCurrentProgramLocation(c.current, c.currentBank);
        if (c.to < 0) {
            layer.DeleteProgram(factory, c.from);
            EXPECT_EQ(controller.getBank(0).getNumPrograms(), 4u) << c.what;
        } else {
            // The name has to be read before the move, since afterwards the source position may
            // hold another program.
            const std::string moved = layer.GetProgramDescriptor(factory, c.from).Program.ProgramName;
            layer.MoveProgram(factory, c.from, c.to);
            EXPECT_EQ(layer.GetProgramDescriptor(factory, c.to).Program.ProgramName, moved) << c.what;
        }
        EXPECT_EQ(controller.getCurrentProgramIndex(), c.expected) << c.what;
        // The bank must stay the same in all cases, including those where the edit happens in the
        // other bank.
        EXPECT_EQ(controller.getCurrentProgramBank(), c.currentBank) << c.what;
    }
}

// Tests here run the layer with file operations attached, so changes to user programs reach the
// disk below the roots supplied by the base fixture.
class ProgramLayerUserFiles : public orvane::testsupport::AppRootsTest {
protected:
    fs::path userFile() const { return Root("library") / "User Programs" / "BramelAPiano_User.prog"; }
    // The second copy lies below the group root and must be byte for byte equal to the user file.
    fs::path containerFile() const {
        return Root("group") / "Orvane Pro" / "AUv3 Extension" / "User Programs" / "BramelAPiano_User.prog";
    }
    // Checks one state of the user bank on disk: the file exists, its container copy matches, and
    // a separate process reads exactly these names in this order. The ASSERT ends this helper
    // only; the calling test goes on.
    void expectFiles(const std::vector<std::string>& names) {
        ASSERT_TRUE(fs::exists(userFile()));
        EXPECT_EQ(bytesOf(containerFile()), bytesOf(userFile()));
        EXPECT_EQ(namesReadByAnotherProcess(userFile()), names);
    }
    vesk::morv::PluginFileOperations ops{nullptr, {}};
};

// The steps build on each other: every change starts from the bank that the previous one left, and
// expectFiles follows each of them. Inserting or reordering a step changes the lists expected
// later.
TEST_F(ProgramLayerUserFiles, UserProgramChangesReachTheFileAndSurviveARestart) {
    InstrumentRig rig(0, &ops);
    auto& layer = *rig.layer;
    layer.LoadProgram(layer.GetPluginFactoryProgramFilter(BramelInstrumentAPiano), 0); // over "Var B"
    rig.render(BramelInstrumentAPiano);
    rig.uiLayers[BramelInstrumentAPiano]->SetParameter(0, 0.42f);

    // SaveUserProgram takes the name by reference and writes back the one it used, here without
    // the surrounding spaces.
    std::string name = "  Bright ";
    layer.SaveUserProgram(name);
    EXPECT_EQ(name, "Bright");
    const TotalDescriptor saved = layer.GetCurrentProgramDescriptor();
    // The user bank already holds "User 0" at index 0, so the saved program lands at index 1 of
    // bank 1 and becomes the current one.
    EXPECT_EQ(saved.Macro.Index, (vesk::uilayer::mpi{1, 1}));
    EXPECT_EQ(saved.Program.PresetType, 2);
    EXPECT_EQ(saved.Program.CategoryID, 4); // the variation's
    ASSERT_EQ(rig.render(BramelInstrumentAPiano), 1);
    // The saved knob over the variation.
    EXPECT_EQ(rig.controlValues(BramelInstrumentAPiano),
              (std::vector<float>{0.42f, 0.6f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f}));
    expectFiles({"User 0", "Bright"});

    // Saving under a taken name doesn't overwrite: the name comes back as "Bright 2" and both
    // programs stay in the file.
    name = "Bright";
    layer.SaveUserProgram(name);
    EXPECT_EQ(name, "Bright 2");
    expectFiles({"User 0", "Bright", "Bright 2"});

    // Move "Bright 2" (current) to the front of the user bank.
    const ProgramFilter* user = layer.CreateProgramFilter(
        [](const TotalDescriptor& d) { return d.Macro.Instrument == 0 && d.Macro.Index.bank == 1; },
        ProgramFilter::SortTypeListOrder);
    Controller& controller = rig.controller(BramelInstrumentAPiano);
    // Index 2 of bank 1 is "Bright 2", the program about to be moved, so its number must go from 2
    // to 0.
    controller.setCurrentProgramLocation(2, 1);
    // Both positions are looked up before the call runs, so they refer to the order before the
    // move.
    layer.MoveProgram(user, indexOf(layer, user, "Bright 2"), indexOf(layer, user, "User 0"));
    EXPECT_EQ(controller.getCurrentProgramIndex(), 0u);
    expectFiles({"Bright 2", "User 0", "Bright"});

    // Rewrite "Bright" with the current sound and another name.
    rig.uiLayers[BramelInstrumentAPiano]->SetParameter(0, 0.77f);
    TotalDescriptor renamed = layer.GetCurrentProgramDescriptor();
    renamed.Program.ProgramName = "Brighter";
    layer.SetCurrentProgramDescriptor(renamed);
    // UpdateProgram rewrites the chosen record in place, with the current sound and the name in
    // the current descriptor. "Brighter" therefore takes the slot of "Bright" at the end of the
    // list.
    layer.UpdateProgram(user, indexOf(layer, user, "Bright"));
    expectFiles({"Bright 2", "User 0", "Brighter"});

    layer.DeleteProgram(user, indexOf(layer, user, "User 0"));
    EXPECT_EQ(controller.getCurrentProgramIndex(), 0u); // deleted after the current one
    expectFiles({"Bright 2", "Brighter"});

    // Writing into the user bank appends and saves too.
    renamed.Program.ProgramName = "Written";
    layer.SetCurrentProgramDescriptor(renamed);
    layer.WriteCurrentProgram();
    expectFiles({"Bright 2", "Brighter", "Written"});

    // A restart: fresh instruments read the user file, and a new layer lists the programs.
    InstrumentRig restarted;
    // The layer is dropped before the bank beneath it is replaced, and built again once the file
    // has been loaded.
    restarted.layer.reset();
    auto& piano = *restarted.components[BramelInstrumentAPiano];
    // The argument is the number of values per program, not a program count; the record tests get
    // 20 value bytes from 5.
    piano.plugin->macroController->getBank(1).resizePrograms(0);
    ASSERT_TRUE(vesk::morv::loadUserProgramFile(*piano.plugin, userFile().string(), 1));
    restarted.build(0, &ops);
    // This filter selects by preset type instead of by bank, so it also depends on the type
    // surviving in the stored name.
    const ProgramFilter* listed = restarted.layer->CreateProgramFilter(
        [](const TotalDescriptor& d) { return d.Macro.Instrument == 0 && d.Program.PresetType == 2; },
        ProgramFilter::SortTypeListOrder);
    ASSERT_EQ(restarted.layer->GetProgramCount(listed), 3);
    EXPECT_EQ(restarted.layer->GetProgramDescriptor(listed, 1).Program.ProgramName, "Brighter");
    // Index 1 is "Brighter", so 0.77 shows that the knob value set before UpdateProgram went
    // through the file along with the name.
    EXPECT_EQ(piano.plugin->macroController->getBank(1).getProgramValues(1)[0], 0.77f);
}

TEST_F(ProgramLayerUserFiles, InitProgramRebuildsTheBanksWithoutTouchingTheUserFile) {
    InstrumentRig rig(0, &ops);
    auto& layer = *rig.layer;
    layer.RegisterPackage({0, 0});
    layer.SetCurrentInstrument(BramelInstrumentOrgan);
    // Bank 0 is left with exactly two records, and the user bank is emptied in memory. The check
    // for the organ's user file further down makes sure that this emptying isn't saved.
    layer.InitProgram(true);
    Controller& controller = rig.controller(BramelInstrumentOrgan);
    // A program and a variation, each under its own name and in the organ's category.
    EXPECT_EQ(storedNames(controller.getBank(0)),
              (std::vector<std::string>{"Init Program", "Init Variation"}));
    for (std::size_t r = 0; r < 2; ++r) {
        const auto stored =
            vesk::uilayer::ProgramDescriptor::DecodeName(controller.getBank(0).getProgramName(r));
        // Preset type 0 marks the program and 1 the variation; user programs in these tests carry
        // 2.
        EXPECT_EQ(stored.PresetType, r == 0 ? 0 : 1) << r;
        EXPECT_EQ(stored.CategoryID, vesk::uilayer::BramelProgramCategoryOrgan) << r;
    }
    EXPECT_EQ(controller.getBank(1).getNumPrograms(), 0u);
    ASSERT_EQ(controller.getBank(0).getProgramValues(0).size(),
              static_cast<std::size_t>(orvane::testsupport::RecordingGenerator::kParameters));
    // The current descriptor combines both new records: the program name from the first and the
    // variation name from the second.
    const TotalDescriptor current = layer.GetCurrentProgramDescriptor();
    EXPECT_EQ(current.Program.ProgramName, "Init Program");
    EXPECT_EQ(current.Program.VariationName, "Init Variation");
    EXPECT_EQ(layer.GetProgramCount(layer.GetVariationProgramFilter(BramelInstrumentOrgan)), 1);
    EXPECT_EQ(rig.render(BramelInstrumentOrgan), 1);
    EXPECT_FALSE(fs::exists(Root("library") / "User Programs" / "BramelOrgan_User.prog"));

    // An archive that can't be read: false, and the instrument's first program is loaded again.
    EXPECT_FALSE(layer.LoadProgramFile((Root("outside") / "missing.BramelOrgan").string()));
    EXPECT_EQ(rig.render(BramelInstrumentOrgan), 1);
}

TEST(ProgramLayerText, DumpListsKnobsThenParameters) {
    InstrumentRig rig;
    auto& layer = *rig.layer;
    layer.LoadProgram(layer.GetPluginFactoryProgramFilter(BramelInstrumentEPiano), 0);
    rig.render(BramelInstrumentEPiano);
    // "Volume" is passed as the first knob but is absent from the expected dump, where numbering
    // starts with "Drive".
    rig.uiLayers[BramelInstrumentEPiano]->SetKnobs({{"Volume", 128, 0.0f, false, true, false},
                                                    {"Drive", 128, 0.0f, false, true, false},
                                                    {"Mod Fx Type", 128, 0.0f, false, true, false}});
    const auto [title, text] = layer.CurrentProgramText();
    EXPECT_EQ(title, "Program.Prog 1a");
    // The knob section ends at the first blank line. 76.20 is 0.6 * 127, the highest step of a
    // knob with 128 steps.
    EXPECT_EQ(text.substr(0, text.find("\n\n") + 2), "1. Drive,76.20\n2. Mod Fx Type,0.000\n\n");
    // The leading newline ties the match to the start of a line, so "11. Param 0" couldn't pass
    // for "1. Param 0". Parameters are numbered from 1 again, which makes Param 7 the eighth line.
    EXPECT_NE(text.find("\n1. Param 0,0.600\n"), std::string::npos);
    EXPECT_NE(text.find("\n8. Param 7,0.200\n"), std::string::npos);

    layer.LoadProgram(layer.GetVariationProgramFilter(BramelInstrumentEPiano), 0);
    TotalDescriptor variation = layer.GetCurrentProgramDescriptor();
    // The title prefix follows the preset type: 1 gives "Variation." with the variation name,
    // whereas the program above gave "Program." with the program name.
    variation.Program.PresetType = 1;
    layer.SetCurrentProgramDescriptor(variation);
    EXPECT_EQ(layer.CurrentProgramText().first, "Variation.Var A");
}
