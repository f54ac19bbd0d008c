/*
 * Draws one key as a picture layer with an optional root marker above it. The setters for down and
 * black return early when nothing changes and otherwise choose a new picture through updateImage.
 * The marker exists only while the key is a root, so the methods that touch it check for it first.
 */
#include "app/widgets/ZX9ScaledKeyView.h"

#include <algorithm>

namespace orvane::app::widgets {

using namespace platform::ui;

KeyIndicator::KeyIndicator() {
    setBackgroundColor(Color::rgb255(179, 176, 173));
    setMasksToBounds(true);
    updateCornerRadius();
}

void KeyIndicator::setIndicatorFrame(const Rect& frame) {
    setFrame(frame);
    updateCornerRadius();
}

// The radius comes from the current bounds, so it has to be worked out again after each frame
// change; a 6 x 6 marker gets 3.
void KeyIndicator::updateCornerRadius() {
    setCornerRadius(std::min(bounds().width(), bounds().height()) / 2);
}

ZX9ScaledKeyView::ZX9ScaledKeyView(int instrumentType) : m_instrumentType(instrumentType) {
    m_imageLayer = Layer::make();
    addSublayer(m_imageLayer);
    updateImage();
}

const Image& ZX9ScaledKeyView::keyImage(bool synthesizer, bool down, bool black) {
    static const Image images[8] = {
        Image::named("Flat_Key_White_Off"),     Image::named("Flat_Key_Black_Off"),
        Image::named("Flat_Key_White_On"),      Image::named("Flat_Key_Black_On"),
        Image::named("VA_Flat_Key_White_Up"),   Image::named("VA_Flat_Key_Black_Up"),
        Image::named("VA_Flat_Key_White_Down"), Image::named("VA_Flat_Key_Black_Down"),
    };
    // The index adds 4 for synthesizer, 2 for down and 1 for black: a raised black synthesizer key
    // is 4 + 0 + 1 = 5, VA_Flat_Key_Black_Up. The order of the array must match.
    return images[(synthesizer ? 4 : 0) + (down ? 2 : 0) + (black ? 1 : 0)];
}

void ZX9ScaledKeyView::setKeyFrame(const Rect& frame) {
    setFrame(frame);
    // Picture and marker are placed in the key's own coordinates, so the key's frame has to be set
    // first.
    m_imageLayer->setFrame(bounds());
    if (m_indicator)
        m_indicator->setIndicatorFrame(retrieveKeyMarkViewFrame());
}

void ZX9ScaledKeyView::setKeyDown(bool down) {
    if (down == m_keyDown)
        return;
    m_keyDown = down;
    updateImage();
}

void ZX9ScaledKeyView::setBlack(bool black) {
    if (black == m_black)
        return;
    m_black = black;
    if (m_indicator)
        m_indicator->setBlack(black);
    updateImage();
}

void ZX9ScaledKeyView::setIsKey(bool isKey) {
    if (isKey == m_isKey)
        return;
    m_isKey = isKey;
    if (isKey) {
        if (!m_indicator) {
            m_indicator = std::make_shared<KeyIndicator>();
            // A new marker takes over the size and colour the key already has, since those setters
            // may have run before it existed.
            m_indicator->setIndicatorFrame(retrieveKeyMarkViewFrame());
            m_indicator->setBlack(m_black);
            addSublayer(m_indicator);
        }
    } else if (m_indicator) {
        m_indicator->removeFromSuperlayer();
        m_indicator.reset();
    }
}

Rect ZX9ScaledKeyView::retrieveKeyMarkViewFrame() const {
    const Rect b = bounds();
    // On a key 40 wide and 200 high this gives x 17 and y 178.
    return {b.midX() - 3, b.maxY() - 22, 6, 6};
}

void ZX9ScaledKeyView::updateImage() {
    const Image& image = keyImage(m_instrumentType == 5, m_keyDown, m_black);
    m_imageLayer->setContents(image);
    const Size s = image.size();
    // The stretchable centre is given as fractions of the picture: 40 x 100 points give x 0.45, y
    // 0.4, width 0.1 and height 0.2. A picture without a size is skipped, as it would divide by
    // zero.
    if (s.width > 0 && s.height > 0)
        m_imageLayer->setContentsCenter({kCapLeft / s.width, kCapTop / s.height,
                                         (s.width - kCapLeft - kCapRight) / s.width,
                                         (s.height - kCapTop - kCapBottom) / s.height});
}

} // namespace orvane::app::widgets
