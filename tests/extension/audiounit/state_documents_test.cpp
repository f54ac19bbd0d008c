// The three saved documents: byte-exact against files written by hand from the format's rules, read
// back to the same values, and damaged or hostile documents refused whole.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "extension/audiounit/OrvaneAUv3StateDocuments.h"

namespace {

using namespace orvane::extension;

// Binary mode keeps line ends untranslated, which a byte comparison needs. A file that cannot be
// opened gives an empty string, and the comparisons then fail.
std::string golden(const std::string& name) {
    std::ifstream in(std::string(ORVANE_SOURCE_DIR) + "/tests/extension/audiounit/golden/" + name,
                     std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The values are chosen to be awkward for a writer: the name has quotes and a slash that test
// escaping, and 0.1f has no exact binary form. Index is {number, bank}, here program 2 of bank 0.
OrvaneFullState fullState() {
    OrvaneFullState s;
    s.descriptor.Macro.Instrument = 1;
    s.descriptor.Macro.Index = {2, 0};
    s.descriptor.Program.Version = 1;
    s.descriptor.Program.PresetType = 0;
    s.descriptor.Program.CategoryID = 3;
    s.descriptor.Program.Package = {1, 1};
    s.descriptor.Program.ProgramName = "Warm \"Tine\" / 2";
    s.descriptor.Program.VariationName = "Soft";
    s.parameters = {0.5f, 0.1f, 1.0f, 0.0f};
    return s;
}

TEST(StateDocuments, WrittenByteForByteAsTheFormatSays) {
    EXPECT_EQ(WriteFullState(fullState()), golden("full_state.json"));
    // A binding is {instrument type, parameter index, CC number}, so {0, 6, 11} ties CC 11 to
    // parameter 6 of instrument 0.
    EXPECT_EQ(WriteGlobalState({441.5f, {{0, 6, 11}, {5, 1, 20}}}), golden("global_state.json"));
    EXPECT_EQ(WriteGlobalState({440.0f, {}}), golden("global_state_empty.json"));
    EXPECT_EQ(WriteCCAssignFile({{1, 10, 11}, {3, 1, 100}}), golden("user_cc_assign.json"));
}

TEST(StateDocuments, ReadBackToTheSameValues) {
    const auto full = ReadFullState(golden("full_state.json"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->descriptor.Macro, fullState().descriptor.Macro);
    EXPECT_EQ(full->descriptor.Program, fullState().descriptor.Program);
    // Exact equality means the text carries enough digits to give back the very same float, 0.1f
    // included.
    EXPECT_EQ(full->parameters, fullState().parameters);
    EXPECT_EQ(WriteFullState(*full), golden("full_state.json"));

    const auto global = ReadGlobalState(golden("global_state.json"));
    ASSERT_TRUE(global);
    EXPECT_EQ(global->masterTune, 441.5f);
    EXPECT_EQ(global->ccAssigns, (std::vector<OrvaneCCAssignInfo>{{0, 6, 11}, {5, 1, 20}}));

    const auto file = ReadCCAssignFile(golden("user_cc_assign.json"));
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, (std::vector<OrvaneCCAssignInfo>{{1, 10, 11}, {3, 1, 100}}));
}

// Changes the first occurrence only, which matters for keys that a document repeats, such as the
// class version. The check is an EXPECT because a fatal assertion cannot be used in a function
// that returns a value. A missing search text fails the test and returns the input unchanged.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(StateDocuments, UnreadableFullStates) {
    const std::string good = golden("full_state.json");
    // Apart from the hand-written texts, each case damages one thing in a good document, so a
    // refusal can be traced to that rule. 2147483648 is one more than a signed 32-bit integer
    // holds, and 6 is the first instrument type past the valid 0 to 5. The nested arrays would
    // make a reader that recurses without a limit run out of stack.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"not JSON", "kernel"},
        {"array at the top", "[1, 2]"},
        {"no root", "{\"other\": {}}"},
        {"cut short", good.substr(0, good.size() / 2)},
        {"integer written with a fraction", replaced(good, "\"macroNumber\": 2", "\"macroNumber\": 2.0")},
        {"integer beyond 32 bits", replaced(good, "\"macroNumber\": 2", "\"macroNumber\": 2147483648")},
        {"member missing", replaced(good, "\"macroBank\": 0,", "")},
        {"version missing", replaced(good, "\"cereal_class_version\": 0,", "")},
        {"negative version", replaced(good, "\"cereal_class_version\": 0", "\"cereal_class_version\": -1")},
        {"string where a number belongs", replaced(good, "\"macroBank\": 0", "\"macroBank\": \"0\"")},
        {"number where a string belongs", replaced(good, "\"Soft\"", "7")},
        {"instrument type too large",
         replaced(good, "\"macroInstrumentType\": 1", "\"macroInstrumentType\": 6")},
        {"negative instrument type",
         replaced(good, "\"macroInstrumentType\": 1", "\"macroInstrumentType\": -1")},
        {"parameter not a number", replaced(good, "0.5,", "\"x\",")},
        {"parameter not finite", replaced(good, "0.5,", "NaN,")},
        {"parameters not an array", replaced(replaced(good, "[", "{"), "]", "}")},
        {"deep nesting", std::string(100000, '[') + std::string(100000, ']')},
        {"deep nesting inside an object",
         "{\"root\": " + std::string(5000, '[') + std::string(5000, ']') + "}"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(ReadFullState(c.text)) << c.what;
    }
    // Members in another order and unknown members are fine; values outside 0..1 are clamped.
    auto reordered = ReadFullState(
        replaced(replaced(good, "\"macroBank\": 0,", "\"extra\": [1, {\"a\": 2}],"),
                 "\"cereal_class_version\": 0,", "\"cereal_class_version\": 0, \"macroBank\": 1,"));
    // The original macroBank was replaced by an unknown member and written again elsewhere with
    // the value 1. Reading 1 shows that members are found by name, not by position.
    ASSERT_TRUE(reordered);
    EXPECT_EQ(reordered->descriptor.Macro.Index.bank, 1);
    auto clamped = ReadFullState(replaced(good, "0.5,", "7.5,"));
    ASSERT_TRUE(clamped);
    // 7.5 is brought down to 1 and the document is accepted, unlike a value that is not finite,
    // which refuses the whole document.
    EXPECT_EQ(clamped->parameters[0], 1.0f);
}

TEST(StateDocuments, GlobalStateVersionsAndBindings) {
    const std::string good = golden("global_state.json");
    // Version 0 carries no bindings, and the master tune is left to the restorer to clamp.
    const auto old = ReadGlobalState(replaced(
        replaced(good, "\"cereal_class_version\": 1", "\"cereal_class_version\": 0"), "441.5", "470"));
    ASSERT_TRUE(old);
    // 470 comes back exactly as written, so whoever applies the value has to limit it.
    EXPECT_EQ(old->masterTune, 470.0f);
    // The text still lists its bindings. The version number alone decides that they are not read.
    EXPECT_TRUE(old->ccAssigns.empty());
    // Bindings out of range are left out: CC 0 can never fire, 120 and up are never bindable, an
    // instrument or parameter that does not exist.
    for (const char* bad : {"\"ccValue\": 0", "\"ccValue\": 120", "\"ccValue\": 32", "\"ccValue\": -3"}) {
        // Only the first binding is damaged. The document still reads, and the second binding, {5,
        // 1, 20}, survives on its own. 32 is refused as well, although it lies between the limits
        // 0 and 120.
        const auto g = ReadGlobalState(replaced(good, "\"ccValue\": 11", bad));
        ASSERT_TRUE(g) << bad;
        EXPECT_EQ(g->ccAssigns, (std::vector<OrvaneCCAssignInfo>{{5, 1, 20}})) << bad;
    }
    for (const char* bad : {"\"instType\": 6", "\"paramIndex\": 13"}) {
        // Character 0 of each text is a quote, so character 1 tells instType from paramIndex and
        // selects which member of the first binding to replace.
        const auto g =
            ReadGlobalState(replaced(good, bad[1] == 'i' ? "\"instType\": 0" : "\"paramIndex\": 6", bad));
        ASSERT_TRUE(g) << bad;
        EXPECT_EQ(g->ccAssigns.size(), 1u) << bad;
    }
    // The document's own version is 1, so the first version 0 belongs to a binding. A binding with
    // a missing member refuses the whole document, whereas one with an out-of-range value is
    // merely dropped.
    EXPECT_FALSE(ReadGlobalState(replaced(good, "\"cereal_class_version\": 0,", "")))
        << "first binding unversioned";
    EXPECT_FALSE(ReadGlobalState(replaced(good, "441.5", "\"tune\"")));
    EXPECT_FALSE(ReadGlobalState(replaced(good, "441.5", "Infinity")));
    // A misspelt member name counts as a missing member, so the file is refused instead of being
    // read as an empty list.
    EXPECT_FALSE(ReadCCAssignFile(replaced(golden("user_cc_assign.json"), "\"assigns\"", "\"assign\"")));
}

// Random damage to every document: a read either fails or gives values inside their ranges.
TEST(StateDocuments, MutatedDocumentsReadSafely) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(7);
    const std::string sources[] = {golden("full_state.json"), golden("global_state.json"),
                                   golden("user_cc_assign.json")};
    // Rich in JSON punctuation, digits and the letters of null and true, so edits often give text
    // that is nearly valid. The doubled backslash stands for one backslash character, which can
    // form or break escapes.
    const char alphabet[] = "{}[]\",:0123456789.-eE \\nulltrue";
    int readable = 0;
    for (int round = 0; round < 10000; ++round) {
        std::string text = sources[round % 3];
        const int edits = 1 + static_cast<int>(random() % 3);
        // Erasing may leave nothing, and the position below is a remainder by the text's size, so
        // an empty text has to end the loop.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = random() % text.size();
            switch (random() % 3) {
            case 0:
                // sizeof counts the terminating null, and subtracting 1 keeps it out of the
                // choice.
                text[at] = alphabet[random() % (sizeof alphabet - 1)];
                break;
            case 1:
                // Asks for 1 to 8 characters. std::string::erase stops at the end of the text, so
                // a position near the end needs no extra check.
                text.erase(at, 1 + random() % 8);
                break;
            default:
                text.insert(at, 1, alphabet[random() % (sizeof alphabet - 1)]);
                break;
            }
        }
        // All three readers get every text, so each also meets documents of the other two kinds,
        // and one round can add more than 1 to the count.
        if (const auto full = ReadFullState(text)) {
            ++readable;
            ASSERT_GE(full->descriptor.Macro.Instrument, 0);
            ASSERT_LT(full->descriptor.Macro.Instrument, 6);
            for (float p : full->parameters) {
                // Written as a positive range test so that NaN fails it too, since every ordered
                // comparison with NaN is false.
                ASSERT_TRUE(p >= 0.0f && p <= 1.0f);
            }
        }
        if (const auto global = ReadGlobalState(text)) {
            ++readable;
            ASSERT_TRUE(std::isfinite(global->masterTune));
            for (const auto& a : global->ccAssigns) {
                // Bindings are held to the same predicate in both formats, so a damaged one must
                // have been dropped or have refused the document.
                ASSERT_TRUE(IsRestorableCCAssign(a));
            }
        }
        if (const auto file = ReadCCAssignFile(text)) {
            ++readable;
            for (const auto& a : *file) {
                ASSERT_TRUE(IsRestorableCCAssign(a));
            }
        }
    }
    // Guards against an empty success: if each mutation were refused, none of the range checks
    // above would have run.
    EXPECT_GT(readable, 0);
}

} // namespace
