// Set-list files, the set-list manager's files and songs, and song selection with its layer settings on
// fakes that record the order of calls. Files written here are read back with python3's plistlib.
#include "app/setlists/BramelSetListRecord.h"
#include "app/setlists/SetListConstants.h"
#include "platform/foundation/PropertyList.h"
#include "tests/app/setlists/SetListTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace vesk::bramel;
using orvane::platform::foundation::PropertyList;
using orvane::testsupport::BoundManager;
using orvane::testsupport::runPython;
using orvane::testsupport::SetListHome;
using Value = BramelSetListRecord::Value;
using Dictionary = BramelSetListRecord::Dictionary;

namespace {

// A path that cannot be opened yields an empty string, the same result as an empty file. Comparing
// with non-empty bytes therefore also proves that the file exists, while comparing with "" does
// not; the check of the third damaged backup asks is_regular_file first for that reason.
std::string bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A song as an older or foreign file holds it: only the fields given.
Dictionary song(std::int64_t order, const std::string& title) {
    // The current data version is stamped in so that the stored layer fields survive reading. With
    // an older, newer or absent version the reader resets them to defaults, and the cases that
    // store layer levels, octaves or channels through this helper would then test the defaults
    // instead of the stored values.
    return Dictionary{
        {"SongOrder", Value(order)}, {"SongTitle", Value(title)}, {"DataVersion", Value(kSongDataVersion)}};
}

// A "Songs" entry in extra is overwritten by the songs argument. The result of writeFile tests
// false on success. A failed ASSERT in a helper returns from the helper alone, so the calling test
// is marked as failed but runs on without its file.
void writeSetList(const std::filesystem::path& path, Dictionary songs, Dictionary extra = {}) {
    extra["Songs"] = Value(std::move(songs));
    ASSERT_FALSE(PropertyList::writeFile(path, Value(extra)));
}

// A song without a title shows up as "?" instead of being skipped, so the result has one entry per
// song and a lost title is visible in the comparison.
std::vector<std::string> titlesInOrder(const BramelSetListDataManager& manager) {
    std::vector<std::string> titles;
    for (auto id : manager.songIDsSortedWithSongOrder())
        titles.push_back(manager.songTitleWithSongID(id).value_or("?"));
    return titles;
}

} // namespace

// ---- Record -------------------------------------------------------------------------------------------

TEST(SetListRecord, NewSongTakesTheSmallestFreeIdAndGoesLast) {
    SetListHome home;
    writeSetList(home.documentsPath("s.mdsl"),
                 {{"1", song(0, "a")}, {"2", song(1, "b")}, {"4", song(2, "d")}});
    auto record = BramelSetListRecord::initWithURL(home.documentsPath("s.mdsl"));
    // IDs 1, 2 and 4 are taken, so the gap at 3 is filled before 5 is considered. The order is
    // chosen separately: the stored orders are 0 to 2, so the new song gets 3. That both numbers
    // are 3 here is a coincidence of the data.
    EXPECT_EQ(record.addNewSong(), 3u);
    EXPECT_EQ(record.getSongInformation(3, SongKeySongOrder)->toInteger(), 3);
    EXPECT_EQ(record.songIDs(), (std::vector<std::uint64_t>{1, 2, 3, 4}));
    // The title is not stored in the file written above; it comes from the file name without its
    // extension.
    EXPECT_EQ(record.currentSetListTitle(), "s");
    EXPECT_FALSE(record.searchSongIDsWithKeyAndData(SongKeySongOrder, Value(9)).has_value());
}

// Stored orders count only by their sequence: 3, 7, 9 become 0, 1, 2. Equal orders are settled by
// song ID, so with 2, 1, 1 songs 2 and 3 share the lowest place, ID 2 goes first, and song 1
// follows as the last.
TEST(SetListRecord, StoredOrdersAreRenumberedInTheirSequence) {
    struct Case {
        std::vector<std::int64_t> stored;
        std::vector<std::string> expected; // titles by new order
    };
    for (const Case& c : {Case{{3, 7, 9}, {"1", "2", "3"}}, Case{{1, 1, 2}, {"1", "2", "3"}},
                          Case{{2, 1, 1}, {"2", "3", "1"}}}) {
        SetListHome home;
        Dictionary songs;
        for (std::size_t i = 0; i < c.stored.size(); ++i)
            songs[std::to_string(i + 1)] = song(c.stored[i], std::to_string(i + 1));
        // The file carries the default set-list name, so the manager opens it at start without
        // being told to.
        writeSetList(home.documentsPath("New Set List.mdsl"), songs);
        auto manager = home.makeManager();
        EXPECT_EQ(titlesInOrder(*manager), c.expected) << c.stored[0] << c.stored[1] << c.stored[2];
        std::vector<std::int64_t> orders;
        for (auto id : manager->songIDs())
            orders.push_back(manager->songOrderWithSongID(id));
        // songIDs does not promise the playing order, so the orders are sorted before comparing.
        // The check is that they form 0, 1, 2 without gaps or duplicates; the sequence itself was
        // checked through the titles.
        std::sort(orders.begin(), orders.end());
        EXPECT_EQ(orders, (std::vector<std::int64_t>{0, 1, 2}));
    }
}

TEST(SetListRecord, OlderAndNewerSongsTakeLayerTwoDefaultsAndKeepTheirOwnFields) {
    // The current version is 0x30000, so the three values stand for a version below it, no version
    // at all and a version above it. They share one set of expectations: anything but the current
    // version goes through the same upgrade.
    for (const std::optional<std::int64_t>& version :
         {std::optional<std::int64_t>(0x20000), std::optional<std::int64_t>(),
          std::optional<std::int64_t>(0x40000)}) {
        SetListHome home;
        // The entries mix fields that must survive with fields that must be reset. Title, comment,
        // instrument and program name of layer 1 are kept. The layer 2 names and instrument, the
        // layer mode and the layer 1 channel hold non-default values here, so that a reset can be
        // told from a field left alone.
        Dictionary old{
            {"SongOrder", Value(0)},
            {"SongTitle", Value("Ballad")},
            {"Comment", Value("capo 2")},
            {"InstrumentType", Value(3)},
            {"ProgramName", Value("Warm")},
            {"ProgramName_Layer2", Value("Gone")},
            {"InstrumentType_Layer2", Value(5)},
            {"LayerMode", Value(2)},
            {"Layer1MidiChannel", Value(4)},
            {"DocumentType", Value(2)},
            {"DocumentPath", Value("/var/mobile/Containers/Data/Application/X/Documents/Scores/a.pdf")}};
        if (version)
            old["DataVersion"] = Value(*version);
        writeSetList(home.documentsPath("v.mdsl"), {{"1", Value(old)}});
        auto record = BramelSetListRecord::initWithURL(home.documentsPath("v.mdsl"));
        // The result is dereferenced without a check, so the lambda relies on the upgrade having
        // filled in each field asked for below, including those the stored song lacks, such as the
        // split point.
        auto field = [&](int key) { return *record.getSongInformation(1, key); };
        EXPECT_EQ(field(SongKeySongTitle), Value("Ballad"));
        EXPECT_EQ(field(SongKeyComment), Value("capo 2"));
        EXPECT_EQ(field(SongKeyInstrumentType), Value(3));
        EXPECT_EQ(field(SongKeyProgramName), Value("Warm"));
        EXPECT_EQ(field(SongKeyProgramNameLayer2), Value("Untitled Program"));
        EXPECT_EQ(field(SongKeyVariationNameLayer2), Value("Untitled Variation"));
        EXPECT_EQ(field(SongKeyInstrumentTypeLayer2), Value(0));
        EXPECT_EQ(field(SongKeyLayerMode), Value(0));
        EXPECT_EQ(field(SongKeyLayer1MidiChannel), Value(17));
        EXPECT_EQ(field(SongKeySplitPoint), Value(59));
        EXPECT_EQ(field(SongKeyDataVersion), Value(kSongDataVersion));
        // The division is done in float and then widened, as the stored default is. 100.0 / 127.0
        // in double gives a slightly different number, and the exact comparison would fail.
        EXPECT_EQ(field(SongKeyLayer1Level), Value(double(100.0f / 127.0f)));
        EXPECT_EQ(field(SongKeyDocumentPath), Value("/Scores/a.pdf"));
    }
}

TEST(SetListRecord, OnlyFileDocumentPathsAreCutBelowDocuments) {
    struct Case {
        int type;
        std::string stored, expected;
    };
    // Only document type 2 has its path cut, and the part after "Documents" is kept with its
    // leading slash. Type 1 passes through unchanged, an empty path stays empty, and a type 2 path
    // without a Documents folder becomes "/". The migration is called directly on a song
    // dictionary, so no file is involved.
    for (const Case& c : {Case{2, "/a/Documents/Scores/a.pdf", "/Scores/a.pdf"},
                          Case{1, "/a/Documents/Scores/a.pdf", "/a/Documents/Scores/a.pdf"}, Case{2, "", ""},
                          Case{2, "/a/b.pdf", "/"}}) {
        Dictionary s{{"DocumentType", Value(c.type)}, {"DocumentPath", Value(c.stored)}};
        BramelSetListRecord::migrateDataFromV2ToV3(s);
        EXPECT_EQ(s["DocumentPath"], Value(c.expected)) << c.type << " " << c.stored;
    }
}

TEST(SetListRecord, RoundTripKeepsEveryKeyUnknownRootEntriesAndLargeIds) {
    SetListHome home;
    // An existing file with an empty song dictionary opens as a set list of zero songs. The single
    // untitled song is supplied when there is no file. MadeBy is a root entry the manager does not
    // use, put here to see that saving carries it along.
    writeSetList(home.documentsPath("New Set List.mdsl"), {}, {{"MadeBy", Value("another version")}});
    auto manager = home.makeManager();
    EXPECT_EQ(manager->numOfSongs(), 0u);
    const auto a = manager->addNewSongRecord();
    const auto b = manager->addNewSongRecord();
    // This is 2^63 + 5, which is above the largest signed 64-bit integer. It would turn negative
    // if stored as signed and lose its last digits if it went through a double.
    manager->setAudioFilePID(b, Value(std::uint64_t(9223372036854775813ull)));
    ASSERT_TRUE(manager->saveRecord());
    const std::string out =
        runPython(R"(
import plistlib, sys
d = plistlib.load(open(sys.argv[1], 'rb'))
print(d['MadeBy'])
print(sorted(len(s) for s in d['Songs'].values()))
print(d['Songs'][sys.argv[2]]['AudioFilePID'])
print(d['Songs'][sys.argv[3]]['SongTitle'], d['Songs'][sys.argv[3]]['DataVersion'])
)",
                  {home.documentsPath("New Set List.mdsl").string(), std::to_string(b), std::to_string(a)});
    // Both new songs are written with 50 fields, so a save stores the complete key set and not
    // just the edited keys. 196608 is 0x30000, the current data version, and "Untitled" is the
    // title a new song starts with.
    EXPECT_EQ(out, "another version\n[50, 50]\n9223372036854775813\nUntitled 196608\n");
    // And back in: the value stays unsigned and whole.
    auto again = home.makeManager();
    const Value* pid = again->audioFilePIDWithSongID(b);
    ASSERT_NE(pid, nullptr);
    EXPECT_EQ(*pid, Value(std::uint64_t(9223372036854775813ull)));
}

TEST(SetListRecord, BinaryPlistWrittenByPlistlibReadsLikeItsXmlForm) {
    SetListHome home;
    // One dictionary is dumped in both formats, so any difference found later comes from the
    // reader. It includes a value above the signed range, a real, a boolean and a root array,
    // because the two formats encode these in different ways.
    ASSERT_EQ(runPython(R"(
import plistlib, sys
song = lambda o, t: {'SongOrder': o, 'SongTitle': t, 'DataVersion': 0x30000, 'AudioFilePID': 2**63 + 5,
                     'ProgramUIState': {'0': 0.25}, 'ProgramBoost': True}
d = {'Songs': {'1': song(1, 'b'), '2': song(0, 'a')}, 'Other': [1, 2]}
plistlib.dump(d, open(sys.argv[1], 'wb'), fmt=plistlib.FMT_BINARY)
plistlib.dump(d, open(sys.argv[2], 'wb'), fmt=plistlib.FMT_XML)
print('ok')
)",
                        {home.documentsPath("bin.mdsl").string(), home.documentsPath("xml.mdsl").string()}),
              "ok\n");
    auto binary = BramelSetListRecord::initWithURL(home.documentsPath("bin.mdsl"));
    auto xml = BramelSetListRecord::initWithURL(home.documentsPath("xml.mdsl"));
    ASSERT_TRUE(binary.hasRoot());
    ASSERT_TRUE(xml.hasRoot());
    // The whole trees are compared after the reader has normalised them, which covers song fields
    // and the unrelated "Other" entry together. The field checks that follow guard against both
    // forms being wrong in the same way.
    EXPECT_EQ(*binary.dictionarySetList(), *xml.dictionarySetList());
    EXPECT_EQ(*binary.getSongInformation(1, SongKeyAudioFilePID),
              Value(std::uint64_t(9223372036854775813ull)));
    EXPECT_EQ(*binary.getSongInformation(2, SongKeySongOrder), Value(0));
}

TEST(SetListRecord, ForeignTypesReadAsMissingWithoutHarm) {
    struct Case {
        const char* what;
        std::string python; // writes the file f
        std::size_t songs;
    };
    // The last number is how many songs survive reading. A song needs a dictionary as its value
    // and a plain positive decimal ID, so "x", "01" and "-1" are dropped, as is ID "1" holding a
    // string. Wrong types inside a song do not drop it: a song with the order 'first' still
    // counts.
    const std::vector<Case> cases = {
        {"root array", "plistlib.dump([1, 2], f)", 0},
        {"Songs as an array", "plistlib.dump({'Songs': [{'SongTitle': 'x'}]}, f)", 0},
        {"a number as title", "plistlib.dump({'Songs': {'1': {'SongTitle': 5, 'SongOrder': 0}}}, f)", 1},
        {"ID x", "plistlib.dump({'Songs': {'x': {'SongOrder': 0}, '2': {'SongOrder': 'first'}}}, f)", 1},
        {"song as a string", "plistlib.dump({'Songs': {'1': 'song', '01': {}, '-1': {}}}, f)", 0},
        {"fields of every wrong kind",
         "plistlib.dump({'Songs': {'1': {'SongOrder': [0], 'DataVersion': 'x', 'ProgramUIState': [1], "
         "'ProgramDescriptorInitialized': 'yes', 'InstrumentType': 99, 'LayerMode': {'a': 1}, "
         "'DocumentType': 2, "
         "'DocumentPath': 7, 'AudioFilePID': -3}}}, f)",
         1},
        {"not a property list", "f.write(b'<plist><dict><key>Songs</key>')", 0},
    };
    orvane::testing::TemporaryDirectory files;
    // The snippets are joined into one program so that Python starts once for the whole table.
    // Each snippet writes to the open file f, which is named after the index of its case; the loop
    // below finds it again by the same index.
    std::string program = "import plistlib, sys\n";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        program += "f = open(sys.argv[1] + '/" + std::to_string(i) + ".mdsl', 'wb')\n" + cases[i].python +
                   "\nf.close()\n";
    }
    ASSERT_EQ(runPython(program + "print('ok')\n", {files.path().string()}), "ok\n");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Each case gets a home of its own, and the file is copied in under the default name so
        // that the manager reads it at start. Nothing saved for one case can reach the next.
        SetListHome home;
        std::filesystem::copy_file(files / (std::to_string(i) + ".mdsl"),
                                   home.documentsPath("New Set List.mdsl"));
        orvane::testsupport::CallLog log;
        orvane::testsupport::FakeProgramLayer first("L1", log), second("L2", log);
        orvane::testsupport::FakeEngine engine(log);
        auto manager = home.makeManager();
        EXPECT_EQ(manager->numOfSongs(), c.songs) << c.what;
        // When no song survived there is no current song and the ID is 0. The calls below are made
        // with it all the same, since loading and syncing have to cope with that.
        const auto id = manager->currentSongID();
        // This holds for the whole table: song 1 is either dropped, absent, without a title, or
        // has a number as its title, and a number is not converted to text.
        EXPECT_FALSE(manager->songTitleWithSongID(1).has_value()) << c.what;
        // Everything reads and applies without harm, and the set list still takes songs when it has a root.
        manager->setFirstProgramLayer(&first);
        manager->setSecondProgramLayer(&second);
        manager->setEngine(&engine);
        manager->loadProgramWithSongID(id);
        manager->syncRecordWithUIState();
        (void)manager->shouldLoadPreset();
        (void)manager->totalDescriptorWithSongID(1, 0);
        (void)manager->songIDsSortedWithSongOrder();
        // A root that is not a dictionary, or a file that cannot be parsed, leaves the record
        // without a root. There is then nothing to add songs to, and saving must report failure. A
        // dictionary with an unusable Songs entry does have a root and has to accept new songs.
        if (manager->setListRecord().hasRoot()) {
            EXPECT_NE(manager->addNewSongRecord(), 0u) << c.what;
            EXPECT_TRUE(manager->saveRecord()) << c.what;
        } else {
            EXPECT_FALSE(manager->saveRecord()) << c.what;
        }
    }
}

// Every number a song carries is brought into the range its screen allows when the set list is read, so
// it is applied and saved in range: NaN gives the field's default, values past an end that end, and a
// kind (mode, instrument, document type, linked item) outside its range no kind. The file is binary so
// that it holds NaN and the reals exactly.
TEST(SetListRecord, HostileNumbersReadAndSaveInsideTheirFieldsRanges) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const std::int64_t least = std::numeric_limits<std::int64_t>::min();
    using I = std::int64_t;
    struct Case {
        int key;
        Value stored;
        Value read;
    };
    // Volume shows the two-part rule: -100 is raised to -30, the low end of the normal range,
    // while -200 and below give the mute value -200. Expected values also fix the type, so an
    // octave stored as the real 1e12 comes back as the integer 2, and a level stored as an integer
    // comes back as a real. Text inside a knob dictionary is left as it is.
    const std::vector<Case> cases = {
        {SongKeyProgramVolumedB, Value(nan), Value(0.0)},
        {SongKeyProgramVolumedB, Value(3.96e28), Value(6.0)},
        {SongKeyProgramVolumedB, Value(1e300), Value(6.0)},
        {SongKeyProgramVolumedB, Value(-100.0), Value(-30.0)},
        {SongKeyProgramVolumedB, Value(-1e300), Value(-200.0)}, // the mute
        {SongKeyProgramVolumedB, Value(-200.0), Value(-200.0)},
        {SongKeyProgramVolumedB, Value(-12.5), Value(-12.5)},
        {SongKeyProgramVolumedB, Value(most), Value(6.0)},
        {SongKeyLayer1Level, Value(nan), Value(double(kDefaultLayerLevel))},
        {SongKeyLayer2Level, Value(17.0), Value(1.0)},
        {SongKeyLayer1Level, Value(least), Value(0.0)},
        {SongKeyLayer1Octave, Value(1e12), Value(I(2))},
        {SongKeyLayer2Octave, Value(I(200000000)), Value(I(2))},
        {SongKeyLayer1Octave, Value(least), Value(I(-2))},
        {SongKeyLayer1Octave, Value(nan), Value(I(0))},
        {SongKeyLayer2Octave, Value(-1), Value(-1)},
        {SongKeyLayer1MidiChannel, Value(nan), Value(I(17))},
        {SongKeyLayer2MidiChannel, Value(1e300), Value(I(17))},
        {SongKeyLayer1MidiChannel, Value(-5), Value(I(0))},
        {SongKeySplitPoint, Value(nan), Value(I(59))},
        {SongKeySplitPoint, Value(most), Value(I(127))},
        {SongKeySplitPoint, Value(-1e300), Value(I(0))},
        {SongKeyLayer1MidiFilter, Value(nan), Value(I(0))},
        {SongKeyLayer2MidiFilter, Value(most), Value(I(1))},
        {SongKeyLayerMode, Value(nan), Value(I(LayerModeSingle))},
        {SongKeyLayerMode, Value(1e300), Value(I(LayerModeSingle))},
        {SongKeyLayerMode, Value(2), Value(2)},
        {SongKeyInstrumentType, Value(99), Value(I(0))},
        {SongKeyInstrumentTypeLayer2, Value(nan), Value(I(0))},
        {SongKeyDocumentType, Value(least), Value(I(0))},
        {SongKeyDocumentCurrentPage, Value(1e300), Value(I(std::numeric_limits<std::int32_t>::max()))},
        {SongKeyProgramPackageID, Value(most), Value(I(std::numeric_limits<std::int32_t>::max()))},
        {SongKeyProgramVersionLayer2, Value(-1e300), Value(I(std::numeric_limits<std::int32_t>::min()))},
        {SongKeyAudioFilePID, Value(1e300), Value(I(0))},
        {SongKeyAudioFilePID, Value(std::numeric_limits<std::uint64_t>::max()),
         Value(std::numeric_limits<std::uint64_t>::max())},
        {SongKeyPlayerVolumedB, Value(5.0), Value(0.0)},
        {SongKeyMarkPosition, Value(nan), Value(0.0)},
        {SongKeyTimePitchRate, Value(1e300), Value(1.5)},
        {SongKeyTimePitchRate, Value(nan), Value(1.0)},
        {SongKeyTimePitchType, Value(most), Value(I(0))},
        {SongKeyProgramUIState,
         Value(Dictionary{{"0", Value(2.0)},
                          {"1", Value(nan)},
                          {"2", Value(-1e300)},
                          {"3", Value(0.25)},
                          {"4", Value("x")}}),
         Value(Dictionary{{"0", Value(1.0)},
                          {"1", Value(0.0)},
                          {"2", Value(0.0)},
                          {"3", Value(0.25)},
                          {"4", Value("x")}})},
        {SongKeyProgramUIStateLayer2, Value(Dictionary{{"0", Value(most)}}),
         Value(Dictionary{{"0", Value(1.0)}})},
        {SongKeySongOrder, Value(nan), Value(I(0))},
    };
    SetListHome home;
    Dictionary songs;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Case i becomes song i + 1 with order i, so the reading loop can find it from the index.
        // The stored value is set after the helper has filled the song, which lets the SongOrder
        // case replace the order given here.
        Dictionary one = song(I(i), "s");
        one[std::string(kSongKeys[std::size_t(cases[i].key)])] = cases[i].stored;
        songs[std::to_string(i + 1)] = Value(std::move(one));
    }
    const auto path = home.documentsPath("Hostile.mdsl");
    {
        const std::string bytes = PropertyList::toBinary(Value(Dictionary{{"Songs", Value(songs)}}));
        ASSERT_FALSE(bytes.empty());
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the record reads it.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    auto record = BramelSetListRecord::initWithURL(path);
    ASSERT_EQ(record.numOfSongs(), cases.size());
    // The first pass checks the values taken from the hostile file, the second those read back
    // after a save. Passing both means that an adjusted value is itself in range and is not moved
    // again, for example that a muted -200 does not become -30 on the second read.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            const Value* value = record.getSongInformation(i + 1, c.key);
            ASSERT_NE(value, nullptr) << kSongKeys[std::size_t(c.key)];
            // NaN reads as 0 at first, but renumbering then gives the song its place among the
            // others. The table's expected value would not hold, so the case checks just that an
            // order is present.
            if (c.key == SongKeySongOrder)
                continue; // renumbered after reading
            EXPECT_EQ(*value, c.read)
                << "pass " << pass << ": " << kSongKeys[std::size_t(c.key)] << " case " << i;
        }
        // What is saved reads back the same.
        ASSERT_TRUE(record.writeToFile());
        record = BramelSetListRecord::initWithURL(path);
    }
}

// ---- Manager: files
// ----------------------------------------------------------------------------------------

TEST(SetListManager, FirstStartIsAnUnsavedNewSetListOfOneUntitledSong) {
    SetListHome home;
    auto manager = home.makeManager();
    EXPECT_EQ(manager->currentSetListTitle(), "New Set List");
    EXPECT_EQ(manager->songIDs(), (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(manager->currentSongID(), 1u);
    EXPECT_EQ(manager->songTitleWithSongID(1), "Untitled");
    // The initial set list lives in memory until it is saved; starting the manager leaves no file
    // in Documents.
    EXPECT_FALSE(std::filesystem::exists(home.documentsPath("New Set List.mdsl")));
}

// A slash cannot be part of a file name, so it becomes an underscore, and the title follows the
// file name. The save between the two requests puts a_b.mdsl on disk, which is why the same title
// then gets the suffix " - 1".
TEST(SetListManager, NewTitlesBecomeSafeFreeFileNames) {
    SetListHome home;
    auto manager = home.makeManager();
    EXPECT_EQ(manager->createNewSetListWithTitle("a/b"), "a_b");
    EXPECT_EQ(manager->setListRecord().currentSetListFilePath(), home.documentsPath("a_b.mdsl"));
    ASSERT_TRUE(manager->saveRecord());
    EXPECT_EQ(manager->createNewSetListWithTitle("a/b"), "a_b - 1");
    EXPECT_EQ(manager->setListRecord().currentSetListFilePath(), home.documentsPath("a_b - 1.mdsl"));
    const auto names = home.postedNames();
    // Two set lists were created, so two change notifications are expected. The save in between
    // posts under another name, hence the count by name instead of by length.
    EXPECT_EQ(std::count(names.begin(), names.end(), BramelSetListDidChangeCurrentSetListNotification), 2);
    EXPECT_EQ(names.back(), BramelSetListDidChangeCurrentSetListNotification);
}

TEST(SetListManager, SaveAsUnderTheCurrentTitleLeavesTheOldFileAlone) {
    SetListHome home;
    auto manager = home.makeManager();
    ASSERT_TRUE(manager->saveRecord());
    const auto old = home.documentsPath("New Set List.mdsl");
    // The digest is taken outside the manager and before the edit. If saving under the current
    // title wrote to the current file, the changed song title would alter it.
    const std::string before =
        runPython("import hashlib, sys\nprint(hashlib.sha256(open(sys.argv[1], 'rb').read()).hexdigest())\n",
                  {old.string()});
    manager->setSongTitle(1, "Changed");
    // The requested title is taken by the set list's own file, and that counts as taken too. The
    // edited record moves to a new file and the old one keeps its last saved state.
    EXPECT_EQ(manager->saveAsSetListWithTitle("New Set List"), "New Set List - 1");
    EXPECT_EQ(
        runPython("import hashlib, sys\nprint(hashlib.sha256(open(sys.argv[1], 'rb').read()).hexdigest())\n",
                  {old.string()}),
        before);
    EXPECT_TRUE(std::filesystem::exists(home.documentsPath("New Set List - 1.mdsl")));
    EXPECT_EQ(home.postedNames().back(), BramelSetListDidSavedSetListNotification);
    // A rename replaces the file of the old title.
    EXPECT_EQ(manager->renameSetListWithTitle("Live"), "Live");
    EXPECT_FALSE(std::filesystem::exists(home.documentsPath("New Set List - 1.mdsl")));
    EXPECT_TRUE(std::filesystem::exists(home.documentsPath("Live.mdsl")));
    EXPECT_TRUE(std::filesystem::exists(old));
}

TEST(SetListManager, RenameThatCannotWriteKeepsTheOldFileAndRecord) {
    SetListHome home;
    auto manager = home.makeManager();
    manager->createNewSetListWithTitle("Gig");
    ASSERT_TRUE(manager->saveRecord());
    const auto old = home.documentsPath("Gig.mdsl");
    const std::string bytes = bytesOf(old);
    // The edit exists in memory only when the rename is tried, so the test can tell a record that
    // was kept from one that was reloaded from the old file.
    manager->setSongTitle(1, "Unsaved");
    // Read-only Documents; the superuser writes there all the same, so for it no file may grow at all.
    ::chmod((home.home / "Documents").c_str(), 0555);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // By default, exceeding the file size limit raises SIGXFSZ and ends the process. With the
    // signal ignored, the write fails with an error instead, which is what the rename has to
    // handle.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    if (::geteuid() == 0) {
        // Only the soft limit is lowered. The hard limit stays as it was, so the saved values can
        // be put back afterwards.
        rlimit none = saved;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    // The result is kept and checked after the limit, the signal handler and the folder mode are
    // restored. A failure reported earlier could itself be unable to write, and the temporary home
    // could not be cleaned up in a read-only folder.
    const auto renamed = manager->renameSetListWithTitle("Tour");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    ::chmod((home.home / "Documents").c_str(), 0755);
    EXPECT_FALSE(renamed.has_value());
    EXPECT_EQ(manager->currentSetListTitle(), "Gig");
    EXPECT_EQ(manager->songTitleWithSongID(1), "Unsaved");
    EXPECT_EQ(bytesOf(old), bytes);
    EXPECT_FALSE(std::filesystem::exists(home.documentsPath("Tour.mdsl")));
    // One entry means that neither the new file nor a temporary one from the failed write was left
    // next to Gig.mdsl.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.home / "Documents"), {}), 1);
}

TEST(SetListManager, UnsavedEditsSurviveRestartsUntilTheSetListIsSaved) {
    SetListHome home;
    {
        // The scopes stand for runs of the app: leaving one destroys its manager, and the next
        // manager can learn about the edit only from what is on disk and in the settings.
        auto manager = home.makeManager();
        manager->createNewSetListWithTitle("Gig");
        ASSERT_TRUE(manager->saveRecord());
        manager->setSongTitle(1, "Edited");
        ASSERT_TRUE(manager->saveRecordToBackup());
    }
    for (int start = 0; start < 2; ++start) { // restored, and again at the next start when nothing was saved
        auto manager = home.makeManager();
        EXPECT_EQ(manager->currentSetListTitle(), "Gig") << start;
        EXPECT_EQ(manager->songTitleWithSongID(1), "Edited") << start;
        EXPECT_TRUE(BramelSetListRecord::hasBackup(home.defaults)) << start;
    }
    {
        // This manager also starts from the backup. Saving moves the edits into Gig.mdsl, after
        // which both traces of the backup must be gone: the settings entry and the file.
        auto manager = home.makeManager();
        ASSERT_TRUE(manager->saveRecord());
        EXPECT_FALSE(BramelSetListRecord::hasBackup(home.defaults));
        EXPECT_FALSE(std::filesystem::exists(BramelSetListRecord::pathForBackedUpSetListFile()));
    }
    auto manager = home.makeManager();
    // Without a backup the start goes to the default set list and not to the one last saved. Gig
    // therefore has to be opened by its path to show that the restored edits reached its file.
    EXPECT_EQ(manager->currentSetListTitle(), "New Set List");
    manager->changeCurrentSetListWithURL(home.documentsPath("Gig.mdsl"));
    EXPECT_EQ(manager->songTitleWithSongID(1), "Edited");
    // Opening another set list drops a backup of the one before.
    ASSERT_TRUE(manager->saveRecordToBackup());
    manager->createNewSetListWithTitle("Other");
    EXPECT_FALSE(BramelSetListRecord::hasBackup(home.defaults));
}

// One manager makes the edits, and after each backup a second one is started on the same settings
// and folders to see what a restart would find. The second manager only reads, so the first can
// carry on with its own state.
TEST(SetListManager, EditsReachTheBackupAsTheyHappenAndItGoesOnceTheyAreSaved) {
    SetListHome home;
    const auto backup = BramelSetListRecord::pathForBackedUpSetListFile();
    auto manager = home.makeManager();
    // Nothing changed yet: nothing to back up.
    EXPECT_TRUE(manager->backupIfChanged());
    EXPECT_FALSE(std::filesystem::exists(backup));
    EXPECT_FALSE(manager->hasUnsavedEdits());
    // Each kind of edit, backed up and found again by the next start (as after a crash: the first
    // manager never ends in between).
    struct Edit {
        const char* what;
        std::function<void(BramelSetListDataManager&)> make;
        std::function<bool(BramelSetListDataManager&)> seen;
    };
    // The edits build on each other and must stay in this sequence. The first creates song 2,
    // which the reordering and both album edits need, and the last removes it again. Songs 1 and 2
    // start with orders 0 and 1, and the two order calls swap them.
    const Edit edits[] = {
        {"a song added", [](auto& m) { m.addNewSongRecord(); }, [](auto& m) { return m.numOfSongs() == 2; }},
        {"notes typed", [](auto& m) { m.setComment(1, "Capo 2"); },
         [](auto& m) { return m.commentWithSongID(1) == "Capo 2"; }},
        {"a program named", [](auto& m) { m.setProgramName(1, 0, "Warm Pad"); },
         [](auto& m) { return m.programNameWithSongID(1, 0) == "Warm Pad"; }},
        {"the songs reordered",
         [](auto& m) {
             m.setSongOrderWithSongID(1, 1);
             m.setSongOrderWithSongID(2, 0);
         },
         [](auto& m) { return m.searchSongIDWithSongOrder(0) == 2; }},
        {"an album named", [](auto& m) { m.setAudioFileAlbum(2, "Live"); },
         [](auto& m) { return m.audioFileAlbumWithSongID(2) == "Live"; }},
        {"the album taken out", [](auto& m) { m.removeAudioFileAlbum(2); },
         [](auto& m) { return !m.audioFileAlbumWithSongID(2).has_value(); }},
        {"a song removed", [](auto& m) { m.removeSongRecordWithSongID(2); },
         [](auto& m) { return m.numOfSongs() == 1; }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        edit.make(*manager);
        EXPECT_TRUE(manager->hasUnsavedEdits());
        ASSERT_TRUE(manager->backupIfChanged());
        auto restarted = home.makeManager();
        EXPECT_EQ(restarted->currentSetListTitle(), "New Set List");
        EXPECT_TRUE(edit.seen(*restarted));
        // Found as backed up, then checked again with nothing new: the backup stays as it is.
        const std::string written = bytesOf(backup);
        // True here means that nothing is left to do, not that a file was written. The comparison
        // is by content.
        EXPECT_TRUE(manager->backupIfChanged());
        EXPECT_EQ(bytesOf(backup), written);
    }
    // Saved: the backup goes and is not written again until the next edit.
    ASSERT_TRUE(manager->saveRecord());
    EXPECT_FALSE(manager->hasUnsavedEdits());
    EXPECT_TRUE(manager->backupIfChanged());
    EXPECT_FALSE(std::filesystem::exists(backup));
    // An edit undone by hand before the next turn leaves nothing to back up either.
    manager->setSongTitle(1, "Opener");
    ASSERT_TRUE(manager->backupIfChanged());
    EXPECT_TRUE(BramelSetListRecord::hasBackup(home.defaults));
    // Putting the saved title back makes the record equal to its file again, and the backup is
    // then removed. The decision rests on comparing with what was saved, not on a mark left by the
    // last edit.
    manager->setSongTitle(1, "Untitled");
    EXPECT_TRUE(manager->backupIfChanged());
    EXPECT_FALSE(BramelSetListRecord::hasBackup(home.defaults));
}

TEST(SetListManager, ARestoredBackupStaysUntilSavedAndAnUnreadableOneFallsBackToTheSavedFile) {
    SetListHome home;
    const auto backup = BramelSetListRecord::pathForBackedUpSetListFile();
    {
        auto manager = home.makeManager();
        manager->createNewSetListWithTitle("Gig");
        // The file says "Saved" and the backup says "Unsaved", so the title alone shows which of
        // the two a start has read.
        manager->setSongTitle(1, "Saved");
        ASSERT_TRUE(manager->saveRecord());
        manager->setSongTitle(1, "Unsaved");
        ASSERT_TRUE(manager->backupIfChanged());
    }
    {
        auto manager = home.makeManager();
        EXPECT_EQ(manager->songTitleWithSongID(1), "Unsaved");
        EXPECT_TRUE(manager->hasUnsavedEdits()) << "the restored edits are in no set-list file";
        EXPECT_TRUE(manager->backupIfChanged());
        EXPECT_TRUE(BramelSetListRecord::hasBackup(home.defaults)) << "kept while only it holds the edits";
    }
    const std::string good = bytesOf(backup);
    // The three forms are a backup cut off halfway, one that is no property list, and an empty
    // one. Their sequence matters, because the files set aside are numbered in the order in which
    // they were found.
    for (const std::string& damaged :
         {good.substr(0, good.size() / 2), std::string("garbage"), std::string()}) {
        {
            std::ofstream out(backup, std::ios::binary | std::ios::trunc);
            out << damaged;
        }
        // The settings have to name the set list again in each round, since dealing with an
        // unreadable backup clears the entry. Without the name, the start would have nothing to
        // fall back to.
        home.defaults.setString(std::string(kSetListFileNameDefault), "Gig.mdsl");
        auto manager = home.makeManager();
        EXPECT_EQ(manager->currentSetListTitle(), "Gig") << damaged.size();
        EXPECT_EQ(manager->songTitleWithSongID(1), "Saved") << damaged.size();
        // The user is told where the backup was kept, once.
        const auto notice = manager->takeBackupNotice();
        EXPECT_TRUE(notice && notice->find(kUnreadableBackupSuffix) != std::string::npos) << damaged.size();
        // Taking the notice also clears it, so the second call returns nothing and the message
        // cannot appear twice.
        EXPECT_FALSE(manager->takeBackupNotice());
        EXPECT_FALSE(BramelSetListRecord::hasBackup(home.defaults));
        EXPECT_FALSE(std::filesystem::exists(backup));
    }
    // Each unreadable backup is kept aside whole, as the settings file's unreadable copies are: it may
    // hold the only copy of the edits.
    EXPECT_EQ(bytesOf(backup.string() + ".unreadable"), good.substr(0, good.size() / 2));
    EXPECT_EQ(bytesOf(backup.string() + ".unreadable-1"), "garbage");
    // Reading a missing file would give an empty string too, so the existence of this empty copy
    // is checked separately.
    EXPECT_TRUE(std::filesystem::is_regular_file(backup.string() + ".unreadable-2"));
    EXPECT_EQ(bytesOf(backup.string() + ".unreadable-2"), "");
}

// A settings file that cannot be written (here a folder stands in its place): the backup still names its
// own set list, so it comes back under that title after a crash, with its edits, and Save writes that
// list's file and no other.
TEST(SetListManager, ABackupWrittenWhileTheSettingsCannotBeWrittenComesBackUnderItsOwnTitle) {
    SetListHome home;
    {
        auto manager = home.makeManager();
        manager->createNewSetListWithTitle("Other");
        manager->setSongTitle(1, "Song of Other");
        ASSERT_TRUE(manager->saveRecord());
        manager->setSongTitle(1, "Unsaved of Other");
        ASSERT_TRUE(manager->backupIfChanged());
    }
    const std::string other = bytesOf(home.documentsPath("Other.mdsl"));
    // The settings file becomes a folder: its values (the backup's name among them) are gone, and no write
    // reaches it from now on.
    const auto settings = home.home / "unwritable.plist";
    std::filesystem::create_directories(settings);
    // These settings have a directory as their file, while home.defaults keeps the values from the
    // first run and still names Other as the backed-up set list. The later checks depend on the
    // two disagreeing.
    orvane::platform::foundation::UserDefaults unwritable("setlist-test-unwritable", settings);
    {
        BramelSetListDataManager manager(unwritable, home.center);
        manager.createNewSetListWithTitle("Gig");
        manager.setSongTitle(1, "Song of Gig");
        ASSERT_TRUE(manager.saveRecord());
        manager.setSongTitle(1, "Unsaved of Gig");
        // A check of the setup: if this write succeeded, the backup could have its name from the
        // settings and the test would prove nothing.
        EXPECT_FALSE(unwritable.setString("probe", "x")) << "the settings cannot be written";
        ASSERT_TRUE(manager.backupIfChanged());
    }                                                      // a crash: nothing more is written
    for (auto* defaults : {&unwritable, &home.defaults}) { // still unwritable, or the old settings back
        // Neither manager in this loop saves, so the backup is still there for the next one. With
        // home.defaults the settings say Other and the backup says Gig; the name in the backup has
        // to win, or the edits of Gig would end up in the file of Other.
        BramelSetListDataManager manager(*defaults, home.center);
        EXPECT_EQ(manager.currentSetListTitle(), "Gig");
        EXPECT_EQ(manager.songTitleWithSongID(1), "Unsaved of Gig");
    }
    BramelSetListDataManager manager(home.defaults, home.center);
    ASSERT_TRUE(manager.saveRecord());
    EXPECT_EQ(bytesOf(home.documentsPath("Other.mdsl")), other) << "another list's file is never written";
    EXPECT_NE(bytesOf(home.documentsPath("Gig.mdsl")).find("Unsaved of Gig"), std::string::npos);
    // The name the backup carries stays out of the set-list file.
    EXPECT_EQ(bytesOf(home.documentsPath("Gig.mdsl")).find(std::string(kSetListBackupFileNameKey)),
              std::string::npos);
}

TEST(SetListManager, AFileThatIsNoSetListChangesNothingWhenOpened) {
    SetListHome home;
    auto manager = home.makeManager();
    manager->setSongTitle(1, "Kept");
    // A backup is made first, because a successful open drops it. Finding it after each failed
    // open shows that the file was checked before anything of the current set list was given up.
    ASSERT_TRUE(manager->backupIfChanged());
    writeSetList(home.documentsPath("Good.mdsl"), {{"1", Value(song(0, "Other"))}});
    // Three of these fail to parse. The last is a readable property list whose root is an array,
    // so parsing alone is not enough to accept a file.
    const std::pair<const char*, std::string> files[] = {
        {"Truncated.mdsl", bytesOf(home.documentsPath("Good.mdsl")).substr(0, 60)},
        {"Garbage.mdsl", "\x7f\x45\x4c\x46 not a list"},
        {"Empty.mdsl", ""},
        {"Array.mdsl", "<plist><array/></plist>"},
    };
    // The notifications from the setup are dropped here, so the empty list expected after the loop
    // speaks for the failed opens alone.
    home.posted.clear();
    for (const auto& [name, bytes] : files) {
        {
            std::ofstream out(home.documentsPath(name), std::ios::binary);
            out << bytes;
        }
        EXPECT_FALSE(manager->changeCurrentSetListWithURL(home.documentsPath(name))) << name;
        EXPECT_EQ(manager->currentSetListTitle(), "New Set List") << name;
        EXPECT_EQ(manager->songTitleWithSongID(1), "Kept") << name;
        EXPECT_TRUE(BramelSetListRecord::hasBackup(home.defaults)) << name;
        EXPECT_EQ(bytesOf(home.documentsPath(name)), bytes) << name;
    }
    EXPECT_TRUE(home.postedNames().empty());
    EXPECT_TRUE(manager->changeCurrentSetListWithURL(home.documentsPath("Good.mdsl")));
    EXPECT_EQ(manager->songTitleWithSongID(1), "Other");
}

// Only a set-list file name is taken from a backup. A backup naming anything else of Documents (a
// recording, a text file, a property list, a name without the set-list extension, a path, nothing) comes
// back as an unsaved set list under a free title of its own; Save and Rename then write and delete no
// file that was there, the backup is kept aside whole and the next backup does not write over it, and
// the user is told once where it was kept. The stale name in the settings is not taken either.
TEST(SetListManager, ABackupNamingNoSetListFileComesBackUnsavedAndKeptAside) {
    struct Case {
        std::optional<std::string> name; // none: the backup carries no name (nor do the settings)
        const char* title;
    } cases[] = {
        {"My Take.wav", "My Take"}, {"Gig.txt", "Gig - 1"},    {"notes.plist", "notes"},
        {"Gig", "Gig - 1"},         {".mdsl", "New Set List"}, {"../escape.mdsl", "escape"},
        {"a/b.mdsl", "b"},          {"", "New Set List"},      {std::nullopt, "New Set List"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.value_or("(no name)"));
        SetListHome home;
        writeSetList(home.documentsPath("Gig.mdsl"), {{"1", Value(song(0, "Saved Gig"))}});
        const std::map<std::string, std::string> bystanders = {
            {"My Take.wav", "RIFF....WAVEfmt a take"}, {"Gig.txt", "notes"}, {"notes.plist", "<plist/>"}};
        for (const auto& [file, bytes] : bystanders)
            std::ofstream(home.documentsPath(file), std::ios::binary) << bytes;
        // The snapshot is taken from the folder itself and so includes Gig.mdsl along with the
        // other files. It has to come before the manager starts, as that is the first moment at
        // which one of them could be touched.
        std::map<std::string, std::string> before;
        for (const auto& entry : std::filesystem::directory_iterator(home.home / "Documents"))
            before[entry.path().filename().string()] = bytesOf(entry.path());
        const auto backup = BramelSetListRecord::pathForBackedUpSetListFile();
        // No manager has run in this home yet, so the folder for the backup may not exist.
        std::filesystem::create_directories(backup.parent_path());
        Dictionary extra;
        if (c.name) {
            extra[std::string(kSetListBackupFileNameKey)] = Value(*c.name);
            // The settings name an existing set list on purpose. If the manager fell back to it,
            // the unsaved edit would appear under the title "Gig", and saving would overwrite that
            // file.
            home.defaults.setString(std::string(kSetListFileNameDefault), "Gig.mdsl"); // stale
        }
        writeSetList(backup, {{"1", Value(song(0, "Unsaved edit"))}}, extra);
        const std::string found = bytesOf(backup);

        auto manager = home.makeManager();
        EXPECT_EQ(manager->currentSetListTitle(), c.title);
        EXPECT_EQ(manager->songTitleWithSongID(1), "Unsaved edit");
        EXPECT_TRUE(manager->hasUnsavedEdits());
        const std::string kept = backup.string() + std::string(kUnreadableBackupSuffix);
        EXPECT_EQ(bytesOf(kept), found) << "kept aside whole";
        const auto notice = manager->takeBackupNotice();
        ASSERT_TRUE(notice.has_value());
        EXPECT_NE(notice->find(kept), std::string::npos) << *notice;
        EXPECT_FALSE(manager->takeBackupNotice()) << "said once";
        // The next backup names the list's own new file, beside the one kept aside.
        ASSERT_TRUE(manager->backupIfChanged());
        EXPECT_EQ(bytesOf(kept), found);
        // The new backup carries the file name of the title just given, so a later start can
        // restore it in the normal way instead of setting it aside again.
        EXPECT_NE(bytesOf(backup).find(std::string(c.title) + ".mdsl"), std::string::npos);

        ASSERT_TRUE(manager->saveRecord());
        // A rename deletes the file of the old title. After the save that is the set list's own
        // new file, and the comparison below shows that none of the earlier files was taken for
        // it.
        ASSERT_TRUE(manager->renameSetListWithTitle("Renamed"));
        for (const auto& [file, bytes] : before)
            EXPECT_EQ(bytesOf(home.documentsPath(file)), bytes) << file << " was written or deleted";
        EXPECT_NE(bytesOf(home.documentsPath("Renamed.mdsl")).find("Unsaved edit"), std::string::npos);
    }
}

// ---- Manager: songs
// ----------------------------------------------------------------------------------------

TEST(SetListManager, RemovingASongClosesTheGapAndMovesTheSelection) {
    BoundManager bound;
    auto& manager = *bound.manager;
    // The bound manager already has one song, so three more make the four expected below.
    for (int i = 0; i < 3; ++i)
        manager.addNewSongRecord();
    const auto ids = manager.songIDsSortedWithSongOrder();
    ASSERT_EQ(ids.size(), 4u);
    manager.setCurrentSongID(ids[1]);
    // Removing an unselected song moves those behind it up: ids[3] goes from order 3 to 2.
    // Removing the selected song next hands the selection to the one before it, ids[0]. With the
    // last song gone the current ID is 0, which stands for no song.
    manager.removeSongRecordWithSongID(ids[2]);
    EXPECT_EQ(manager.songIDsSortedWithSongOrder(), (std::vector<std::uint64_t>{ids[0], ids[1], ids[3]}));
    EXPECT_EQ(manager.songOrderWithSongID(ids[3]), 2);
    manager.removeSongRecordWithSongID(ids[1]);
    EXPECT_EQ(manager.currentSongID(), ids[0]);
    manager.removeSongRecordWithSongID(ids[0]);
    manager.removeSongRecordWithSongID(ids[3]);
    EXPECT_EQ(manager.numOfSongs(), 0u);
    EXPECT_EQ(manager.currentSongID(), 0u);
}

TEST(SetListManager, NextUntitledTitleFillsTheFirstGap) {
    SetListHome home;
    auto manager = home.makeManager();
    manager->setSongTitle(manager->addNewSongRecord(), "Untitled 1");
    manager->setSongTitle(manager->addNewSongRecord(), "Untitled 3");
    // The highest number in use is 3, but the search starts low and takes the first free one, so
    // the answer is 2 and not 4.
    EXPECT_EQ(manager->createNewSongTitleIncludesIndex(), "Untitled 2");
}

TEST(SetListManager, MissingNamesFallBackToTheProgramTitle) {
    SetListHome home;
    // The song has no data version, no program name and no variation name, so it is upgraded on
    // reading and still has to find names for layer 1. A missing variation name takes the program
    // name, and a missing program name takes ProgramTitle. Once "Named" is set, the variation
    // follows it although ProgramTitle is still there.
    writeSetList(home.documentsPath("New Set List.mdsl"),
                 {{"1", Value(Dictionary{{"SongOrder", Value(0)}, {"ProgramTitle", Value("Old Organ")}})}});
    auto manager = home.makeManager();
    EXPECT_EQ(manager->programNameWithSongID(1, 0), "Old Organ");
    EXPECT_EQ(manager->variationNameWithSongID(1, 0), "Old Organ");
    manager->setProgramName(1, 0, "Named");
    EXPECT_EQ(manager->variationNameWithSongID(1, 0), "Named");
    EXPECT_EQ(manager->programNameWithSongID(1, 1), "Untitled Program"); // the upgrade's layer 2 default
}

// ---- Selection and layer settings ------------------------------------------------------------------------

TEST(SetListSelection, SplitPointsGiveBothLayersTheirRanges) {
    struct Case {
        int split;
        std::uint16_t layer0, layer1;
    };
    // The high byte is the top note and the low byte the bottom one. A split at 60 gives layer 0
    // the notes 60 to 127 (0x7F3C) and layer 1 the notes 0 to 59 (0x3B00). At 0 nothing is left
    // below, and layer 1 gets 0x007F, whose bottom lies above its top. 200 is treated as 127.
    for (const Case& c : {Case{60, 0x7F3C, 0x3B00}, Case{0, 0x7F00, 0x007F}, Case{200, 0x7F7F, 0x7E00}}) {
        BoundManager bound;
        bound.manager->setLayerSettingWithSongID(bound.current(), 5, Value(c.split));
        EXPECT_EQ(bound.engine.ranges[0], c.layer0) << c.split;
        EXPECT_EQ(bound.engine.ranges[1], c.layer1) << c.split;
        // The value is limited for the engine only; 200 is still stored as 200 until the set list
        // is read from a file again.
        EXPECT_EQ(bound.manager->layerSettingWithSongID(bound.current(), 5), Value(c.split));
        // Split mode applies the same ranges, after the per-layer settings.
        bound.engine.ranges.clear();
        bound.manager->setLayerSettingWithSongID(bound.current(), 0, Value(LayerModeSplit));
        EXPECT_EQ(bound.engine.ranges[0], c.layer0) << c.split;
        EXPECT_EQ(bound.engine.ranges[1], c.layer1) << c.split;
        EXPECT_EQ(bound.log.back(), "SetSplitMode(1)");
    }
}

TEST(SetListSelection, SingleModeSilencesAndDisablesTheSecondLayer) {
    BoundManager bound;
    bound.engine.enabled[0] = true;
    bound.second.instrument = BramelInstrumentEPiano;
    bound.manager->setLayerSettingWithSongID(bound.current(), 0, Value(LayerModeSingle));
    ASSERT_EQ(bound.engine.sent.size(), 128u);
    // A note-off goes out for each of the 128 notes of the layer 2 track for its current
    // instrument, here T2-1 for the electric piano. Notes still sounding would otherwise have no
    // one to end them after the layer is disabled.
    for (int note = 0; note < 128; ++note) {
        EXPECT_EQ(bound.engine.sent[std::size_t(note)].track, "T2-1");
        EXPECT_EQ(bound.engine.sent[std::size_t(note)].bytes,
                  (std::vector<std::uint8_t>{0x80, std::uint8_t(note), 0}));
        EXPECT_EQ(bound.engine.sent[std::size_t(note)].time, 1234u);
    }
    // The entry directly before the channel mode call must be the last note-off, and it must come
    // before the layer is disabled, so the silencing is finished while the layer can still act on
    // it.
    const auto lastNoteOff = bound.indexOf("SetLayerChannelMode(0)") - 1;
    EXPECT_EQ(bound.log[std::size_t(lastNoteOff)], "SendMidiToTrack(T2-1)");
    EXPECT_LT(lastNoteOff, bound.indexOf("L2.DisableLayer"));
    EXPECT_EQ(bound.countOf("L1.SetLayerLevel(1.000000)"), 1u);
    EXPECT_EQ(bound.countOf("L1.EnableLayer"), 1u);
    EXPECT_EQ(bound.countOf("SetLayerOctave(1,0)"), 1u);
    // Tracks are reassigned for both layers: those of layer 1 are switched on with 1 and those of
    // layer 2 off with 0.
    EXPECT_EQ(bound.countOf("AssignTrackToLayer(T1-0,1)"), 1u);
    EXPECT_EQ(bound.countOf("AssignTrackToLayer(T2-0,0)"), 1u);
    EXPECT_EQ(bound.home.posted.back(), (std::pair<std::string, const void*>{
                                            BramelSetListDidChnageLayerModeSettingsNotification, nullptr}));
}

TEST(SetListSelection, ChannelRulesAreClampedWhenAppliedAndStoredAsGiven) {
    BoundManager bound;
    // Setting 8 reaches the engine as layer index 1 and setting 9 as index 0. 20 is limited to 17
    // and -4 to 0 in the call, while the song keeps the number it was given.
    bound.manager->setLayerSettingWithSongID(bound.current(), 8, Value(20));
    EXPECT_EQ(bound.log.back(), "SetLayerMidiChannel(1,17)");
    EXPECT_EQ(bound.manager->layerSettingWithSongID(bound.current(), 8), Value(20));
    bound.manager->setLayerSettingWithSongID(bound.current(), 9, Value(-4));
    EXPECT_EQ(bound.log.back(), "SetLayerMidiChannel(0,0)");
    bound.manager->setLayerSettingWithSongID(bound.current(), 0, Value(LayerModeLayer));
    // The first call came from the setting itself, the second from the mode change, which applies
    // the stored channels again and has to limit them again.
    EXPECT_EQ(bound.countOf("SetLayerMidiChannel(1,17)"), 2u);
    EXPECT_EQ(bound.countOf("SetLayerMidiChannel(0,0)"), 2u);
    EXPECT_EQ(bound.manager->layerSettingWithSongID(bound.current(), 8), Value(20));
    EXPECT_FALSE(bound.manager->layerSettingWithSongID(bound.current(), 10).has_value());
    bound.log.clear();
    // 10 is no known setting, so it reads as nothing, and writing it makes no call on the engine.
    bound.manager->setLayerSettingWithSongID(bound.current(), 10, Value(1));
    EXPECT_TRUE(bound.log.empty());
}

TEST(SetListSelection, DamperSwitchSilencesItsLayerOnlyWhenItChanges) {
    BoundManager bound;
    bound.first.instrument = BramelInstrumentOrgan;
    // The switch is off already, so storing 0 changes nothing and no notes are cut. Going to 1
    // sends 128 note-offs to the organ track of layer 1, and repeating 1 sends none, which keeps
    // the count at 128.
    bound.manager->setLayerSettingWithSongID(bound.current(), 6, Value(0));
    EXPECT_TRUE(bound.engine.sent.empty());
    bound.manager->setLayerSettingWithSongID(bound.current(), 6, Value(1));
    EXPECT_TRUE(bound.assignable.damper[0]);
    ASSERT_EQ(bound.engine.sent.size(), 128u);
    EXPECT_EQ(bound.engine.sent.front().track, "T1-3");
    bound.manager->setLayerSettingWithSongID(bound.current(), 6, Value(1));
    EXPECT_EQ(bound.engine.sent.size(), 128u);
    // Layer 2 is disabled in the engine: its switch changes without note-offs.
    bound.manager->setLayerSettingWithSongID(bound.current(), 7, Value(1));
    EXPECT_TRUE(bound.assignable.damper[1]);
    EXPECT_EQ(bound.engine.sent.size(), 128u);
}

TEST(SetListSelection, SongLoadAppliesProgramsThenVolumeThenSettingsWithTheModeLast) {
    BoundManager bound;
    auto& manager = *bound.manager;
    const auto id = manager.addNewSongRecord();
    manager.setProgramDescriptorInitialized(id, true);
    manager.setProgramName(id, 0, "Deep");
    manager.setInstrumentType(id, 0, 3);
    // Knob values are read from key "0" upwards until a key is missing. This state has "0" and
    // "2", so the gap at "1" ends it and one value is loaded; the state of layer 2 has no gap and
    // loads both.
    manager.setProgramUIState(id, 0, Dictionary{{"0", Value(0.25)}, {"2", Value(0.5)}});
    manager.setProgramUIState(id, 1, Dictionary{{"0", Value(0.1)}, {"1", Value(0.2)}});
    manager.setSongInformation(id, SongKeyProgramVolumedB, Value(-6.0));
    // The edits above may have made calls of their own. Clearing the log lets the fixed positions
    // below count from the start of the song load.
    bound.log.clear();
    manager.setCurrentSongID(id);
    EXPECT_EQ(bound.first.loadedValues, (std::vector<float>{0.25f}));
    EXPECT_EQ(bound.second.loadedValues, (std::vector<float>{0.1f, 0.2f}));
    EXPECT_EQ(bound.first.loadedDescriptor.Macro.Instrument, 3);
    EXPECT_EQ(bound.first.loadedDescriptor.Program.VariationName, "Untitled Variation");
    ASSERT_GE(bound.log.size(), 6u);
    EXPECT_EQ(bound.log[0], "L1.LoadProgramByDescriptor(Deep)");
    EXPECT_EQ(bound.log[1], "L2.LoadProgramByDescriptor(Untitled Program)");
    EXPECT_EQ(bound.log[2], "SetProgramVolume(-6.000000)");
    EXPECT_EQ(bound.log[3], "SetProgramBoost(0)");
    EXPECT_EQ(bound.log[4], "L1.SetLayerLevel(" + std::to_string(100.0f / 127.0f) + ")");
    EXPECT_EQ(bound.log[5], "L2.SetLayerLevel(" + std::to_string(100.0f / 127.0f) + ")");
    // The mode assigns the tracks, and that has to come after the channels are set. The positions
    // are compared instead of fixed, because other settings are applied in between.
    EXPECT_GT(bound.indexOf("AssignTrackToLayer(T1-0,1)"), bound.indexOf("SetLayerMidiChannel(0,17)"));
    EXPECT_EQ(bound.log.back(), "SetDamperEnabled(1,0)");
    EXPECT_EQ(bound.home.postedNames().back(), BramelSetListDidChangeCurrentSongIDNotification);
}

TEST(SetListSelection, UninitialisedSongsLoadEachLayersFirstFactoryProgram) {
    BoundManager bound;
    auto& manager = *bound.manager;
    // Without an initialised descriptor the stored instrument picks the factory bank and the
    // program is 0. Layer 2 is set first here, yet layer 1 loads first, so the load order does not
    // depend on the order of the edits.
    manager.setInstrumentType(bound.current(), 1, 3);
    manager.setInstrumentType(bound.current(), 0, 9); // not an instrument: the acoustic piano
    manager.loadProgramWithSongID(bound.current());
    EXPECT_EQ(bound.log[0], "L1.LoadFactoryProgram(0,0)");
    EXPECT_EQ(bound.log[1], "L2.LoadFactoryProgram(3,0)");
}

TEST(SetListSelection, ReselectingAndProgramChangesPastTheEndDoNothing) {
    BoundManager bound;
    auto& manager = *bound.manager;
    manager.addNewSongRecord();
    manager.addNewSongRecord();
    bound.player.player = true;
    bound.log.clear();
    bound.home.posted.clear();
    manager.setCurrentSongID(manager.currentSongID());
    // With three songs the valid orders are 0 to 2. Song 0 is already current, and 3 and -1 lie
    // outside, so none of these calls may reach the layers or post anything.
    manager.setCurrentSongOrder(0);
    manager.setCurrentSongOrder(3);
    manager.setCurrentSongOrder(-1);
    EXPECT_TRUE(bound.log.empty());
    EXPECT_TRUE(bound.home.posted.empty());
    manager.setCurrentSongOrder(2);
    // The player belongs to the song being left, so it is removed before anything of the new song
    // is applied.
    EXPECT_EQ(bound.log.front(), "removePlayer");
    EXPECT_EQ(manager.currentSongOrder(), 2);
    // The song's layer mode is applied (posted without sender) before the selection is announced.
    EXPECT_EQ(bound.home.postedNames(),
              (std::vector<std::string>{BramelSetListDidChnageLayerModeSettingsNotification,
                                        BramelSetListDidChangeCurrentSongIDNotification,
                                        BramelSetListDidChangeCurrentSongOrderNotification}));
    EXPECT_EQ(bound.home.posted[0].second, nullptr);
    EXPECT_EQ(bound.home.posted[1].second, &manager);
    EXPECT_EQ(bound.home.posted[2].second, &manager);
}

TEST(SetListSelection, LoadedProgramsAndKnobValuesAreStoredIntoTheCurrentSong) {
    BoundManager bound;
    auto& manager = *bound.manager;
    bound.first.current.Macro.Instrument = BramelInstrumentClav;
    bound.first.current.Program.Version = 2;
    bound.first.current.Program.PresetType = 1;
    bound.first.current.Program.CategoryID = 7;
    bound.first.current.Program.Package.CompanyID = 3;
    bound.first.current.Program.Package.PackageID = 4;
    bound.first.current.Program.ProgramName = "Funk";
    bound.first.current.Program.VariationName = "Pickup CA";
    bound.second.current.Macro.Instrument = BramelInstrumentVA;
    bound.second.current.Program.ProgramName = "Pad";
    // The song has no descriptor yet, so a preset would be loaded. Storing the current programs
    // marks it as initialised, and the answer turns to false.
    EXPECT_TRUE(manager.shouldLoadPreset());
    // Both layers are copied in one call: the descriptor each layer currently reports becomes the
    // song's stored program for that layer.
    manager.onProgramChanged();
    const auto id = bound.current();
    EXPECT_TRUE(manager.isProgramDescriptorInitializedWithSongID(id));
    EXPECT_FALSE(manager.shouldLoadPreset());
    EXPECT_EQ(manager.totalDescriptorWithSongID(id, 0).Program.ProgramName, "Funk");
    EXPECT_EQ(manager.variationNameWithSongID(id, 0), "Pickup CA");
    EXPECT_EQ(manager.programCategoryIDWithSongID(id, 0), 7u);
    EXPECT_EQ(manager.programPackageIDWithSongID(id, 0), 4u);
    EXPECT_EQ(manager.instrumentTypeWithSongID(id, 0), 2u);
    EXPECT_EQ(manager.instrumentTypeWithSongID(id, 1), 5u);
    EXPECT_EQ(manager.programNameWithSongID(id, 1), "Pad");
    // Knob values of the layer's current instrument.
    vesk::dspif::TrackUILayer knobs(
        std::vector<vesk::dspif::UIKnobInfo>(3, vesk::dspif::UIKnobInfo{"k", 128, 0.0f, false, true, false}));
    orvane::testsupport::FakeProgramLayer* first = &bound.first;
    first->instrument = BramelInstrumentClav;
    // The panels are keyed by instrument, and the sync picks the one that matches what the layer
    // reports. The instrument is set to the clav beforehand for that reason; the three knobs are
    // then stored under "0" to "2".
    manager.setFirstLayerUI({{BramelInstrumentClav, &knobs}});
    manager.syncRecordWithUIState();
    EXPECT_EQ(manager.programUIStateWithSongID(id, 0),
              (Dictionary{{"0", Value(0.0)}, {"1", Value(0.0)}, {"2", Value(0.0)}}));
}

TEST(SetListSelection, PresetSongsNameTheirInstrumentsFirstPrograms) {
    BoundManager bound;
    auto& manager = *bound.manager;
    manager.setupPresetProgram();
    // The result has exactly five songs, so the untitled song the manager started with is gone and
    // not followed by the presets.
    EXPECT_EQ(titlesInOrder(manager),
              (std::vector<std::string>{"Song 1", "Song 2", "Song 3", "Song 4", "Song 5"}));
    const auto ids = manager.songIDsSortedWithSongOrder();
    for (std::size_t k = 0; k < ids.size(); ++k) {
        EXPECT_EQ(manager.instrumentTypeWithSongID(ids[k], 0), k);
        EXPECT_EQ(manager.programNameWithSongID(ids[k], 0), "Factory " + std::to_string(k) + ".0");
        // The names are filled in for display, but the descriptor stays uninitialised. Selecting
        // such a song therefore loads the first factory program of its instrument instead of a
        // stored one.
        EXPECT_FALSE(manager.isProgramDescriptorInitializedWithSongID(ids[k]));
    }
    EXPECT_EQ(bound.home.postedNames().back(), BramelSetListDidChangeNumOfSongsNotification);
}
