// Program bundles: a written bundle reads back into a fresh instance with the same program state, the
// files have their fixed forms, bad bundles give errors (never a crash) with what came before them
// applied, extra factory banks are appended, and user program files are refused when their header
// words disagree with their bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <picojson.h>

#include "app/hosting/ProgramBundle.h"
#include "core/macro/MacroProgramFile.h"
#include "tests/app/hosting/AppFileTestSupport.h"
#include "tests/app/hosting/HostingTestSupport.h"
#include "tests/support/TemporaryDirectory.h"

namespace {

namespace fs = std::filesystem;
using orvane::testing::readTextFile;
using orvane::testing::TemporaryDirectory;
using orvane::testing::writeTextFile;
using orvane::testsupport::makeLimiterComponent;
using orvane::testsupport::makeRichLimiter;
using vesk::morv::loadUserProgramFile;
using vesk::morv::ProgramBundleReader;
using vesk::morv::ProgramBundleWriter;

// Bundles are written to a temporary folder from one limiter component and read into another, and
// the tests compare the live plugin state, the raw file bytes and the returned error text. A table
// of hand-made bundles drives one parameterized test for input the reader must reject or skip. The
// later tests edit a written readme.json, or build binary files byte by byte, to reach partial
// application, bank appending and the header checks of user program files. Each test builds its
// own components and folder, so no state passes from one to the next.
std::string bytesOf(const std::vector<std::uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

// The copy starts as a bare component, so program state that matches afterwards has come out of
// the bundle. The second half then pins the exact file contents, which a round trip alone would
// not notice changing.
TEST(ProgramBundle, WrittenBundleReadsBackIntoAFreshInstance) {
    TemporaryDirectory dir;
    auto original = makeRichLimiter();
    std::string error;
    ASSERT_TRUE(ProgramBundleWriter(*original, dir.path().string(), &error)) << error;

    auto copy = makeLimiterComponent();
    // The rich limiter stores 1 for this flag in misc.bin, so a start value of false is what lets
    // the read show a change.
    ASSERT_FALSE(copy->plugin->enabled.load()); // a limiter starts disabled
    const auto read = ProgramBundleReader(*copy, dir.path().string(), true, true);
    ASSERT_TRUE(read.ok) << read.error;
    orvane::testsupport::expectSameProgramState(*original, *copy);
    // Bank 0 takes part in this read because both options are on. With both off the reader leaves
    // it alone, as WithoutTheOptionsOnlyTheCurrentStateIsApplied shows.
    EXPECT_EQ(copy->plugin->macroController->getBank(0).getNumPrograms(), 2u);

    // The files' fixed forms.
    const std::string misc = readTextFile(dir / "misc.bin");
    // The size is settled first because the substr offsets below rely on it. Bytes 9 to 11 are not
    // compared with anything.
    ASSERT_EQ(misc.size(), 24u);
    // The length 9 is passed because the literal begins with a zero byte; built from the pointer
    // alone, the string would be empty. The ninth byte is the enabled flag, 1 for the rich
    // limiter.
    EXPECT_EQ(misc.substr(0, 9), std::string("\x00\x01\x00\x00\x63\x73\x69\x6d\x01", 9));
    EXPECT_EQ(misc.substr(12), std::string(12, '\0'));
    EXPECT_EQ(readTextFile(dir / "program.bin"), bytesOf(orvane::testsupport::pluginChunkOf(*original)));
    EXPECT_EQ(readTextFile(dir / "macro.bin"),
              bytesOf(vesk::morv::writeMacroChunk(*original->plugin->macroController)));
    // The text can be compared exactly because picojson keeps object members in a std::map, which
    // puts the keys in alphabetical order. "indice" and "parameters" run in parallel: control 1
    // owns the two expressions of the first list and control 3 the single one of the second. The
    // blacklist keeps its own order, 4 before 1.
    EXPECT_EQ(
        readTextFile(dir / "readme.json"),
        R"({"controller":{"key_bottom":"48","oct_range":"3"},"processor":{"automation":{"blacklist":[4,1]},)"
        R"("macro_chunk":"macro.bin","misc_chunk":"misc.bin","parameter_expressions":{"indice":[1,3],)"
        R"("parameters":[["x * 2","1 - x"],["x"]]},"plugin_chunk":"program.bin"}})");
}

// With nothing to store, the keys stay in place and hold {} instead of being dropped or given
// empty arrays.
TEST(ProgramBundle, EmptyExpressionsAndBlacklistAreWrittenAsEmptyObjects) {
    TemporaryDirectory dir;
    auto component = makeLimiterComponent();
    ASSERT_TRUE(ProgramBundleWriter(*component, dir.path().string()));
    EXPECT_EQ(
        readTextFile(dir / "readme.json"),
        R"({"controller":{},"processor":{"automation":{},"macro_chunk":"macro.bin","misc_chunk":"misc.bin",)"
        R"("parameter_expressions":{},"plugin_chunk":"program.bin"}})");
    // Offset 8 is the same flag byte that ends the nine-byte prefix checked in the round-trip
    // test.
    EXPECT_EQ(readTextFile(dir / "misc.bin")[8], '\0'); // disabled
}

TEST(ProgramBundle, WithoutTheOptionsOnlyTheCurrentStateIsApplied) {
    TemporaryDirectory dir;
    auto original = makeRichLimiter();
    ASSERT_TRUE(ProgramBundleWriter(*original, dir.path().string()));
    auto target = makeRichLimiter();
    auto& controller = *target->plugin->macroController;
    // Leaves the target with one factory program while the bundle holds two, so a reader that
    // restored the bank despite the options would show up as a count of 2.
    controller.getBank(0).removeProgram(0);
    // Overwrites the five control values, so that the final loop compares what the reader put back
    // and not what both components started with.
    const float other[] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    controller.applyValues(other, 5);
    ASSERT_TRUE(ProgramBundleReader(*target, dir.path().string(), false, false).ok);
    EXPECT_EQ(controller.getBank(0).getNumPrograms(), 1u); // factory bank untouched
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(controller.getControl(i).getValue(),
                  original->plugin->macroController->getControl(i).getValue());
    }
}

TEST(ProgramBundle, WriterReportsAFolderItCannotWrite) {
    TemporaryDirectory dir;
    auto component = makeLimiterComponent();
    std::string error;
    // The writer does not create the folder it is given. The error names the file it failed on,
    // which is the plugin chunk.
    EXPECT_FALSE(ProgramBundleWriter(*component, (dir / "missing").string(), &error));
    EXPECT_NE(error.find("program.bin"), std::string::npos) << error;
}

// A bundle made of files; "readme.json" is the first.
struct BadBundle {
    // Also becomes the last part of the gtest case name, so it must be unique in the table and
    // made of plain letters and digits.
    const char* name;
    // File name to raw contents. The contents may hold zero bytes, so binary entries are built
    // with an explicit length.
    std::map<std::string, std::string> files;
    const char* error; // part of the error text; null when the read succeeds
};

// The two chunk members with empty names, which the reader accepts without reading a chunk. The
// closing brace is left off so that a row can append further members before closing "processor".
const std::string kGoodProcessor = R"("plugin_chunk":"","macro_chunk":"")";

// A row that breaks an inner member keeps the members around it valid, so the reader gets as far
// as the broken one. The expected text is only a fragment, mostly the member's name, which ties
// the failure to the right place. In the 1e300 row the value is a valid JSON number that no 32-bit
// integer can hold. The malformed macro chunk is the version word 0x300 in little-endian order,
// then four ff bytes, and then the file ends.
std::vector<BadBundle> badBundles() {
    return {
        {"NoReadme", {}, "readme.json"},
        {"NotJson", {{"readme.json", "{\"processor\": {"}}, "not valid JSON"},
        {"RootNotObject", {{"readme.json", "[1,2]"}}, "not an object"},
        {"NoProcessor", {{"readme.json", R"({"controller":{}})"}}, "\"processor\""},
        {"PluginChunkNotString",
         {{"readme.json", R"({"processor":{"plugin_chunk":3,"macro_chunk":""},"controller":{}})"}},
         "\"plugin_chunk\" is not a string"},
        {"NoMacroChunk",
         {{"readme.json", R"({"processor":{"plugin_chunk":""},"controller":{}})"}},
         "\"macro_chunk\""},
        {"IndexNotNumber",
         {{"readme.json",
           "{\"processor\":{" + kGoodProcessor +
               R"(,"parameter_expressions":{"indice":["a"],"parameters":[["x"]]}},"controller":{}})"}},
         "\"indice\" entry"},
        {"ExpressionListNotArray",
         {{"readme.json",
           "{\"processor\":{" + kGoodProcessor +
               R"(,"parameter_expressions":{"indice":[0],"parameters":["x"]}},"controller":{}})"}},
         "\"parameters\" entry"},
        {"ExpressionNotString",
         {{"readme.json",
           "{\"processor\":{" + kGoodProcessor +
               R"(,"parameter_expressions":{"indice":[0],"parameters":[[1]]}},"controller":{}})"}},
         "parameter expression"},
        {"BlacklistEntryNotNumber",
         {{"readme.json",
           "{\"processor\":{" + kGoodProcessor + R"(,"automation":{"blacklist":[1,"2"]}},"controller":{}})"}},
         "\"blacklist\" entry"},
        {"BlacklistEntryHuge",
         {{"readme.json",
           "{\"processor\":{" + kGoodProcessor + R"(,"automation":{"blacklist":[1e300]}},"controller":{}})"}},
         "out of range"},
        {"PatchNotString",
         {{"readme.json", "{\"processor\":{" + kGoodProcessor + R"(,"patches":[7]},"controller":{}})"}},
         "\"patches\" entry"},
        {"ChunkOutsideTheBundle",
         {{"readme.json", R"({"processor":{"plugin_chunk":"../secret","macro_chunk":""},"controller":{}})"}},
         "does not name a file"},
        {"MalformedMacroChunk",
         {{"readme.json", R"({"processor":{"plugin_chunk":"","macro_chunk":"m.bin"},"controller":{}})"},
          {"m.bin", std::string("\x00\x03\x00\x00\xff\xff\xff\xff", 8)}},
         "malformed"},
        {"NoController", {{"readme.json", "{\"processor\":{" + kGoodProcessor + "}}"}}, "\"controller\""},
        {"ControllerNotObject",
         {{"readme.json", "{\"processor\":{" + kGoodProcessor + "},\"controller\":5}"}},
         "\"controller\""},
        // Not errors: missing chunk files are skipped, a misc chunk of another version is ignored.
        {"MissingFilesSkipped",
         {{"readme.json",
           R"({"processor":{"plugin_chunk":"a.bin","macro_chunk":"b.bin","misc_chunk":"c.bin","patches":["d.bin",""]},"controller":{}})"}},
         nullptr},
        {"MiscOfAnotherVersion",
         {{"readme.json",
           "{\"processor\":{" + kGoodProcessor + R"(,"misc_chunk":"misc.bin"},"controller":{}})"},
          {"misc.bin", std::string("\x00\x02\x00\x00\x63\x73\x69\x6d\x01\x00\x00\x00", 12)}},
         nullptr},
        {"ShortMisc",
         {{"readme.json",
           "{\"processor\":{" + kGoodProcessor + R"(,"misc_chunk":"misc.bin"},"controller":{}})"},
          {"misc.bin", std::string("\x00\x01\x00\x00\x63\x73\x69\x6d\x01", 9)}},
         nullptr},
    };
}

class BadBundleTest : public ::testing::TestWithParam<BadBundle> {};

TEST_P(BadBundleTest, GivesAnErrorAndKeepsTheInstanceUsable) {
    TemporaryDirectory dir;
    // The NoReadme row has an empty map, so this loop writes nothing and the reader meets an empty
    // folder.
    for (const auto& [name, bytes] : GetParam().files) {
        writeTextFile(dir / name, bytes);
    }
    auto component = orvane::testsupport::makeRichLimiter();
    // Both misc.bin rows carry 1 in the flag byte. Starting from false lets the check after the
    // read show that a chunk of another version, or one of only 9 bytes, was ignored and did not
    // switch the plugin on.
    component->plugin->enabled.store(false);
    // Taken after the flag is changed, so the later comparison covers only what the reader did.
    const std::vector<std::uint8_t> before = orvane::testsupport::pluginChunkOf(*component);
    const auto result = ProgramBundleReader(*component, dir.path().string(), true, true);
    if (GetParam().error == nullptr) {
        EXPECT_TRUE(result.ok) << result.error;
    } else {
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.error.find(GetParam().error), std::string::npos) << result.error;
    }
    // These checks hold for accepted and refused rows alike: no row supplies a usable plugin,
    // macro or misc chunk, so the flag, the plugin chunk and the five controls must come through
    // as they were.
    EXPECT_FALSE(component->plugin->enabled.load());
    EXPECT_EQ(orvane::testsupport::pluginChunkOf(*component), before);
    EXPECT_EQ(component->plugin->macroController->getNumControls(), 5u);
}

// The lambda names each case after its row, for example NoReadme, where gtest would otherwise
// append a bare index.
INSTANTIATE_TEST_SUITE_P(Table, BadBundleTest, ::testing::ValuesIn(badBundles()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramBundle, WithoutControllerTheProcessorPartIsAppliedThenTheErrorGiven) {
    TemporaryDirectory dir;
    auto original = makeRichLimiter();
    ASSERT_TRUE(ProgramBundleWriter(*original, dir.path().string()));
    picojson::value root;
    ASSERT_TRUE(picojson::parse(root, readTextFile(dir / "readme.json")).empty());
    // get returns a reference into root, so the erase changes the parsed document itself, and
    // serializing root writes the bundle back without its "controller" member.
    root.get<picojson::object>().erase("controller");
    writeTextFile(dir / "readme.json", root.serialize());

    // Declared before the component, because the component keeps a bare pointer to it. Locals are
    // destroyed in reverse order, so the queue outlives its user.
    orvane::testsupport::RecordingEventQueue queue;
    auto copy = makeLimiterComponent();
    copy->plugin->eventQueue.store(&queue);
    const auto result = ProgramBundleReader(*copy, dir.path().string(), true, true);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("\"controller\""), std::string::npos) << result.error;
    // The flag, the blacklist and the two expressions of control 1 all belong to the processor
    // part, so they must be in place although the read as a whole reports failure.
    EXPECT_TRUE(copy->plugin->enabled.load());
    EXPECT_EQ(copy->plugin->macroController->automationBlacklist(), (std::vector<std::int32_t>{4, 1}));
    EXPECT_EQ(copy->plugin->macroController->getControl(1).getExpressions().size(), 2u);
    // The original had this value, but it travels in the member that was erased.
    EXPECT_FALSE(copy->controller->hasControllerValue("oct_range"));
    // The processor part told the engine, last (the controller's change hook did too, on its way).
    ASSERT_FALSE(queue.events.empty());
    for (const auto& event : queue.events)
        EXPECT_EQ(event.code, 0x10000);
}

TEST(ProgramBundle, PatchesAppendFactoryProgramsAndInconsistentOnesAreSkipped) {
    TemporaryDirectory dir;
    auto source = makeRichLimiter();
    const std::vector<std::uint8_t> patch = vesk::morv::writeMacroChunk(*source->plugin->macroController);
    writeTextFile(dir / "patch.bin", bytesOf(patch));
    std::vector<std::uint8_t> cut = patch;
    // The front half is kept, so the chunk still begins like a valid one and only its length gives
    // it away.
    cut.resize(patch.size() / 2); // its bank runs past the end
    writeTextFile(dir / "cut.bin", bytesOf(cut));
    writeTextFile(dir / "other.bin", "not a macro chunk");
    writeTextFile(dir / "readme.json",
                  "{\"processor\":{" + kGoodProcessor +
                      R"(,"patches":["patch.bin","cut.bin","other.bin","patch.bin"]},"controller":{}})");
    auto target = makeRichLimiter();
    // The reference is taken before the read and used after it, so the reader must change the
    // bank's contents and leave the bank object in place.
    auto& bank = target->plugin->macroController->getBank(0);
    ASSERT_EQ(bank.getNumPrograms(), 2u);
    ASSERT_TRUE(ProgramBundleReader(*target, dir.path().string(), true, true).ok);
    // The count is 2 of its own, 2 from patch.bin, none from cut.bin or other.bin, and 2 from
    // patch.bin again. A bad patch neither stops the later ones nor fails the read, and a repeated
    // file is appended twice.
    ASSERT_EQ(bank.getNumPrograms(), 6u);
    EXPECT_EQ(bank.getProgramName(2), "Warm");
    EXPECT_EQ(bank.getProgramName(5), "Bright");
    EXPECT_EQ(bank.getProgramValues(3), source->plugin->macroController->getBank(0).getProgramValues(1));
}

// A user program file's bytes: header words (version, values, payload size, 4) over a bank chunk.
std::string userFile(std::uint32_t values, std::uint32_t payloadSize, const std::string& payload) {
    // Sixteen bytes are the four 32-bit header words. memcpy writes them in the machine's byte
    // order, which gives the file's layout on a little-endian machine.
    std::string bytes(16, '\0');
    const std::uint32_t words[] = {0x300, values, payloadSize, 4};
    std::memcpy(bytes.data(), words, sizeof words);
    return bytes + payload;
}

TEST(UserProgramFile, LoadsAConsistentFileAndRefusesOthersUnchanged) {
    TemporaryDirectory dir;
    auto source = makeRichLimiter();
    const auto& userBank = source->plugin->macroController->getBank(1);
    ASSERT_TRUE(vesk::morv::MacroProgramFile::writeFile((dir / "good.prog").string(), userBank));
    const std::string good = readTextFile(dir / "good.prog");
    // Drops the 16-byte header that writeFile put in front, leaving the bank chunk that userFile
    // can wrap in other header words.
    const std::string payload = good.substr(16);
    const auto size = static_cast<std::uint32_t>(payload.size());

    struct Case {
        const char* name;
        std::string bytes;
        bool loads;
    };
    std::string wrongCount = payload;
    wrongCount[4] = 9; // the stored count says 9 records
    // This alters the version inside the payload; the header that userFile writes still says
    // 0x300, so the bank chunk's own version has to be checked too.
    std::string badVersion = payload;
    badVersion[1] = 7;
    // Every row but the first breaks one agreement between header and bytes. The right value count
    // is 5, one per control. 15 bytes is one short of the header, size + 1 claims a byte past the
    // end, and a payload of 4 stops before the record count at offset 4. The count 0xffffffff
    // cannot be multiplied by a 4-byte value size in 32 bits without wrapping.
    const Case cases[] = {
        {"good", good, true},
        {"short", good.substr(0, 15), false},
        {"payloadPastEnd", userFile(5, size + 1, payload), false},
        {"payloadUnderBankHeader", userFile(5, 4, payload), false},
        {"countDisagrees", userFile(5, size, wrongCount), false},
        {"valuesDisagree", userFile(6, size, payload), false},
        {"valuesHuge", userFile(0xffffffffu, size, payload), false},
        {"unknownVersion", userFile(5, size, badVersion), false},
    };
    for (const Case& c : cases) {
        writeTextFile(dir / "user.prog", c.bytes);
        auto target = makeRichLimiter();
        auto& bank = target->plugin->macroController->getBank(1);
        // Empties the user bank, so that a successful load gives exactly 1 program and a refused
        // one leaves 0.
        bank.removeProgram(0);
        EXPECT_EQ(loadUserProgramFile(*target->plugin, (dir / "user.prog").string(), 1), c.loads) << c.name;
        EXPECT_EQ(bank.getNumPrograms(), c.loads ? 1u : 0u) << c.name;
        if (c.loads) {
            EXPECT_EQ(bank.getProgramValues(0), userBank.getProgramValues(0));
        }
    }
    auto target = makeLimiterComponent();
    EXPECT_FALSE(loadUserProgramFile(*target->plugin, (dir / "missing.prog").string(), 1));
    // The same bytes load into bank 1 in the loop above; here it is the bank index 2 that is
    // refused.
    EXPECT_FALSE(loadUserProgramFile(*target->plugin, (dir / "good.prog").string(), 2));
}

} // namespace
