/*
 * Turns Markdown text into blocks of styled spans and lays them out as positioned pieces for
 * drawing. BlockReader goes through the lines and gives the text of a finished block to
 * InlineReader, which splits it into spans of one style. MarkdownView keeps the blocks; for a
 * given width wordsOf() cuts spans into words and Flow wraps them into pieces, with lines and
 * backgrounds kept apart as shades. layoutSubviews() repeats this when the width changed or a
 * setter reset it, and draw() paints the stored result.
 */
#include "app/info/MarkdownText.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>

namespace vesk::bramel::markdown {

using orvane::platform::ui::Color;
using orvane::platform::ui::Font;
using orvane::platform::ui::GraphicsContext;
using orvane::platform::ui::Rect;

namespace {

// ---- Reading ------------------------------------------------------------------------------------------

constexpr int kTabWidth = 4;
// A line indented this many columns or more cannot start a fence, heading, rule or quote. Where
// neither a paragraph nor a list is open it is code.
constexpr int kCodeIndent = 4;
// Deeper nesting is shown at this depth, which keeps the left margin from eating up the line.
constexpr int kMaxListDepth = 5;

// The lines are views into the text, which must outlive them. "a\nb\n" gives "a" and "b", "a\n\nb"
// keeps the empty line between them, and an empty text gives one empty line.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos || end + 1 == text.size())
            break; // a final line break ends the last line
        start = end + 1;
    }
    return lines;
}

// An empty line is blank too. read() relies on this when it looks at the first character of a line
// that passed as not blank.
bool isBlank(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// Columns of leading white space (a tab to the next multiple of four) and the text after it.
int indentOf(std::string_view line, std::string_view* rest = nullptr) {
    // A space and then a tab count 1 and then (1 / 4 + 1) * 4 = 4 columns; a tab after four spaces
    // goes from 4 to 8.
    int columns = 0;
    std::size_t i = 0;
    for (; i < line.size() && (line[i] == ' ' || line[i] == '\t'); ++i)
        columns = line[i] == '\t' ? (columns / kTabWidth + 1) * kTabWidth : columns + 1;
    if (rest != nullptr)
        *rest = line.substr(i);
    return columns;
}

// The line without its first `columns` columns of white space.
std::string_view dropIndent(std::string_view line, int columns) {
    // A tab may take more than was asked: with columns 2, a leading tab moves taken from 0 to 4
    // and is dropped whole. A line with less indent loses just what it has.
    int taken = 0;
    std::size_t i = 0;
    while (i < line.size() && taken < columns && (line[i] == ' ' || line[i] == '\t')) {
        taken = line[i] == '\t' ? (taken / kTabWidth + 1) * kTabWidth : taken + 1;
        ++i;
    }
    return line.substr(i);
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A heading line ("## Title ##"): its level and text.
bool headingOf(std::string_view content, int* level, std::string_view* text) {
    int hashes = 0;
    while (hashes < int(content.size()) && content[std::size_t(hashes)] == '#')
        ++hashes;
    if (hashes < 1 || hashes > 6)
        return false;
    // The marks must be followed by a space, a tab or the end of the line: "#Title" stays text,
    // while a lone "#" is a heading without text.
    if (std::size_t(hashes) < content.size() && content[std::size_t(hashes)] != ' ' &&
        content[std::size_t(hashes)] != '\t')
        return false;
    std::string_view rest = trim(content.substr(std::size_t(hashes)));
    // A closing run of '#' after a space goes.
    std::size_t end = rest.size();
    // Finds where a closing run would begin. "Title ##" gives 6 with a space before it, so the run
    // goes; "C#" gives 1 with 'C' before it, so the text stays whole. If nothing but hashes is
    // left, end is 0 and the text becomes empty.
    while (end > 0 && rest[end - 1] == '#')
        --end;
    if (end == 0 || rest[end - 1] == ' ')
        rest = trim(rest.substr(0, end));
    *level = hashes;
    *text = rest;
    return true;
}

// Three or more of one of '-', '*', '_' with nothing but spaces between.
bool isRule(std::string_view content, char* which) {
    // Since spaces are skipped, "* * *" is a rule although it also looks like a list item. read()
    // must therefore ask this before listItemOf().
    int count = 0;
    char mark = 0;
    for (char c : content) {
        if (c == ' ' || c == '\t')
            continue;
        if (c != '-' && c != '*' && c != '_')
            return false;
        if (mark != 0 && c != mark)
            return false;
        mark = c;
        ++count;
    }
    if (count < 3)
        return false;
    *which = mark;
    return true;
}

// One mark is enough: a single '=' or '-' below a paragraph makes that paragraph a heading.
bool isUnderline(std::string_view content, char mark) {
    content = trim(content);
    return !content.empty() &&
           std::all_of(content.begin(), content.end(), [mark](char c) { return c == mark; });
}

// A list item's start: its marker as shown and the item's text.
bool listItemOf(std::string_view content, std::string* marker, std::string_view* text) {
    // The mark needs white space after it, which keeps "-5" and "*word*" as text.
    if (content.size() >= 2 && (content[0] == '-' || content[0] == '*' || content[0] == '+') &&
        (content[1] == ' ' || content[1] == '\t')) {
        *marker = "\u2022";
        *text = trim(content.substr(2));
        return true;
    }
    // The number is kept as written and shown with a dot: "3) x" gives the marker "3." and the
    // text "x". With ten digits the line is no item, because the tenth stands where the '.' or ')'
    // has to be.
    std::size_t digits = 0;
    while (digits < content.size() && digits < 9 &&
           std::isdigit(static_cast<unsigned char>(content[digits])) != 0)
        ++digits;
    if (digits == 0)
        return false;
    if (digits < content.size() && (content[digits] == '.' || content[digits] == ')') &&
        (digits + 1 == content.size() || content[digits + 1] == ' ' || content[digits + 1] == '\t')) {
        *marker = std::string(content.substr(0, digits)) + ".";
        *text = digits + 1 < content.size() ? trim(content.substr(digits + 1)) : std::string_view();
        return true;
    }
    return false;
}

// A fence line ("```" or "~~~", three or more): its character and length.
bool fenceOf(std::string_view content, char* mark, std::size_t* length) {
    if (content.size() < 3 || (content[0] != '`' && content[0] != '~'))
        return false;
    // What follows the run is not judged here, so "```cpp" opens a block with length 3. For a
    // closing fence read() itself demands that the rest of the line is blank.
    std::size_t n = 0;
    while (n < content.size() && content[n] == content[0])
        ++n;
    if (n < 3)
        return false;
    *mark = content[0];
    *length = n;
    return true;
}

// Either one text block is open (m_open, its text in m_text) or a fence is (m_fence not 0), but
// not both, as close_() comes before a fence starts. m_listIndents holds the indents of the lists
// now open, outermost first and strictly growing. A reader serves one text, because read() moves
// the blocks out at the end.
class BlockReader {
public:
    std::vector<Block> read(std::string_view text) {
        const std::vector<std::string_view> lines = splitLines(text);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string_view line = lines[i];
            // Inside a fence no other form is recognised, so blank lines, '#' and '-' go into the
            // code as they are. The block ends at a run of the same character at least as long as
            // the first: after "````" a line "```" is still content. Code lines lose as much
            // indent as the opening fence had.
            if (m_fence != 0) {
                std::string_view content;
                const int indent = indentOf(line, &content);
                char mark = 0;
                std::size_t length = 0;
                if (indent < kCodeIndent && fenceOf(content, &mark, &length) && mark == m_fence &&
                    length >= m_fenceLength && isBlank(content.substr(length))) {
                    m_fence = 0;
                    m_blocks.push_back(std::move(m_code));
                    m_code = {};
                } else {
                    m_code.lines.emplace_back(dropIndent(line, m_fenceIndent));
                }
                continue;
            }
            if (isBlank(line)) {
                // A blank line ends the open block but leaves the list indents alone, so an item
                // or an indented paragraph after it can still belong to the list.
                close_();
                m_blankBefore = true;
                continue;
            }
            std::string_view content;
            const int indent = indentOf(line, &content);
            // The flag is taken and cleared up here because many branches below go straight to the
            // next line.
            const bool blankBefore = m_blankBefore;
            m_blankBefore = false;

            // Indented code: only where no paragraph goes on and no list is open.
            if (indent >= kCodeIndent && m_open == Open::None && m_listIndents.empty()) {
                // The result is the last line used, so the loop's own ++i goes on with the line
                // after it.
                i = readIndentedCode_(lines, i);
                continue;
            }
            if (indent < kCodeIndent) {
                char mark = 0;
                std::size_t length = 0;
                if (fenceOf(content, &mark, &length)) {
                    close_();
                    m_listIndents.clear();
                    m_fence = mark;
                    m_fenceLength = length;
                    m_fenceIndent = indent;
                    m_code = {};
                    m_code.kind = BlockKind::Code;
                    continue;
                }
                int level = 0;
                std::string_view headingText;
                if (headingOf(content, &level, &headingText)) {
                    close_();
                    m_listIndents.clear();
                    push_(BlockKind::Heading, level, {}, headingText);
                    continue;
                }
                // This has to stand before the rule test: "---" below a paragraph makes it a level
                // 2 heading, while the same line after a blank line or a list item is a rule.
                if (m_open == Open::Paragraph && (isUnderline(content, '=') || isUnderline(content, '-'))) {
                    // The paragraph above is a heading.
                    m_current.kind = BlockKind::Heading;
                    m_current.level = content.find('=') != std::string_view::npos ? 1 : 2;
                    close_();
                    continue;
                }
                char ruleMark = 0;
                if (isRule(content, &ruleMark)) {
                    close_();
                    m_listIndents.clear();
                    Block rule;
                    rule.kind = BlockKind::Rule;
                    m_blocks.push_back(std::move(rule));
                    continue;
                }
                if (content.front() == '>') {
                    std::string_view quoted = content.substr(1);
                    if (!quoted.empty() && quoted.front() == ' ')
                        quoted.remove_prefix(1);
                    // Quote lines that follow each other go into one block, so their text wraps as
                    // a whole. An open paragraph or item is closed first and the lists end.
                    if (m_open != Open::Quote) {
                        close_();
                        m_listIndents.clear();
                        start_(Open::Quote, BlockKind::Quote, 0, {});
                    }
                    append_(quoted, line);
                    continue;
                }
            }
            std::string marker;
            std::string_view itemText;
            // Nested items may lie four or more columns in, so a deep indent is accepted while a
            // list is open. Without a list such a line gets here below an open block and goes on
            // as its text.
            if (listItemOf(content, &marker, &itemText) && (indent < kCodeIndent || !m_listIndents.empty())) {
                close_();
                // Lists deeper than this item have ended, and an indent deeper than the last one
                // opens a new list. Items at columns 0, 2, 4 and 2 give the stacks [0], [0, 2],
                // [0, 2, 4] and [0, 2], and so the depths 0, 1, 2 and 1.
                while (!m_listIndents.empty() && m_listIndents.back() > indent)
                    m_listIndents.pop_back();
                if (m_listIndents.empty() || m_listIndents.back() < indent)
                    m_listIndents.push_back(indent);
                const int depth = std::min(int(m_listIndents.size()) - 1, kMaxListDepth);
                // Bullets at odd depths get the hollow shape; numbers are shown the same at each
                // depth.
                if (marker == "\u2022" && depth % 2 == 1)
                    marker = "\u25E6";
                start_(Open::Item, BlockKind::ListItem, depth, marker);
                append_(itemText, line);
                continue;
            }
            // Text: a paragraph goes on (so does a list item or a quote, also without indent), or one
            // starts. After a blank line, text indented under a list item is a paragraph of that item.
            if (m_open != Open::None) {
                append_(trim(content), line);
                continue;
            }
            if (!(blankBefore && !m_listIndents.empty() && indent > m_listIndents.front()))
                m_listIndents.clear();
            // A paragraph inside a list gets the number of open lists as its level, one more than
            // the depth of the innermost item below the cap. layOut_() sets an item's text one
            // indent to the right of its level but a paragraph right at its level, so the two line
            // up when the marker fits the indent.
            const int depth = m_listIndents.empty() ? 0 : std::min(int(m_listIndents.size()), kMaxListDepth);
            start_(Open::Paragraph, BlockKind::Paragraph, depth, {});
            append_(trim(content), line);
        }
        // The last block may have no blank line after it, so it is closed here.
        close_();
        if (m_fence != 0)
            m_blocks.push_back(std::move(m_code)); // an unclosed fence runs to the end
        return std::move(m_blocks);
    }

private:
    enum class Open { None, Paragraph, Item, Quote };

    std::size_t readIndentedCode_(const std::vector<std::string_view>& lines, std::size_t first) {
        Block code;
        code.kind = BlockKind::Code;
        std::size_t last = first;
        for (std::size_t i = first; i < lines.size(); ++i) {
            if (isBlank(lines[i])) {
                code.lines.emplace_back();
                continue;
            }
            if (indentOf(lines[i]) < kCodeIndent)
                break;
            code.lines.emplace_back(dropIndent(lines[i], kCodeIndent));
            last = i;
        }
        code.lines.resize(last - first + 1); // trailing blank lines belong to no block
        m_blocks.push_back(std::move(code));
        return last;
    }

    // Overwrites m_current and m_text, so an open block must have gone through close_() before or
    // its text is lost.
    void start_(Open open, BlockKind kind, int level, std::string marker) {
        m_open = open;
        m_current = {};
        m_current.kind = kind;
        m_current.level = level;
        m_current.marker = std::move(marker);
        m_text.clear();
        m_previousLine = {};
    }

    // Lines of one block join with a space; a line that ends in two spaces or a backslash breaks.
    void append_(std::string_view text, std::string_view rawLine) {
        if (!m_text.empty()) {
            // The two spaces are looked for in the raw line, because list items and paragraphs
            // arrive here already trimmed.
            const bool hardBreak =
                m_previousLine.size() >= 2 && m_previousLine.substr(m_previousLine.size() - 2) == "  ";
            // The backslash itself is turned into the line break, so it does not show. wordsOf()
            // later makes a forced break of the '\n', while a joining space lets the text wrap
            // anywhere.
            if (!m_text.empty() && m_text.back() == '\\' && !hardBreak) {
                m_text.back() = '\n';
            } else {
                m_text += hardBreak ? '\n' : ' ';
            }
        }
        m_text += text;
        m_previousLine = rawLine;
    }

    void push_(BlockKind kind, int level, std::string marker, std::string_view text) {
        Block block;
        block.kind = kind;
        block.level = level;
        block.marker = std::move(marker);
        block.spans = parseInline(text);
        m_blocks.push_back(std::move(block));
    }

    // Inline forms are read from the joined text rather than line by line, so emphasis or a link
    // may run over a line end of the source. With nothing open the call does nothing.
    void close_() {
        if (m_open == Open::None)
            return;
        m_current.spans = parseInline(m_text);
        m_blocks.push_back(std::move(m_current));
        m_current = {};
        m_open = Open::None;
        m_text.clear();
    }

    std::vector<Block> m_blocks;
    Open m_open = Open::None;
    Block m_current;
    std::string m_text;
    std::string_view m_previousLine;
    std::vector<int> m_listIndents;
    bool m_blankBefore = false;
    char m_fence = 0;
    std::size_t m_fenceLength = 0;
    int m_fenceIndent = 0;
    Block m_code;
};

// ---- Inline forms -------------------------------------------------------------------------------------

bool isPunctuation(char c) {
    // Bytes of multi-byte UTF-8 characters fall outside these bounds, so a backslash before such a
    // character stays visible.
    return c > ' ' && c < 0x7F && std::ispunct(static_cast<unsigned char>(c)) != 0;
}
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}
bool isWordChar(char c) {
    // Bytes from 0x80 up count as parts of a word, so an underscore between accented letters is
    // treated like one inside "snake_case".
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || static_cast<unsigned char>(c) >= 0x80;
}

struct Entity {
    const char* name;
    const char* text;
};
// The replacement goes straight to the output and is not read again: "&amp;lt;" shows as "&lt;".
// Names that are not listed stay as typed.
constexpr Entity kEntities[] = {{"&amp;", "&"},   {"&lt;", "<"},  {"&gt;", ">"},
                                {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", "\u00A0"}};

// step_() handles the form at i and returns where to go on, which lies past i, so the loop ends on
// whatever input. Plain characters gather in m_current, and emit_() makes a span of them before a
// style changes or another span is added. Marks that turn out to open nothing are kept as visible
// text.
class InlineReader {
public:
    explicit InlineReader(std::string_view text) : m_text(text) {}

    std::vector<Span> read(unsigned base) {
        m_base = base;
        for (std::size_t i = 0; i < m_text.size();)
            i = step_(i);
        emit_();
        return std::move(m_spans);
    }

private:
    std::size_t step_(std::size_t i) {
        const char c = m_text[i];
        // The escaped mark is added as plain text and stepped over, so it cannot open anything. A
        // backslash before a letter, a space or the end is shown itself.
        if (c == '\\' && i + 1 < m_text.size() && isPunctuation(m_text[i + 1])) {
            m_current += m_text[i + 1];
            return i + 2;
        }
        if (c == '`')
            return codeSpan_(i);
        if (c == '[')
            return link_(i);
        if (c == '<')
            return autolink_(i);
        if (c == '*' || c == '_')
            return delimiters_(i);
        if (c == '&') {
            for (const Entity& e : kEntities) {
                if (m_text.substr(i, std::strlen(e.name)) == e.name) {
                    m_current += e.text;
                    return i + std::strlen(e.name);
                }
            }
        }
        m_current += c;
        return i + 1;
    }

    std::size_t codeSpan_(std::size_t i) {
        std::size_t run = 0;
        while (i + run < m_text.size() && m_text[i + run] == '`')
            ++run;
        const std::string_view ticks = m_text.substr(i, run);
        // A run with no partner after some place has none after any later place either (this keeps
        // a text full of stray backticks from being searched over and over).
        if (auto none = m_noTicksAfter.find(run); none != m_noTicksAfter.end() && i + run >= none->second) {
            m_current += ticks;
            return i + run;
        }
        // A closing run must have exactly the opening length. For "`a``b`" the search for one
        // backtick first hits the pair; closeRun is 2, close moves on by 2 - 1 = 1, and the next
        // search starts behind the whole pair and finds the last backtick.
        for (std::size_t close = m_text.find(ticks, i + run); close != std::string_view::npos;
             close = m_text.find(ticks, close + run)) {
            std::size_t closeRun = 0;
            while (close + closeRun < m_text.size() && m_text[close + closeRun] == '`')
                ++closeRun;
            if (closeRun != run) {
                close += closeRun - run;
                continue;
            }
            std::string_view code = m_text.substr(i + run, close - i - run);
            // Dropping one space at both ends lets code begin or end with a backtick: "`` `x` ``"
            // shows `x`.
            if (code.size() >= 2 && code.front() == ' ' && code.back() == ' ')
                code = code.substr(1, code.size() - 2);
            emit_();
            std::string shown(code);
            std::replace(shown.begin(), shown.end(), '\n', ' ');
            m_spans.push_back({std::move(shown), style_() | kCode});
            return close + run;
        }
        // Remembers that no run of this length closes from here on; the test above then answers
        // for later runs of the same length without a search.
        m_noTicksAfter[run] = i + run;
        m_current += ticks;
        return i + run;
    }

    std::size_t link_(std::size_t i) {
        // [text](target): the text is shown; brackets may hold escaped ones.
        std::size_t close = i + 1;
        // Nested brackets are counted, so the text of "[a [b] c](x)" ends at the second ']'. A
        // backslash skips the character after it, which keeps an escaped bracket out of the count.
        // The limit bounds the work spent on one '['.
        int depth = 1;
        const std::size_t limit = std::min(m_text.size(), i + kLongestLink);
        for (; close < limit; ++close) {
            if (m_text[close] == '\\') {
                ++close;
                continue;
            }
            if (m_text[close] == '[')
                ++depth;
            if (m_text[close] == ']' && --depth == 0)
                break;
        }
        // Without "(" right after the text the bracket is plain. Reading goes on just behind it,
        // so other forms inside are still found.
        if (close >= limit || close + 1 >= m_text.size() || m_text[close + 1] != '(') {
            m_current += '[';
            return i + 1;
        }
        const std::size_t end =
            m_text.substr(0, std::min(m_text.size(), close + kLongestLink)).find(')', close + 2);
        if (end == std::string_view::npos) {
            m_current += '[';
            return i + 1;
        }
        emit_();
        // The link's text gets a reader of its own with the present style and the link bit as its
        // base, so strong text or code inside a link keeps both looks. That text is shorter than
        // the one being read, which ends the recursion. The target is stepped over and not stored
        // in the span.
        for (Span& span : InlineReader(m_text.substr(i + 1, close - i - 1)).read(style_() | kLink))
            m_spans.push_back(std::move(span));
        return end + 1;
    }

    std::size_t autolink_(std::size_t i) {
        const std::size_t end = m_text.find('>', i + 1);
        const std::string_view inside =
            end == std::string_view::npos ? std::string_view() : m_text.substr(i + 1, end - i - 1);
        // Requiring one of these beginnings and no white space keeps "<b>" and "a < b" as visible
        // text.
        const bool address = (inside.rfind("http://", 0) == 0 || inside.rfind("https://", 0) == 0 ||
                              inside.rfind("mailto:", 0) == 0) &&
                             std::none_of(inside.begin(), inside.end(), isSpace);
        if (!address) {
            m_current += '<';
            return i + 1;
        }
        emit_();
        m_spans.push_back({std::string(inside), style_() | kLink});
        return end + 1;
    }

    // Runs of '*' or '_': strong emphasis for two, emphasis for one, both for three. A run opens only
    // when the same run closes later in the text; '_' inside a word is a plain character.
    std::size_t delimiters_(std::size_t i) {
        const char mark = m_text[i];
        std::size_t run = 0;
        while (i + run < m_text.size() && m_text[i + run] == mark)
            ++run;
        // The ends of the text count as spaces, so a run at the very start cannot close and one at
        // the very end cannot open.
        const char before = i > 0 ? m_text[i - 1] : ' ';
        const char after = i + run < m_text.size() ? m_text[i + run] : ' ';
        bool canOpen = !isSpace(after);
        bool canClose = !isSpace(before);
        // In "snake_case" the characters on both sides belong to a word, so the underscore can
        // neither open nor close. A '*' has no such rule and works inside words.
        if (mark == '_') {
            canOpen = canOpen && !isWordChar(before);
            canClose = canClose && !isWordChar(after);
        }
        std::size_t used = 0;
        // emit_() comes before the flag changes, because style_() reads the flags and the gathered
        // text must keep the old style. Opening also needs a closer further on, so the star in
        // "*note" stays visible if nothing ends it.
        auto toggle = [&](bool& flag, std::size_t width) {
            const std::string closer(width, mark);
            if (flag && canClose) {
                emit_();
                flag = false;
                used += width;
                return;
            }
            if (!flag && canOpen && closesLater_(closer, i + run)) {
                emit_();
                flag = true;
                used += width;
            }
        };
        // For "***a***" the first run is 3 long: strong takes 2, and 3 - 2 = 1 is left for
        // emphasis; the last run closes both the same way. With runs of 4 one mark is left over on
        // each side and shown.
        if (run >= 2)
            toggle(m_strong, 2);
        if (run - used >= 1)
            toggle(m_emphasis, 1);
        if (used == 0) {
            m_current.append(run, mark);
            return i + run;
        }
        m_current.append(run - used, mark);
        return i + run;
    }

    // Whether `closer` stands later in the text after something other than a space. What one search
    // learns (a closer at a place, none after a place) answers the later ones.
    bool closesLater_(const std::string& closer, std::size_t from) {
        // Suppose a search found the closer at 40: a question from 30 is answered yes at once, one
        // from 50 searches again. If that finds none, noneFrom becomes 50 and later questions from
        // 50 on are answered no. The closers "*", "**", "_" and "__" each have their own entry.
        Search& known = m_closers[closer];
        if (known.found != std::string_view::npos && from <= known.found)
            return true;
        if (from >= known.noneFrom)
            return false;
        for (std::size_t at = m_text.find(closer, from); at != std::string_view::npos;
             at = m_text.find(closer, at + 1)) {
            if (at > 0 && !isSpace(m_text[at - 1])) {
                known.found = at;
                return true;
            }
        }
        known.noneFrom = from;
        return false;
    }

    unsigned style_() const { return m_base | (m_strong ? kStrong : 0u) | (m_emphasis ? kEmphasis : 0u); }

    // Every change of style is preceded by this, so the text gathered so far has the present style.
    void emit_() {
        if (m_current.empty())
            return;
        const unsigned style = style_();
        if (!m_spans.empty() && m_spans.back().style == style) {
            m_spans.back().text += m_current;
        } else {
            m_spans.push_back({m_current, style});
        }
        m_current.clear();
    }

    struct Search {
        std::size_t found = std::string_view::npos;
        std::size_t noneFrom = std::string_view::npos;
    };
    // A link's text and target are each at most this long.
    static constexpr std::size_t kLongestLink = 2048;

    std::string_view m_text;
    std::map<std::string, Search> m_closers;
    // The key is a length of backtick run, the value the place from which no closing run of that
    // length was found.
    std::map<std::size_t, std::size_t> m_noTicksAfter;
    unsigned m_base = kPlain;
    bool m_strong = false;
    bool m_emphasis = false;
    std::string m_current;
    std::vector<Span> m_spans;
};

// ---- Laying out ---------------------------------------------------------------------------------------

constexpr double kHeadingSizes[] = {24.0, 19.0, 16.5, 15.0, 14.0, 14.0};
constexpr double kCodePadding = 6.0;
constexpr double kQuoteIndent = 12.0;
constexpr double kItemGap = 3.0;

// Code has a single face, whatever strong or emphasis say. Its size keeps the ratio of code to
// body text, so code inside a heading grows with the heading.
Font fontFor(unsigned style, double size, bool heading) {
    if ((style & kCode) != 0)
        return Font("Menlo", size * MarkdownView::kCodeSize / MarkdownView::kBodySize);
    const bool bold = heading || (style & kStrong) != 0;
    const bool italic = (style & kEmphasis) != 0;
    const char* name = bold ? (italic ? "Helvetica-BoldOblique" : "Helvetica-Bold")
                            : (italic ? "Helvetica-Oblique" : "Helvetica");
    return Font(name, size);
}

// The length of the UTF-8 sequence that starts with `lead`.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    // A byte that cannot start a sequence counts as one, so cutting broken text still moves
    // forward.
    return 1;
}

// A word as laid out: its fragments (one per style it spans) and what stands before it.
struct Fragment {
    std::string text;
    Font font;
    Color color;
    bool underlined = false;
};
// A style may change inside a word: "**big**," is one word of the two fragments "big" and ",".
// Keeping them together stops a line break from falling between them.
struct Word {
    std::vector<Fragment> fragments;
    double width = 0;
    double spaceBefore = 0; // the width of the space before it; 0 when it follows without one
    bool breakBefore = false;
};

// Places words on lines between the left and right edges. The pieces of the line being filled wait
// in m_line without their final y, because the height of the line is known only when it ends;
// newLine_() then sets y and passes them on. Without finish() the last line would be lost.
class Flow {
public:
    Flow(std::vector<MarkdownView::Piece>* pieces, double left, double right, double top)
        : m_pieces(pieces), m_left(left), m_right(right), m_y(top), m_x(left) {}

    // Lays words out from the left edge, wrapping at spaces; a word wider than the line is cut.
    void add(const Word& word) {
        if (word.breakBefore)
            newLine_();
        const double room = m_right - m_left;
        // The space counts for the fit but is added below only if the line already holds
        // something, so a wrapped line starts right at the left edge.
        if (!m_line.empty() && m_x + word.spaceBefore + word.width > m_right)
            newLine_();
        // The test above has already sent a word wider than the room to a new line, so cutting
        // begins at the left edge.
        if (word.width > room) {
            for (const Fragment& fragment : word.fragments)
                addCut_(fragment);
            return;
        }
        if (!m_line.empty())
            m_x += word.spaceBefore;
        for (const Fragment& fragment : word.fragments)
            place_(fragment, fragment.font.measure(fragment.text).width);
    }

    // Ends the last line; the bottom of the text.
    double finish() {
        newLine_();
        return m_y;
    }
    // A line's height when it holds nothing (an empty block).
    void emptyLine(const Font& font) { m_y += font.lineHeight(); }

private:
    void place_(const Fragment& fragment, double width) {
        MarkdownView::Piece piece{fragment.text, fragment.font, fragment.color,
                                  Rect(m_x, 0, width, fragment.font.lineHeight()), fragment.underlined};
        m_line.push_back(std::move(piece));
        m_x += width;
    }

    void addCut_(const Fragment& fragment) {
        std::size_t start = 0;
        // Measures ever longer parts, one whole UTF-8 character at a time, and keeps the longest
        // that fits. The first character is taken even if it is too wide, so each turn uses up
        // some text and the loop ends.
        while (start < fragment.text.size()) {
            std::size_t end = start;
            std::size_t fits = start;
            while (end < fragment.text.size()) {
                end += sequenceLength(static_cast<unsigned char>(fragment.text[end]));
                if (m_x + fragment.font.measure(fragment.text.substr(start, end - start)).width > m_right &&
                    fits > start)
                    break;
                // A sequence cut short at the end of the text would otherwise reach past its last
                // byte.
                fits = std::min(end, fragment.text.size());
            }
            if (fits == start) {
                if (!m_line.empty()) {
                    newLine_();
                    continue;
                }
                fits = std::min(start + sequenceLength(static_cast<unsigned char>(fragment.text[start])),
                                fragment.text.size());
            }
            Fragment part = fragment;
            part.text = fragment.text.substr(start, fits - start);
            place_(part, fragment.font.measure(part.text).width);
            start = fits;
            // No line break follows the last part, so the next fragment or word can go on behind
            // it.
            if (start < fragment.text.size())
                newLine_();
        }
    }

    void newLine_() {
        // An empty line adds no height. A break before the first word of a block thus leaves no
        // gap at its top.
        if (m_line.empty()) {
            m_x = m_left;
            return;
        }
        double height = 0;
        for (const auto& piece : m_line)
            height = std::max(height, piece.frame.height());
        // Pieces of one line stand on its bottom, so smaller faces share the baseline of larger ones.
        for (auto& piece : m_line) {
            piece.frame.origin.y = m_y + height - piece.frame.height();
            m_pieces->push_back(std::move(piece));
        }
        m_line.clear();
        m_y += height;
        m_x = m_left;
    }

    std::vector<MarkdownView::Piece>* m_pieces;
    std::vector<MarkdownView::Piece> m_line;
    double m_left, m_right, m_y;
    double m_x;
};

// The words of a block's spans, in the block's face size.
std::vector<Word> wordsOf(const std::vector<Span>& spans, double size, bool heading, Color text, Color link) {
    std::vector<Word> words;
    Word current;
    // White space is held back and handed to the next word, so space at the end of the text
    // vanishes. The word in progress also outlives its span: where the style changes without a
    // space, the next span adds fragments to the same word.
    double pendingSpace = 0;
    bool pendingBreak = false;
    auto finishWord = [&] {
        if (current.fragments.empty())
            return;
        words.push_back(std::move(current));
        current = {};
    };
    for (const Span& span : spans) {
        const Font font = fontFor(span.style, size, heading);
        const Color color = (span.style & kLink) != 0 ? link : text;
        const bool underlined = (span.style & kLink) != 0;
        std::size_t i = 0;
        while (i < span.text.size()) {
            const char c = span.text[i];
            if (c == '\n' || c == ' ' || c == '\t') {
                finishWord();
                // Several spaces count as one. A break cancels the space before it and spaces
                // after it are ignored, so "a \n b" puts "b" at the left edge.
                if (c == '\n') {
                    pendingBreak = true;
                    pendingSpace = 0;
                } else if (!pendingBreak) {
                    pendingSpace = font.measure(" ").width;
                }
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < span.text.size() && span.text[end] != ' ' && span.text[end] != '\t' &&
                   span.text[end] != '\n')
                ++end;
            Fragment fragment{span.text.substr(i, end - i), font, color, underlined};
            if (current.fragments.empty()) {
                current.spaceBefore = pendingSpace;
                current.breakBefore = pendingBreak;
                pendingSpace = 0;
                pendingBreak = false;
            }
            current.width += font.measure(fragment.text).width;
            current.fragments.push_back(std::move(fragment));
            i = end;
        }
    }
    finishWord();
    return words;
}

std::string textOf(const std::vector<Span>& spans) {
    std::string text;
    for (const Span& span : spans)
        text += span.text;
    return text;
}

} // namespace

std::vector<Block> parseBlocks(std::string_view text) {
    return BlockReader().read(text);
}

std::vector<Span> parseInline(std::string_view text) {
    return InlineReader(text).read(kPlain);
}

MarkdownView::MarkdownView() {
    setBackgroundColor(Color{0, 0, 0, 0});
}

void MarkdownView::setMarkdown(std::string_view text) {
    m_blocks = parseBlocks(text);
    // No view is -1 wide, so the next layoutSubviews() lays out again although the bounds are the
    // same.
    m_laidOutWidth = -1;
    setNeedsLayout();
    setNeedsDisplay();
}

void MarkdownView::setTextColor(Color color) {
    m_textColor = color;
    // Colours are stored in the laid-out pieces and shades, so a new colour needs a new layout;
    // layoutSubviews() then asks for the redraw.
    m_laidOutWidth = -1;
    setNeedsLayout();
}

void MarkdownView::setLinkColor(Color color) {
    m_linkColor = color;
    m_laidOutWidth = -1;
    setNeedsLayout();
}

// Runs the full layout and throws the pieces away. The height therefore agrees with what
// layoutSubviews() gets for the same width, at the cost of measuring the words each time.
double MarkdownView::heightForWidth(double width) const {
    return layOut_(width, nullptr, nullptr);
}

double MarkdownView::layOut_(double width, std::vector<Piece>* pieces, std::vector<Shade>* shades) const {
    std::vector<Piece> scratchPieces;
    std::vector<Shade> scratchShades;
    if (pieces == nullptr)
        pieces = &scratchPieces;
    if (shades == nullptr)
        shades = &scratchShades;
    // Backgrounds and lines are the text colour with a low alpha, so they follow setTextColor().
    const Color faint{m_textColor.red, m_textColor.green, m_textColor.blue, 0.08};
    const Color rule{m_textColor.red, m_textColor.green, m_textColor.blue, 0.2};
    double y = 0;
    BlockKind previous = BlockKind::Paragraph;
    for (std::size_t index = 0; index < m_blocks.size(); ++index) {
        const Block& block = m_blocks[index];
        // The gap belongs to the block below it, so nothing is added above the first block: small
        // between two list items, larger before a heading, normal otherwise.
        if (index > 0) {
            const bool itemAfterItem = block.kind == BlockKind::ListItem && previous == BlockKind::ListItem;
            y += itemAfterItem ? kItemGap : block.kind == BlockKind::Heading ? kBlockGap * 1.6 : kBlockGap;
        }
        previous = block.kind;
        switch (block.kind) {
        case BlockKind::Rule:
            // Four above the line, one for the line and four below it make the 9 that y moves on.
            shades->push_back({Rect(0, y + 4, width, 1), rule});
            y += 9;
            break;
        case BlockKind::Code: {
            const Font font("Menlo", kCodeSize);
            const double top = y;
            // The right edge is kept at least 1 past the left one, so Flow has a room above zero
            // even when the view has no width yet.
            Flow flow(pieces, kCodePadding, std::max(kCodePadding + 1, width - kCodePadding),
                      y + kCodePadding);
            for (const std::string& line : block.lines) {
                // A whole code line is passed as one word, so its inner spaces stay as they are
                // and a long line is cut at the edge instead of wrapped at spaces. An empty line
                // becomes a single space, since Flow gives no height to a line without pieces.
                Word word;
                word.breakBefore = true;
                word.fragments.push_back({line.empty() ? std::string(" ") : line, font, m_textColor, false});
                word.width = font.measure(word.fragments.front().text).width;
                flow.add(word);
            }
            y = flow.finish() + kCodePadding;
            // The height of the background is known only after the text is laid out. Adding it
            // last does no harm to the picture, as draw() paints the shades before the pieces.
            shades->push_back({Rect(0, top, width, y - top), faint});
            break;
        }
        default: {
            const bool heading = block.kind == BlockKind::Heading;
            // Clamping keeps the index within the six sizes: level 1 reads entry 0, level 6 and
            // above entry 5.
            const double size = heading ? kHeadingSizes[std::clamp(block.level, 1, 6) - 1] : kBodySize;
            double left = 0;
            Color color = m_textColor;
            if (block.kind == BlockKind::ListItem || block.kind == BlockKind::Paragraph) {
                left = kListIndent * block.level;
            }
            if (block.kind == BlockKind::ListItem) {
                const Font markerFont = fontFor(kPlain, size, false);
                const double markerWidth = markerFont.measure(block.marker).width;
                // The marker ends 6 before the text, so "9." and "10." line up on their right
                // side. A wide marker pushes the text along instead of running into it: with left
                // 0 and a marker 30 wide, the text starts at 36 or further right.
                const double textLeft = left + std::max(kListIndent, markerWidth + 6);
                pieces->push_back({block.marker, markerFont, m_textColor,
                                   Rect(textLeft - 6 - markerWidth, y, markerWidth, markerFont.lineHeight()),
                                   false});
                left = textLeft;
            }
            if (block.kind == BlockKind::Quote) {
                color = Color{m_textColor.red, m_textColor.green, m_textColor.blue, 0.75};
                left = kQuoteIndent;
            }
            const double top = y;
            Flow flow(pieces, left, std::max(left + 1, width), y);
            const std::vector<Word> words = wordsOf(block.spans, size, heading, color, m_linkColor);
            for (const Word& word : words)
                flow.add(word);
            y = flow.finish();
            // A block without words still takes one line, so an empty item does not have its
            // marker drawn over by the next block.
            if (words.empty())
                y += fontFor(kPlain, size, heading).lineHeight();
            if (block.kind == BlockKind::Quote)
                shades->push_back({Rect(0, top, 3, y - top), rule});
            // Headings of levels 1 and 2 get a thin line across the whole width, 4 below the text;
            // y moves past it so the next block starts under it.
            if (heading && block.level <= 2) {
                y += 4;
                shades->push_back({Rect(0, y, width, 1), rule});
                y += 1;
            }
            break;
        }
        }
    }
    // Rounded up, so a frame made this high does not cut into the last line.
    return std::ceil(y);
}

void MarkdownView::layoutSubviews() {
    const double width = bounds().width();
    // Layout passes that leave the width alone end here and keep the stored pieces; a change of
    // height alone moves nothing.
    if (width == m_laidOutWidth)
        return;
    m_laidOutWidth = width;
    m_pieces.clear();
    m_shades.clear();
    layOut_(width, &m_pieces, &m_shades);
    setNeedsDisplay();
}

void MarkdownView::draw(GraphicsContext& context, const Rect&) {
    // Shades go first, so code text lies on top of its background.
    for (const Shade& shade : m_shades)
        context.fillRect(shade.frame, shade.color);
    for (const Piece& piece : m_pieces) {
        context.drawText(piece.text, piece.frame.origin, piece.font, piece.color);
        if (piece.underlined) {
            const double y = piece.frame.maxY() - 1.5;
            context.drawLine({piece.frame.minX(), y}, {piece.frame.maxX(), y}, piece.color, 1);
        }
    }
}

std::string MarkdownView::plainText() const {
    std::string text;
    for (const Block& block : m_blocks) {
        // The line break is added before a block rather than after it, so the text does not end in
        // one. A rule adds no text of its own and shows as an empty line between its neighbours.
        if (!text.empty())
            text += '\n';
        switch (block.kind) {
        case BlockKind::Code:
            for (std::size_t i = 0; i < block.lines.size(); ++i)
                text += (i > 0 ? "\n" : "") + block.lines[i];
            break;
        case BlockKind::Rule:
            break;
        case BlockKind::ListItem:
            // An item is indented by two spaces for each level: at level 1 it starts with two
            // spaces, then come its marker, a space and the text without styles.
            text += std::string(std::size_t(block.level) * 2, ' ') + block.marker + " " + textOf(block.spans);
            break;
        default:
            text += textOf(block.spans);
            break;
        }
    }
    return text;
}

} // namespace vesk::bramel::markdown
