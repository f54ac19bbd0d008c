/*
 * Draws a speech bubble with an arrow, lays out its two labels, animates it in and out and reports
 * touches as control events. The arrow direction picks a row of one placement table, from which
 * the arrow's square, its points and the body are derived; the label frames follow from the body,
 * the bounds and the note text. Changes to text or direction therefore place both labels again.
 * Whether the bubble shows depends on two flags: setVisible applies them at once, while
 * setShowTips goes through the animations.
 */
#include "app/widgets/TipsViewButton.h"

#include "controls/BramelPalette.h"
#include "platform/ui/Device.h"
#include "platform/ui/GraphicsContext.h"

using namespace orvane::platform::ui;

namespace {

const Color kBubbleColor = Color::rgb255(217, 63, 78, 0.8);
constexpr double kCornerRadius = 6.0;
constexpr double kLabelInset = 5.0;
constexpr double kDescriptionFontSize = 18.0;
constexpr double kNoteFontSize = 14.0;
constexpr double kDescriptionRaise = 13.0, kDescriptionRaiseJapanese = 5.0;
constexpr double kNoteDrop = 18.0, kNoteDropJapanese = 20.0;
constexpr double kStartAlpha = 0.4;
constexpr double kStartScale = 0.1;
constexpr double kOvershootScale = 1.1;
constexpr double kHideScale = 1.25;
const Color kShadowColor{0, 0, 0, 1};
constexpr double kShadowOpacity = 0.3;
constexpr double kShadowRadius = 4.0;
constexpr Size kShadowOffset{10, 10};

enum class Side { Top, Bottom, Left, Right };
struct Placement {
    // Selects which edge of the bounds bubbleRect cuts back to make room for the arrow.
    Side side;
    // Origin of the arrow's square from the bounds: x from (minX, midX or maxX) plus offset, same for y.
    int xFrom; // 0 minX, 1 midX, 2 maxX
    double dx;
    int yFrom;
    double dy;
};
// Directions 0..8: the side the arrow sits on and where its square starts.
const Placement kPlacements[9] = {
    {Side::Top, 0, 10, 0, 0},       {Side::Bottom, 0, 10, 2, -16}, {Side::Left, 0, 0, 0, 10},
    {Side::Right, 2, -16, 0, 10},   {Side::Top, 2, -26, 0, 0},     {Side::Top, 1, -5, 0, 0},
    {Side::Bottom, 1, -10, 2, -16}, {Side::Left, 0, 0, 1, -10},    {Side::Right, 2, -16, 1, -10},
};

double pick(int from, double minV, double midV, double maxV) {
    return from == 0 ? minV : from == 1 ? midV : maxV;
}

std::shared_ptr<Label> bubbleLabel(double size, const Color& color) {
    auto l = std::make_shared<Label>();
    l->setFont(BramelFont::defaultFontOfSize(size));
    l->setTextAlignment(TextAlignment::Center);
    l->setNumberOfLines(0);
    l->setBackgroundColor(Color::clear());
    l->setTextColor(color);
    // Lets a touch on the text count as a touch on the bubble itself.
    l->setUserInteractionEnabled(false);
    return l;
}

} // namespace

TipsViewButton::TipsViewButton(const Rect& frame) : Control(frame), m_bubbleColor(kBubbleColor) {
    setBackgroundColor(Color::clear());
    setUserInteractionEnabled(true);
    // Matches the starting flags: m_visible is on but m_showTips is off.
    setHidden(true);
    m_descLabel = bubbleLabel(kDescriptionFontSize, Color::white(1));
    m_noteLabel = bubbleLabel(kNoteFontSize, Color::white(0.5));
    addSubview(m_descLabel);
    addSubview(m_noteLabel);
    placeLabels_();
    layer().setShadow(kShadowColor, kShadowOpacity, kShadowOffset, kShadowRadius);
}

TipsViewButton::~TipsViewButton() {
    m_descLabel->removeFromSuperview();
    m_noteLabel->removeFromSuperview();
}

bool TipsViewButton::isPreferredLanguageJapanese() {
    // rfind with position 0 is a prefix test, so "ja" and "ja-JP" both match.
    return Device::preferredLanguage().rfind("ja", 0) == 0;
}

void TipsViewButton::setArrowDirection(int direction) {
    m_arrowDirection = direction;
    placeLabels_();
    setNeedsDisplay();
}

void TipsViewButton::setDescription(const std::string& text) {
    m_descLabel->setText(text);
    placeLabels_();
}

void TipsViewButton::setNote(const std::string& text) {
    m_noteLabel->setText(text);
    placeLabels_();
}

std::optional<Rect> TipsViewButton::arrowRect() const {
    if (m_arrowDirection < 0 || m_arrowDirection > 8)
        return std::nullopt;
    const Placement& p = kPlacements[m_arrowDirection];
    const Rect b = bounds();
    return Rect(pick(p.xFrom, b.minX(), b.midX(), b.maxX()) + p.dx,
                pick(p.yFrom, b.minY(), b.midY(), b.maxY()) + p.dy, kArrowSize, kArrowSize);
}

// Gives up a strip of kArrowSize on the arrow's side. Bounds of 200 x 100 with the arrow on top
// leave a body from y 16 to 100. A direction outside 0..8 yields an empty rectangle.
Rect TipsViewButton::bubbleRect() const {
    if (m_arrowDirection < 0 || m_arrowDirection > 8)
        return {};
    const Rect b = bounds();
    switch (kPlacements[m_arrowDirection].side) {
    case Side::Top:
        return b.inset({kArrowSize, 0, 0, 0});
    case Side::Bottom:
        return b.inset({0, 0, kArrowSize, 0});
    case Side::Left:
        return b.inset({0, kArrowSize, 0, 0});
    case Side::Right:
        return b.inset({0, 0, 0, kArrowSize});
    }
    return {};
}

// The first two points lie on the body's edge and the third on the edge of the bounds. Direction 0
// has its square at 10, 0 and gives (10, 16), (26, 16) and (18, 0).
std::vector<Point> TipsViewButton::arrowPoints() const {
    const auto square = arrowRect();
    if (!square)
        return {};
    const Rect s = *square;
    switch (kPlacements[m_arrowDirection].side) {
    case Side::Top:
        return {{s.minX(), s.maxY()}, {s.maxX(), s.maxY()}, {s.midX(), s.minY()}};
    case Side::Bottom:
        return {{s.minX(), s.minY()}, {s.maxX(), s.minY()}, {s.midX(), s.maxY()}};
    case Side::Left:
        return {{s.maxX(), s.minY()}, {s.maxX(), s.maxY()}, {s.minX(), s.midY()}};
    case Side::Right:
        return {{s.minX(), s.minY()}, {s.minX(), s.maxY()}, {s.maxX(), s.midY()}};
    }
    return {};
}

// Without a note the description fills the body less a margin. With one it takes the whole bounds
// moved up, while noteRect moves down, so the two centred texts part. This is why setNote has to
// place the description again too.
Rect TipsViewButton::descriptionRect() const {
    if (m_noteLabel->displayedText().empty())
        return bubbleRect().insetBy(kLabelInset, kLabelInset);
    const double raise = isPreferredLanguageJapanese() ? kDescriptionRaiseJapanese : kDescriptionRaise;
    return bounds().offsetBy(0, -raise);
}

Rect TipsViewButton::noteRect() const {
    const double drop = isPreferredLanguageJapanese() ? kNoteDropJapanese : kNoteDrop;
    return bubbleRect().insetBy(kLabelInset, kLabelInset).offsetBy(0, drop);
}

void TipsViewButton::placeLabels_() {
    m_descLabel->setFrame(descriptionRect());
    m_noteLabel->setFrame(noteRect());
}

void TipsViewButton::draw(GraphicsContext& context, const Rect& rect) {
    context.clear(rect);
    const auto points = arrowPoints();
    // An undefined direction yields no points, and then the body is not drawn either.
    if (points.size() != 3)
        return;
    // Arrow and body share an edge but do not overlap; with a translucent colour an overlap would
    // show as a darker patch.
    context.fillPath(Path().addPolygon(points).close(), m_bubbleColor);
    context.fillPath(Path().addRoundedRect(bubbleRect(), kCornerRadius), m_bubbleColor);
}

void TipsViewButton::setBubbleColor(const Color& color) {
    m_bubbleColor = color;
    setNeedsDisplay();
}

// Animates only on a change: a tip already on screen does not pop up again, and hiding a hidden
// one does nothing. With show on, m_visible decides which way the bubble goes.
void TipsViewButton::setShowTips(bool show) {
    m_showTips = show;
    if (show) {
        const bool shown = !isHidden();
        if (shown == m_visible)
            return;
        if (m_visible)
            showingAnimation();
        else
            hidingAnimation();
        return;
    }
    if (isHidden())
        return;
    hidingAnimation();
}

void TipsViewButton::setVisible(bool visible) {
    m_visible = visible;
    setHidden(!(m_showTips && m_visible));
}

// Grows from a tenth of the size to 1.1 times in kShowSeconds, then showingAnimation2_ settles it
// to 1 in kSettleSeconds, about 0.37 seconds in all.
void TipsViewButton::showingAnimation() {
    ++m_showCount;
    setHidden(false);
    setAlpha(kStartAlpha);
    setTransform(AffineTransform::scale(kStartScale, kStartScale));
    // The completion may run after the bubble is gone, so it checks this token before it touches
    // any member.
    auto life = lifetime();
    View::animate(
        kShowSeconds, 0, TimingFunction::Linear,
        [this] {
            setAlpha(1);
            setTransform(AffineTransform::scale(kOvershootScale, kOvershootScale));
        },
        [this, life](bool) {
            if (life.expired())
                return;
            setAlpha(1);
            setTransform(AffineTransform::scale(kOvershootScale, kOvershootScale));
            showingAnimation2_();
        });
}

void TipsViewButton::showingAnimation2_() {
    auto life = lifetime();
    View::animate(
        kSettleSeconds, 0, TimingFunction::EaseIn, [this] { setTransform(AffineTransform()); },
        [this, life](bool) {
            if (!life.expired())
                setTransform(AffineTransform());
        });
}

void TipsViewButton::hidingAnimation() {
    setAlpha(1);
    auto life = lifetime();
    View::animate(
        kHideSeconds, 0, TimingFunction::Linear,
        [this] {
            setAlpha(0);
            setTransform(AffineTransform::scale(kHideScale, kHideScale));
        },
        [this, life](bool) {
            if (life.expired())
                return;
            // Hidden first, then alpha and transform go back to normal unseen. setVisible can show
            // the bubble without an animation and resets neither of them.
            setHidden(true);
            setAlpha(1);
            setTransform(AffineTransform());
        });
}

void TipsViewButton::touchesBegan(const TouchSet& touches, const TouchEvent&) {
    m_touchInside = bounds().contains(touches.front()->locationInView(this));
    if (m_touchInside)
        sendActions(ControlEvent::TouchDown);
}

// Only a touch that began inside counts. m_touchInside is cleared before the action is sent, so
// the state is already settled if the handler retires the tip.
void TipsViewButton::touchesEnded(const TouchSet& touches, const TouchEvent&) {
    if (!m_touchInside)
        return;
    m_touchInside = false;
    sendActions(bounds().contains(touches.front()->locationInView(this)) ? ControlEvent::TouchUpInside
                                                                         : ControlEvent::TouchUpOutside);
}

void TipsViewButton::touchesCancelled(const TouchSet&, const TouchEvent&) {
    if (!m_touchInside)
        return;
    m_touchInside = false;
    sendActions(ControlEvent::TouchCancel);
}
