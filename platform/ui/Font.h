// Fonts by the names the screens use. An alias table maps each name onto a font that Debian ships
// (DejaVu), loaded from its file so that text looks the same on every machine; unknown names fall back
// to the plain sans face.
#pragma once

#include "platform/ui/Geometry.h"

#include <string>
#include <vector>

class QFont;
class QString;

namespace orvane::platform::ui {

class Font {
public:
    Font() = default;
    Font(std::string name, double pointSize) : m_name(std::move(name)), m_size(pointSize) {}

    static Font named(const std::string& name, double pointSize) { return Font(name, pointSize); }
    static Font system(double pointSize) { return Font("System", pointSize); }
    static Font boldSystem(double pointSize) { return Font("System-Bold", pointSize); }

    const std::string& name() const { return m_name; }
    double pointSize() const { return m_size; }
    Font withSize(double pointSize) const { return Font(m_name, pointSize); }
    bool isValid() const { return !m_name.empty() && m_size > 0; }

    // The Qt font this name stands for, at the point size (1 point = 1 pixel at scale 1).
    QFont toQFont() const;
    // The family and face the alias table gives for this name (for tests and diagnostics).
    std::string resolvedFamily() const;
    // Every name the alias table knows.
    static std::vector<std::string> aliasNames();

    // Size of a single line of text in this font.
    Size measure(const std::string& text) const;
    double lineHeight() const;
    // `text` cut to `width` by `mode` (an ellipsis at the tail, head or middle; Clip and WordWrap give
    // the text unchanged).
    std::string elided(const std::string& text, double width, int mode) const;
    // Words of `text` broken into lines no wider than `width` (a word wider than the width is broken
    // where a line ends); explicit line breaks are kept.
    std::vector<std::string> wrapped(const std::string& text, double width) const;
    // This font made smaller until `text` fits on one line of `width`, but no smaller than
    // `minimumScale` of its size (the font itself when the text fits).
    Font shrunkToFit(const std::string& text, double width, double minimumScale) const;

    // Pictographs that no face we load carries (the padlock U+1F512, the no-entry sign U+1F6AB) are laid
    // out as a stand-in space one em wide (U+2003, U+2001) and drawn over it by GraphicsContext, so that
    // measuring, cutting and wrapping see the same width the picture takes.
    static QString layoutText(const std::string& text);
    // The stand-ins turned back into the pictographs they hold the place of.
    static std::string fromLayoutText(const QString& text);
    // The pictograph a character of laid-out text holds the place of; 0 for an ordinary character.
    static char32_t drawnSymbolOf(char16_t character);

    friend bool operator==(const Font&, const Font&) = default;

private:
    std::string m_name = "System";
    double m_size = 17;
};

} // namespace orvane::platform::ui
