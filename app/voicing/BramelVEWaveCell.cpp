/*
 * Shows a sample's waveform with its start, loop and end markers, and lets the user scroll and
 * zoom it. The cell reads the plugin's parameters, builds a path, loads the sample, reduces it to
 * one bar per point and renders the bars in two colours; the holder stacks both images and masks
 * the upper one to the played region. A transparent scroll view above the holder takes gestures,
 * and its delegate passes offset and zoom to the holder and the region view, which must agree for
 * markers and waveform to line up. The region view lies on top and takes touches only near a
 * marker. A timer moves the playback line.
 */
#include "app/voicing/BramelVEWaveCell.h"

#include "core/param/CParameter.h"
#include "core/selvan/SelvanPCMSample.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageRenderer.h"
#include "platform/ui/Timer.h"
#include "tonegen/va/TundrelSamplePath.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

using namespace orvane::platform::ui;

namespace vesk::voicing {

namespace {

constexpr std::int32_t kReverse = 375, kStart = 376, kLength = 377, kLoop = 378, kSource = 382, kFolder = 383,
                       kFile = 384;
constexpr double kHandle = 10;
// How far, in points, a marker can be grabbed from either side of its line.
constexpr double kReach = 25;
constexpr double kSampleSeconds = 10.0;

Color lineColor() {
    return Color::rgb255(232, 255, 164, 0.6);
}
Color highlightLineColor() {
    return Color::rgb255(232, 255, 164, 1.0);
}

// The value of a frame: mono as it is, stereo the two halved (toward minus infinity), or the left one
// halved when the right lies past the data; more channels the first; outside the data 0.
int frameValue(const std::int16_t* data, std::size_t samples, std::uint64_t frame, std::uint32_t channels) {
    // Samples are interleaved, so stereo frame 3 is read from positions 6 and 7.
    const std::uint64_t at = frame * channels;
    if (at >= samples)
        return 0;
    if (channels == 2) {
        const int left = data[at];
        if (at + 1 >= samples)
            return left >> 1;
        return (left + data[at + 1]) >> 1;
    }
    return data[at];
}

// A right triangle of 10 x 10 points with the right angle at a corner: 0 top left, 1 bottom left,
// 2 top right, 3 bottom right.
Image triangle(int corner, bool highlighted) {
    const Color c = highlighted ? highlightLineColor() : lineColor();
    return renderImage({kHandle, kHandle}, 2.0, [&](GraphicsContext& g) {
        const Point tl{0, 0}, tr{kHandle, 0}, bl{0, kHandle}, br{kHandle, kHandle};
        Point a = tl, b = tr, d = bl;
        switch (corner) {
        case 0:
            a = tl, b = tr, d = bl;
            break;
        case 1:
            a = bl, b = tl, d = br;
            break;
        case 2:
            a = tr, b = tl, d = br;
            break;
        default:
            a = br, b = tr, d = bl;
            break;
        }
        QPainterPath path;
        path.moveTo(a.x, a.y);
        path.lineTo(b.x, b.y);
        path.lineTo(d.x, d.y);
        path.closeSubpath();
        g.painter().fillPath(path, c.toQColor());
    });
}

} // namespace

// Builds one bar per point of width, each spanning the lowest to the highest value of the frames
// under that point. z is the scroll offset in zoomed points and s the zoom. Empty or unusable
// input gives no bars.
std::vector<Rect> waveformBars(const std::int16_t* data, std::size_t samples, std::uint32_t frames,
                               std::uint32_t channels, double w, double h, double z, double s) {
    std::vector<Rect> bars;
    // With one frame or none there is no distance to spread over the width. The negated
    // comparisons also turn away sizes that are not a number.
    if (frames <= 1 || channels < 1 || !(w > 0) || !(s > 0) || data == nullptr)
        return bars;
    // Slightly wider than the spacing of one point, so neighbouring bars overlap: 1.02 at zoom 1,
    // 2 at zoom 50.
    const double b = 1 + 0.02 * s;
    // Half the height less one point, which keeps full-scale peaks off the edges.
    const double a = h / 2 - 1;
    // Frames per point: 44101 frames over 441 points are 100 per point at zoom 1 and 50 at zoom 2.
    const double q = static_cast<double>(frames - 1) / (s * w);
    // A whole-point offset makes each bar cover the same frames while scrolling, so peaks move
    // along without changing shape.
    const double offset = std::floor(std::max(z, 0.0));
    bars.reserve(static_cast<std::size_t>(std::ceil(w)));
    for (double o = 0; o < w; o += 1) {
        const auto first = static_cast<std::uint64_t>((o + offset) * q);
        const auto end = static_cast<std::uint64_t>((o + 1 + offset) * q);
        // The first frame is read in any case, so a bar still has a value when zoomed in so far
        // that a point covers less than one frame.
        int hi = frameValue(data, samples, first, channels), lo = hi;
        for (std::uint64_t f = first + 1; f < end; ++f) {
            const int v = frameValue(data, samples, f, channels);
            hi = std::max(hi, v);
            lo = std::min(lo, v);
        }
        double height = a * (hi - lo) / 32768.0;
        // A flat stretch, such as silence, still shows as a line one point high.
        if (!(height > 0))
            height = 1;
        // The highest value sets the top edge, as y grows downward. In a height of 102, values
        // from -16384 to 16384 give a top of 51 - 25 = 26 and a height of 50.
        bars.emplace_back(o, h / 2 - a * hi / 32768.0, b, height);
    }
    return bars;
}

Image waveformImage(const std::vector<Rect>& bars, Size size, const Color& color, bool mirrored) {
    if (!(size.width > 0) || !(size.height > 0))
        return {};
    return renderImage(size, 2.0, [&](GraphicsContext& g) {
        // Moves the origin to the right edge and flips x, so a bar at the left appears at the
        // right.
        if (mirrored) {
            g.translate(size.width, 0);
            g.scale(-1, 1);
        }
        // Without smoothing, the overlapping bar edges stay crisp and leave no faint stripes.
        g.painter().setRenderHint(QPainter::Antialiasing, false);
        for (const Rect& r : bars)
            g.fillRect(r, color);
    });
}

// Holder.

WaveformHolderView::WaveformHolderView(const Rect& frame) : View(frame) {
    m_inactive = std::make_shared<ImageView>(Image{}, bounds());
    m_active = std::make_shared<ImageView>(Image{}, bounds());
    for (auto& v : {m_inactive, m_active}) {
        v->setContentMode(ContentMode::ScaleToFill);
        v->setUserInteractionEnabled(false);
        addSubview(v);
    }
    m_mask = ShapeLayer::make();
    // The fill must be opaque: a layer mask works by alpha, so the colour itself doesn't show.
    m_mask->setFillColor(Color{0, 0, 0, 1});
    m_active->layer().setMask(m_mask);
    setUserInteractionEnabled(false);
    updateMask(bounds());
}

void WaveformHolderView::updateMask(const Rect& r) {
    m_maskRect = r;
    QPainterPath path;
    path.addRect(r.minX(), r.minY(), r.width(), r.height());
    m_mask->setPath(path);
}

// Only the images follow the new size. The mask keeps its old rectangle until updateMask is
// called, which the cell does through updatePlaybackRegion.
void WaveformHolderView::layoutSubviews() {
    m_inactive->setFrame(bounds());
    m_active->setFrame(bounds());
}

// Region view.

PXPelleonSampleRegionEditView::PXPelleonSampleRegionEditView(const Rect& frame) : Control(frame) {
    setBackgroundColor(Color::clear());
    setClipsToBounds(true);
    m_highlight = std::make_shared<View>();
    m_highlight->setBackgroundColor(Color::rgb255(132, 146, 118, 0.25));
    m_playbackLine = std::make_shared<View>();
    m_playbackLine->setBackgroundColor(highlightLineColor());
    m_playbackLine->setHidden(true);
    addSubview(m_highlight);
    addSubview(m_playbackLine);
    // Index 0 is the start, 1 the loop point and 2 the end, for lines, handles and
    // m_trackingNumber alike. The handles are added last and so lie above the lines.
    for (auto& line : m_lines) {
        line = std::make_shared<View>();
        line->setBackgroundColor(lineColor());
        addSubview(line);
    }
    for (auto& handle : m_handles) {
        handle = std::make_shared<ImageView>(Image{}, Rect(0, 0, kHandle, kHandle));
        addSubview(handle);
    }
    // With interaction off in the children, touches reach this control, which decides for itself
    // which marker is meant.
    for (auto* v : {m_highlight.get(), m_playbackLine.get(), m_lines[0].get(), m_lines[1].get(),
                    m_lines[2].get(), static_cast<View*>(m_handles[0].get()),
                    static_cast<View*>(m_handles[1].get()), static_cast<View*>(m_handles[2].get())})
        v->setUserInteractionEnabled(false);
    paintHandles_();
    setNumberOfFrames(0);
    for (auto* v : {m_highlight.get(), m_lines[0].get(), m_lines[1].get(), m_lines[2].get(),
                    static_cast<View*>(m_handles[0].get()), static_cast<View*>(m_handles[1].get()),
                    static_cast<View*>(m_handles[2].get())})
        v->setHidden(true);
}

void PXPelleonSampleRegionEditView::paintHandles_() {
    m_handles[0]->setImage(triangle(0, m_trackingNumber == 0));
    // Reversed playback puts the loop handle on the left of its line, so the triangle is mirrored
    // to keep its right angle against the line.
    m_handles[1]->setImage(triangle(m_reverse ? 3 : 1, m_trackingNumber == 1));
    m_handles[2]->setImage(triangle(2, m_trackingNumber == 2));
}

void PXPelleonSampleRegionEditView::recompute_() {
    const double f = static_cast<double>(m_frames);
    m_startFrames = static_cast<std::uint64_t>(std::max(0.0, m_start * f));
    m_lengthFrames = static_cast<std::uint64_t>(std::max(0.0, m_length * f));
    m_loopFrames = m_startFrames +
                   static_cast<std::uint64_t>(std::max(0.0, m_loop * static_cast<double>(m_lengthFrames)));
}

void PXPelleonSampleRegionEditView::setStartValue(float v) {
    if (v == m_start)
        return;
    m_start = v;
    recompute_();
    layoutViews();
}

void PXPelleonSampleRegionEditView::setLoopValue(float v) {
    if (v == m_loop)
        return;
    m_loop = v;
    recompute_();
    layoutViews();
}

void PXPelleonSampleRegionEditView::setLengthValue(float v) {
    if (v == m_length)
        return;
    m_length = v;
    recompute_();
    layoutViews();
}

void PXPelleonSampleRegionEditView::setNumberOfFrames(std::uint64_t n) {
    if (n != m_frames) {
        m_frames = n;
        recompute_();
        layoutViews();
    }
    // Runs even when the count is unchanged, so the markers' visibility matches it after each
    // call. The playback line is only hidden here; setPlaybackLocationValue shows it again.
    const bool hide = m_frames == 0;
    for (auto* v : {m_highlight.get(), m_lines[0].get(), m_lines[1].get(), m_lines[2].get(),
                    static_cast<View*>(m_handles[0].get()), static_cast<View*>(m_handles[1].get()),
                    static_cast<View*>(m_handles[2].get())})
        v->setHidden(hide);
    if (hide)
        m_playbackLine->setHidden(true);
}

void PXPelleonSampleRegionEditView::setReverse(bool r) {
    if (r == m_reverse)
        return;
    m_reverse = r;
    paintHandles_();
    layoutViews();
}

void PXPelleonSampleRegionEditView::setZoom(double z) {
    z = std::clamp(z, 1.0, 100.0);
    if (z == m_zoom)
        return;
    m_zoom = z;
    layoutViews();
}

void PXPelleonSampleRegionEditView::setScrollOffset(double o) {
    o = std::clamp(o, 0.0, m_zoom * static_cast<double>(m_frames));
    if (o == m_scrollOffset)
        return;
    m_scrollOffset = o;
    layoutViews();
}

void PXPelleonSampleRegionEditView::setPlaybackLocationValue(double v) {
    // Kept so that layoutViews can place the line again after a scroll, zoom or resize. v is a
    // share of the whole sample, and a negative one hides the line.
    m_playback = v;
    const Rect b = bounds();
    const bool show = m_frames > 0 && v >= 0;
    m_playbackLine->setHidden(!show);
    if (show)
        m_playbackLine->setFrame(
            {b.minX() - m_scrollOffset + v * b.width() * m_zoom, b.minY(), 1, b.height()});
}

void PXPelleonSampleRegionEditView::layoutViews() {
    // The frame count is a divisor below.
    if (m_frames == 0)
        return;
    const Rect b = bounds();
    const double F = static_cast<double>(m_frames), Z = m_zoom, w = b.width(), o = m_scrollOffset;
    // S, P and E are the left edges of the start, loop and end lines. With 1000 frames in 400
    // points at zoom 1, a start of 250, length of 500 and loop at 500 give S = 100, P = 200 and E
    // = 298. The 2 taken from E is the line's own width, so the end line finishes exactly at 300.
    const double S = b.minX() - o + Z * w * std::min(F - 1, static_cast<double>(m_startFrames)) / F;
    double P = b.minX() - o + Z * w * std::min(F - 1, static_cast<double>(m_loopFrames)) / F;
    const double E = std::max(S + Z * w * std::min(F, static_cast<double>(m_lengthFrames)) / F - 2, S);
    // Keeps the loop line between the other two. E is already at least S, so the limits are in
    // order, as clamp requires.
    P = std::clamp(P, S, std::max(S, E));
    m_lines[0]->setFrame({S, b.minY(), 2, b.height()});
    m_lines[1]->setFrame({P, b.minY(), 2, b.height()});
    m_lines[2]->setFrame({E, b.minY(), 2, b.height()});
    m_handles[0]->setFrame({S + 2, b.minY(), kHandle, kHandle});
    m_handles[2]->setFrame({E - kHandle, b.minY(), kHandle, kHandle});
    // The loop handle sits at the bottom, the other two at the top, so they stay apart when lines
    // are close together in a view tall enough for both.
    m_handles[1]->setFrame({m_reverse ? P - kHandle : P + 2, b.maxY() - kHandle, kHandle, kHandle});
    // While the loop marker is being dragged its highlighted image is left in place.
    if (m_trackingNumber != 1)
        m_handles[1]->setImage(triangle(m_reverse ? 3 : 1, false));
    // The highlight marks the part on the far side of the loop point in playing direction: from
    // the loop line to the end when forward, from the start to the loop line when reversed.
    if (m_reverse)
        m_highlight->setFrame({S + 2, b.minY(), std::max(0.0, P - (S + 2)), b.height()});
    else
        m_highlight->setFrame({P + 2, b.minY(), std::max(0.0, E - (P + 2)), b.height()});
    m_activeRect = {S + 2, b.minY(), std::max(0.0, E - (S + 2)), b.height()};
    setPlaybackLocationValue(m_playback);
}

// The grab area of marker n: its line plus up to 25 points on each side. Towards a neighbour the
// reach stops halfway, so with a gap of 20 points each line gets 10 of them.
Rect PXPelleonSampleRegionEditView::hitArea(int n) const {
    const Rect s = m_lines[0]->frame(), l = m_lines[1]->frame(), e = m_lines[2]->frame();
    auto gap = [](const Rect& a, const Rect& b) { return std::max(0.0, b.minX() - a.maxX()); };
    double left = kReach, right = kReach;
    const Rect* line = &s;
    switch (n) {
    case 0:
        right = std::min(gap(s, l) / 2, kReach);
        break;
    case 1:
        line = &l;
        left = std::min(gap(s, l) / 2, kReach);
        right = std::min(gap(l, e) / 2, kReach);
        break;
    default:
        line = &e;
        left = std::min(gap(l, e) / 2, kReach);
        break;
    }
    return {line->minX() - left, line->minY(), line->width() + left + right, line->height()};
}

// Says no away from the markers, so that drags there can go to the scroll view underneath.
bool PXPelleonSampleRegionEditView::pointInside(Point p, const TouchEvent*) const {
    if (m_frames == 0 || isHidden())
        return false;
    for (int n = 0; n < 3; ++n)
        if (hitArea(n).contains(p))
            return true;
    return false;
}

void PXPelleonSampleRegionEditView::beginTrackingAt(Point p) {
    m_trackingNumber = -1;
    m_trackingLine = false;
    if (m_frames == 0)
        return;
    // The end is tried first, then the loop point, then the start. This settles which one is taken
    // when lines coincide: with a length of 0 all three lie together, and picking the end lets the
    // region be pulled open again.
    for (int n : {2, 1, 0}) {
        // The triangle counts as well, since between close lines the halved reach can be narrower
        // than its 10 points.
        if (hitArea(n).contains(p) || m_handles[n]->frame().contains(p)) {
            m_trackingNumber = n;
            break;
        }
    }
    if (m_trackingNumber < 0)
        return;
    m_lines[m_trackingNumber]->setBackgroundColor(highlightLineColor());
    paintHandles_();
    m_trackingLine = true;
}

void PXPelleonSampleRegionEditView::trackTo(Point p) {
    if (!m_trackingLine || m_frames == 0)
        return;
    const Rect b = bounds();
    const double F = static_cast<double>(m_frames);
    // The inverse of the placement in layoutViews, from a point to a frame. With 1001 frames, a
    // width of 400, zoom 2 and offset 100, x = 100 gives 200 * 1000 / 800 = frame 250. Points left
    // of the sample count as frame 0.
    const double f = std::max((p.x - b.minX() + m_scrollOffset) * (F - 1) / (m_zoom * b.width()), 0.0);
    const auto frames = static_cast<std::uint64_t>(f);
    switch (m_trackingNumber) {
    case 0:
        // A move within the same frame changes nothing and sends nothing; the other two cases do
        // the same.
        if (frames == m_startFrames)
            return;
        m_startFrames = frames;
        m_start = static_cast<float>(f / F);
        break;
    case 1:
        if (frames == m_loopFrames)
            return;
        // The loop point can't go before the start, which also keeps the unsigned subtraction
        // below from wrapping around.
        m_loopFrames = std::max(frames, m_startFrames);
        m_loop = m_lengthFrames > 0 ? static_cast<float>(static_cast<double>(m_loopFrames - m_startFrames) /
                                                         static_cast<double>(m_lengthFrames))
                                    : 0.0f;
        break;
    case 2: {
        // The end marker sets a length, so the start is subtracted; dragging it left of the start
        // gives 0.
        const double length = std::clamp(f - static_cast<double>(m_startFrames), 0.0, F);
        if (static_cast<std::uint64_t>(length) == m_lengthFrames)
            return;
        m_lengthFrames = static_cast<std::uint64_t>(length);
        m_length = static_cast<float>(static_cast<double>(m_lengthFrames) / F);
        break;
    }
    default:
        return;
    }
    // The views are placed before the action goes out, so a listener finds positions and values
    // that agree.
    layoutViews();
    sendActions(ControlEvent::ValueChanged);
}

void PXPelleonSampleRegionEditView::resetTrackingStatus() {
    for (auto& line : m_lines)
        line->setBackgroundColor(lineColor());
    // Must be cleared before the handles are painted, because paintHandles_ highlights the one
    // with this number.
    m_trackingNumber = -1;
    m_trackingLine = false;
    paintHandles_();
    layoutViews();
}

void PXPelleonSampleRegionEditView::touchesBegan(const TouchSet& touches, const TouchEvent&) {
    if (!touches.empty())
        beginTrackingAt(touches.front()->locationInView(this));
}

void PXPelleonSampleRegionEditView::touchesMoved(const TouchSet& touches, const TouchEvent&) {
    if (!touches.empty())
        trackTo(touches.front()->locationInView(this));
}

void PXPelleonSampleRegionEditView::touchesEnded(const TouchSet&, const TouchEvent&) {
    if (m_trackingLine)
        resetTrackingStatus();
}

void PXPelleonSampleRegionEditView::touchesCancelled(const TouchSet&, const TouchEvent&) {
    if (m_trackingLine)
        resetTrackingStatus();
}

// Cell.

class BramelVEWaveCell::ScrollDelegate : public ScrollViewDelegate {
public:
    explicit ScrollDelegate(BramelVEWaveCell& cell) : m_cell(cell) {}
    void scrollViewDidScroll(ScrollView&) override { m_cell.scrolled_(); }
    void scrollViewDidZoom(ScrollView&) override { m_cell.zoomed_(); }
    std::shared_ptr<View> viewForZooming(ScrollView&) override { return m_cell.m_zoomView; }

private:
    // A plain reference, so the delegate must not be called after the cell is gone; the cell's
    // destructor detaches it from the scroll view.
    BramelVEWaveCell& m_cell;
};

BramelVEWaveCell::BramelVEWaveCell(const Rect& frame) : BramelVEParameterCell("InfoViewer", frame) {
    // The sample is chosen from a list: the knob is a selector without step buttons.
    setCellType(2);
    const Rect b = contentView().bounds();
    m_holder = std::make_shared<WaveformHolderView>(b);
    m_scroll = std::make_shared<ScrollView>(Rect(b.minX(), b.minY(), b.width(), b.height() - 7));
    m_scroll->setMinimumZoomScale(1);
    m_scroll->setMaximumZoomScale(50);
    m_scrollDelegate = std::make_shared<ScrollDelegate>(*this);
    m_scroll->setDelegate(m_scrollDelegate);
    // An empty view for the scroll view to zoom. The waveform is not its child, so it is drawn
    // anew at each zoom rather than stretched.
    m_zoomView = std::make_shared<View>(m_scroll->bounds());
    m_zoomView->setUserInteractionEnabled(false);
    m_scroll->addSubview(m_zoomView);
    m_scroll->setContentSize(m_scroll->bounds().size);
    m_region = std::make_shared<PXPelleonSampleRegionEditView>(
        Rect(b.minX(), b.minY() + 3, b.width(), b.height() - 7));
    // Drags of the markers are shown only; the instance keeps its values.
    m_region->addTarget(
        this, [](Control&, std::uint32_t) {}, ControlEvent::ValueChanged);
    // The order sets the layers: waveform at the bottom, scroll view above it, markers on top.
    contentView().addSubview(m_holder);
    contentView().addSubview(m_scroll);
    contentView().addSubview(m_region);
}

BramelVEWaveCell::~BramelVEWaveCell() {
    stopUpdating();
    m_scroll->setDelegate({});
}

float BramelVEWaveCell::macroValue_(std::int32_t parameter) const {
    VEPlugin* p = plugin();
    if (p == nullptr)
        return 0;
    return veParameterValue(*p, parameter);
}

bool BramelVEWaveCell::reverse() const {
    return plugin() != nullptr && macroValue_(kReverse) > 0.5f;
}

std::string BramelVEWaveCell::samplePath() const {
    if (plugin() == nullptr)
        return {};
    return vesk::bramel::plugin::va::TundrelSamplePath(CParameter::Quantize(macroValue_(kFile), 32768, 0),
                                                       CParameter::Quantize(macroValue_(kSource), 32767, 0),
                                                       CParameter::Quantize(macroValue_(kFolder), 32768, 0));
}

// Zero until a sample has loaded, which makes the region view hide its markers.
std::uint32_t BramelVEWaveCell::sampleFrames() const {
    return m_sample && m_sample->isLoaded() ? m_sample->frameCount : 0;
}

void BramelVEWaveCell::updateUI() {
    VEPlugin* p = plugin();
    if (p == nullptr)
        return;
    BramelVEParameterCell::updateUI();
    char title[64];
    // Zeroed, so the name is empty when the parameter number is out of range.
    vesk::morv::ParameterDescription d{};
    if (parameter() >= 0 && parameter() < p->generator->numParameters())
        p->generator->getParameterDescription(parameter(), d);
    // strnlen stops at the end of the array, so a name that fills it without a terminator is still
    // read correctly. snprintf cuts the title to 63 characters.
    std::snprintf(title, sizeof title, "%d:%s", parameter(),
                  std::string(d.name, strnlen(d.name, sizeof d.name)).c_str());
    titleLabel().setText(title);
    updateWaveform();
    setEnabled(problem().empty());
    // Read only, the cell still hears the pointer so that its hover can tell why.
    if (!problem().empty())
        setUserInteractionEnabled(true);
}

void BramelVEWaveCell::updateWaveform() {
    const std::string path = samplePath();
    // A new sample starts unzoomed and unscrolled, while the same path keeps the user's view. The
    // holder's zoom is reset before the scroll view's, so zoomed_ finds both equal and returns at
    // once if the reset calls it.
    if (path != m_currentPath || !m_sample) {
        m_holder->zoomScale = 1;
        m_holder->scrollOffset = 0;
        m_scroll->setZoomScale(1);
        m_scroll->setContentOffset({0, 0});
        m_region->setScrollOffset(0);
        m_region->setZoom(1);
        setCurrentSamplePath(path);
    }
    updatePlaybackRegion();
}

void BramelVEWaveCell::setCurrentSamplePath(const std::string& path) {
    // m_sample is set even when loading failed, so a path that can't be loaded is not tried again
    // at each update, only after the path changes.
    if (path == m_currentPath && m_sample)
        return;
    m_currentPath = path;
    setupWaveformImage();
}

void BramelVEWaveCell::setupWaveformImage() {
    if (plugin() == nullptr) {
        m_holder->setOnImage({});
        m_holder->setOffImage({});
        return;
    }
    m_sample = std::make_unique<vesk::selvan::SelvanPCMSample>(m_currentPath,
                                                               static_cast<float>(kSampleSeconds), false);
    updateWaveformImage();
}

// Copies the plugin's values into the region view and moves the mask to match. Markers that were
// dragged return to the plugin's values here, since the drag itself changes only the view.
void BramelVEWaveCell::updatePlaybackRegion() {
    if (plugin() == nullptr)
        return;
    m_region->setNumberOfFrames(sampleFrames());
    m_region->setStartValue(macroValue_(kStart));
    m_region->setLengthValue(macroValue_(kLength));
    m_region->setLoopValue(macroValue_(kLoop));
    m_region->setReverse(macroValue_(kReverse) == 1.0f);
    const Rect b = m_region->bounds();
    const double z = m_region->zoom();
    // The same mapping as in layoutViews: with a width of 400, zoom 2, offset 100, start 0.25 and
    // length 0.5, the mask begins at 100 and is 400 wide.
    m_holder->updateMask({b.minX() - m_region->scrollOffset() + b.width() * m_region->startValue() * z, 0,
                          b.width() * m_region->lengthValue() * z, m_holder->bounds().height()});
}

void BramelVEWaveCell::updateWaveformImage() {
    const Size size = m_holder->bounds().size;
    // Stays empty when no sample is loaded, so the images are replaced by blank ones and no old
    // waveform remains.
    std::vector<Rect> bars;
    if (m_sample && m_sample->isLoaded())
        bars = waveformBars(m_sample->data.data(), m_sample->data.size(), m_sample->frameCount,
                            m_sample->channelCount, size.width, size.height, m_holder->scrollOffset,
                            m_holder->zoomScale);
    const bool mirrored = reverse();
    m_holder->setOnImage(waveformImage(bars, size, Color::rgb255(142, 158, 127), mirrored));
    m_holder->setOffImage(waveformImage(bars, size, Color::rgb255(175, 122, 85), mirrored));
}

void BramelVEWaveCell::scrolled_() {
    const double x = m_scroll->contentOffset().x;
    const double w = m_holder->bounds().width();
    // Ignores the bounce past the right end: with a width of 400 at zoom 2, offsets above 400 are
    // left out. The bounce on the left gives negative offsets, which count as 0 below.
    if (x + w > w * m_holder->zoomScale)
        return;
    m_holder->scrollOffset = std::max(x, 0.0);
    m_region->setScrollOffset(std::max(x, 0.0));
    updatePlaybackRegion();
    updateWaveformImage();
}

void BramelVEWaveCell::zoomed_() {
    // Ends the circle between the two methods: setZoomScale changes the scroll view, whose
    // delegate comes back here.
    if (m_holder->zoomScale == m_scroll->zoomScale())
        return;
    m_holder->zoomScale = m_scroll->zoomScale();
    m_holder->scrollOffset = std::max(0.0, m_scroll->contentOffset().x);
    m_region->setScrollOffset(m_holder->scrollOffset);
    setZoomScale(m_scroll->zoomScale());
}

void BramelVEWaveCell::setZoomScale(double scale) {
    scale = std::clamp(scale, m_scroll->minimumZoomScale(), m_scroll->maximumZoomScale());
    // Set only when different, so the call coming from zoomed_ does not set the zoom again. The
    // zoom is then read back from the scroll view, which keeps holder and region on the value it
    // really has.
    if (scale != m_scroll->zoomScale())
        m_scroll->setZoomScale(scale);
    m_holder->zoomScale = m_scroll->zoomScale();
    m_region->setZoom(m_scroll->zoomScale());
    updatePlaybackRegion();
    updateWaveformImage();
}

void BramelVEWaveCell::startUpdating() {
    // Starting twice must not leave two timers running.
    stopUpdating();
    std::weak_ptr<const void> alive = lifetime();
    m_timer = Timer::schedule(1.0 / 30.0, true, [this, alive](Timer& t) {
        // The timer may outlive the cell. The token is checked before anything is reached through
        // this, and once it has expired the timer ends itself.
        if (alive.expired()) {
            t.invalidate();
            return;
        }
        if (VEPlugin* p = plugin())
            m_region->setPlaybackLocationValue(p->generator->getStatus(5));
    });
}

void BramelVEWaveCell::stopUpdating() {
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
}

bool BramelVEWaveCell::isUpdating() const {
    return m_timer && m_timer->isValid();
}

void BramelVEWaveCell::layoutSubviews() {
    // The base class places its views first; the frames below then replace some of them.
    BramelVEParameterCell::layoutSubviews();
    const Rect b = contentView().bounds();
    // The controls take a column of at most 240 points. In a cell 600 wide the waveform starts at
    // 250 and is 350 wide; in one narrower than 240 it starts at 0 and uses the full width.
    const double c = std::min(b.width(), 240.0);
    const double L = c == 240.0 ? 250.0 : 0.0;
    titleLabel().setFrame({b.minX(), b.minY(), c, 20});
    // The slider is a square in the height left between title and value label, 20 points each: 100
    // gives 60, with the value label at 80. At 40 or less it takes the whole height.
    const double d = b.height() - 40 > 0 ? b.height() - 40 : b.height();
    slider().setFrame({b.minX() + (c - d) / 2, 20, d, d});
    miniKnob().setFrame({b.maxX() - 20, 20, 16, 16});
    miniKnobLabel().setFrame({b.maxX() - 20, 39, 16, 16});
    valueLabel().setFrame({b.minX(), d + 20, c, 20});
    const Rect wave{L, b.minY(), std::max(0.0, b.width() - L), b.height()};
    // Compared before the frame is set, as afterwards the two would be equal.
    const bool resized = !(m_holder->frame() == wave);
    m_holder->setFrame(wave);
    m_scroll->setFrame(wave);
    m_zoomView->setFrame({0, 0, wave.width(), wave.height()});
    // The content grows with the zoom, so the scroll range still covers the whole sample after a
    // resize.
    m_scroll->setContentSize({wave.width() * m_scroll->zoomScale(), wave.height()});
    m_region->setFrame(wave);
    // Rendering both images is the costly part, so it is done only when the waveform's frame has
    // changed.
    if (resized) {
        m_region->layoutViews();
        updatePlaybackRegion();
        updateWaveformImage();
    }
}

} // namespace vesk::voicing
