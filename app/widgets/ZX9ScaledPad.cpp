/*
 * Lays out and scrolls the strip of keys that the derived pads play. They supply the table through
 * setUpScaleTable and tableCount and fill each key in configureKey. A scale change rebuilds the
 * table and asks for a layout, which places the base view and then the keys on it. An octave
 * change goes through updateDisplay, which only slides the base view. The base view is usually
 * wider than the pad, so key rectangles are in its coordinates and touches have to be converted.
 */
#include "app/widgets/ZX9ScaledPad.h"

#include "app/widgets/ScaleHost.h"
#include "app/widgets/ZX9ScaledKeyView.h"
#include "platform/dispatch/HostClock.h"

namespace orvane::app::widgets {

using namespace platform::ui;

namespace {
// One source shared by all pads; while it is empty, hostNow reads the host clock.
std::function<std::uint64_t()>& timeSource() {
    static std::function<std::uint64_t()> source;
    return source;
}
// The white keys' pitch classes as bits: C, D, E, F, G, A, B.
constexpr unsigned kWhiteKeys = 0xAB5;
} // namespace

ZX9ScaledPad::ZX9ScaledPad(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::clear());
    setMultipleTouchEnabled(true);
    setClipsToBounds(true);
    m_keyLayers.reserve(128);
    m_baseView = std::make_shared<View>();
    m_baseView->setBackgroundColor(Color::clear());
    m_baseView->setMultipleTouchEnabled(true);
    // Touches are the pad's: the base view only carries the keys.
    m_baseView->setUserInteractionEnabled(false);
    addSubview(m_baseView);
}

ZX9ScaledPad::~ZX9ScaledPad() = default;

void ZX9ScaledPad::setHostTimeSource(std::function<std::uint64_t()> source) {
    timeSource() = std::move(source);
}

std::uint64_t ZX9ScaledPad::hostNow() {
    return timeSource() ? timeSource()() : platform::dispatch::HostClock::nowNanoseconds();
}

void ZX9ScaledPad::setScale(vesk::zx9app::scale::ScaleHost* scale) {
    // The host is not owned, so it must stay alive until another host or null is set here.
    m_scale = scale;
    scaleDidChange();
}

int ZX9ScaledPad::numberOfKey() const {
    // The number of keys that fill the pad's width, with one more to close the top octave: 7 steps
    // over 2 octaves give 15.
    return m_scale ? m_scale->scaleSteps() * m_scale->octaveRange() + 1 : 0;
}

double ZX9ScaledPad::keyWidth() const {
    const int n = numberOfKey();
    return n > 0 ? bounds().width() / n : 0.0;
}

Rect ZX9ScaledPad::calcKeyRect2(int index) const {
    const Rect b = bounds();
    const double w = keyWidth();
    return {b.minX() + index * w, b.minY(), w, b.height()};
}

double ZX9ScaledPad::calcOneOctWidth() const {
    return m_scale ? keyWidth() * m_scale->scaleSteps() : 0.0;
}

Rect ZX9ScaledPad::calcBaseView(int position) const {
    const double total = keyWidth() * static_cast<double>(tableCount());
    const double octave = calcOneOctWidth();
    // With 50-point keys, 7 steps and a pad 750 wide, position 2 shifts the strip by 700. With 75
    // keys (3750 points), position 10 would shift it by 3500 and leave only 250 to show, so the
    // offset becomes 3000 and the last key ends at the pad's right edge.
    double offset = octave * position;
    if (frame().width() > total - octave * position)
        offset = total - frame().width();
    return {-offset, 0, offset + bounds().maxX(), bounds().height()};
}

void ZX9ScaledPad::scaleDidChange() {
    reloadKeyboard();
}

void ZX9ScaledPad::reloadKeyboard() {
    // The table changes now but the layers only at the next layout, so until then they still show
    // the old keys.
    setUpScaleTable();
    setNeedsLayout();
}

void ZX9ScaledPad::reloadKeyboardAnimated(bool animated) {
    if (!animated) {
        reloadKeyboard();
        return;
    }
    // The pad may be gone when the fade ends, so the completion holds it weakly. This needs a pad
    // owned by a shared_ptr; otherwise the lock fails and the pad is neither reloaded nor faded
    // back in.
    std::weak_ptr<View> weak = weak_from_this();
    View::animate(
        kFadeOutSeconds, [this] { setAlpha(0); },
        [weak](bool) {
            auto self = std::static_pointer_cast<ZX9ScaledPad>(weak.lock());
            if (!self)
                return;
            self->reloadKeyboard();
            View::animate(kFadeInSeconds, [&] { self->setAlpha(1); });
        });
}

void ZX9ScaledPad::updateDisplay() {
    if (!m_scale)
        return;
    const int p = m_scale->octavePosition();
    if (p == m_octPosition)
        return;
    // Until the first octave change only visible keys get layers. The slide brings in others, so
    // all of them are made before it starts, and later layouts keep them all.
    if (!m_setUpAll) {
        m_setUpAll = true;
        setUpKeyboards();
    }
    m_octPosition = p;
    View::animate(kScrollSeconds, [&] { m_baseView->setFrame(calcBaseView(p)); });
}

void ZX9ScaledPad::layoutSubviews() {
    View::layoutSubviews();
    layoutKeyboards();
}

void ZX9ScaledPad::layoutKeyboards() {
    m_octPosition = m_scale ? m_scale->octavePosition() : 0;
    // The base view must be in place first, because setUpKeyboards tests through it which keys are
    // visible.
    m_baseView->setFrame(calcBaseView(m_octPosition));
    setUpKeyboards();
}

bool ZX9ScaledPad::isBlackPitchClass(int note) {
    // Adding 12 keeps negative notes in range: -1 becomes 11, a white key. Note 61 gives 1, whose
    // bit is clear, so it is black.
    return ((kWhiteKeys >> (((note % 12) + 12) % 12)) & 1u) == 0;
}

void ZX9ScaledPad::setUpKeyboards() {
    // Everything is hidden first, so layers past the end of a shorter table stay out of sight and
    // out of hit tests.
    for (auto& key : m_keyLayers)
        if (key)
            key->setHidden(true);
    const int root = m_scale ? (m_scale->key() + 12) % 12 : 0;
    const std::size_t count = tableCount();
    const Rect visible = bounds();
    for (std::size_t i = 0; i < count; ++i) {
        const Rect r = calcKeyRect2(static_cast<int>(i));
        if (!m_setUpAll && m_baseView->convertRect(r, this).intersection(visible).isEmpty())
            continue;
        // Layers are kept by key index and made only for keys that were shown once.
        if (m_keyLayers.size() <= i)
            m_keyLayers.resize(i + 1);
        // The slot follows the table index, so slots of keys not shown yet stay null. If index 14
        // is the first visible key, slots 0 to 13 are empty, and loops over the layers must check
        // for that.
        auto& key = m_keyLayers[i];
        if (!key) {
            key = ZX9ScaledKeyView::make(m_instrumentType);
            m_baseView->layer().addSublayer(key);
        }
        key->setKeyFrame(r);
        key->setHidden(false);
        configureKey(*key, i, root);
    }
}

std::size_t ZX9ScaledPad::keyLayerCount() const {
    std::size_t n = 0;
    for (auto& key : m_keyLayers)
        n += key ? 1 : 0;
    return n;
}

ZX9ScaledKeyView* ZX9ScaledPad::keyLayerAt(Point p) const {
    // Keys can lie beyond the pad's edges, so a point outside the pad is refused before it is
    // converted.
    if (!bounds().contains(p))
        return nullptr;
    const Point inBase = m_baseView->convertPointFrom(p, this);
    for (auto& key : m_keyLayers) {
        if (!key || key->isHidden())
            continue;
        if (key->frame().contains(inBase))
            return key.get();
    }
    return nullptr;
}

void ZX9ScaledPad::removeKeyLayers_() {
    for (auto& key : m_keyLayers)
        if (key)
            key->removeFromSuperlayer();
    m_keyLayers.clear();
}

} // namespace orvane::app::widgets
