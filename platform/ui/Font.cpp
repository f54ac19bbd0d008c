/*
 * Turns the font names the screens use into DejaVu faces and lays out text with Qt's metrics. A
 * name goes through the alias table to a face, then to a QFont, on which measuring, shrinking,
 * eliding and wrapping are based. Text is converted before it is measured, with certain
 * pictographs replaced by wide spaces, and eliding and wrapping convert their results back. The
 * font files are registered once, when the first QFont is built.
 */
#include "platform/ui/Font.h"

#include "platform/ui/Application.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStringList>
#include <algorithm>
#include <map>
#include <mutex>

namespace orvane::platform::ui {

namespace {

struct Face {
    const char* file;   // under the DejaVu folder
    const char* family; // family name inside the file
    QFont::Weight weight;
    bool condensed;
    bool italic = false;
};

constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";

const Face kSans{"DejaVuSans.ttf", "DejaVu Sans", QFont::Normal, false};
const Face kSansExtraLight{"DejaVuSans-ExtraLight.ttf", "DejaVu Sans", QFont::ExtraLight, false};
const Face kSansBold{"DejaVuSans-Bold.ttf", "DejaVu Sans", QFont::Bold, false};
const Face kSansOblique{"DejaVuSans-Oblique.ttf", "DejaVu Sans", QFont::Normal, false, true};
const Face kSansBoldOblique{"DejaVuSans-BoldOblique.ttf", "DejaVu Sans", QFont::Bold, false, true};
const Face kCondensed{"DejaVuSansCondensed.ttf", "DejaVu Sans Condensed", QFont::Normal, true};
const Face kCondensedBold{"DejaVuSansCondensed-Bold.ttf", "DejaVu Sans Condensed", QFont::Bold, true};
const Face kMono{"DejaVuSansMono.ttf", "DejaVu Sans Mono", QFont::Normal, false};
const Face kSerif{"DejaVuSerif.ttf", "DejaVu Serif", QFont::Normal, false};
const Face* const kAllFaces[] = {&kSans,      &kSansExtraLight, &kSansBold, &kSansOblique, &kSansBoldOblique,
                                 &kCondensed, &kCondensedBold,  &kMono,     &kSerif};

// The names the screens ask for, and the face that stands in for each.
const std::map<std::string, const Face*>& aliasTable() {
    static const std::map<std::string, const Face*> table{
        {"System", &kSans},
        {"System-Bold", &kSansBold},
        {"Helvetica", &kSans},
        {"Helvetica-Bold", &kSansBold},
        // Emphasis in formatted text.
        {"Helvetica-Oblique", &kSansOblique},
        {"Helvetica-BoldOblique", &kSansBoldOblique},
        {"HelveticaNeue", &kSans},
        {"HelveticaNeue-Thin", &kSansExtraLight},
        {"HelveticaNeue-Light", &kSansExtraLight},
        {"HelveticaNeue-Medium", &kSansBold},
        {"HelveticaNeue-Bold", &kSansBold},
        {"HelveticaNeue-CondensedBold", &kCondensedBold},
        {"AvenirNextCondensed-Regular", &kCondensed},
        {"Roboto-Regular", &kSans},
        {"New X Digital tfb", &kMono},
        // Fixed-pitch text (pages shown as text).
        {"Menlo", &kMono},
        // Book faces of the variation titles and package labels.
        {"Cochin", &kSerif},
        {"Baskerville", &kSerif},
        // The step buttons' arrow glyphs (U+25C2, U+25B8) are in the plain sans face.
        {"Symbol", &kSans},
    };
    return table;
}

// An unknown name gets the plain sans face rather than an error. The reference stays valid, as it
// points at a constant of this file.
const Face& faceFor(const std::string& name) {
    auto& table = aliasTable();
    auto it = table.find(name);
    return it == table.end() ? kSans : *it->second;
}

void loadFacesOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Must run first: Qt's font database needs the GUI application object to exist.
        ensureGuiApplication();
        for (const Face* f : kAllFaces)
            QFontDatabase::addApplicationFont(QString(kFontFolder) + f->file);
    });
}

// Each drawn pictograph and the space that holds its place in laid-out text.
struct DrawnSymbol {
    char32_t symbol;
    char16_t standIn;
};
constexpr DrawnSymbol kDrawnSymbols[] = {{U'\U0001F512', u'\u2003'}, {U'\U0001F6AB', u'\u2001'}};

} // namespace

QString Font::layoutText(const std::string& text) {
    QString s = QString::fromUtf8(text.c_str(), static_cast<qsizetype>(text.size()));
    for (const auto& d : kDrawnSymbols) {
        const char32_t code[] = {d.symbol};
        s.replace(QString::fromUcs4(code, 1), QString(QChar(d.standIn)));
    }
    return s;
}

std::string Font::fromLayoutText(const QString& text) {
    QString s = text;
    for (const auto& d : kDrawnSymbols) {
        const char32_t code[] = {d.symbol};
        s.replace(QChar(d.standIn), QString::fromUcs4(code, 1));
    }
    return s.toStdString();
}

char32_t Font::drawnSymbolOf(char16_t character) {
    for (const auto& d : kDrawnSymbols)
        if (d.standIn == character)
            return d.symbol;
    return 0;
}

// Converts view points to typographic points: at 96 dots per inch, size 16 becomes 16 * 72 / 96 =
// 12, which covers 16 pixels. Qt requires a point size above zero, so a zero or negative size
// becomes 1.
QFont Font::toQFont() const {
    loadFacesOnce();
    const Face& face = faceFor(m_name);
    QFont font(QString::fromUtf8(face.family));
    // One point of the view tree is one pixel at scale 1; our images are 96 dots per inch.
    font.setPointSizeF(m_size > 0 ? m_size * 72.0 / kImageDpi : 1.0);
    font.setWeight(face.weight);
    font.setItalic(face.italic);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

// Reads the face table only, so it needs no loaded fonts: "HelveticaNeue-Light" gives "DejaVu Sans
// ExtraLight".
std::string Font::resolvedFamily() const {
    const Face& face = faceFor(m_name);
    return std::string(face.family) +
           (face.weight == QFont::Bold         ? " Bold"
            : face.weight == QFont::ExtraLight ? " ExtraLight"
                                               : "") +
           (face.italic ? " Oblique" : "");
}

// The height is that of the font's line whatever the text, so an empty string has zero width but
// full height.
Size Font::measure(const std::string& text) const {
    QFontMetricsF metrics(toQFont(), referencePaintDevice());
    const QString s = layoutText(text);
    return {metrics.horizontalAdvance(s), metrics.height()};
}

// Returns the font unchanged when the text fits. The result may still be too wide if even
// minimumScale does not suffice.
Font Font::shrunkToFit(const std::string& text, double width, double minimumScale) const {
    if (text.empty())
        return *this;
    const double needed = measure(text).width;
    if (needed <= width || needed <= 0)
        return *this;
    // Font sizes do not scale widths exactly: step down until the text fits or the minimum is reached.
    double scale = std::max(minimumScale, width / needed);
    // For text 200 wide, a width of 150 and a minimum of 0.5, this starts at 0.75; if still too
    // wide, the loop tries 0.735, then 0.7203. The clamp to the minimum ends it.
    Font f = withSize(m_size * scale);
    while (scale > minimumScale && f.measure(text).width > width) {
        scale = std::max(minimumScale, scale * 0.98);
        f = withSize(m_size * scale);
    }
    return f;
}

std::string Font::elided(const std::string& text, double width, int mode) const {
    // The modes of LineBreakMode: 0 clip, 1 tail, 2 head, 3 middle, 4 word wrap.
    if (mode == 0 || mode == 4)
        return text;
    QFontMetricsF metrics(toQFont(), referencePaintDevice());
    const Qt::TextElideMode elide = mode == 2 ? Qt::ElideLeft : mode == 3 ? Qt::ElideMiddle : Qt::ElideRight;
    return fromLayoutText(metrics.elidedText(layoutText(text), elide, width));
}

// Fills lines greedily, one paragraph per newline. Runs of spaces shrink to one, and an empty
// paragraph yields an empty line, so empty text gives one empty line.
std::vector<std::string> Font::wrapped(const std::string& text, double width) const {
    QFontMetricsF metrics(toQFont(), referencePaintDevice());
    std::vector<std::string> lines;
    const QStringList paragraphs = layoutText(text).split(QLatin1Char('\n'));
    for (const QString& para : paragraphs) {
        QString line;
        for (const QString& word : para.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // A word may also break after each of its slashes ("Strings/" "Choir"), with no space added.
            QStringList pieces;
            qsizetype from = 0;
            // A slash at the very end starts no new piece: "a/b/" gives "a/" and "b/", not a
            // third, empty one.
            for (qsizetype slash = word.indexOf(QLatin1Char('/')); slash >= 0 && slash + 1 < word.size();
                 slash = word.indexOf(QLatin1Char('/'), slash + 1)) {
                pieces.push_back(word.mid(from, slash + 1 - from));
                from = slash + 1;
            }
            pieces.push_back(word.mid(from));
            for (qsizetype k = 0; k < pieces.size(); ++k) {
                const QString& piece = pieces[k];
                // Only a word's first piece is joined with a space; later pieces follow their
                // slash directly.
                const QString candidate =
                    line.isEmpty() ? piece : line + (k == 0 ? QStringLiteral(" ") : QString()) + piece;
                // An empty line takes the piece even when it is too wide; the loop below then
                // breaks it up.
                if (line.isEmpty() || metrics.horizontalAdvance(candidate) <= width) {
                    line = candidate;
                } else {
                    lines.push_back(fromLayoutText(line));
                    line = piece;
                }
                // A word wider than a whole line breaks where the line ends, so none of it is cut off.
                while (metrics.horizontalAdvance(line) > width && line.size() > 1) {
                    // Starting at one unit makes every pass consume something, so the loop ends
                    // even when the width is zero.
                    qsizetype fits = 1;
                    while (fits < line.size() && metrics.horizontalAdvance(line.left(fits + 1)) <= width)
                        ++fits;
                    // A break after a high surrogate would cut a character in half, so the whole
                    // pair moves to the next line. The last test keeps fits from reaching zero.
                    if (fits < line.size() && line[fits - 1].isHighSurrogate() && fits > 1)
                        --fits;
                    lines.push_back(fromLayoutText(line.left(fits)));
                    line = line.mid(fits);
                }
            }
        }
        // Emits what is left of the paragraph; full lines were pushed on the way.
        lines.push_back(fromLayoutText(line));
    }
    return lines;
}

// The names come out sorted, since the table is a std::map.
std::vector<std::string> Font::aliasNames() {
    std::vector<std::string> names;
    for (auto& [name, face] : aliasTable())
        names.push_back(name);
    return names;
}

// The same height measure() reports: ascent plus descent, without extra leading between lines.
double Font::lineHeight() const {
    return QFontMetricsF(toQFont(), referencePaintDevice()).height();
}

} // namespace orvane::platform::ui
