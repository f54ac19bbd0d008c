// Property-list text: strings and keys are UTF-8 without NUL characters, in both forms. The readers refuse
// any other text (a binary list with a NUL in a key would otherwise end the process inside the library),
// and the writers refuse it whole rather than cut it short, so what is written always reads back as it was.
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using orvane::platform::foundation::PropertyList;
using orvane::platform::foundation::PropertyValue;
using orvane::testing::TemporaryDirectory;

namespace {

// A binary property list of the given objects (object 0 the top), with 2-byte offsets and 1-byte refs.
std::string binaryList(const std::vector<std::string>& objects) {
    // The header is 8 bytes, so object 0 starts at offset 8. Offsets count from the start of the
    // file, which is why each one is taken from out.size() before its object is appended.
    std::string out = "bplist00";
    std::vector<std::size_t> offsets;
    for (const std::string& object : objects) {
        offsets.push_back(out.size());
        out += object;
    }
    const std::size_t table = out.size();
    for (std::size_t offset : offsets) {
        // High byte first, as all numbers in this format: an offset of 300 is written as 01 2C.
        out += char(offset >> 8);
        out += char(offset & 0xFF);
    }
    // The last 32 bytes tell the reader how to find the rest: the offset size (2), the reference
    // size (1), the number of objects and where the offset table starts. The index of the top
    // object stays zero, which makes object 0 the top.
    std::string trailer(32, '\0');
    trailer[6] = 2;
    trailer[7] = 1;
    // Fills just the lowest byte of the count, so a list may hold at most 255 objects.
    trailer[15] = char(objects.size());
    trailer[31] = char(table & 0xFF);
    trailer[30] = char(table >> 8);
    return out + trailer;
}

std::string ascii(const std::string& text) {
    // The low four bits of the marker hold the length: "a\0b" gives 0x53. The value 15 is reserved
    // to say that the length follows, so the short form ends at 14.
    if (text.size() < 15)
        return char(0x50 | text.size()) + text;
    return std::string("\x5F\x10", 2) + char(text.size()) + text; // the length as an integer object
}

// The length counts UTF-16 units, not bytes: three characters give 0x63 and six bytes of text.
// There is no long form here, so the text must stay under 15 units.
std::string utf16(const std::u16string& text) {
    std::string out(1, char(0x60 | text.size()));
    for (char16_t c : text) {
        out += char(c >> 8);
        out += char(c & 0xFF);
    }
    return out;
}

// One pair, written as two references: key and value are positions in the list handed to
// binaryList, not contents.
std::string dictionaryOfOne(int key, int value) {
    return {char(0xD1), char(key), char(value)};
}

TEST(PropertyListText, BinaryListsWithANulCharacterAnywhereAreRefusedWithAMessage) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::vector<std::string> objects;
    };
    // The s suffix keeps the NUL in these literals; a plain C string would end at it and the case
    // would test nothing. The long key has 17 bytes, which takes it through the form with a
    // separate length.
    const Case cases[] = {
        {"ASCII key", {dictionaryOfOne(1, 2), ascii("a\0b"s), ascii("x")}},
        {"UTF-16 key", {dictionaryOfOne(1, 2), utf16(u"a\0b"s), ascii("x")}},
        {"long ASCII key", {dictionaryOfOne(1, 2), ascii("0123456789abcdef\0"s), ascii("x")}},
        {"ASCII value", {dictionaryOfOne(1, 2), ascii("k"), ascii("x\0y"s)}},
        {"UTF-16 value in an array", {std::string{char(0xA1), 1}, utf16(u"\u00e9\0"s)}},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(PropertyList::fromXml(binaryList(c.objects), &error).has_value()) << c.what;
        // The message has to name the NUL, so a list refused for some other damage doesn't pass.
        EXPECT_NE(error.find("NUL"), std::string::npos) << c.what << ": " << error;
    }
    // The same lists without the NUL read as they were written.
    const auto good =
        PropertyList::fromXml(binaryList({dictionaryOfOne(1, 2), utf16(u"a\u00e9b"), ascii("x")}));
    // Also vouches for the helpers above: if they built malformed lists, the refusals would prove
    // nothing.
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(*good, PropertyValue(PropertyValue::Dictionary{{"a\u00e9b", PropertyValue("x")}}));
}

TEST(PropertyListText, BinaryStringsThatAreNotUtf8AreRefused) {
    std::string error;
    // The lone byte E9 would open a three-byte sequence in UTF-8, and nothing follows it. The
    // second list puts such a byte in a key, as keys and values must both be checked.
    EXPECT_FALSE(
        PropertyList::fromXml(binaryList({dictionaryOfOne(1, 2), ascii("k"), ascii("caf\xe9")}), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(
        PropertyList::fromXml(binaryList({dictionaryOfOne(1, 2), ascii("k\xff"), ascii("x")}), &error));
    EXPECT_FALSE(error.empty());
}

TEST(PropertyListText, WritersRefuseTextTheyCannotHoldWholeAndLeaveTheFileAlone) {
    using namespace std::string_literals;
    // Each breaks the rule in its own way: a NUL, a byte UTF-8 never uses, a sequence cut short,
    // an overlong form, a surrogate and a code point above U+10FFFF.
    const std::string bad[] = {"ab\0cd"s,      "\xff",     "caf\xe9",         "\xc0\x80",
                               "\xed\xa0\x80", "\xe2\x82", "\xf4\x90\x80\x80"};
    TemporaryDirectory dir;
    const fs::path file = dir / "feed.plist";
    // A valid list is in place first, so the refused writes below have something they could
    // damage.
    ASSERT_FALSE(
        PropertyList::writeFile(file, PropertyValue(PropertyValue::Dictionary{{"kept", PropertyValue(1)}})));
    const auto before = PropertyList::readFile(file);
    ASSERT_TRUE(before.has_value());
    for (const std::string& text : bad) {
        // Names the case by its size, because the text itself would garble the test's output.
        const std::string shown = "text of " + std::to_string(text.size()) + " bytes";
        // The bad text comes second, after a good one, so a writer that stops halfway would have
        // output to give back.
        const PropertyValue asValue(PropertyValue::Array{PropertyValue("fine"), PropertyValue(text)});
        const PropertyValue asKey(PropertyValue::Dictionary{{text, PropertyValue(1)}});
        const PropertyValue nested(PropertyValue::Dictionary{{"a", PropertyValue::Array{asKey}}});
        for (const PropertyValue* value : {&asValue, &asKey, &nested}) {
            std::string error;
            EXPECT_EQ(PropertyList::toXml(*value, &error), "") << shown;
            EXPECT_FALSE(error.empty()) << shown;
            // Cleared so that the message from toXml can't satisfy the check on toBinary.
            error.clear();
            EXPECT_EQ(PropertyList::toBinary(*value, &error), "") << shown;
            EXPECT_FALSE(error.empty()) << shown;
            EXPECT_TRUE(PropertyList::writeFile(file, *value)) << shown;
            EXPECT_EQ(PropertyList::readFile(file), before) << shown;
        }
        EXPECT_FALSE(PropertyList::isText(text)) << shown;
    }
    // After 7 texts times 3 values, 21 refused writes, the folder still holds just the list
    // itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(PropertyListText, Utf8TextSurvivesBothFormsWhole) {
    // Includes U+FFFD, which is valid text although decoders use it to mark errors, and U+10FFFF,
    // the last code point there is.
    const std::string texts[] = {
        "", "plain", "\u00e9t\u00e9", "\xf0\x9f\x8e\xb9 keys", "\xef\xbf\xbd", "\xf4\x8f\xbf\xbf"};
    for (const std::string& text : texts) {
        EXPECT_TRUE(PropertyList::isText(text));
        // The "k" in front keeps the key from being empty for the first text.
        const PropertyValue value(PropertyValue::Dictionary{{"k" + text, PropertyValue(text)}});
        EXPECT_EQ(PropertyList::fromXml(PropertyList::toXml(value)), value) << text;
        EXPECT_EQ(PropertyList::fromXml(PropertyList::toBinary(value)), value) << text;
    }
}

// User defaults refuse such text at the setter, so one bad value never stops the suite being saved.
TEST(PropertyListText, UserDefaultsRefuseTextTheirFileCannotHold) {
    using namespace std::string_literals;
    TemporaryDirectory dir;
    orvane::platform::foundation::UserDefaults defaults("text-test", dir / "defaults.plist");
    EXPECT_FALSE(defaults.setString("name", "caf\xe9.mdsl"));
    EXPECT_FALSE(defaults.setString("na\0me"s, "x"));
    // The bad text sits inside an array, so the setter has to look through the whole value.
    EXPECT_FALSE(defaults.setObject("list", PropertyValue(PropertyValue::Array{PropertyValue("a\0b"s)})));
    // A refused value isn't kept in memory either, so what can be read matches what can be saved.
    EXPECT_FALSE(defaults.stringForKey("name").has_value());
    EXPECT_FALSE(defaults.objectForKey("list").has_value());
    EXPECT_TRUE(defaults.setString("name", "caf\u00e9.mdsl"));
    // The first object is still alive and nobody asked it to save, so the new one finds the name
    // only if the setter has already written the file.
    orvane::platform::foundation::UserDefaults again("text-test", dir / "defaults.plist");
    EXPECT_EQ(again.stringForKey("name"), "caf\u00e9.mdsl");
}

} // namespace
