// File operations on a hosted plug-in: export to a program archive and import back, the older folder
// names, refused archives (backup names, non-zip files, hostile entries and sizes) that leave nothing
// behind and always restart the audio output, the user program file, the text dump, the macro program
// rebuilt from the parameters, and cloning through a bundle.
#include <algorithm>
#include <gtest/gtest.h>

#include <zip.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/hosting/PluginFileOperations.h"
#include "app/hosting/ProgramBundle.h"
#include "app/hosting/VOApplicationPaths.h"
#include "core/container/OrvaneAppGroupContainer.h"
#include "platform/foundation/RunLoop.h"
#include "tests/app/hosting/AppFileTestSupport.h"
#include "tests/support/TemporaryDirectory.h"

namespace {

namespace fs = std::filesystem;
using orvane::testing::readTextFile;
using orvane::testing::writeTextFile;
using orvane::testsupport::expectSameProgramState;
using orvane::testsupport::Limiter;
using orvane::testsupport::makeRichLimiter;
using vesk::morv::AppPluginComponent;
using vesk::morv::FileOperationResult;
using vesk::morv::PluginFileOperations;

using orvane::testsupport::RecordingOutput;

// A limiter hosted under an instrument's name (the operations only use the name for files).
std::unique_ptr<AppPluginComponent> makeNamed(const std::string& name) {
    // The plug-in is a default limiter whatever the name says; the name decides the archive's
    // extension and the user program's file name.
    return vesk::morv::makePluginComponent(name, std::make_unique<Limiter>());
}

std::unique_ptr<AppPluginComponent> richPiano() {
    auto rich = makeRichLimiter();
    rich->plugin->name = "BramelAPiano";
    return rich;
}

// Answers an empty list when the archive can't be opened, so the comparison with the expected
// entries fails instead of crashing. The names are sorted because the tests do not depend on the
// order in the archive, and zip_discard closes it without writing.
std::vector<std::string> entriesOf(const fs::path& archive) {
    int code = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &code);
    std::vector<std::string> names;
    if (zip == nullptr) {
        return names;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        names.emplace_back(zip_get_name(zip, static_cast<zip_uint64_t>(i), 0));
    }
    zip_discard(zip);
    std::sort(names.begin(), names.end());
    return names;
}

// Everything below a folder, relative to it.
std::vector<std::string> contentsOf(const fs::path& folder) {
    // A folder that does not exist sets ec and leaves the list empty, so the checks for an empty
    // temporary folder also hold when none was made.
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
        out.push_back(fs::relative(entry.path(), folder).string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

class FileOperationsTest : public orvane::testsupport::AppRootsTest {
protected:
    // Runs an export and waits for its completion on the main queue.
    FileOperationResult exportProgram(AppPluginComponent& component, const std::string& name, bool backup) {
        // The completion arrives through the main run loop, which moves on only while something
        // runs it, so the function runs it until the callback has set `finished`, for at most 60
        // seconds. The callback writes to locals here, so the wait has to come before the return.
        bool finished = false;
        FileOperationResult result;
        ops.backupVoicingDirectory(component, name, backup, [&](const FileOperationResult& r) {
            result = r;
            finished = true;
        });
        EXPECT_TRUE(orvane::platform::foundation::RunLoop::main().runUntil(std::chrono::seconds(60),
                                                                           [&] { return finished; }));
        return result;
    }

    // ops is given the address of output, so output is declared first: it is built earlier and
    // destroyed later.
    RecordingOutput output;
    // This function makes the component that a clone is loaded into, with one macro control per
    // parameter. The inner PluginFileOperations has no output and no factory, as this step needs
    // neither.
    PluginFileOperations ops{&output, [](const std::string& name) {
                                 auto made = makeNamed(name);
                                 PluginFileOperations(nullptr, {}).initializeMacroProgram(*made, true);
                                 return made;
                             }};
};

TEST_F(FileOperationsTest, ExportedProgramImportsBackWithItsName) {
    auto original = richPiano();
    const FileOperationResult exported = exportProgram(*original, "Bright", false);
    ASSERT_TRUE(exported.ok) << exported.error;
    const fs::path archive = Root("docs") / "Bright.BramelAPiano";
    EXPECT_EQ(exported.path, archive.string());
    // The files sit in one folder named like the archive, and that folder has an entry of its own,
    // ending in a slash.
    EXPECT_EQ(entriesOf(archive),
              (std::vector<std::string>{"Bright.BramelAPiano/", "Bright.BramelAPiano/macro.bin",
                                        "Bright.BramelAPiano/misc.bin", "Bright.BramelAPiano/program.bin",
                                        "Bright.BramelAPiano/readme.json"}));
    EXPECT_EQ(original->programFileName, "Bright");
    EXPECT_TRUE(PluginFileOperations::programFileExistsInDocuments(*original, "Bright"));
    EXPECT_FALSE(PluginFileOperations::programFileExistsInDocuments(*original, "Dark"));

    auto imported = makeNamed("BramelAPiano");
    std::string error;
    ASSERT_TRUE(ops.importProgramArchive(*imported, archive.string(), &error)) << error;
    expectSameProgramState(*original, *imported);
    EXPECT_EQ(imported->programFileName, "Bright");
    vesk::morv::MidiMessage change;
    ASSERT_TRUE(imported->plugin->midiRing->pop(change)); // program 0 of the factory bank selected
    EXPECT_TRUE(change.isProgramChange());
    EXPECT_EQ(change.getProgramChangeNumber(), 0);
    // One stop for the export and the import together, and the output has to be running again
    // afterwards.
    EXPECT_EQ(output.stops, 1);
    EXPECT_TRUE(output.running);
    EXPECT_EQ(contentsOf(Root("tmp")), std::vector<std::string>{}); // no temporary folder stays
}

TEST_F(FileOperationsTest, OlderArchiveFolderNamesImport) {
    auto original = richPiano();
    // Neither the folder nor the archive carries the instrument's name, so the import has to
    // accept a folder ending in .QTG. The program's name is the part before the extension.
    const fs::path folder = Root("outside") / "Old.QTG";
    fs::create_directories(folder);
    ASSERT_TRUE(vesk::morv::ProgramBundleWriter(*original, folder.string()));
    ASSERT_TRUE(orvane::platform::foundation::ZipArchive::createFromFolder(folder, Root("docs") / "Old.zip"));
    auto imported = makeNamed("BramelAPiano");
    ASSERT_TRUE(ops.importProgramArchive(*imported, (Root("docs") / "Old.zip").string()));
    expectSameProgramState(*original, *imported);
    EXPECT_EQ(imported->programFileName, "Old");
}

TEST_F(FileOperationsTest, BackupArchivesAndOtherFilesDoNotImportAndAudioRunsAgain) {
    auto original = richPiano();
    const FileOperationResult backup = exportProgram(*original, "Bright", true);
    ASSERT_TRUE(backup.ok) << backup.error;
    const fs::path archive(backup.path);
    EXPECT_EQ(archive.parent_path(), Root("docs") / "Backup");
    EXPECT_TRUE(std::regex_match(archive.filename().string(),
                                 std::regex(R"(Bright\.\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d\.BramelAPiano)")))
        << archive;
    EXPECT_EQ(original->programFileName, ""); // a backup does not rename the program

    writeTextFile(Root("docs") / "notes.BramelAPiano", "just text");
    // Three refusals: a good archive with a backup's name, a file that is no zip, and a path with
    // no file.
    for (const fs::path& path :
         {archive, Root("docs") / "notes.BramelAPiano", Root("docs") / "missing.zip"}) {
        auto target = makeNamed("BramelAPiano");
        // The chunk taken before the import lets the check below show that a refused archive
        // changes no parameter.
        const std::vector<std::uint8_t> before = orvane::testsupport::pluginChunkOf(*target);
        std::string error;
        EXPECT_FALSE(ops.importProgramArchive(*target, path.string(), &error)) << path;
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(output.running) << path;
        EXPECT_EQ(target->programFileName, "");
        EXPECT_EQ(orvane::testsupport::pluginChunkOf(*target), before);
    }
    EXPECT_EQ(contentsOf(Root("tmp")), std::vector<std::string>{});

    // An output that was stopped stays stopped.
    output.running = false;
    auto target = makeNamed("BramelAPiano");
    EXPECT_FALSE(ops.importProgramArchive(*target, archive.string()));
    EXPECT_FALSE(output.running);
}

TEST_F(FileOperationsTest, ArchiveWithAMalformedBundleFailsTheImport) {
    const fs::path folder = Root("outside") / "Bad.BramelAPiano";
    // The JSON itself parses, but a number stands where the plug-in chunk belongs. The archive can
    // be unpacked, and the refusal comes from reading the bundle, so the error names the key.
    writeTextFile(folder / "readme.json", R"({"processor":{"plugin_chunk":1}})");
    ASSERT_TRUE(orvane::platform::foundation::ZipArchive::createFromFolder(folder, Root("docs") /
                                                                                       "Bad.BramelAPiano"));
    auto target = makeNamed("BramelAPiano");
    std::string error;
    EXPECT_FALSE(ops.importProgramArchive(*target, (Root("docs") / "Bad.BramelAPiano").string(), &error));
    EXPECT_NE(error.find("plugin_chunk"), std::string::npos) << error;
    EXPECT_TRUE(output.running);
}

// One raw zip entry, stored; `declared` is the uncompressed size written into the headers (zip64 when
// it does not fit 32 bits); `mode` the Unix mode kept in the external attributes.
struct RawEntry {
    std::string name;
    std::string data;
    // Kept apart from data.size() so that a header can claim a size the entry does not have.
    std::uint64_t declared;
    // The upper bits give the file type: 0100644 is a regular file, 040755 a folder, and 0120777 a
    // symbolic link, whose data is the link's target.
    std::uint32_t mode = 0100644;
};

void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}
// Zip stores numbers low byte first, so the signature 0x04034b50 comes out as 50 4b 03 04,
// beginning with the letters PK.
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}
void put64(std::string& out, std::uint64_t v) {
    put32(out, static_cast<std::uint32_t>(v));
    put32(out, static_cast<std::uint32_t>(v >> 32));
}

// Builds the archive in one pass: an entry's header and data go to `file` and its central record
// to `directory`, which is appended with the end record after the loop. Names, sizes and modes are
// written as given, without checks, so an entry that points outside or lies about its size comes
// out as asked.
std::string rawZip(const std::vector<RawEntry>& entries) {
    std::string file;
    std::string directory;
    for (const RawEntry& e : entries) {
        // 0xffffffff in a 32-bit size field means that the size is in the zip64 extra field, so
        // 0xfffffffe is the largest size that fits. 10 GiB, 10,737,418,240 bytes, goes to the
        // extra field.
        const bool zip64 = e.declared > 0xfffffffeull;
        std::string extra;
        if (zip64) {
            // Field id 1 with a length of 16: two 64-bit sizes, uncompressed first and compressed
            // second, the reverse of their order in the header.
            put16(extra, 1);
            put16(extra, 16);
            put64(extra, e.declared);
            put64(extra, e.data.size());
        }
        // The checksum covers the real data, even when the declared size is a false one.
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
        // Taken before the local header is appended, since the central record has to point at that
        // header's first byte.
        const auto offset = static_cast<std::uint32_t>(file.size());
        auto common = [&](std::string& out) {
            put16(out, zip64 ? 45 : 20); // version needed
            put16(out, 0);               // flags
            put16(out, 0);               // stored
            put16(out, 0);               // time
            put16(out, 0x21);            // date
            put32(out, crc);
            put32(out, zip64 ? 0xffffffffu : static_cast<std::uint32_t>(e.data.size()));
            put32(out, zip64 ? 0xffffffffu : static_cast<std::uint32_t>(e.declared));
            put16(out, static_cast<std::uint32_t>(e.name.size()));
            put16(out, static_cast<std::uint32_t>(extra.size()));
        };
        put32(file, 0x04034b50);
        common(file);
        file += e.name + extra + e.data;
        put32(directory, 0x02014b50);
        // The high byte 3 says Unix, which makes the upper half of the external attributes a file
        // mode; without it a reader need not see an entry as a link.
        put16(directory, (3u << 8) | 45u); // made on Unix
        common(directory);
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, e.mode << 16);
        put32(directory, offset);
        directory += e.name + extra;
    }
    // The directory begins where the local records end, so its offset is read before it is
    // appended.
    const auto directoryOffset = static_cast<std::uint32_t>(file.size());
    file += directory;
    put32(file, 0x06054b50);
    put16(file, 0);
    put16(file, 0);
    put16(file, static_cast<std::uint32_t>(entries.size()));
    put16(file, static_cast<std::uint32_t>(entries.size()));
    put32(file, static_cast<std::uint32_t>(directory.size()));
    put32(file, directoryOffset);
    put16(file, 0);
    return file;
}

// A deflated zip of one entry of `bytes` zeros, made with libzip.
std::string zipBomb(const fs::path& path, const std::string& name, std::size_t bytes) {
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    std::string zeros(bytes, '\0');
    // The last 0 leaves the buffer with the caller. libzip reads it when the archive is closed, so
    // `zeros` has to outlive zip_close.
    zip_source_t* source = zip_source_buffer(zip, zeros.data(), zeros.size(), 0);
    zip_file_add(zip, name.c_str(), source, 0);
    // Compression and writing happen here, so the file can be read back only after this call.
    zip_close(zip);
    return readTextFile(path);
}

// Sets the uncompressed size words of a one-entry archive (local and central headers) to `size`.
std::string withDeclaredSize(std::string zip, std::uint32_t size) {
    for (const std::uint32_t signature : {0x04034b50u, 0x02014b50u}) {
        std::string sig;
        put32(sig, signature);
        const std::size_t at = zip.find(sig);
        // Before the uncompressed size the local header has 22 bytes: signature 4, five 2-byte
        // fields 10, checksum 4 and compressed size 4. The central header has a 2-byte "made by"
        // field as well, hence 24.
        const std::size_t field = at + (signature == 0x04034b50u ? 22 : 24);
        std::string word;
        put32(word, size);
        zip.replace(field, 4, word);
    }
    return zip;
}

TEST_F(FileOperationsTest, HostileArchivesWriteNothingOutsideAndLeaveNothingBehind) {
    // A valid bundle comes first in each archive, so the refusal happens after files were written.
    auto original = richPiano();
    const fs::path bundle = Root("outside") / "bundle";
    fs::create_directories(bundle);
    ASSERT_TRUE(vesk::morv::ProgramBundleWriter(*original, bundle.string()));
    std::vector<RawEntry> valid;
    for (const char* file : {"readme.json", "program.bin", "macro.bin", "misc.bin"}) {
        const std::string data = readTextFile(bundle / file);
        valid.push_back({std::string("Evil.BramelAPiano/") + file, data, data.size()});
    }
    // The place the hostile entries try to reach; nothing may exist there after an import.
    const fs::path escape = Root("outside") / "x";
    const std::string absolute = escape.string();
    auto with = [&](RawEntry evil) {
        std::vector<RawEntry> entries = valid;
        entries.push_back(std::move(evil));
        return rawZip(entries);
    };
    // 80 MiB of zeros, 83,886,080 bytes, deflate to a small fraction of that, so the archive's own
    // size gives no hint.
    const std::string bomb =
        zipBomb(Root("outside") / "bomb.zip", "Evil.BramelAPiano/readme.json", 80u << 20);
    struct Case {
        const char* name;
        std::string zip;
        const char* reason;
    };
    // Each row names the text its error must contain, so a refusal for another reason fails the
    // test. In symlinkThenWrite the link points to the outside folder and the next entry would be
    // written through it. declaredTenGigabytes holds four real bytes and is refused on its claim;
    // bombDeclaredSmall claims 1000 bytes, so the excess shows up only while inflating.
    const Case cases[] = {
        {"zipSlip", with({"Evil.BramelAPiano/../../../outside/x", "pwned", 5}), "leaves the target folder"},
        {"slipFromTheTop", with({"../outside/x", "pwned", 5}), "leaves the target folder"},
        {"absolute", with({absolute, "pwned", 5}), "absolute"},
        {"symlinkEntry", with({"Evil.BramelAPiano/link", "../../outside", 12, 0120777}), "is a link"},
        {"symlinkThenWrite",
         rawZip({{"Evil.BramelAPiano/", "", 0, 040755},
                 {"Evil.BramelAPiano/link", escape.parent_path().string(), 0, 0120777},
                 {"Evil.BramelAPiano/link/x", "pwned", 5}}),
         "is a link"},
        {"declaredTenGigabytes", with({"Evil.BramelAPiano/big.bin", "tiny", 10ull << 30}), "size limit"},
        {"bomb", bomb, "size limit"},
        {"bombDeclaredSmall", withDeclaredSize(bomb, 1000), "inflates past the size limit"},
    };
    for (const Case& c : cases) {
        const fs::path archive = Root("docs") / "Evil.BramelAPiano";
        writeTextFile(archive, c.zip);
        auto target = makeNamed("BramelAPiano");
        std::string error;
        EXPECT_FALSE(ops.importProgramArchive(*target, archive.string(), &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        // symlink_status looks at the name itself without following it, so a dangling link left
        // there would be found as well.
        EXPECT_FALSE(fs::exists(fs::symlink_status(escape))) << c.name;
        EXPECT_EQ(contentsOf(Root("tmp")), std::vector<std::string>{}) << c.name;
        EXPECT_EQ(target->programFileName, "") << c.name;
        EXPECT_TRUE(output.running) << c.name;
    }
    // The same entries without the hostile one import.
    writeTextFile(Root("docs") / "Evil.BramelAPiano", rawZip(valid));
    // Shows that the hostile entry caused the refusals of the rawZip archives, not the way rawZip
    // lays them out.
    auto target = makeNamed("BramelAPiano");
    std::string error;
    EXPECT_TRUE(ops.importProgramArchive(*target, (Root("docs") / "Evil.BramelAPiano").string(), &error))
        << error;
}

TEST_F(FileOperationsTest, ExportNamesAreMadeSafeAndFailuresReported) {
    auto original = richPiano();
    // An empty name and the two folder names are refused outright, while the unsuitable characters
    // in the next name are replaced.
    for (const char* bad : {"", ".", ".."}) {
        EXPECT_FALSE(exportProgram(*original, bad, false).ok) << bad;
    }
    const FileOperationResult odd = exportProgram(*original, "A/B:C?", false);
    ASSERT_TRUE(odd.ok) << odd.error;
    // The slash, the colon and the question mark each turn into an underscore, and the component
    // takes over the cleaned name.
    EXPECT_EQ(fs::path(odd.path).filename(), "A_B_C_.BramelAPiano");
    EXPECT_EQ(original->programFileName, "A_B_C_");

    // A folder in the way of the archive: the export fails and says so.
    writeTextFile(Root("docs") / "Busy.BramelAPiano" / "keep.txt", "mine");
    const FileOperationResult busy = exportProgram(*original, "Busy", false);
    EXPECT_FALSE(busy.ok);
    // A failed export leaves the name from the last successful one, and the folder in the way
    // keeps its file.
    EXPECT_EQ(original->programFileName, "A_B_C_");
    EXPECT_EQ(readTextFile(Root("docs") / "Busy.BramelAPiano" / "keep.txt"), "mine");
    EXPECT_EQ(contentsOf(Root("tmp")), std::vector<std::string>{});
}

TEST_F(FileOperationsTest, TextDumpLandsInTheBackupFolder) {
    bool finished = false;
    FileOperationResult result;
    ops.dumpVoicingText("Voice:1", "level 3\n", [&](const FileOperationResult& r) {
        result = r;
        finished = true;
    });
    // The dump reports through the main run loop as an export does, so the test has to run the
    // loop.
    ASSERT_TRUE(orvane::platform::foundation::RunLoop::main().runUntil(std::chrono::seconds(60),
                                                                       [&] { return finished; }));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(fs::path(result.path).parent_path(), Root("docs") / "Backup");
    EXPECT_TRUE(std::regex_match(fs::path(result.path).filename().string(),
                                 std::regex(R"(Voice_1\.\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d\.txt)")));
    EXPECT_EQ(readTextFile(result.path), "level 3\n");
}

TEST_F(FileOperationsTest, UserProgramIsSavedAndHandedToThePlugin) {
    auto original = richPiano();
    ASSERT_TRUE(ops.saveUserProgram(*original));
    const fs::path file = Root("library") / "User Programs" / "BramelAPiano_User.prog";
    const fs::path shared =
        Root("group") / "Orvane Pro" / "AUv3 Extension" / "User Programs" / "BramelAPiano_User.prog";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(readTextFile(shared), readTextFile(file));
    auto target = makeNamed("BramelAPiano");
    // The last argument is the bank: 1, the user bank. The file holds a single program, saved with
    // its name.
    ASSERT_TRUE(vesk::morv::loadUserProgramFile(*target->plugin, file.string(), 1));
    EXPECT_EQ(target->plugin->macroController->getBank(1).getNumPrograms(), 1u);
    EXPECT_EQ(target->plugin->macroController->getBank(1).getProgramName(0), "Bright");
}

TEST_F(FileOperationsTest, MacroProgramIsRebuiltFromTheParameters) {
    auto component = richPiano();
    auto& controller = *component->plugin->macroController;
    auto& generator = *component->plugin->generator;
    const std::vector<std::uint8_t> sound = orvane::testsupport::pluginChunkOf(*component);

    // Keeping the values leaves the sound as it was.
    output.running = false;
    ops.initializeMacroProgram(*component, true);
    // An import leaves a stopped output stopped; this call starts it.
    EXPECT_TRUE(output.running); // started afterwards in any case
    EXPECT_EQ(orvane::testsupport::pluginChunkOf(*component), sound);
    ASSERT_EQ(controller.getNumControls(), static_cast<std::size_t>(generator.numParameters()));
    EXPECT_EQ(controller.getBank(0).getNumPrograms(), 0u);
    EXPECT_EQ(controller.getBank(1).getNumPrograms(), 0u);
    // With the values kept, nothing goes to the render thread. The ring must also be empty here
    // for the next part, which expects the first event to be that of parameter 0.
    EXPECT_EQ(component->plugin->eventRing->peek(), nullptr);

    // From the defaults: each control is named, stepped and valued from its parameter's description
    // (the default in the parameter's units, normalised), and the defaults go to the render thread.
    ops.initializeMacroProgram(*component, false);
    for (std::int32_t i = 0; i < generator.numParameters(); ++i) {
        vesk::morv::ParameterDescription description{};
        ASSERT_TRUE(generator.getParameterDescription(i, description));
        const auto& control = controller.getControl(static_cast<std::size_t>(i));
        EXPECT_EQ(control.getName(), std::string(description.name)) << i;
        // For example, a default of -120 in a range of -300 to 0 gives 180 / 300 = 0.6.
        const float normalised = std::clamp((description.defaultValue - description.minimum) /
                                                (description.maximum - description.minimum),
                                            0.0f, 1.0f);
        EXPECT_FLOAT_EQ(control.getValue(), normalised) << i;
        // The step is a fraction of the normalised range: 0.25 gives ceil(4) + 1 = 5 positions,
        // both ends included.
        EXPECT_EQ(control.getStepCount(),
                  static_cast<std::int32_t>(std::ceil(1.0 / static_cast<double>(description.step)) + 1.0))
            << i;
        // A single curve with index i ties the control to the parameter of the same number.
        ASSERT_EQ(control.getNumCurves(), 1u);
        EXPECT_EQ(control.getCurve(0).getIndex(), i);
        vesk::morv::PluginEvent event;
        ASSERT_TRUE(component->plugin->eventRing->pop(event)) << i;
        EXPECT_EQ(event.index, i);
        EXPECT_FLOAT_EQ(event.value, normalised);
    }
}

TEST_F(FileOperationsTest, CloneCarriesTheProgramState) {
    auto original = richPiano();
    auto clone = ops.cloneThroughTemporaryDirectory(*original);
    ASSERT_NE(clone, nullptr);
    auto& a = *original->plugin->macroController;
    auto& b = *clone->plugin->macroController;
    ASSERT_EQ(a.getNumControls(), b.getNumControls());
    // Compared exactly, not within a tolerance: the values must pass through the bundle's files
    // unchanged.
    for (std::size_t i = 0; i < a.getNumControls(); ++i) {
        EXPECT_EQ(a.getControl(i).getValue(), b.getControl(i).getValue()) << i;
    }
    EXPECT_EQ(b.getProgramName(), a.getProgramName());
    EXPECT_EQ(orvane::testsupport::pluginChunkOf(*clone), orvane::testsupport::pluginChunkOf(*original));
    EXPECT_EQ(clone->plugin->enabled.load(), original->plugin->enabled.load());
    EXPECT_EQ(contentsOf(Root("tmp")), std::vector<std::string>{});

    // Without a factory function there is nothing to load the bundle into, so the clone is null.
    PluginFileOperations noFactory(&output, {});
    EXPECT_EQ(noFactory.cloneThroughTemporaryDirectory(*original), nullptr);
}

} // namespace
