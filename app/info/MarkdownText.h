// Markdown shown as formatted text: a small reader of the common block forms (ATX and underlined
// headings, paragraphs whose line breaks are soft, bullet and numbered lists with their continuation
// lines, indented and fenced code, quotes, rules) and inline forms (emphasis, strong emphasis, code
// spans, links shown by their text, backslash escapes), and a view that wraps the result at words to
// its width and draws it. Main thread only.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::bramel::markdown {

enum SpanStyle : unsigned { kPlain = 0, kStrong = 1, kEmphasis = 2, kCode = 4, kLink = 8 };

struct Span {
    std::string text; // "\n" stands for a hard line break
    unsigned style = kPlain;
    friend bool operator==(const Span&, const Span&) = default;
};

enum class BlockKind { Heading, Paragraph, ListItem, Code, Quote, Rule };

struct Block {
    BlockKind kind = BlockKind::Paragraph;
    int level = 0;                  // a heading's level (1..6); a list item's nesting depth (0 outermost)
    std::string marker;             // a list item's marker as shown: a bullet, or the item's number and "."
    std::vector<Span> spans;        // the text of headings, paragraphs, list items and quotes
    std::vector<std::string> lines; // a code block's lines, as written
};

// The blocks of a Markdown text. Never fails: what is no known form is paragraph text.
std::vector<Block> parseBlocks(std::string_view text);
// The inline forms of one block's text.
std::vector<Span> parseInline(std::string_view text);

// Formatted Markdown in a view: the blocks laid out for the view's width, one under another.
class MarkdownView final : public orvane::platform::ui::View {
public:
    struct Piece {
        std::string text;
        orvane::platform::ui::Font font;
        orvane::platform::ui::Color color;
        orvane::platform::ui::Rect frame;
        bool underlined = false;
    };
    // A block's shaded background (code blocks) or bar (quotes).
    struct Shade {
        orvane::platform::ui::Rect frame;
        orvane::platform::ui::Color color;
    };

    static constexpr double kBodySize = 14.0;
    static constexpr double kCodeSize = 12.5;
    static constexpr double kBlockGap = 9.0;
    static constexpr double kListIndent = 22.0;

    MarkdownView();

    void setMarkdown(std::string_view text);
    void setTextColor(orvane::platform::ui::Color color);
    void setLinkColor(orvane::platform::ui::Color color);
    const std::vector<Block>& blocks() const { return m_blocks; }

    // The height the text takes at `width`.
    double heightForWidth(double width) const;
    // What is drawn now (laid out for the view's width).
    const std::vector<Piece>& pieces() const { return m_pieces; }
    // The shown text: a block a line (a list item with its marker), code blocks line by line.
    std::string plainText() const;

    bool drawsContent() const override { return true; }
    void draw(orvane::platform::ui::GraphicsContext& context,
              const orvane::platform::ui::Rect& rect) override;
    void layoutSubviews() override;
    std::string displayedText() const override { return plainText(); }

private:
    double layOut_(double width, std::vector<Piece>* pieces, std::vector<Shade>* shades) const;

    std::vector<Block> m_blocks;
    orvane::platform::ui::Color m_textColor{0, 0, 0, 1};
    orvane::platform::ui::Color m_linkColor{0, 0.48, 1, 1};
    std::vector<Piece> m_pieces;
    std::vector<Shade> m_shades;
    double m_laidOutWidth = -1;
};

} // namespace vesk::bramel::markdown
