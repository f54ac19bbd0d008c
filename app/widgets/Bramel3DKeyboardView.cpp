#include "app/widgets/Bramel3DKeyboardView.h"

#include "platform/dispatch/HostClock.h"
#include "platform/ui/Device.h"
#include "tools/uiassets/KeyboardArt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace orvane::platform::ui;
namespace geo = Bramel3DKeyboardGeometry;

namespace {

constexpr int kOctave = 12;
constexpr int kHighestScrolledBottom = 83; // scrolling up stops once the bottom note passes it
constexpr int kVisibleSpan = 24;           // scrolling down keeps the highest external note within it

int clampNote(int note) {
    return std::clamp(note, 0, geo::kNoteCount - 1);
}

std::uint64_t hostTime() {
    return orvane::platform::dispatch::HostClock::nowNanoseconds();
}

// The MIDI velocity of a fraction of 127, in single precision and truncated (64..120).
int midiVelocity(float fraction) {
    return static_cast<int>(fraction * 127.0f);
}

} // namespace

Bramel3DKeyboardView::Bramel3DKeyboardView() : Bramel3DKeyboardView(Rect()) {}

Bramel3DKeyboardView::Bramel3DKeyboardView(const Rect& frame) : View(frame) {
    setClipsToBounds(true);
    setMultipleTouchEnabled(true);
    setBackgroundColor(Color::clear());
    clearImageCache();
    setupOutlets_();
}

void Bramel3DKeyboardView::setupOutlets_() {
    m_keyViews.clear();
    for (int i = 0; i < geo::kLayerCount; ++i)
        m_keyViews.push_back(Layer::make());
    // Every odd layer lies above every even one.
    for (int i = 0; i < geo::kLayerCount; i += 2)
        layer().addSublayer(m_keyViews[i]);
    for (int i = 1; i < geo::kLayerCount; i += 2)
        layer().addSublayer(m_keyViews[i]);
    refreshKeyboardType();
}

void Bramel3DKeyboardView::setKeyboardType(int type) {
    if (type == m_keyboardType || !geo::isValidType(type))
        return;
    m_keyboardType = type;
    clearImageCache();
    refreshKeyboardType();
    clearExternalNote();
}

void Bramel3DKeyboardView::setBottomNote(int note) {
    if (note == m_bottomNote)
        return;
    m_bottomNote = note;
    updateRenderState_();
}

void Bramel3DKeyboardView::applyExternalNoteOn(int note) {
    m_externalKeyState[clampNote(note)] = true;
    autoScroll(clampNote(note));
    updateRenderState_();
}

void Bramel3DKeyboardView::applyExternalNoteOff(int note) {
    m_externalKeyState[clampNote(note)] = false;
    updateRenderState_();
}

void Bramel3DKeyboardView::clearExternalNote() {
    m_externalKeyState.fill(false);
    updateRenderState_();
}

void Bramel3DKeyboardView::clearInternalNote() {
    auto target = delegate();
    if (!target)
        return;
    const std::uint64_t stamp = hostTime();
    // A copy: the delegate may change the keyboard while it is told.
    const std::vector<TouchState> fingers = m_tracking;
    for (const TouchState& t : fingers)
        target->triggerNoteOff(this, t.note, stamp);
}

void Bramel3DKeyboardView::autoScroll(int note) {
    if (!m_tracking.empty())
        return;
    int lowest = geo::kNoteCount, highest = 0;
    for (int n = 0; n < geo::kNoteCount; ++n)
        if (m_externalKeyState[n]) {
            lowest = std::min(lowest, n);
            highest = std::max(highest, n);
        }
    int bottom = m_bottomNote;
    while (bottom > note && highest <= bottom + kVisibleSpan)
        bottom -= kOctave;
    m_bottomNote = bottom;
    while (note >= bottom + geo::kKeyCount && bottom <= kHighestScrolledBottom) {
        bottom += kOctave;
        if (lowest < bottom)
            break; // the lowest external note would leave the view
        m_bottomNote = bottom;
    }
}

void Bramel3DKeyboardView::layoutSubviews() {
    for (int i = 0; i < geo::kLayerCount; ++i)
        m_keyViews[i]->setFrame(getKeyRect(i));
}

void Bramel3DKeyboardView::refreshKeyboardType() {
    setNeedsLayout();
    for (int i = 0; i < geo::kLayerCount; ++i)
        refreshKeyboardImage(i);
}

void Bramel3DKeyboardView::refreshKeyboardImage(int layer) {
    m_keyViews[layer]->setContents(retrieveImage(layer, m_renderState[layer]));
}

Image Bramel3DKeyboardView::retrieveImage(int layer, int variation) {
    Image& slot = m_keyImages[layer * geo::kVariationCount + variation];
    if (slot.isNull()) {
        // Drawn at the screen's scale; a name without a picture leaves the slot empty (asked again next
        // time).
        slot = orvane::tools::uiassets::keyboardPicture(getImageName(layer, variation, m_keyboardType),
                                                        Device::scale());
        if (!slot.isNull())
            ++m_picturesLoaded;
    }
    return slot;
}

std::string Bramel3DKeyboardView::getImageName(int layer, int variation, int type) {
    if (!geo::isValidType(type) || layer < 0 || layer >= geo::kLayerCount)
        return {};
    // The format's "%@" takes the letter of the layer's left white key, then its octave and the variation.
    std::string format = geo::sm_types[type].nameFormat;
    const auto object = format.find("%@");
    format.replace(object, 2, std::string(1, geo::sm_layerLetters[layer % 7]));
    char name[64];
    std::snprintf(name, sizeof name, format.c_str(), layer / 7 + geo::kFirstLayerOctave, variation);
    return name;
}

Rect Bramel3DKeyboardView::getKeyRect(int layer) const {
    const geo::KeyboardType& t = geo::sm_types[m_keyboardType];
    return Rect(t.x[layer], 0, t.width[layer], t.layerHeight);
}

void Bramel3DKeyboardView::clearImageCache() {
    m_keyImages.assign(geo::kImageSlotCount, Image());
}

Point Bramel3DKeyboardView::hitOffset(Point p) const {
    geo::applyTouchOffset(m_keyboardType, p.x, p.y);
    return p;
}

Bramel3DKeyboardView::Hit Bramel3DKeyboardView::calculateHitIndex(Point point) const {
    const Point p = hitOffset(point);
    double position = geo::positionAt(p.x, p.y);
    // A point so far behind the keyboard that its edges cross has no position: the nearest key is the first.
    if (!std::isfinite(position))
        position = 0;
    position = std::clamp(position, 0.0, geo::kPositionMax);
    Hit hit;
    if (p.y > geo::kBlackKeyFrontY) {
        hit.keyIndex = geo::sm_whiteKeys[static_cast<int>(std::floor(position))];
    } else {
        const auto first = std::lower_bound(geo::sm_boundaries.begin(), geo::sm_boundaries.end(), position);
        hit.keyIndex =
            std::clamp(static_cast<int>(first - geo::sm_boundaries.begin()) - 1, 0, geo::kKeyCount - 1);
    }
    const float y = static_cast<float>(p.y);
    float v = geo::isWhiteKey(hit.keyIndex) ? geo::kWhiteVelocitySlope * y + geo::kWhiteVelocityOffset
                                            : geo::kBlackVelocitySlope * y + geo::kBlackVelocityOffset;
    if (!std::isfinite(v))
        v = geo::kVelocityMin;
    hit.velocity = std::clamp(v, geo::kVelocityMin, geo::kVelocityMax);
    return hit;
}

int Bramel3DKeyboardView::noteForKey_(int keyIndex) const {
    return clampNote(m_bottomNote + keyIndex);
}

Bramel3DKeyboardView::TouchState* Bramel3DKeyboardView::findTouch_(const Touch* touch) {
    for (auto& t : m_tracking)
        if (t.touch.get() == touch)
            return &t;
    return nullptr;
}

void Bramel3DKeyboardView::touchesBegan(const TouchSet& touches, const TouchEvent&) {
    for (auto& t : touches)
        touchBegan(t);
}
void Bramel3DKeyboardView::touchesMoved(const TouchSet& touches, const TouchEvent&) {
    for (auto& t : touches)
        touchMoved(t);
}
void Bramel3DKeyboardView::touchesEnded(const TouchSet& touches, const TouchEvent&) {
    for (auto& t : touches)
        touchEnded(t);
}
void Bramel3DKeyboardView::touchesCancelled(const TouchSet& touches, const TouchEvent&) {
    for (auto& t : touches)
        touchCancelled(t);
}

void Bramel3DKeyboardView::touchBegan(const std::shared_ptr<Touch>& touch) {
    const Hit hit = calculateHitIndex(touch->locationInView(this));
    m_tracking.push_back({touch, hit.keyIndex, noteForKey_(hit.keyIndex), hit.velocity});
    updateRenderState_();
}

void Bramel3DKeyboardView::touchMoved(const std::shared_ptr<Touch>& touch) {
    if (TouchState* state = findTouch_(touch.get())) {
        const Hit hit = calculateHitIndex(touch->locationInView(this));
        // Within one key nothing changes: the note keeps the velocity of where the finger entered it.
        if (hit.keyIndex != state->keyIndex)
            *state = {state->touch, hit.keyIndex, noteForKey_(hit.keyIndex), hit.velocity};
    }
    updateRenderState_();
}

void Bramel3DKeyboardView::touchEnded(const std::shared_ptr<Touch>& touch) {
    std::erase_if(m_tracking, [&](const TouchState& t) { return t.touch == touch; });
    updateRenderState_();
}

void Bramel3DKeyboardView::updateRenderState_() {
    std::array<float, geo::kNoteCount> previous{}, current{};
    std::array<bool, geo::kKeyCount> held{};
    for (const TouchState& t : m_trackingLast)
        previous[t.note] = t.velocity;
    for (const TouchState& t : m_tracking) {
        held[t.keyIndex] = true;
        current[t.note] = std::max(current[t.note], t.velocity);
    }
    // Every note-on goes before every note-off: a released note below a note switched on now waits.
    int highestOn = -1;
    for (int n = 0; n < geo::kNoteCount; ++n)
        if (previous[n] == 0 && current[n] > 0)
            highestOn = n;
    auto target = delegate();
    std::array<int, geo::kNoteCount> heldBack;
    int heldBackCount = 0;
    for (int n = 0; n < geo::kNoteCount; ++n) {
        if (previous[n] == 0 && current[n] > 0) {
            if (target)
                target->triggerNoteOn(this, n, midiVelocity(current[n]), hostTime());
        } else if (previous[n] > 0 && current[n] == 0) {
            if (n < highestOn)
                heldBack[heldBackCount++] = n;
            else if (target)
                target->triggerNoteOff(this, n, hostTime());
        }
    }
    for (int i = 0; i < heldBackCount; ++i)
        if (target)
            target->triggerNoteOff(this, heldBack[i], hostTime());

    m_internalKeyState = held;
    m_trackingLast = m_tracking;
    for (int k = 0; k < geo::kKeyCount; ++k)
        m_keyState[k] = m_internalKeyState[k] || m_externalKeyState[noteForKey_(k)];
    for (int i = 0; i < geo::kLayerCount; ++i) {
        const int left = geo::sm_whiteKeys[i], right = geo::sm_whiteKeys[i + 1];
        // Bit 0 is the layer's white key with an even white-key number, bit 1 the odd one.
        const bool evenPressed = m_keyState[i % 2 == 0 ? left : right];
        const bool oddPressed = m_keyState[i % 2 == 0 ? right : left];
        const int black = geo::layerBlackKey(i);
        const int variation = (evenPressed ? geo::kEvenWhiteBit : 0) | (oddPressed ? geo::kOddWhiteBit : 0) |
                              (black >= 0 && m_keyState[black] ? geo::kBlackBit : 0);
        if (variation != m_renderState[i]) {
            m_renderState[i] = variation;
            refreshKeyboardImage(i);
        }
    }
}
