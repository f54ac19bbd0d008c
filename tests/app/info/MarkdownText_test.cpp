// Markdown as formatted text: the block forms and inline forms read from a text, and the view that
// wraps the result at words within its width.
#include "app/info/MarkdownText.h"

#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace vesk::bramel::markdown;

namespace {

// A block in a short written form: kind, level, marker and the text of its spans (code: lines joined by '|').
std::string describe(const Block& block) {
    // The span texts are run together without their styles, so the block cases say nothing about
    // bold, links or code spans; the inline cases compare those.
    std::string text;
    for (const Span& span : block.spans)
        text += span.text;
    switch (block.kind) {
    case BlockKind::Heading:
        return "H" + std::to_string(block.level) + " " + text;
    case BlockKind::Paragraph:
        return "P" + std::to_string(block.level) + " " + text;
    case BlockKind::ListItem:
        return "L" + std::to_string(block.level) + " " + block.marker + " " + text;
    case BlockKind::Quote:
        return "Q " + text;
    case BlockKind::Rule:
        return "R";
    case BlockKind::Code: {
        // A bar goes before each line but the first, so an empty line inside a code block shows as
        // two bars in a row: the lines "make run   # play", "" and "make test" become "make run
        // # play||make test".
        std::string lines;
        for (std::size_t i = 0; i < block.lines.size(); ++i)
            lines += (i > 0 ? "|" : "") + block.lines[i];
        return "C " + lines;
    }
    }
    // Reached only by a kind that has no case above, since each case returns; such a block then
    // fails its comparison as "?".
    return "?";
}

// One row of the block table: a Markdown source and the blocks expected from it, in order and in
// the form that describe() writes.
struct BlockCase {
    const char* name;
    const char* markdown;
    std::vector<std::string> blocks;
};

// The number after P is the nesting level, not a count: "more of it", indented under an item, is
// P1, while "after" is back at P0. Near misses are listed beside the real forms, so "#NoSpace" has
// to stay a paragraph with its mark. Item markers are expected in their shown form, which is why
// "2)" is written "2." here and the nested bullet differs from the outer one.
const BlockCase kBlockCases[] = {
    {"HeadingsOfEveryForm",
     "# One\n## Two ##\n###### Six\n#NoSpace\n\nTitle\n=====\nSub\n---",
     {"H1 One", "H2 Two", "H6 Six", "P0 #NoSpace", "H1 Title", "H2 Sub"}},
    {"SoftLineBreaksJoinAParagraph",
     "one line\nand the next\n\nanother",
     {"P0 one line and the next", "P0 another"}},
    {"HardBreaks", "two spaces  \nbackslash\\\nend", {"P0 two spaces\nbackslash\nend"}},
    {"BulletsWithContinuationAndNesting",
     "- first item\n  goes on\n- second\n  - nested\n    deeper text\n- third",
     {"L0 \u2022 first item goes on", "L0 \u2022 second", "L1 \u25E6 nested deeper text", "L0 \u2022 third"}},
    {"NumberedItems", "1. one\n2) two\n10. ten", {"L0 1. one", "L0 2. two", "L0 10. ten"}},
    {"ParagraphOfAnItemAfterABlankLine",
     "- item\n\n  more of it\n\nafter",
     {"L0 \u2022 item", "P1 more of it", "P0 after"}},
    {"IndentedCodeKeepsItsLines",
     "Run:\n\n    make run   # play\n\n    make test\n\ndone",
     {"P0 Run:", "C make run   # play||make test", "P0 done"}},
    {"FencedCodeKeepsMarkdownAsIs",
     "```sh\n# not a heading\n  - not an item\n```\nafter",
     {"C # not a heading|  - not an item", "P0 after"}},
    {"UnclosedFenceRunsToTheEnd", "~~~\ncode\n", {"C code"}},
    {"QuotesAndRules", "> quoted\n> on\n\n***\n- - -", {"Q quoted on", "R", "R"}},
    {"WindowsLineEnds", "# Head\r\ntext\r\nmore\r\n", {"H1 Head", "P0 text more"}},
    {"NothingButBlanks", "\n   \n\t\n", {}},
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay in the same
// namespace as BlockCase. It makes a failure show the case name rather than the raw bytes of the
// struct.
void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.name;
}

class MarkdownBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(MarkdownBlocks, ReadsTheBlockForms) {
    std::vector<std::string> described;
    // The whole list is built before it is compared, so a missing, extra or misplaced block fails
    // as well as one with wrong text.
    for (const Block& block : parseBlocks(GetParam().markdown))
        described.push_back(describe(block));
    EXPECT_EQ(described, GetParam().blocks);
}

INSTANTIATE_TEST_SUITE_P(Forms, MarkdownBlocks, ::testing::ValuesIn(kBlockCases),
                         [](const ::testing::TestParamInfo<BlockCase>& info) {
                             // The name becomes part of the test's name, so it must be unique in
                             // the table and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// One row of the inline table. The spans are compared with their style bits, and it matters where
// one span ends and the next begins.
struct InlineCase {
    const char* name;
    const char* markdown;
    std::vector<Span> spans;
};

// Styles combine as bits: "guide" stands in bold inside a link, so it is kLink | kStrong, and "the
// " before it is kLink alone. Delimiters that open nothing go back into the surrounding text, so
// "a ** b and *c" is expected as a single plain span, not as pieces split at the asterisks. A
// backslash before a letter is kept, as in "\q".
const InlineCase kInlineCases[] = {
    {"Plain", "plain text", {{"plain text", kPlain}}},
    {"StrongAndEmphasis",
     "a **b** *c* ***d*** __e__ _f_",
     {{"a ", kPlain},
      {"b", kStrong},
      {" ", kPlain},
      {"c", kEmphasis},
      {" ", kPlain},
      {"d", kStrong | kEmphasis},
      {" ", kPlain},
      {"e", kStrong},
      {" ", kPlain},
      {"f", kEmphasis}}},
    {"UnderscoresInsideWordsStay",
     "snake_case_name and 2 * 3 * 4",
     {{"snake_case_name and 2 * 3 * 4", kPlain}}},
    {"UnclosedDelimitersStay", "a ** b and *c", {{"a ** b and *c", kPlain}}},
    {"CodeSpansKeepTheirText",
     "run `make *all*` or ``a ` b``",
     {{"run ", kPlain}, {"make *all*", kCode}, {" or ", kPlain}, {"a ` b", kCode}}},
    {"LinksShowTheirText",
     "see [the **guide**](http://x/y) and <https://z>",
     {{"see ", kPlain},
      {"the ", kLink},
      {"guide", kLink | kStrong},
      {" and ", kPlain},
      {"https://z", kLink}}},
    {"NotALink", "[a] (b) <not a link>", {{"[a] (b) <not a link>", kPlain}}},
    {"EscapesAndEntities", "\\*not\\* &amp; &lt;x&gt; \\q", {{"*not* & <x> \\q", kPlain}}},
};

// Same purpose as the overload for BlockCase: failures name the case.
void PrintTo(const InlineCase& c, std::ostream* os) {
    *os << c.name;
}

class MarkdownInline : public ::testing::TestWithParam<InlineCase> {};

TEST_P(MarkdownInline, ReadsTheInlineForms) {
    EXPECT_EQ(parseInline(GetParam().markdown), GetParam().spans);
}

INSTANTIATE_TEST_SUITE_P(Forms, MarkdownInline, ::testing::ValuesIn(kInlineCases),
                         [](const ::testing::TestParamInfo<InlineCase>& info) {
                             return std::string(info.param.name);
                         });

// The view lays the project's own manual out at several widths: nothing runs past the right edge,
// lines stand one under another, and the faces follow the forms.
TEST(MarkdownView, WrapsTheManualWithinItsWidthInTheFacesOfItsForms) {
    orvane::testing::UiTestClock clock;
    std::ifstream in(std::string(ORVANE_SOURCE_DIR) + "/README.md");
    std::stringstream manual;
    manual << in.rdbuf();
    // If the manual can't be opened, nothing is inserted into the stream and its text stays empty,
    // so the test stops here rather than failing on every later check.
    ASSERT_FALSE(manual.str().empty());
    MarkdownView view;
    view.setMarkdown(manual.str());
    double previousHeight = 0;
    // The widths must run from wide to narrow, because each height is compared with the one before
    // it.
    for (double width : {700.0, 420.0, 260.0}) {
        // The height for a width is asked first, as the frame needs both; the pieces are read only
        // after the layout for that frame.
        const double height = view.heightForWidth(width);
        view.setFrame({0, 0, width, height});
        view.layoutIfNeeded();
        ASSERT_FALSE(view.pieces().empty());
        bool heading = false, code = false, bodyFace = false;
        for (const auto& piece : view.pieces()) {
            EXPECT_LE(piece.frame.maxX(), width + 0.01) << piece.text;
            EXPECT_GE(piece.frame.minX(), 0.0) << piece.text;
            EXPECT_LE(piece.frame.maxY(), height + 0.01) << piece.text;
            // These three checks rest on the manual's wording: it needs a "Commands" heading, code
            // that mentions "make" and the word "six" in body text. Changing those words in the
            // manual fails this test. "six" is compared with a whole piece, so it must stand as a
            // piece of its own.
            heading = heading || (piece.text == "Commands" && piece.font.name() == "Helvetica-Bold" &&
                                  piece.font.pointSize() > 16);
            code = code || (piece.font.name() == "Menlo" && piece.text.find("make") != std::string::npos);
            bodyFace = bodyFace || (piece.text == "six" && piece.font.name() == "Helvetica");
        }
        // The flags start again at false for each width, so every layout has to show all three
        // faces.
        EXPECT_TRUE(heading && code && bodyFace) << width;
        // Narrower means taller.
        if (previousHeight > 0) {
            // The comparison is strict: a narrower layout of equal height fails too. The first
            // width is skipped, as previousHeight is still 0.
            EXPECT_GT(height, previousHeight);
        }
        previousHeight = height;
    }
    // The shown text has no Markdown marks, and the manual's wrapped source lines are joined.
    const std::string shown = view.plainText();
    EXPECT_EQ(shown.find("## "), std::string::npos);
    // The phrase is looked for after the layout at 260, so line breaks made by wrapping must not
    // show up in the plain text.
    EXPECT_NE(shown.find("It plays six instruments from stored programs"), std::string::npos);
    EXPECT_NE(shown.find("our own generators under tools/ at build time"), std::string::npos);
}

// Every line of a list item, its first included, stands right of the item's marker; nested items further in.
TEST(MarkdownView, ListItemsStandRightOfTheirMarkers) {
    orvane::testing::UiTestClock clock;
    MarkdownView view;
    view.setMarkdown(
        "- `first` item that is long enough to wrap onto a second line here\n  - nested one\n10. tenth");
    const double width = 200;
    view.setFrame({0, 0, width, view.heightForWidth(width)});
    view.layoutIfNeeded();
    // Holds the right edge of the latest marker. The loop relies on the pieces coming in reading
    // order, with each marker ahead of the text of its item.
    double markerRight = -1;
    int markers = 0;
    for (const auto& piece : view.pieces()) {
        if (piece.text == "\u2022" || piece.text == "\u25E6" || piece.text == "10.") {
            markerRight = piece.frame.maxX();
            ++markers;
            continue;
        }
        EXPECT_GT(piece.frame.minX(), markerRight) << piece.text;
        if (piece.text == "nested") {
            // The nested item is one level in, so its text starts at least two indents from the
            // left: one for the outer list and one for its own.
            EXPECT_GE(piece.frame.minX(), 2 * MarkdownView::kListIndent);
        }
    }
    // Without this count, unrecognised markers would leave markerRight at -1, and the checks above
    // would pass for any piece at or right of zero.
    EXPECT_EQ(markers, 3);
}

// A word longer than the line is cut where it reaches the edge rather than running past it.
TEST(MarkdownView, AWordWiderThanTheLineIsCut) {
    orvane::testing::UiTestClock clock;
    MarkdownView view;
    view.setMarkdown("short `/a/very/long/path/that/does/not/fit/on/one/line/of/this/narrow/view` end");
    const double width = 120;
    view.setFrame({0, 0, width, view.heightForWidth(width)});
    view.layoutIfNeeded();
    std::string joined;
    for (const auto& piece : view.pieces()) {
        EXPECT_LE(piece.frame.maxX(), width + 0.01) << piece.text;
        // The path is the only code in the text, so its cut parts can be picked out by their face.
        // Joined in order they must give the path back exactly, with no character lost, repeated
        // or added at a cut.
        if (piece.font.name() == "Menlo")
            joined += piece.text;
    }
    EXPECT_EQ(joined, "/a/very/long/path/that/does/not/fit/on/one/line/of/this/narrow/view");
}

} // namespace
