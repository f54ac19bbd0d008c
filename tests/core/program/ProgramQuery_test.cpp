// Program queries over identity records, used through std::function as the program layers hold them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "core/program/ProgramQuery.h"

namespace {

using namespace vesk::uilayer;

using Predicate = std::function<bool(const TotalDescriptor&)>;

// The Macro fields and the version are the same in each record, so records differ only by the five
// arguments. A test that needs other storage values overwrites them afterwards.
TotalDescriptor Program(int presetType, int category, PackageDescriptor package, std::string name,
                        std::string variation = "") {
    TotalDescriptor t;
    t.Macro.Instrument = 4;
    t.Macro.Index = {7, 1};
    t.Program.Version = 3;
    t.Program.PresetType = presetType;
    t.Program.CategoryID = category;
    t.Program.Package = package;
    t.Program.ProgramName = std::move(name);
    t.Program.VariationName = std::move(variation);
    return t;
}

// Built once, on the first call. The number after each row is its index, which the expected lists
// below use, so a row added in the middle shifts them. Rows 0 to 2 have names that differ only in
// case or a trailing blank, and packages {1, 4} and {4, 1} hold the same numbers swapped.
const std::vector<TotalDescriptor>& ProgramLibrary() {
    static const std::vector<TotalDescriptor> programs = {
        Program(0, 1, {1, 1}, "Grand", "Bright"), // 0
        Program(1, 3, {1, 4}, "grand", ""),       // 1
        Program(1, 2, {4, 1}, "Grand ", "Warm"),  // 2
        Program(0, 3, {1, 4}, "", "bright"),      // 3
        Program(1, 3, {1, 4}, "Organ", "Warm"),   // 4
        Program(2, 10, {1, 1}, "Mine", ""),       // 5
    };
    return programs;
}

// Collects indices in ascending order, so the expected lists must be ascending too.
std::vector<int> Matches(const Predicate& p) {
    std::vector<int> hits;
    for (std::size_t i = 0; i < ProgramLibrary().size(); ++i) {
        if (p(ProgramLibrary()[i])) {
            hits.push_back(static_cast<int>(i));
        }
    }
    return hits;
}

struct QueryCase {
    const char* what;
    Predicate query;
    std::vector<int> expected;
};

TEST(ProgramQuery, MatchesExactlyTheWantedPrograms) {
    // A combined row expects the intersection of its halves: preset type 1 gives {1, 2, 4},
    // category 3 gives {1, 3, 4}, together {1, 4}.
    const std::vector<QueryCase> cases = {
        {"name exact, case and blanks matter", ProgramNameQuery("Grand"), {0}},
        {"empty name", ProgramNameQuery(""), {3}},
        {"variation", VariationNameQuery("Warm"), {2, 4}},
        {"empty variation", VariationNameQuery(""), {1, 5}},
        {"variation case", VariationNameQuery("bright"), {3}},
        {"preset type", PresetTypeQuery(1), {1, 2, 4}},
        {"category", CategoryQuery(3), {1, 3, 4}},
        {"package (1,4)", PackageQuery({1, 4}), {1, 3, 4}},
        {"package (4,1)", PackageQuery({4, 1}), {2}},
        {"preset type and category",
         CombinedQuery<PresetTypeQuery, CategoryQuery>(PresetTypeQuery(1), CategoryQuery(3)),
         {1, 4}},
        {"preset type and package",
         CombinedQuery<PresetTypeQuery, PackageQuery>(PresetTypeQuery(0), PackageQuery({1, 1})),
         {0}},
        {"name and package",
         CombinedQuery<ProgramNameQuery, PackageQuery>(ProgramNameQuery("Organ"), PackageQuery({1, 4})),
         {4}},
    };
    for (const QueryCase& c : cases) {
        EXPECT_EQ(Matches(c.query), c.expected) << c.what;
    }
}

TEST(ProgramQuery, CombinedQueryNeedsBothHalves) {
    // Being const, the query must be callable without changing its state. The first two records
    // below each fail exactly one half.
    const CombinedQuery<PresetTypeQuery, CategoryQuery> q(PresetTypeQuery(1), CategoryQuery(3));
    EXPECT_FALSE(q(Program(1, 2, {1, 1}, "x")));
    EXPECT_FALSE(q(Program(0, 3, {1, 1}, "x")));
    EXPECT_TRUE(q(Program(1, 3, {1, 1}, "x")));
}

TEST(ProgramQuery, IgnoresStorageAndVersionAndOwnsItsValue) {
    std::string wanted = "Grand";
    Predicate p = ProgramNameQuery(wanted);
    // Changed after the query was built: a query that only referred to the string would now look
    // for "Other".
    wanted = "Other";
    TotalDescriptor t = Program(0, 1, {1, 1}, "Grand");
    // Both values differ from those the helper fills in, and the name must still match.
    t.Macro = {5, {99, 0}};
    t.Program.Version = 42;
    EXPECT_TRUE(p(t));
    // Copying the std::function copies the query it holds, so the copy must match on its own.
    Predicate copy = p;
    EXPECT_TRUE(copy(t));
}

} // namespace
