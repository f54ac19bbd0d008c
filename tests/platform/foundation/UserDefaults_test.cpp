// User defaults and property lists: typed values survive a round trip through the suite's XML file,
// suites stay apart, other writers' changes are seen, bad files never crash a reader.
#include "platform/foundation/FoundationConstants.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using orvane::platform::foundation::PropertyList;
using orvane::platform::foundation::PropertyUid;
using orvane::platform::foundation::PropertyValue;
using orvane::platform::foundation::UserDefaults;
using orvane::testing::ScopedEnvironment;
using orvane::testing::TemporaryDirectory;

namespace {

// Checks a settings store that keeps each suite in its own property list file, and the conversions
// between values and property list text or bytes. The fixture points the config root at a
// temporary folder. Its tests often write through one store and read through a second one on the
// same suite, so the answer has to come from the file and not from one object's memory. Damage and
// failed writes are staged by putting bytes, files or folders at the store's paths directly. The
// tests at the end call the conversions without any store.
class UserDefaultsTest : public ::testing::Test {
protected:
    TemporaryDirectory home;
    // Clears a value inherited from the shell that runs the tests, so that the XDG folder set
    // below decides where the files go.
    ScopedEnvironment configOverride{"ORVANE_CONFIG_DIR", std::nullopt};
    // Must stay declared after home, whose path its initializer reads. Members are destroyed in
    // reverse order, so the folder outlives both overrides.
    ScopedEnvironment xdg{"XDG_CONFIG_HOME", (home / "config").string()};
};

// The name becomes part of the generated test name, so it must be unique in the table and hold
// only letters, digits and underscores.
struct TypedCase {
    const char* name;
    PropertyValue value;
};

// The fixture is built anew for each parameter, so a "key" stored by one case cannot satisfy the
// read of the next.
class UserDefaultsRoundTrip : public UserDefaultsTest, public ::testing::WithParamInterface<TypedCase> {};

// Values that a careless conversion would change. 9007199254740993 is 2^53 + 1, which a double
// would round to ...992; the smallest integer has no positive counterpart to negate; 0.1 needs
// enough digits in the text to come back as the same double; data with zero bytes would be cut
// short if handled as a C string.
const TypedCase kTypedCases[] = {
    {"BoolTrue", PropertyValue(true)},
    {"BoolFalse", PropertyValue(false)},
    {"NegativeInteger", PropertyValue(std::int64_t{-42})},
    {"LargeInteger", PropertyValue(std::int64_t{9007199254740993})},
    {"MinInteger", PropertyValue(std::numeric_limits<std::int64_t>::min())},
    {"Real", PropertyValue(0.1)},
    {"NegativeReal", PropertyValue(-1.5e-300)},
    {"Utf8String", PropertyValue(std::string("空き容量 <&> \"x\""))},
    {"EmptyString", PropertyValue(std::string())},
    {"DataWithZeros", PropertyValue(PropertyValue::Data{0, 1, 0, 255, 128})},
    {"EmptyData", PropertyValue(PropertyValue::Data{})},
    {"NestedArray",
     PropertyValue(PropertyValue::Array{PropertyValue(std::int64_t{1}), PropertyValue("two"),
                                        PropertyValue(PropertyValue::Array{PropertyValue(true)})})},
    {"Dictionary", PropertyValue(PropertyValue::Dictionary{
                       {"a", PropertyValue(1.25)}, {"b", PropertyValue(PropertyValue::Dictionary{})}})},
};

TEST_P(UserDefaultsRoundTrip, ValueSurvivesAFreshStoreOnTheSameFile) {
    const TypedCase& c = GetParam();
    {
        UserDefaults writer("org.orvane.test");
        ASSERT_TRUE(writer.setObject("key", c.value));
    }
    // The writer is gone by now, so this store can only know the value from the file.
    UserDefaults reader("org.orvane.test");
    auto read = reader.objectForKey("key");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, c.value);
    EXPECT_EQ(reader.filePath(), home / "config" / "orvane" / "org.orvane.test.plist");
}

INSTANTIATE_TEST_SUITE_P(Types, UserDefaultsRoundTrip, ::testing::ValuesIn(kTypedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Writes through each typed setter, then reads back with matching and with mismatched getters. A
// getter converts where it can and otherwise answers false, 0 or no value; it does not fail.
TEST_F(UserDefaultsTest, TypedGettersAndMissingKeys) {
    UserDefaults d("typed");
    d.setBool("flag", true);
    d.setInteger("count", 7);
    d.setFloat("gain", 0.5f);
    d.setString("text", "YES");
    d.setData("blob", {1, 2, 3});
    d.setArray("list", {PropertyValue(std::int64_t{1})});
    d.setDictionary("map", {{"k", PropertyValue("v")}});

    EXPECT_TRUE(d.boolForKey("flag"));
    EXPECT_EQ(d.integerForKey("count"), 7);
    EXPECT_FLOAT_EQ(d.floatForKey("gain"), 0.5f);
    EXPECT_EQ(d.stringForKey("text"), "YES");
    // The stored string "YES" counts as true when asked for as a bool.
    EXPECT_TRUE(d.boolForKey("text"));
    EXPECT_EQ(d.dataForKey("blob"), (PropertyValue::Data{1, 2, 3}));
    EXPECT_EQ(d.arrayForKey("list")->size(), 1u);
    EXPECT_EQ(d.dictionaryForKey("map")->at("k"), PropertyValue("v"));
    // Wrong kinds and missing keys give the neutral answers.
    EXPECT_FALSE(d.boolForKey("missing"));
    EXPECT_EQ(d.integerForKey("blob"), 0);
    EXPECT_FALSE(d.stringForKey("list").has_value());
    EXPECT_FALSE(d.dataForKey("text").has_value());

    EXPECT_TRUE(d.removeObject("count"));
    // A fresh store shows that the removal reached the file and not just the memory of d.
    EXPECT_FALSE(UserDefaults("typed").objectForKey("count").has_value());
}

TEST_F(UserDefaultsTest, FileIsAnXmlPropertyListAndNoTemporaryFileStays) {
    UserDefaults d("org.orvane.shared");
    // Several writes, so that a temporary file left by any of them would show in the listing. The
    // last one stores 4, the number looked for in the XML below.
    for (int i = 0; i < 5; ++i) {
        d.setInteger("n", i);
    }
    const fs::path folder = d.filePath().parent_path();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    // The file and the copy of its last good write (what a damaged file is replaced from).
    EXPECT_EQ(names,
              (std::vector<std::string>{"org.orvane.shared.plist", "org.orvane.shared.plist.last-good"}));
    // Equal contents mean the copy is made from the newest write (n = 4) and does not lag one
    // write behind (n = 3).
    EXPECT_EQ(orvane::testing::readTextFile(d.filePath()),
              orvane::testing::readTextFile(folder / "org.orvane.shared.plist.last-good"));
    const std::string xml = orvane::testing::readTextFile(d.filePath());
    EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
    EXPECT_NE(xml.find("<integer>4</integer>"), std::string::npos);
}

TEST_F(UserDefaultsTest, SuitesAreSeparateAndSeeEachOthersWrites) {
    UserDefaults standard("standard-suite");
    UserDefaults group("group.org.orvane.Orvane");
    // Both group stores are open before anything is written, so each must pick up changes made
    // after its own construction.
    UserDefaults groupAgain("group.org.orvane.Orvane");
    standard.setString("where", "standard");
    group.setString("where", "group");
    EXPECT_EQ(standard.stringForKey("where"), "standard");
    // A second store on the group's file sees the first one's write, and its own write keeps both keys.
    EXPECT_EQ(groupAgain.stringForKey("where"), "group");
    // If this store wrote the file from its view at construction, which was empty, the "where" key
    // would be lost.
    groupAgain.setBool("other", true);
    EXPECT_TRUE(group.boolForKey("other"));
    EXPECT_EQ(group.stringForKey("where"), "group");
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAnswerButAreNotWritten) {
    UserDefaults d("registered");
    // Registered values are a fallback below the stored ones: "volume" answers 100 from here,
    // while "name" changes from "x" to "stored" once it is set.
    d.registerDefaults({{"volume", PropertyValue(std::int64_t{100})}, {"name", PropertyValue("x")}});
    EXPECT_EQ(d.integerForKey("volume"), 100);
    d.setString("name", "stored");
    EXPECT_EQ(d.stringForKey("name"), "stored");
    // Setting "name" did write the file, yet a store with nothing registered finds no "volume" in
    // it: a write leaves the registered values out.
    EXPECT_FALSE(UserDefaults("registered").objectForKey("volume").has_value());
}

TEST_F(UserDefaultsTest, BrokenFilesReadAsEmptyAndAreReplacedOnWrite) {
    const fs::path file = home / "config" / "orvane" / "broken.plist";
    // The inputs are plain text, XML cut off inside a key, a well-formed list whose top level is
    // an array, and two with a NUL inside. Those two need explicit lengths, as a string built from
    // the bare literal would end at the NUL; 74 and 75 count the whole text with the NUL as one
    // byte, and must change with it.
    for (const std::string& bytes :
         {std::string("not a plist"), std::string("<?xml version=\"1.0\"?><plist><dict><key>a"),
          std::string("<plist><array><integer>1</integer></array></plist>"),
          // A NUL byte in a string or a key: the library would abort the process when asked for it.
          std::string("<plist version=\"1.0\"><dict><key>a</key><string>x\0y</string></dict></plist>", 74),
          std::string("<plist version=\"1.0\"><dict><key>a\0b</key><string>xy</string></dict></plist>",
                      75)}) {
        orvane::testing::writeTextFile(file, bytes);
        // From the second pass on, the write at the end of the previous pass has left a copy with
        // a = 1, which would be restored and make the store non-empty.
        fs::remove(file.string() + ".last-good"); // no good write to go back to
        ::testing::internal::CaptureStderr();
        UserDefaults d("broken");
        // Taken right after construction, so the message has to be printed by then and not at the
        // first read.
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(d.dictionaryRepresentation().empty()) << bytes;
        EXPECT_NE(said.find("the default settings are used"), std::string::npos) << said;
        EXPECT_TRUE(d.setInteger("a", 1));
        EXPECT_EQ(UserDefaults("broken").integerForKey("a"), 1);
    }
}

TEST_F(UserDefaultsTest, ADamagedFileIsKeptAsideSaidInOneLineAndItsLastGoodWriteComesBack) {
    struct Case {
        const char* what;
        std::function<std::string(const std::string& good)> damage;
    };
    // Each function receives the text of the good file and returns what is to replace it.
    const Case cases[] = {
        {"truncated", [](const std::string& good) { return good.substr(0, good.size() / 2); }},
        {"emptied", [](const std::string&) { return std::string(); }},
        {"garbage",
         [](const std::string&) {
             // An array and not a pointer, so that sizeof counts past the zero byte in the middle;
             // the 1 taken off is the terminator.
             static const char bytes[] = "\x01\xff garbage \x00 here";
             return std::string(bytes, sizeof bytes - 1);
         }},
        {"not a dictionary", [](const std::string&) { return std::string("<plist><array/></plist>"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A suite per case, because the numbering of the kept files depends on those already in
        // the folder.
        const std::string suite = std::string("damaged ") + c.what;
        fs::path file;
        {
            UserDefaults d(suite);
            ASSERT_TRUE(d.setString("Set List file name", "Gig.mdsl"));
            // The second write matters: "learnt" comes back below only if the good copy was
            // renewed after it.
            ASSERT_TRUE(d.setDictionary("learnt", {{"cc", PropertyValue(std::int64_t{74})}}));
            file = d.filePath();
        }
        const std::string damaged = c.damage(orvane::testing::readTextFile(file));
        orvane::testing::writeTextFile(file, damaged);
        ::testing::internal::CaptureStderr();
        UserDefaults again(suite);
        EXPECT_EQ(again.stringForKey("Set List file name"), "Gig.mdsl");
        const std::string said = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(again.dictionaryForKey("learnt").has_value());
        EXPECT_EQ(again.dictionaryForKey("learnt")->at("cc").toInteger(), 74);
        // One line, naming the file and where its bytes were kept.
        const fs::path kept = file.string() + ".unreadable";
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(file.string() + " cannot be read"), std::string::npos) << said;
        EXPECT_NE(said.find(kept.string()), std::string::npos) << said;
        EXPECT_EQ(orvane::testing::readTextFile(kept), damaged);
        // The file holds the good values again; a later damage keeps its copy apart from the first.
        EXPECT_EQ(UserDefaults(suite).stringForKey("Set List file name"), "Gig.mdsl");
        // The name ending in ".unreadable" is already taken by the first damage, so these bytes
        // must go to "-1" and leave the earlier ones untouched.
        orvane::testing::writeTextFile(file, "again");
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(UserDefaults(suite).stringForKey("Set List file name"), "Gig.mdsl");
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(orvane::testing::readTextFile(file.string() + ".unreadable-1"), "again");
        EXPECT_EQ(orvane::testing::readTextFile(kept), damaged);
    }
}

TEST_F(UserDefaultsTest, UnwritableFolderKeepsTheValueInMemoryAndReportsFalse) {
    // A plain file at this path keeps the folder from being created, whatever rights the user
    // running the tests has.
    orvane::testing::writeTextFile(home / "config" / "orvane", "a file where the folder should be");
    UserDefaults d("nowhere");
    EXPECT_FALSE(d.setInteger("k", 3));
    // The false above reports only the failed write; the value is still set for this store.
    EXPECT_EQ(d.integerForKey("k"), 3);
}

// Every failed write is told, with the file and the system's cause, to the handler the program installs;
// the store keeps the cause until a write succeeds.
TEST_F(UserDefaultsTest, AFailedWriteTellsTheHandlerWhichFileAndWhy) {
    struct Heard {
        std::string suite;
        fs::path file;
        std::error_code error;
    };
    std::vector<Heard> heard;
    // The handler is static, shared by all stores in the process, and captures a local by
    // reference. It has to be removed before this test returns, which the last line does.
    UserDefaults::setWriteFailureHandler(
        [&](const std::string& suite, const fs::path& file, const std::error_code& error) {
            heard.push_back({suite, file, error});
        });
    const fs::path file = home / "settings.plist";
    fs::create_directories(file); // a folder in the settings file's place
    {
        UserDefaults d("in the way", file);
        EXPECT_FALSE(d.setString("Set List file name", "Gig.mdsl"));
        // The failed write kept the key in memory, so removing it is a real change that tries the
        // file again and gives the second report.
        EXPECT_FALSE(d.removeObject("Set List file name"));
        EXPECT_EQ(d.lastWriteError(), std::make_error_code(std::errc::is_a_directory).message());
    }
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].suite, "in the way");
    EXPECT_EQ(heard[0].file, file);
    EXPECT_EQ(heard[0].error, std::errc::is_a_directory);
    // Writable again: no failure, and the cause is cleared.
    fs::remove(file);
    UserDefaults d("in the way", file);
    EXPECT_TRUE(d.setString("Set List file name", "Gig.mdsl"));
    EXPECT_EQ(d.lastWriteError(), "");
    // Still the two earlier reports: a successful write does not call the handler.
    EXPECT_EQ(heard.size(), 2u);
    UserDefaults::setWriteFailureHandler({});
}

TEST_F(UserDefaultsTest, TwoProcessesWritingOneSuiteLoseNoKey) {
    constexpr int kKeysPerProcess = 40;
    // Forked before any store exists, so each process opens its own and they share nothing but the
    // file.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The prefix keeps the key sets apart ("child0", "parent0"), so the count at the end must be 2
    // * 40 = 80. A write that ignored the other process's latest keys would make it smaller.
    const char* who = child == 0 ? "child" : "parent";
    {
        UserDefaults shared("group.shared");
        for (int i = 0; i < kKeysPerProcess; ++i) {
            shared.setInteger(std::string(who) + std::to_string(i), i);
        }
    }
    // Leaves without returning to the test runner, which would otherwise go on with the remaining
    // tests in the child, and without running the fixture's destructors, which belong to the
    // parent.
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    // The file is read only after the child has ended, when its writes are all done.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const auto all = UserDefaults("group.shared").dictionaryRepresentation();
    EXPECT_EQ(all.size(), static_cast<size_t>(2 * kKeysPerProcess));
}

TEST(UserDefaultsNames, SuiteNamesNeverLeaveTheConfigFolder) {
    EXPECT_EQ(UserDefaults::fileNameForSuite("group.org.orvane.Orvane"), "group.org.orvane.Orvane");
    // Each slash turns into an underscore, giving ".._.._etc_passwd", and a name starting with a
    // dot then gets an underscore in front. An empty name becomes "_" so that the file still has a
    // name before its extension.
    EXPECT_EQ(UserDefaults::fileNameForSuite("../../etc/passwd"), "_.._.._etc_passwd");
    EXPECT_EQ(UserDefaults::fileNameForSuite(""), "_");
    EXPECT_EQ(UserDefaults::fileNameForSuite(".hidden"), "_.hidden");
}

TEST(PropertyListXml, RejectsGarbageWithAMessage) {
    std::string error;
    EXPECT_FALSE(PropertyList::fromXml("", &error).has_value());
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(PropertyList::fromXml("<plist><dict><key>x</key>", &error).has_value());
    // A string of zero bytes with an explicit size: not empty, though it would look so to code
    // that stops at the first zero.
    EXPECT_FALSE(PropertyList::fromXml(std::string(100, '\0'), &error).has_value());
}

TEST(PropertyListXml, IntegersKeepTheirValueOverTheSignedAndUnsignedRanges) {
    struct Case {
        PropertyValue value;
        const char* text;
    };
    // 9223372036854775813 is 2^63 + 5, just past the signed maximum; wrapped into a signed integer
    // it would be written as -9223372036854775803.
    const Case cases[] = {
        {PropertyValue(std::int64_t(-5)), "<integer>-5</integer>"},
        {PropertyValue(std::numeric_limits<std::int64_t>::min()), "<integer>-9223372036854775808</integer>"},
        {PropertyValue(std::numeric_limits<std::int64_t>::max()), "<integer>9223372036854775807</integer>"},
        {PropertyValue(std::uint64_t(9223372036854775813ull)), "<integer>9223372036854775813</integer>"},
        {PropertyValue(std::numeric_limits<std::uint64_t>::max()),
         "<integer>18446744073709551615</integer>"}};
    for (const Case& c : cases) {
        const PropertyValue dictionary(PropertyValue::Dictionary{{"n", c.value}});
        const std::string xml = PropertyList::toXml(dictionary);
        EXPECT_NE(xml.find(c.text), std::string::npos) << xml;
        EXPECT_EQ(PropertyList::fromXml(xml), dictionary) << c.text;
    }
    // Values in the signed range are signed integers, whichever way they were made.
    EXPECT_EQ(PropertyValue(std::uint64_t(7)), PropertyValue(7));
    // A value too large for a signed integer gives no answer instead of a wrapped negative one.
    EXPECT_EQ(PropertyValue(std::uint64_t(9223372036854775813ull)).toInteger(), std::nullopt);
    // Doubles of this size lie 2048 apart, so both sides round to 2^63 and compare equal.
    EXPECT_EQ(PropertyValue(std::uint64_t(9223372036854775813ull)).toReal(), 9223372036854775813.0);
}

} // namespace

namespace {

TEST(PropertyListBinary, UidsAndEveryKindSurviveTheBinaryForm) {
    // Uid 300 does not fit in one byte while uid 1 does, so both a short and a longer encoding are
    // covered.
    const PropertyValue value(PropertyValue::Dictionary{
        {"$top", PropertyValue::Dictionary{{"root", PropertyUid{1}}, {"n", PropertyValue(7)}}},
        {"$objects",
         PropertyValue::Array{PropertyValue("$null"), PropertyValue(PropertyUid{300}), PropertyValue(2.5),
                              PropertyValue(PropertyValue::Data{0, 1, 2}), PropertyValue(true)}}});
    const std::string binary = PropertyList::toBinary(value);
    ASSERT_EQ(binary.rfind("bplist00", 0), 0u);
    // The same reader takes both forms: it is handed the binary bytes here, despite its name.
    EXPECT_EQ(PropertyList::fromXml(binary), value);
}

} // namespace
