/*
 * The on state picks between the two pictures held by one image view, its highlighted picture
 * standing for on, and also sets the label's colour. Layout and inset changes both go through one
 * placement step, which redraws the generated pictures only when the inner size differs from the
 * one they were built for. A picture given from outside clears its own default flag, and
 * rebuilding then leaves it alone. Touches change the state first and report afterwards, so a
 * handler reads the new value.
 */
#include "app/widgets/PXToggleButton.h"

#include "platform/ui/Device.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageRenderer.h"

using namespace orvane::platform::ui;

namespace {

constexpr double kOffGrey = 62.0 / 255.0;
// On is 0.4 of the off grey: 62 becomes 24.8 on the 255 scale.
constexpr double kOnFactor = 0.4; // the on picture's grey, of the off grey
constexpr double kTopShade = 0.957;
constexpr double kBottomShade = 0.902;
constexpr double kEdgeGrey = 95.0 / 255.0;
constexpr double kLabelFontSize = 12.0;
const Color kLabelColor = Color::white(1);
const Color kLabelOnColor = Color::white(0.6);

} // namespace

PXToggleButton::PXToggleButton(const Rect& frame) : Control(frame) {
    // Creates the image view that the rebuild reads its size from. It also records that size as
    // built, so placement alone would not draw the first pictures.
    setUp_();
    rebuildDefaultImages();
}

PXToggleButton::PXToggleButton(const Image& offImage, const Image& onImage) : Control(Rect{}) {
    m_defaultOnImage = m_defaultOffImage = false;
    m_offImage = offImage;
    m_onImage = onImage;
    setUp_();
    m_imageView->setImage(m_offImage);
    m_imageView->setHighlightedImage(m_onImage);
}

PXToggleButton::~PXToggleButton() {
    if (m_imageView)
        m_imageView->removeFromSuperview();
    if (m_textLabel)
        m_textLabel->removeFromSuperview();
}

void PXToggleButton::setUp_() {
    setMultipleTouchEnabled(false);
    setBackgroundColor(Color::clear());
    m_imageView = std::make_shared<ImageView>(Image{}, bounds().inset(m_insets));
    m_imageView->setBackgroundColor(Color::clear());
    m_imageView->setUserInteractionEnabled(false);
    addSubview(m_imageView);
    m_builtFor = m_imageView->bounds().size;
}

void PXToggleButton::setOn(bool on) {
    // An unchanged state returns early.
    if (on == m_on)
        return;
    m_on = on;
    showState_();
}

void PXToggleButton::showState_() {
    m_imageView->setHighlighted(m_on);
    if (m_textLabel)
        m_textLabel->setTextColor(m_on ? kLabelOnColor : kLabelColor);
}

void PXToggleButton::setOnImage(const Image& image) {
    m_defaultOnImage = false;
    m_onImage = image;
    m_imageView->setHighlightedImage(image);
}

void PXToggleButton::setOffImage(const Image& image) {
    m_defaultOffImage = false;
    m_offImage = image;
    m_imageView->setImage(image);
}

void PXToggleButton::setImageEdgeInsets(const EdgeInsets& insets) {
    m_insets = insets;
    place_();
}

void PXToggleButton::layoutSubviews() {
    place_();
}

void PXToggleButton::place_() {
    const Rect inner = bounds().inset(m_insets);
    m_imageView->setFrame(inner);
    if (m_textLabel)
        m_textLabel->setFrame(inner);
    // Layout can run often at the same size, so pictures are drawn again only after a real size
    // change.
    if (!(inner.size == m_builtFor))
        rebuildDefaultImages();
}

void PXToggleButton::rebuildDefaultImages() {
    const Size size = m_imageView->bounds().size;
    // Recorded even when both pictures were given, so later layouts at this size skip the rebuild.
    m_builtFor = size;
    if (m_defaultOnImage) {
        m_onImage = createButtonImage(size, true);
        m_imageView->setHighlightedImage(m_onImage);
    }
    if (m_defaultOffImage) {
        m_offImage = createButtonImage(size, false);
        m_imageView->setImage(m_offImage);
    }
}

void PXToggleButton::setEnabled(bool enabled) {
    Control::setEnabled(enabled);
    m_imageView->setAlpha(enabled ? 1.0 : kDisabledAlpha);
    if (m_textLabel)
        m_textLabel->setAlpha(enabled ? 1.0 : kDisabledAlpha);
}

Label& PXToggleButton::label() {
    // The label is made on first use, so it has to catch up with the state the button already has:
    // the disabled alpha below, then the on or off colour through showState_.
    if (!m_textLabel) {
        m_textLabel = std::make_shared<Label>(bounds().inset(m_insets));
        m_textLabel->setBackgroundColor(Color::clear());
        m_textLabel->setTextAlignment(TextAlignment::Center);
        m_textLabel->setFont(Font::system(kLabelFontSize));
        m_textLabel->setUserInteractionEnabled(false);
        if (!isEnabled())
            m_textLabel->setAlpha(kDisabledAlpha);
        addSubview(m_textLabel);
        showState_();
    }
    return *m_textLabel;
}

Image PXToggleButton::createButtonImage(Size size, bool isOn) {
    // A button without an area gets an empty picture; placement builds a real one once the size
    // changes.
    if (size.width <= 0 || size.height <= 0)
        return {};
    return renderImage(size, Device::scale(), [size, isOn](GraphicsContext& g) {
        const Rect r({0, 0}, size);
        g.clipToRect(r);
        const double base = isOn ? kOffGrey * kOnFactor : kOffGrey;
        // Runs from top to bottom, slightly darker below: the off grey of about 0.243 goes from
        // 0.233 to 0.219.
        g.fillLinearGradient(r, {Color::white(base * kTopShade), Color::white(base * kBottomShade)}, {0, 1},
                             {0.5, 0}, {0.5, 1});
        g.strokeRect(r, Color::white(kEdgeGrey), 1.0);
    });
}

void PXToggleButton::touchesBegan(const TouchSet& touches, const TouchEvent&) {
    if (!isEnabled() || !bounds().contains(touches.front()->locationInView(this)))
        return;
    sendActions(ControlEvent::TouchDown);
    // In radio use a touch on a button that is already on sends touch-down but no value-changed.
    if (m_ignoreButtonUp && m_on)
        return;
    setOn(m_ignoreButtonUp ? true : !m_on);
    sendActions(ControlEvent::ValueChanged);
}
