// The stored program name codec: worked examples, length caps, and a seeded random run over
// arbitrary bytes (run under the sanitizers by CI).
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>

#include "core/program/KnownPackages.h"
#include "core/program/ProgramDescriptor.h"
#include "core/program/TotalDescriptor.h"

namespace {

using vesk::uilayer::AddEscapement;
using vesk::uilayer::EncodeName;
using vesk::uilayer::PackageDescriptor;
using vesk::uilayer::ProgramDescriptor;
using vesk::uilayer::StoredProgramName;
using vesk::uilayer::StoredVariationName;

// Takes the fields in the order in which the stored text holds them, so a case can be read side by
// side with its string.
ProgramDescriptor Make(int version, int presetType, int category, int company, int package, std::string name,
                       std::string variation) {
    ProgramDescriptor d;
    d.Version = version;
    d.PresetType = presetType;
    d.CategoryID = category;
    d.Package = {company, package};
    d.ProgramName = std::move(name);
    d.VariationName = std::move(variation);
    return d;
}

struct DecodeCase {
    const char* stored;
    ProgramDescriptor expected;
};
// Lets the test framework print the stored text of a failing case instead of the raw bytes of the
// struct. It has to stand in the namespace of the type to be found.
std::ostream& operator<<(std::ostream& os, const DecodeCase& c) {
    return os << '"' << c.stored << '"';
}

class DecodeNameTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeNameTest, Decodes) {
    EXPECT_EQ(ProgramDescriptor::DecodeName(GetParam().stored), GetParam().expected);
}

// The first six '#' separate seven fields, and later ones belong to the variation name. With fewer
// than six, nothing is taken over, not even the numbers already present. Numbers allow leading
// blanks and a sign and stop at the first foreign character: "12abc" gives 12, "0x5" gives 0, and
// values beyond the int range are held at its ends. Fields are split before escapes are resolved,
// which is why "A$sB" can carry a '#' without ending the name. A bad escape spoils only its own
// name.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeNameTest,
    ::testing::Values(DecodeCase{"", ProgramDescriptor{}}, DecodeCase{"1#0#3#1#4#A", ProgramDescriptor{}},
                      DecodeCase{"1#0#3#1#4#A$sB#C", Make(1, 0, 3, 1, 4, "A#B", "C")},
                      DecodeCase{"x#y#z#a#b#N#V", Make(0, 0, 0, 0, 0, "N", "V")},
                      DecodeCase{"1#2#3#4#5#Name#Var#iation", Make(1, 2, 3, 4, 5, "Name", "Var#iation")},
                      DecodeCase{" -7#+2#12abc#0x5#-0#P$$Q#", Make(-7, 2, 12, 0, 0, "P$Q", "")},
                      DecodeCase{"######", ProgramDescriptor{}},
                      DecodeCase{"99999999999#-99999999999#1#1#1#a#b",
                                 Make(2147483647, -2147483647 - 1, 1, 1, 1, "a", "b")},
                      DecodeCase{"1#0#3#1#4#Bad$xName#Keep$", Make(1, 0, 3, 1, 4, "", "")},
                      DecodeCase{"1#0#3#1#4#Ok$$Then$qLost#V", Make(1, 0, 3, 1, 4, "Ok$", "V")}));

struct EscapeCase {
    const char* escaped;
    const char* plain;
};
std::ostream& operator<<(std::ostream& os, const EscapeCase& c) {
    return os << '"' << c.escaped << '"';
}

class RemoveEscapementTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(RemoveEscapementTest, Unescapes) {
    EXPECT_EQ(ProgramDescriptor::RemoveEscapement(GetParam().escaped), GetParam().plain);
}

// "$s" stands for '#' and "$$" for '$'. Plain text is kept only once the escape after it proves
// valid or the text ends: in "ab$sc$xdef$$g" the "ab" and '#' are already kept when "$x" is met,
// so "c" and all that follows is lost. A lone '$' at the end counts as unknown too, and the letter
// is case-sensitive.
INSTANTIATE_TEST_SUITE_P(Cases, RemoveEscapementTest,
                         ::testing::Values(EscapeCase{"", ""}, EscapeCase{"plain", "plain"},
                                           EscapeCase{"a$sb$$c", "a#b$c"}, EscapeCase{"$s", "#"},
                                           EscapeCase{"$$$$", "$$"},
                                           // An unknown escape drops its own segment and the rest.
                                           EscapeCase{"ab$sc$xdef$$g", "ab#"}, EscapeCase{"ab$", ""},
                                           EscapeCase{"ab$$cd$", "ab$"}, EscapeCase{"$S", ""}));

TEST(ProgramName, EncodesTheWorkedExampleBackToTheSameText) {
    const ProgramDescriptor d = ProgramDescriptor::DecodeName("1#0#3#1#4#A$sB#C");
    EXPECT_EQ(EncodeName(d), "1#0#3#1#4#A$sB#C");
    // Both name separators are written even when the names are empty; without them decoding would
    // count too few fields.
    EXPECT_EQ(EncodeName(ProgramDescriptor{}), "0#0#0#0#0##");
    EXPECT_EQ(EncodeName(Make(-2, 1, 13, 5, 7, "x", "y")), "-2#1#13#5#7#x#y");
}

TEST(ProgramName, DollarSignsSurviveTheRoundTrip) {
    const ProgramDescriptor d = Make(1, 1, 2, 1, 9, "Cash $ Keys", "$#$");
    const std::string stored = EncodeName(d);
    // The variation "$#$" becomes "$$", "$s", "$$". Reading from the left in pairs brings it back
    // without doubt about which '$' starts an escape.
    EXPECT_EQ(stored, "1#1#2#1#9#Cash $$ Keys#$$$s$$");
    EXPECT_EQ(ProgramDescriptor::DecodeName(stored), d);
    EXPECT_EQ(AddEscapement("a#$b"), "a$s$$b");
}

struct CutCase {
    std::string name;
    std::string variation;
    std::string expectedName;      // the decoded program name after the cut
    std::string expectedVariation; // the decoded variation name after the cut
};
std::ostream& operator<<(std::ostream& os, const CutCase& c) {
    return os << '"' << c.name << "\" / \"" << c.variation << '"';
}

class NameCutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(NameCutTest, CutsEscapedNames) {
    const CutCase& c = GetParam();
    const std::string stored = EncodeName(Make(1, 0, 1, 1, 1, c.name, c.variation));
    // Holds for every case because the names are cut to 32 and 24 characters in escaped form
    // before they are joined.
    EXPECT_LT(stored.size(), 96u);
    const ProgramDescriptor back = ProgramDescriptor::DecodeName(stored);
    EXPECT_EQ(back.ProgramName, c.expectedName);
    EXPECT_EQ(back.VariationName, c.expectedVariation);
}

// The lengths lie one or two below the limits of 32 for program names and 24 for variation names,
// so whatever is appended falls right across the cut.
const std::string k40(40, 'a');
const std::string k31(31, 'b');
const std::string k30(30, 'c');
const std::string k23(23, 'd');
const std::string k22(22, 'e');

// The limits apply to escaped bytes. After 31 letters a "$$" would fill bytes 32 and 33, so it is
// dropped whole; after 30 letters it fills 31 and 32 and stays. The same goes for multi-byte
// characters: four bytes after 28 letters end exactly at 32 and are kept, after 29 letters they
// would end at 33 and are dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameCutTest,
    ::testing::Values(
        // 40 letters keep their first 32.
        CutCase{k40, "", std::string(32, 'a'), ""},
        // The escaped form's 32nd character starts "$$": the name is stored as 31 characters.
        CutCase{k31 + "$tail", "", k31, ""}, CutCase{k31 + "#tail", "", k31, ""},
        // The 31st and 32nd characters form one complete escape: it stays.
        CutCase{k30 + "$tail", "", k30 + "$", ""}, CutCase{k30 + "#tail", "", k30 + "#", ""},
        CutCase{"", std::string(30, 'v'), "", std::string(24, 'v')}, CutCase{"", k23 + "#more", "", k23},
        CutCase{"", k22 + "$more", "", k22 + "$"}, CutCase{k31 + "$", k23 + "$", k31, k23},
        // Multi-byte characters are kept whole or dropped whole, never split.
        CutCase{k31 + "\xC3\xA9", "", k31, ""}, CutCase{k30 + "\xE2\x82\xAC", "", k30, ""},
        CutCase{std::string(29, 'f') + "\xF0\x9F\x98\x80", "", std::string(29, 'f'), ""},
        CutCase{std::string(28, 'f') + "\xF0\x9F\x98\x80x", "", std::string(28, 'f') + "\xF0\x9F\x98\x80",
                ""},
        CutCase{"", k22 + "\xC3\xA9x", "", k22 + "\xC3\xA9"}, CutCase{"", k23 + "\xC3\xA9", "", k23}));

TEST(ProgramName, StoredFormShowsWhichNamesCollideOnceCut) {
    // Two names that differ only after the 32nd stored byte read back the same once stored.
    const std::string a = k31 + "$x";
    const std::string b = k31 + "#y";
    EXPECT_NE(a, b);
    // Escaped, both have their pair at bytes 32 and 33, so each is cut back to the 31 letters
    // before it.
    EXPECT_EQ(StoredProgramName(a), StoredProgramName(b));
    EXPECT_EQ(StoredProgramName(a), k31);
    // A name that fits its field comes back unchanged, escapes and multi-byte characters included.
    for (const std::string& fits : {std::string("a#b$"), std::string(16, '$'), k30 + "\xC3\xA9"}) {
        EXPECT_EQ(StoredProgramName(fits), fits);
    }
    EXPECT_EQ(StoredVariationName(k23 + "\xC3\xA9"), k23);
    const ProgramDescriptor d = Make(1, 2, 3, 4, 5, a, "v");
    // The helper must predict exactly what encoding and decoding leave of a name, since callers
    // can compare names through it without building a record.
    EXPECT_EQ(ProgramDescriptor::DecodeName(EncodeName(d)).ProgramName, StoredProgramName(a));
}

TEST(ProgramName, LongestNamesAndIntegersStillFitTheField) {
    const std::string name(40, '#');
    // Names are cut, but integers are not. Five times 11 characters, six separators and 32 + 24
    // for the names make 117, which is over the limit, so encoding throws instead of shortening a
    // number.
    EXPECT_THROW(EncodeName(Make(-2147483647 - 1, -2147483647 - 1, -2147483647 - 1, -2147483647 - 1,
                                 -2147483647 - 1, name, name)),
                 std::length_error);
    const std::string stored = EncodeName(Make(1234, 2, 13, 5, 41, name, name));
    EXPECT_LT(stored.size(), 96u);
    // Forty '#' become 80 escaped characters; 32 of them hold 16 whole pairs, and 24 hold 12.
    EXPECT_EQ(ProgramDescriptor::DecodeName(stored).ProgramName, std::string(16, '#'));
    EXPECT_EQ(ProgramDescriptor::DecodeName(stored).VariationName, std::string(12, '#'));
}

// Random texts over an alphabet rich in separators and escapes.
std::string RandomText(std::mt19937& rng, std::size_t maxLength) {
    // The array is built from single characters and has no terminator, so its last index is sizeof
    // - 1 and '\0' is an ordinary pick. '#' and '$' appear twice to make separators and escapes
    // more frequent.
    static const char kAlphabet[] = {'#', '$', 's', '$', '#', 'a', 'Z', ' ', '\0', '\xff', '\n', '1', '-'};
    std::uniform_int_distribution<std::size_t> length(0, maxLength);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 1);
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::string s(length(rng), ' ');
    for (char& c : s) {
        // About a quarter of the characters are drawn from all 256 byte values, which also brings
        // in broken multi-byte sequences.
        c = rng() % 4 == 0 ? static_cast<char>(anyByte(rng)) : kAlphabet[pick(rng)];
    }
    return s;
}

TEST(ProgramNameFuzz, DecodingArbitraryBytesStaysInBounds) {
    std::mt19937 rng(20261214);
    for (int i = 0; i < 40000; ++i) {
        const std::string input = RandomText(rng, 130);
        const std::string plain = ProgramDescriptor::RemoveEscapement(input);
        // An escape turns two characters into one and a bad one removes text, so decoding can
        // never make the text longer.
        ASSERT_LE(plain.size(), input.size());
        const ProgramDescriptor d = ProgramDescriptor::DecodeName(input);
        ASSERT_LE(d.ProgramName.size() + d.VariationName.size(), input.size());
    }
}

TEST(ProgramNameFuzz, EncodedNamesDecodeToPrefixesOfTheOriginals) {
    std::mt19937 rng(7);
    // Negative numbers remain possible after the remainder below, so signs are covered too. The
    // longest numbers, separators and cut names add up to 78 characters, so encoding has no cause
    // to throw in this run.
    std::uniform_int_distribution<int> smallInt(-1000, 100000);
    for (int i = 0; i < 20000; ++i) {
        const ProgramDescriptor d =
            Make(smallInt(rng), smallInt(rng) % 3, smallInt(rng) % 14, smallInt(rng) % 6, smallInt(rng) % 42,
                 RandomText(rng, 45), RandomText(rng, 35));
        const std::string stored = EncodeName(d);
        ASSERT_LT(stored.size(), 96u);
        const ProgramDescriptor back = ProgramDescriptor::DecodeName(stored);
        ASSERT_EQ(back.Version, d.Version);
        ASSERT_EQ(back.PresetType, d.PresetType);
        ASSERT_EQ(back.CategoryID, d.CategoryID);
        ASSERT_EQ(back.Package, d.Package);
        // True only if the decoded name is a prefix of the original: an added or altered
        // character, or a decoded name longer than the original, makes compare return something
        // other than 0.
        ASSERT_EQ(d.ProgramName.compare(0, back.ProgramName.size(), back.ProgramName), 0) << stored;
        ASSERT_EQ(d.VariationName.compare(0, back.VariationName.size(), back.VariationName), 0) << stored;
        // Cuts only ever drop what does not fit: at least 31 escaped (so 15 plain) characters survive.
        ASSERT_GE(back.ProgramName.size(), std::min<std::size_t>(d.ProgramName.size(), 15)) << stored;
        ASSERT_GE(back.VariationName.size(), std::min<std::size_t>(d.VariationName.size(), 11)) << stored;
        // When both escaped names are within their limits nothing may be lost, so the whole record
        // has to come back equal.
        if (AddEscapement(d.ProgramName).size() <= 32 && AddEscapement(d.VariationName).size() <= 24) {
            ASSERT_EQ(back, d) << stored;
        }
    }
}

TEST(KnownPackages, ListsFiftyDistinctPackagesInRegistrationOrder) {
    const std::vector<PackageDescriptor> packages = vesk::uilayer::GetPackages();
    ASSERT_EQ(packages.size(), 50u);
    EXPECT_EQ(packages.front(), (PackageDescriptor{1, 1}));
    // Positions 0, 8, 18 and the last one pin the order. Company 1 stands at both ends, so sorting
    // the list by company would break it.
    EXPECT_EQ(packages[8], (PackageDescriptor{2, 1}));
    EXPECT_EQ(packages[18], (PackageDescriptor{3, 1}));
    EXPECT_EQ(packages.back(), (PackageDescriptor{1, 41}));
    std::set<std::pair<int, int>> distinct;
    for (const PackageDescriptor& p : packages) {
        distinct.insert({p.CompanyID, p.PackageID});
    }
    // The set merges equal pairs, so a size of 50 proves that no package is listed twice.
    EXPECT_EQ(distinct.size(), 50u);
    EXPECT_FALSE(distinct.count({1, 3}));
    EXPECT_FALSE(distinct.count({1, 36}));
}

TEST(TotalDescriptor, IsAPlainValue) {
    vesk::uilayer::TotalDescriptor t;
    EXPECT_EQ(t.Macro.Instrument, 0);
    EXPECT_EQ(t.Macro.Index.number, 0);
    EXPECT_EQ(t.Macro.Index.bank, 0);
    t.Program.ProgramName = "Grand";
    vesk::uilayer::TotalDescriptor copy = t;
    copy.Program.ProgramName += " Hall";
    // Appending to the copy must not reach the original, which shows that the two share no name
    // storage.
    EXPECT_EQ(t.Program.ProgramName, "Grand");
}

} // namespace
