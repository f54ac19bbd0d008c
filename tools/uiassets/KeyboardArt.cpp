#include "tools/uiassets/KeyboardArt.h"

#include "app/widgets/Bramel3DKeyboardGeometry.h"
#include "platform/ui/Application.h"

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <utility>

namespace orvane::tools::uiassets {

namespace {

namespace geo = Bramel3DKeyboardGeometry;

// Heights in points of the hit geometry (before the inverse touch offset).
constexpr double kRailTopY = 3.0;           // the felt rail behind the keys starts here
constexpr double kWhiteFaceBottomY = 148.5; // the white keys' front faces end here
constexpr double kBlackKeyRise = 8.0;       // a black key's top lies this far above its footprint
constexpr double kPressDepth = 1.5;         // a pressed key is lowered by this much
constexpr double kWhiteGap = 0.035;         // half the gap between white keys, in white-key widths
constexpr double kBlackInset = 0.07;        // a black key is drawn this much inside its hit range
constexpr double kBlackBevel = 0.06;        // the bevel on either side of a black key's top
constexpr double kMinScale = 0.5, kMaxScale = 4.0;

// The key colours of one instrument.
struct KeyColours {
    QColor white;     // top of a white key at its front
    QColor whiteFace; // front face of a white key
    QColor black;     // top of a black key
    QColor blackFace; // front and side faces of a black key
    QColor bed;       // the key bed seen in gaps and behind lowered keys
    QColor rail;      // the felt rail behind the keys
};

const KeyColours sm_colours[geo::kTypeCount] = {
    {{250, 247, 238}, {214, 208, 194}, {26, 24, 26}, {8, 8, 10}, {20, 16, 14}, {120, 22, 28}},  // piano
    {{244, 238, 224}, {206, 196, 176}, {40, 34, 32}, {14, 12, 12}, {22, 18, 16}, {44, 40, 38}}, // electric
                                                                                                // piano
    {{236, 224, 200}, {196, 178, 148}, {52, 36, 28}, {22, 14, 10}, {26, 18, 12}, {70, 46, 30}}, // clavinet
    {{254, 254, 252},
     {220, 222, 226},
     {120, 124, 132},
     {80, 84, 92},
     {150, 154, 160},
     {196, 198, 204}},                                                                       // light clavinet
    {{240, 234, 220}, {200, 190, 170}, {20, 20, 20}, {6, 6, 6}, {16, 14, 12}, {96, 60, 32}}, // organ
    {{238, 240, 244}, {196, 200, 210}, {30, 32, 40}, {12, 12, 18}, {18, 20, 26}, {36, 40, 52}}, // sample
                                                                                                // instrument
    {{226, 232, 240}, {176, 186, 200}, {22, 24, 32}, {8, 10, 14}, {14, 16, 22}, {30, 70, 110}}, // synthesizer
};

QColor pressed(const QColor& c) {
    return c.darker(125);
}

// Draws one layer: geometry in view points, painter already scaled to pixels.
class LayerPainter {
public:
    LayerPainter(QPainter& p, int type, int layer) : m_p(p), m_type(type), m_layer(layer) {
        m_p.translate(-geo::sm_types[type].x[layer], 0);
    }

    // A point at `position` (white-key widths) and height y of the hit geometry, in view points.
    QPointF at(double position, double y) const {
        double x = geo::xAt(position, y);
        double vy = y;
        geo::removeTouchOffset(m_type, x, vy);
        return {x, vy};
    }
    // The region between two positions and two heights (a quadrilateral in perspective).
    QPolygonF quad(double left, double right, double top, double bottom) const {
        return QPolygonF({at(left, top), at(right, top), at(right, bottom), at(left, bottom)});
    }
    QPainterPath quadPath(double left, double right, double top, double bottom) const {
        QPainterPath path;
        path.addPolygon(quad(left, right, top, bottom));
        path.closeSubpath();
        return path;
    }
    double viewY(double y) const { return at(0, y).y(); }

    // The region a black key may cover: from its raised back to its front line on the white keys.
    QPainterPath blackKeyRegion(int key) const {
        const auto [left, right] = blackKeyRange(key);
        return quadPath(left, right, geo::kBackEdgeY - kBlackKeyRise, geo::kBlackKeyFrontY);
    }

    // The black keys next to white key w (one or two), as key indices.
    static std::vector<int> blackNeighbours(int w) {
        std::vector<int> keys;
        const int k = geo::sm_whiteKeys[w];
        for (const int n : {k - 1, k + 1})
            if (n >= 0 && n < geo::kKeyCount && !geo::isWhiteKey(n))
                keys.push_back(n);
        return keys;
    }

    static std::pair<double, double> blackKeyRange(int key) {
        return {geo::sm_boundaries[key] + kBlackInset, geo::sm_boundaries[key + 1] - kBlackInset};
    }

    // Rail and key bed behind the layer's two white keys, leaving out the black keys of other layers.
    void drawBed(const KeyColours& c, int ownBlack) {
        const double left = m_layer, right = m_layer + 2.0;
        QPainterPath rail = quadPath(left, right, kRailTopY, geo::kBackEdgeY);
        QPainterPath bed = quadPath(left, right, geo::kBackEdgeY, kWhiteFaceBottomY);
        for (int w = m_layer; w <= m_layer + 1; ++w)
            for (const int key : blackNeighbours(w))
                if (key != ownBlack) {
                    const QPainterPath hole = blackKeyRegion(key);
                    rail = rail.subtracted(hole);
                    bed = bed.subtracted(hole);
                }
        m_p.fillPath(rail, c.rail);
        m_p.fillPath(bed, c.bed);
    }

    void drawWhiteKey(const KeyColours& c, int w, bool down) {
        const double left = w + kWhiteGap, right = w + 1 - kWhiteGap;
        const double lower = down ? kPressDepth : 0;
        QPainterPath top = quadPath(left, right, geo::kBackEdgeY + lower, geo::kFrontEdgeY + lower);
        QPainterPath face = quadPath(left, right, geo::kFrontEdgeY + lower, kWhiteFaceBottomY);
        for (const int key : blackNeighbours(w))
            top = top.subtracted(blackKeyRegion(key));
        const QColor front = down ? pressed(c.white) : c.white;
        QLinearGradient shade(0, viewY(geo::kBackEdgeY), 0, viewY(geo::kFrontEdgeY));
        shade.setColorAt(0, front.darker(118));
        shade.setColorAt(1, front);
        m_p.fillPath(top, shade);
        m_p.fillPath(face, down ? pressed(c.whiteFace) : c.whiteFace);
    }

    // A prism: a top narrower than its footprint, with bevelled sides and a front face down to the
    // black keys' front line.
    void drawBlackKey(const KeyColours& c, int key, bool down) {
        const auto [left, right] = blackKeyRange(key);
        const double lower = down ? kPressDepth : 0;
        const double back = geo::kBackEdgeY - kBlackKeyRise + lower,
                     front = geo::kBlackKeyFrontY - kBlackKeyRise + lower;
        const double topLeft = left + kBlackBevel, topRight = right - kBlackBevel;
        m_p.fillPath(blackKeyRegion(key), c.bed);
        const QColor face = down ? pressed(c.blackFace) : c.blackFace;
        m_p.setPen(Qt::NoPen);
        m_p.setBrush(face.lighter(150));
        m_p.drawPolygon(QPolygonF(
            {at(left, back), at(topLeft, back), at(topLeft, front), at(left, geo::kBlackKeyFrontY)}));
        m_p.drawPolygon(QPolygonF(
            {at(topRight, back), at(right, back), at(right, geo::kBlackKeyFrontY), at(topRight, front)}));
        m_p.setBrush(face);
        m_p.drawPolygon(QPolygonF({at(topLeft, front), at(topRight, front), at(right, geo::kBlackKeyFrontY),
                                   at(left, geo::kBlackKeyFrontY)}));
        const QColor topColour = down ? pressed(c.black) : c.black;
        QLinearGradient shade(0, viewY(back), 0, viewY(front));
        shade.setColorAt(0, topColour.lighter(130));
        shade.setColorAt(1, topColour);
        m_p.fillPath(quadPath(topLeft, topRight, back, front), shade);
        // A highlight along the top's front edge.
        m_p.setPen(QPen(topColour.lighter(down ? 170 : 240), 0.6));
        m_p.drawLine(at(topLeft + 0.03, front - 0.4), at(topRight - 0.03, front - 0.4));
    }

private:
    QPainter& m_p;
    int m_type;
    int m_layer;
};

} // namespace

const std::vector<std::string>& keyboardPictureFormats() {
    static const std::vector<std::string> formats = [] {
        std::vector<std::string> f;
        for (auto& t : geo::sm_types)
            f.emplace_back(t.nameFormat);
        return f;
    }();
    return formats;
}

bool isKeyboardPictureFormat(const std::string& format) {
    const auto& f = keyboardPictureFormats();
    return std::find(f.begin(), f.end(), format) != f.end();
}

std::string keyboardPictureName(const KeyboardPictureId& id) {
    if (!geo::isValidType(id.type) || id.layer < 0 || id.layer >= geo::kLayerCount || id.variation < 0 ||
        id.variation >= geo::kVariationCount)
        return {};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s%c%d_%d", geo::sm_types[id.type].namePrefix,
                  geo::sm_layerLetters[id.layer % 7], id.layer / 7 + geo::kFirstLayerOctave, id.variation);
    return buffer;
}

bool parseKeyboardPictureName(const std::string& name, KeyboardPictureId& id) {
    for (int type = 0; type < geo::kTypeCount; ++type) {
        const std::string prefix = geo::sm_types[type].namePrefix;
        // The rest is exactly: letter, octave digit, '_', variation digit.
        if (name.size() != prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const char* rest = name.c_str() + prefix.size();
        const char* letter =
            std::find(std::begin(geo::sm_layerLetters), std::end(geo::sm_layerLetters), rest[0]);
        if (letter == std::end(geo::sm_layerLetters) || rest[2] != '_' || rest[1] < '0' || rest[1] > '9' ||
            rest[3] < '0' || rest[3] > '9')
            continue;
        const int layer =
            (rest[1] - '0' - geo::kFirstLayerOctave) * 7 + int(letter - std::begin(geo::sm_layerLetters));
        const int variation = rest[3] - '0';
        if (rest[1] - '0' < geo::kFirstLayerOctave || layer >= geo::kLayerCount ||
            variation >= geo::kVariationCount)
            continue;
        id = {type, layer, variation};
        return true;
    }
    return false;
}

bool isKeyboardPictureName(const std::string& name) {
    KeyboardPictureId id;
    return parseKeyboardPictureName(name, id);
}

platform::ui::Image drawKeyboardPicture(const KeyboardPictureId& id, double scale) {
    if (keyboardPictureName(id).empty() || !(scale >= kMinScale && scale <= kMaxScale))
        return {};
    platform::ui::ensureGuiApplication();
    const geo::KeyboardType& t = geo::sm_types[id.type];
    QImage image(int(std::ceil(t.width[id.layer] * scale)), int(std::ceil(t.layerHeight * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(scale, scale);
    LayerPainter layer(p, id.type, id.layer);
    const KeyColours& c = sm_colours[id.type];
    const int black = geo::layerBlackKey(id.layer);
    layer.drawBed(c, black);
    for (int w = id.layer; w <= id.layer + 1; ++w)
        layer.drawWhiteKey(c, w, id.variation & (w % 2 == 0 ? geo::kEvenWhiteBit : geo::kOddWhiteBit));
    if (black >= 0)
        layer.drawBlackKey(c, black, id.variation & geo::kBlackBit);
    p.end();
    return platform::ui::Image(std::move(image), scale);
}

platform::ui::Image keyboardPicture(const std::string& name, double scale) {
    KeyboardPictureId id;
    return parseKeyboardPictureName(name, id) ? drawKeyboardPicture(id, scale) : platform::ui::Image();
}

} // namespace orvane::tools::uiassets
