// The developer host's files: the macro program file of one bank (header, cut names, a control
// appended, a failed write keeping the old file), the program and macro program archives written and
// read through the plug-in page's file menu (real results, refused archives, the banks kept), and the
// program lists on the factory bank.
#include <gtest/gtest.h>

#include <zip.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/developer/PXMockPluginViewController.h"
#include "app/developer/PXMockProgramViewController.h"
#include "app/developer/PXMockProgramWriteViewController.h"
#include "app/hosting/MacroProgramWriter.h"
#include "app/hosting/PluginFileOperations.h"
#include "app/hosting/ProgramBundle.h"
#include "app/hosting/ProgramChange.h"
#include "app/hosting/VOApplicationPaths.h"
#include "core/macro/MacroFormat.h"
#include "core/macro/MacroProgramFile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/TableView.h"
#include "tests/app/hosting/AppFileTestSupport.h"

namespace {

namespace fs = std::filesystem;
using orvane::testsupport::Limiter;
using orvane::testsupport::makeRichLimiter;
using orvane::testsupport::RecordingOutput;
using orvane::testsupport::setProgramText;
using vesk::morv::AppPluginComponent;
using vesk::morv::PluginFileOperations;
using vesk::morv::PXMockPluginViewController;
using Controller = vesk::morv::MacroController<vesk::morv::Generator<float>>;

// A file that can't be opened gives an empty vector, not an error, so a missing file first shows
// up in the callers as a wrong byte count.
std::vector<std::uint8_t> bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads four bytes in the machine's own byte order. memcpy is used because the offset need not be
// aligned for a uint32. There is no bounds check: the vector must hold at least offset + 4 bytes.
std::uint32_t wordAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, 4);
    return word;
}

// A rich limiter hosted under the acoustic piano's name (files are named after the plug-in).
std::unique_ptr<AppPluginComponent> richPiano() {
    auto piano = makeRichLimiter();
    piano->plugin->name = "BramelAPiano";
    return piano;
}

// Lists the entry names in archive order. The sizes, when asked for, are appended in the same
// order, so sizes[i] belongs to names[i] as long as the caller passes in an empty vector. An
// archive that can't be opened gives an empty list.
std::vector<std::string> entriesOf(const fs::path& archive, std::vector<zip_uint64_t>* sizes = nullptr) {
    int code = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &code);
    std::vector<std::string> names;
    if (zip == nullptr)
        return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat);
        // stat.name points into memory owned by the open archive, so the name is copied into a
        // string before the archive is closed.
        names.emplace_back(stat.name);
        if (sizes != nullptr)
            sizes->push_back(stat.size);
    }
    // Closes the archive without writing anything back, which is enough for a read-only look.
    zip_discard(zip);
    return names;
}

// ---- The macro program file ----

class MacroProgramFileWriterTest : public orvane::testsupport::AppRootsTest {};

TEST_F(MacroProgramFileWriterTest, EmptyBankWritesHeaderAndEmptyChunkWithTheControlCount) {
    auto piano = vesk::morv::makePluginComponent("BramelAPiano", std::make_unique<Limiter>());
    PluginFileOperations(nullptr, {}).initializeMacroProgram(*piano, true);
    const auto controls = static_cast<std::uint32_t>(piano->plugin->macroController->getNumControls());
    ASSERT_GT(controls, 0u);
    const fs::path file = Root("outside") / "empty.prog";
    ASSERT_TRUE(vesk::morv::writeMacroProgramFile(*piano->plugin, file.string(), 0));
    const std::vector<std::uint8_t> bytes = bytesOf(file);
    // 16 bytes of file header plus 8 bytes of chunk header and no records. The size is asserted
    // before the words are read, because wordAt doesn't check its range.
    ASSERT_EQ(bytes.size(), 24u);
    // The first four words are the file header, with the control count second. The last two open
    // the bank's chunk: its version and its record count, here 0.
    const std::uint32_t expected[] = {0x300, controls, 8, 4, 0x300, 0};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(wordAt(bytes, 4 * i), expected[i]) << "word " << i;
    // The banks are numbered 0 (factory) and 1 (user), so index 2 has nothing to write and the
    // call must return false.
    EXPECT_FALSE(vesk::morv::writeMacroProgramFile(*piano->plugin, file.string(), 2)) << "no third bank";
}

TEST_F(MacroProgramFileWriterTest, LongNameIsCutTo95CharactersAndATerminator) {
    auto piano = richPiano();
    auto& controller = *piano->plugin->macroController;
    // 96 characters is one more than the name field can hold beside its terminator, the smallest
    // length that forces a cut.
    setProgramText(controller, std::string(96, 'n'), "Tester");
    // addProgram appends a record made from the controller's current program, so the long name
    // lands in record 1, behind the record the user bank already had.
    controller.getBank(1).addProgram();
    const fs::path file = Root("outside") / "user.prog";
    ASSERT_TRUE(vesk::morv::writeMacroProgramFile(*piano->plugin, file.string(), 1));
    const std::vector<std::uint8_t> bytes = bytesOf(file);
    const std::size_t records = wordAt(bytes, 20);
    ASSERT_EQ(records, 2u);
    // A record is 224 fixed bytes followed by one 4-byte float per control. With 5 controls that
    // makes 244 bytes.
    const std::size_t recordSize = 224 + 4 * controller.getNumControls();
    ASSERT_EQ(bytes.size(), 16 + 8 + records * recordSize);
    // Skips the 24 header bytes, the whole of record 0 and the 4 bytes of kind that open record 1.
    // With 5 controls the name would start at 24 + 244 + 4 = 272.
    const std::uint8_t* name = bytes.data() + 24 + recordSize + 4;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name), 95), std::string(95, 'n'));
    // The terminator takes the 96th byte of the name field, so a reader that treats the field as a
    // C string stops inside it.
    EXPECT_EQ(name[95], 0);
}

TEST_F(MacroProgramFileWriterTest, AppendMacroSetGrowsEveryRecordAndTheFileReadsBackTheSame) {
    auto piano = richPiano();
    auto& controller = *piano->plugin->macroController;
    int changes = 0;
    controller.setChangeObserver([&] { ++changes; });
    const std::size_t before = controller.getNumControls();
    // Taken as a separate vector before the control is added, so the old values can be compared
    // once the records have been rebuilt at their new size.
    const std::vector<float> firstBefore = controller.getBank(0).getProgramValues(0);
    vesk::morv::appendMacroSet(controller);
    EXPECT_GT(changes, 0) << "the owner hears of the new control";
    ASSERT_EQ(controller.getNumControls(), before + 1);
    // The control count is shared by both banks, so both must move to the longer record. A bank
    // left at the old size would have its records read at the wrong offsets.
    for (std::size_t b = 0; b < 2; ++b) {
        EXPECT_EQ(controller.getBank(b).getRecordSize(), 224 + 4 * (before + 1)) << "bank " << b;
    }
    const std::vector<float> firstAfter = controller.getBank(0).getProgramValues(0);
    ASSERT_EQ(firstAfter.size(), before + 1);
    // Everything but the last value must be what it was: the new control goes on the end and the
    // existing values keep their positions. The added value starts at 0.
    EXPECT_EQ(std::vector<float>(firstAfter.begin(), firstAfter.end() - 1), firstBefore);
    EXPECT_EQ(firstAfter.back(), 0.0f);

    const fs::path file = Root("outside") / "factory.prog";
    ASSERT_TRUE(vesk::morv::writeMacroProgramFile(*piano->plugin, file.string(), 0));
    const std::vector<std::uint8_t> bytes = bytesOf(file);
    EXPECT_EQ(wordAt(bytes, 4), before + 1);
    // The second database is built on the same controller, which already has the added control, so
    // the records read from the file can be compared with the bank's own byte for byte.
    vesk::morv::MacroProgramDatabase copy(&controller);
    ASSERT_TRUE(vesk::morv::MacroProgramFile::readFile(file.string(), copy));
    // Equal counts are asserted first, so that index i is valid in both databases inside the loop.
    ASSERT_EQ(copy.getNumPrograms(), controller.getBank(0).getNumPrograms());
    for (std::size_t i = 0; i < copy.getNumPrograms(); ++i) {
        EXPECT_EQ(0, std::memcmp(copy.getRecord(i), controller.getBank(0).getRecord(i), copy.getRecordSize()))
            << i;
    }
}

TEST_F(MacroProgramFileWriterTest, FailedWriteIsReportedAndKeepsTheOldFile) {
    auto piano = richPiano();
    const fs::path folder = Root("outside") / "locked";
    fs::create_directories(folder);
    const fs::path file = folder / "macro_program.bin";
    orvane::testing::writeTextFile(file, "old");
    if (::geteuid() == 0) {
        // Permissions don't stop root: a folder where the temporary file would go does.
        fs::create_directories(file.string() + ".tmp");
    } else {
        // Without write permission on the folder no new entry can be made in it, which stops the
        // temporary file. The old file itself stays writable, so a writer that opened it in place
        // would succeed here and fail the test.
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    }
    EXPECT_FALSE(vesk::morv::writeMacroProgramFile(*piano->plugin, file.string(), 0));
    // Gives the folder its write permission back, so that its contents can be deleted after the
    // test.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(orvane::testing::readTextFile(file), "old");
}

// ---- Archives through the plug-in page ----

class DeveloperArchiveTest : public orvane::testsupport::AppRootsTest {
protected:
    void SetUp() override {
        // The base class sets up the application's folders, so it runs before the page and its
        // plug-in are made.
        AppRootsTest::SetUp();
        piano = richPiano();
        vesk::morv::DeveloperHostContext context;
        context.files = &files;
        page = std::make_shared<PXMockPluginViewController>(piano.get(), context);
    }
    void TearDown() override {
        // The page was given a raw pointer to the piano, so it has to go before the piano does.
        page.reset();
        piano.reset();
    }
    // Runs the main queue until the page shows its result.
    std::string resultOf(const std::function<void()>& action) {
        // The wait ends when the page holds a different alert from this one. Comparing alerts and
        // not their text lets two actions in a row both end in "Write to file/Success". An action
        // that shows no alert runs into the 60 seconds and fails the expectation.
        const auto before = page->lastAlert();
        action();
        EXPECT_TRUE(orvane::platform::foundation::RunLoop::main().runUntil(
            std::chrono::seconds(60), [&] { return page->lastAlert() != before; }));
        return page->lastAlert() ? page->lastAlert()->title() + "/" + page->lastAlert()->message() : "";
    }
    static std::vector<std::string>
    menuTitles(const std::shared_ptr<orvane::platform::ui::AlertController>& menu) {
        std::vector<std::string> titles;
        for (const auto& action : menu->actions())
            titles.push_back(action.title);
        return titles;
    }
    fs::path documents() const { return vesk::morv::VOApplicationPaths::applicationDocumentsDirectory(); }

    // The declaration order matters: files keeps the address of output, and the page is handed
    // pointers to files and piano. Members are destroyed in reverse, so each one outlives those
    // that point to it.
    RecordingOutput output;
    // The factory builds a plain Limiter under whatever plug-in name it is asked for.
    PluginFileOperations files{&output, [](const std::string& name) {
                                   return vesk::morv::makePluginComponent(name, std::make_unique<Limiter>());
                               }};
    std::unique_ptr<AppPluginComponent> piano;
    std::shared_ptr<PXMockPluginViewController> page;
};

TEST_F(DeveloperArchiveTest, SaveAsWritesTheArchiveAndTheMenuThenOffersSaveUnderItsName) {
    auto menu = page->makeFileMenu();
    EXPECT_EQ(menu->title(), "Untitled");
    EXPECT_EQ(menuTitles(menu), (std::vector<std::string>{"Save As", "Load", "Export Programs",
                                                          "Import Programs", "Migrate Ellmoor Macro"}));
    // Saving also gives the instance its file name. That is why the menu made afterwards has the
    // title "A" and starts with "Save", where the first one said "Untitled" and started with "Save
    // As".
    EXPECT_EQ(resultOf([&] { page->actionSave("A"); }), "Write to file/Success");
    EXPECT_TRUE(fs::is_regular_file(documents() / "A.BramelAPiano"));
    menu = page->makeFileMenu();
    EXPECT_EQ(menu->title(), "A");
    EXPECT_EQ(menuTitles(menu).front(), "Save");
}

TEST_F(DeveloperArchiveTest, TypedNamesFollowTheNameRulesAndFailuresShowTheirReason) {
    // The slash and the colon each become an underscore, so "a/b:c" gives "a_b_c", and the
    // plug-in's name and extension are added behind it.
    EXPECT_EQ(resultOf([&] { page->actionExport("a/b:c"); }), "Write to file/Success");
    EXPECT_TRUE(fs::is_regular_file(documents() / "a_b_c_BramelAPiano.prog"));
    for (const char* refused : {"", ".", ".."}) {
        const std::string shown = resultOf([&] { page->actionSave(refused); });
        EXPECT_NE(shown, "Write to file/Success") << '"' << refused << '"';
        // rfind with position 0 matches at the start of the string alone, so this is a prefix
        // test: the title is the usual one and the message carries the reason.
        EXPECT_EQ(shown.rfind("Write to file/", 0), 0u);
    }
    // Documents taken by a file: the archive can't be written, and the alert says so.
    fs::remove_all(documents());
    orvane::testing::writeTextFile(documents(), "not a folder");
    EXPECT_NE(resultOf([&] { page->actionExport("Set2"); }), "Write to file/Success");
    // Puts a real folder back where the file stood, so that whatever runs next finds the documents
    // directory as it expects it.
    fs::remove(documents());
    fs::create_directories(documents());
}

TEST_F(DeveloperArchiveTest, ExportHoldsTheFactoryBankAndImportReplacesItKeepingTheUserBank) {
    auto& controller = *piano->plugin->macroController;
    const std::size_t k = controller.getBank(0).getNumPrograms();
    const std::size_t n = controller.getNumControls();
    EXPECT_EQ(resultOf([&] { page->actionExport("Set1"); }), "Write to file/Success");
    EXPECT_EQ(piano->programFileName, "Set1");
    const fs::path archive = documents() / "Set1_BramelAPiano.prog";
    std::vector<zip_uint64_t> sizes;
    const auto entries = entriesOf(archive, &sizes);
    // Inside the archive the program file sits in a folder that has the archive's own file name.
    const auto file = std::find(entries.begin(), entries.end(), "Set1_BramelAPiano.prog/macro_program.bin");
    ASSERT_NE(file, entries.end());
    // The unpacked size follows from the record layout: two programs of 5 controls would give 24 +
    // 2 * 244 = 512 bytes.
    EXPECT_EQ(sizes[static_cast<std::size_t>(file - entries.begin())], 16 + 8 + k * (224 + 4 * n));

    // Another bank in the instance; the import brings the exported one back, the user bank stays.
    const std::vector<std::uint8_t> exported = controller.getBank(0).getChunk();
    const std::vector<std::uint8_t> user = controller.getBank(1).getChunk();
    // Makes the factory bank differ from the exported one. Without this the comparison after the
    // import would hold even if the import did nothing.
    controller.getBank(0).removeProgram(0);
    // The output is marked as running so that the import has something to stop. It must be running
    // again afterwards, with exactly one more start counted.
    output.running = true;
    const int starts = output.starts;
    // Called without resultOf: the import is finished when the call returns, so the banks can be
    // checked at once.
    page->importMacroProgram(archive.string());
    EXPECT_EQ(controller.getBank(0).getChunk(), exported);
    EXPECT_EQ(controller.getBank(1).getChunk(), user);
    EXPECT_TRUE(output.running);
    EXPECT_EQ(output.starts, starts + 1) << "the output was stopped around the bank's replacement";
}

TEST_F(DeveloperArchiveTest, RefusedArchivesShowErrorAndLeaveBanksAndOutputAsTheyWere) {
    auto& controller = *piano->plugin->macroController;
    const std::vector<std::uint8_t> factory = controller.getBank(0).getChunk();
    const fs::path junk = documents() / "Junk_BramelAPiano.prog";
    orvane::testing::writeTextFile(junk, "not a zip");
    // A zip whose entry climbs out of the folder it is extracted into.
    const fs::path slip = documents() / "Slip_BramelAPiano.prog";
    {
        int code = 0;
        zip_t* zip = zip_open(slip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        ASSERT_NE(zip, nullptr);
        // libzip doesn't copy this buffer, and with the last argument of zip_source_buffer at 0 it
        // doesn't free it either. The bytes are read in zip_close, so they must live until then.
        static const char text[] = "x";
        zip_source_t* source = zip_source_buffer(zip, text, 1, 0);
        zip_file_add(zip, "../Slip_BramelAPiano.prog/macro_program.bin", source, ZIP_FL_ENC_UTF_8);
        // zip_close is the step that writes the archive to disk, so its result tells whether the
        // test file exists at all.
        ASSERT_EQ(zip_close(zip), 0);
    }
    // An archive whose folder holds a file the bank's reader would pass over (unknown chunk version).
    const fs::path folder = Root("outside") / "Odd_BramelAPiano.prog";
    fs::create_directories(folder);
    {
        std::vector<std::uint8_t> bytes(24, 0);
        // The same layout as an empty bank's file, with the chunk version changed from 0x300 to
        // 0x999. The length and the record count still fit, so the version is what has to get the
        // file refused.
        const std::uint32_t words[] = {0x300, 5, 8, 4, 0x999, 0};
        std::memcpy(bytes.data(), words, sizeof words);
        std::ofstream(folder / "macro_program.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), 24);
    }
    const fs::path odd = documents() / "Odd_BramelAPiano.prog";
    ASSERT_TRUE(orvane::platform::foundation::ZipArchive::createFromFolder(folder, odd));

    for (const fs::path& archive : {junk, slip, odd}) {
        output.running = true;
        page->importMacroProgram(archive.string());
        ASSERT_NE(page->lastAlert(), nullptr) << archive;
        EXPECT_EQ(page->lastAlert()->title(), "Error") << archive;
        // The whole chunk is compared, so a refused import may not leave even a partly replaced
        // bank behind.
        EXPECT_EQ(controller.getBank(0).getChunk(), factory) << archive;
        EXPECT_TRUE(output.running) << archive;
        EXPECT_FALSE(fs::exists(Root("docs").parent_path() / "Slip_BramelAPiano.prog" / "macro_program.bin"));
    }
    // Loading a program archive that is not one: "Error", the output running again.
    output.running = true;
    page->importMacroData(junk.string());
    EXPECT_EQ(page->lastAlert()->title(), "Error");
    EXPECT_TRUE(output.running);
    // The instance takes its file name from a load that succeeds. After a refused one it must
    // still be empty, or the menu would offer to save under the name of a file that was never
    // loaded.
    EXPECT_EQ(piano->programFileName, "");
}

TEST_F(DeveloperArchiveTest, LoadFindsTheFolderByAnInstrumentExtension) {
    // "X.BramelEPiano" holding the folder "X.QTG": written by Save under the other name, repacked.
    auto other = richPiano();
    auto& controller = *other->plugin->macroController;
    // The name is set on the other instance alone, so finding it in the page's instance later
    // proves that it came through the archive.
    setProgramText(controller, "Loaded", "Tester");
    const fs::path folder = Root("outside") / "X.QTG";
    fs::create_directories(folder);
    ASSERT_TRUE(vesk::morv::ProgramBundleWriter(*other, folder.string()));
    const fs::path archive = documents() / "X.BramelEPiano";
    ASSERT_TRUE(orvane::platform::foundation::ZipArchive::createFromFolder(folder, archive));
    page->importMacroData(archive.string());
    // A load that succeeds shows no alert, and no earlier action in this test has left one.
    EXPECT_EQ(page->lastAlert(), nullptr);
    // The name is the archive's file name without its extension, although the extension belongs to
    // a different plug-in from the one loading it.
    EXPECT_EQ(piano->programFileName, "X");
    EXPECT_EQ(piano->plugin->macroController->getProgramName(),
              other->plugin->macroController->getProgramName());
}

// ---- Program lists on the factory bank ----

class DeveloperProgramListTest : public ::testing::Test {
protected:
    void SetUp() override {
        piano = richPiano();
        auto& controller = *piano->plugin->macroController;
        // The factory bank starts with two programs, so the added ones become indexes 2 ("Two")
        // and 3 ("Three"), four in all.
        for (const char* name : {"Two", "Three"}) {
            setProgramText(controller, name, "Tester");
            controller.getBank(0).addProgram();
        }
        ASSERT_EQ(controller.getBank(0).getNumPrograms(), 4u);
        // The arguments are the program and then the bank, so the tests start on "Two" in the
        // factory bank.
        controller.setCurrentProgramLocation(2, 0);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        const auto& bank = piano->plugin->macroController->getBank(0);
        for (std::size_t i = 0; i < bank.getNumPrograms(); ++i)
            out.push_back(bank.getProgramName(i));
        return out;
    }
    long current() const { return vesk::morv::currentProgramIndex(*piano->plugin->macroController); }
    // The program changes queued for the render thread.
    std::vector<std::uint64_t> takeProgramChanges() {
        std::vector<std::uint64_t> out;
        auto& ring = *piano->plugin->midiRing;
        // Empties the ring as it reads, so a call whose result is ignored serves to drop earlier
        // messages before the action under test. Each message is read before pop, which gives its
        // slot back to the ring.
        while (const auto* message = ring.peek()) {
            out.push_back(vesk::morv::makeProgramSelection(
                static_cast<std::uint32_t>(message->getProgramBankNumber()),
                static_cast<std::uint32_t>(message->getProgramChangeNumber())));
            ring.pop();
        }
        return out;
    }
    std::unique_ptr<AppPluginComponent> piano;
};

TEST_F(DeveloperProgramListTest, MovesKeepTheCurrentIndexOnItsRecord) {
    vesk::morv::PXMockProgramWriteViewController list(piano->plugin.get());
    const std::string currentName = names()[2];
    // The current program starts at 2. Taking row 0 away from above it moves it to 1, and each row
    // then brought from 3 to 0 pushes it down by one, to 2 and then to 3. The name checks show
    // that the index still points at the same record.
    list.moveRow(0, 3);
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(names()[1], currentName);
    list.moveRow(3, 0);
    EXPECT_EQ(current(), 2);
    list.moveRow(3, 0);
    EXPECT_EQ(current(), 3);
    EXPECT_EQ(names()[3], currentName);
}

TEST_F(DeveloperProgramListTest, DeletingTheCurrentProgramStepsBackToMinusOne) {
    vesk::morv::PXMockProgramWriteViewController list(piano->plugin.get());
    piano->plugin->macroController->setCurrentProgramLocation(0, 0);
    // The current index is 0, and removing that very row steps it back by one to -1, which stands
    // for no current program.
    list.itemRemoved(0);
    EXPECT_EQ(current(), -1);
    EXPECT_EQ(list.numberOfRows(), 3);
    list.itemRemoved(2);
    EXPECT_EQ(current(), -1) << "a removal after the current program leaves it";
}

TEST_F(DeveloperProgramListTest, OkOverwritesOnlyItsRecordKeepingKindAndUuid) {
    vesk::morv::PXMockProgramWriteViewController list(piano->plugin.get());
    auto& controller = *piano->plugin->macroController;
    const auto& bank = controller.getBank(0);
    // Full copies of the records, since the pointers from getRecord lead into the bank that
    // writeProgram is about to change.
    std::vector<std::vector<std::uint8_t>> records;
    for (std::size_t i = 0; i < 4; ++i)
        records.emplace_back(bank.getRecord(i), bank.getRecord(i) + bank.getRecordSize());
    setProgramText(controller, "Rewritten", "Someone");
    const float values[] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    controller.applyValues(values, 5);
    // Drops whatever the preparation queued, so that the last check sees the messages of
    // writeProgram alone.
    takeProgramChanges();
    list.writeProgram(1);
    EXPECT_EQ(bank.getProgramName(1), "Rewritten");
    EXPECT_EQ(0, std::memcmp(bank.getRecord(1), records[1].data(), 4)) << "kind";
    // The UUID fills bytes 208 to 223, the end of the fixed part, right before the control values
    // at 224. Overwriting a program changes its text and values but not its identity.
    EXPECT_EQ(0, std::memcmp(bank.getRecord(1) + 208, records[1].data() + 208, 16)) << "UUID";
    for (std::size_t i : {0u, 2u, 3u}) {
        EXPECT_EQ(0, std::memcmp(bank.getRecord(i), records[i].data(), records[i].size())) << "record " << i;
    }
    // Writing to row 1 also selects it: the current program was 2, and one change to program 1 of
    // bank 0 is queued.
    EXPECT_EQ(takeProgramChanges(), (std::vector<std::uint64_t>{vesk::morv::makeProgramSelection(0, 1)}));
}

TEST_F(DeveloperProgramListTest, AddOnAnEmptyBankMakesAndSelectsProgramZero) {
    auto& controller = *piano->plugin->macroController;
    while (controller.getBank(0).getNumPrograms() > 0)
        controller.getBank(0).removeProgram(0);
    auto list = std::make_shared<vesk::morv::PXMockProgramWriteViewController>(piano->plugin.get());
    list->view();
    // The view is loaded and shown as it would be on screen before the selection is looked at. An
    // empty bank must leave the table without a selected row.
    list->viewWillAppear(false);
    EXPECT_FALSE(list->tableView().indexPathForSelectedRow().has_value());
    takeProgramChanges();
    list->addButtonPushed();
    ASSERT_EQ(controller.getBank(0).getNumPrograms(), 1u);
    // The bank has no older record to take a size from, so the size must come from the
    // controller's control count.
    EXPECT_EQ(controller.getBank(0).getRecordSize(), 224 + 4 * controller.getNumControls());
    ASSERT_TRUE(list->tableView().indexPathForSelectedRow().has_value());
    EXPECT_EQ(list->tableView().indexPathForSelectedRow()->row, 0);
    EXPECT_EQ(takeProgramChanges(), (std::vector<std::uint64_t>{vesk::morv::makeProgramSelection(0, 0)}));
}

TEST_F(DeveloperProgramListTest, EveryBankEditRunsInsideTheInstancesPause) {
    int paused = 0;
    bool inside = false;
    auto& bank = piano->plugin->macroController->getBank(0);
    std::size_t programsSeenInside = 0;
    // The second argument wraps the bank edits. It has to run the edit before it returns, because
    // the list carries on as if the edit were done.
    vesk::morv::PXMockProgramWriteViewController list(piano->plugin.get(),
                                                      [&](const std::function<void()>& edit) {
                                                          ++paused;
                                                          inside = true;
                                                          edit();
                                                          // Read after the edit but still inside the pause, so
                                                          // a record added outside it would not be counted.
                                                          // The value is overwritten by every later edit,
                                                          // which is why it is checked right after the add.
                                                          programsSeenInside = bank.getNumPrograms();
                                                          inside = false;
                                                      });
    list.addButtonPushed();
    EXPECT_EQ(programsSeenInside, 5u) << "the record was added while paused";
    list.writeProgram(4);
    list.moveRow(4, 0);
    list.itemRemoved(0);
    // One pause for each of the four actions: add, overwrite, move and remove. The bank goes from
    // 4 programs to 5 and back to 4.
    EXPECT_EQ(paused, 4);
    EXPECT_FALSE(inside);
    EXPECT_EQ(bank.getNumPrograms(), 4u);
}

TEST_F(DeveloperProgramListTest, ProgramListSendsChangesOnlyForAnotherProgram) {
    vesk::morv::PXMockProgramViewController list(piano.get());
    EXPECT_EQ(list.rowText(1), "1 : " + names()[1]);
    EXPECT_EQ(list.currentRow(), std::optional<long>(2));
    takeProgramChanges();
    // Row 2 is already the current program, so nothing is sent and the call returns false. The
    // check on the queue below finds the change for row 3 alone.
    EXPECT_FALSE(list.selectRow(2));
    EXPECT_TRUE(list.selectRow(3));
    EXPECT_EQ(takeProgramChanges(), (std::vector<std::uint64_t>{vesk::morv::makeProgramSelection(0, 3)}));
    piano->plugin->macroController->setCurrentProgramLocation(2, 1);
    EXPECT_EQ(list.currentRow(), std::nullopt) << "the current program is in the user bank";
    // The index is the same as the current one, but the current program is in bank 1 and this list
    // shows bank 0, so choosing row 2 counts as a change. Comparing the index without the bank
    // would miss it.
    EXPECT_TRUE(list.selectRow(2));
}

} // namespace
