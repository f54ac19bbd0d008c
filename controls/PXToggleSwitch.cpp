/*
 * Steps through a list of pictures, one per state, and keeps the state only as the value:
 * currentState derives it from the value and the picture count. A touch runs through updateValue_,
 * which computes the next value, sets it and sends ValueChanged; on the way setValue has
 * updateSwitchStatus_ put the matching picture into the image layer. Style and font are read while
 * setToggleStrings renders, so they must be set before it.
 */
#include "controls/PXToggleSwitch.h"

#include "core/param/CParameter.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageRenderer.h"

#include <algorithm>
#include <cmath>

using namespace orvane::platform::ui;

PXToggleSwitch::PXToggleSwitch(const Rect& frame) : VYControl(frame) {
    VYControl::setMaximum(1.0f);
    setBackgroundColor(Color::clear());
    m_sliderRange = bounds().insetBy(2, 2);
    m_imageLayer = Layer::make();
    m_imageLayer->setFrame(bounds());
    layer().addSublayer(m_imageLayer);
}

std::int64_t PXToggleSwitch::currentState() const {
    const std::int64_t n = numberOfStates();
    // With 3 pictures a value of 0.5 gives 1.5, cut to state 1; a value of 1 gives 3 and is held
    // at the last state, 2. Without pictures the result is -1.
    return std::min(n - 1, static_cast<std::int64_t>(value() * static_cast<float>(n)));
}

void PXToggleSwitch::setValue(float v) {
    if (v == value())
        return;
    VYControl::setValue(v);
    updateSwitchStatus_();
}

void PXToggleSwitch::setToggleImages(std::vector<Image> images) {
    // The sizes are compared first because std::equal reads as many elements from m_images as the
    // new list has.
    const bool same =
        images.size() == m_images.size() && std::equal(images.begin(), images.end(), m_images.begin(),
                                                       [](auto& a, auto& b) { return a.sameAs(b); });
    if (same)
        return;
    m_images = std::move(images);
    updateSwitchStatus_();
}

void PXToggleSwitch::setToggleStrings(const std::vector<std::string>& titles) {
    std::vector<Image> images;
    for (const auto& t : titles)
        images.push_back(createButtonImage(bounds().size, t, true));
    m_images = std::move(images);
    updateSwitchStatus_();
}

void PXToggleSwitch::setStyle(std::int64_t style) {
    if (style == m_style)
        return;
    m_style = style;
    setNeedsDisplay();
}

void PXToggleSwitch::setImageEdgeInsets(const EdgeInsets& insets) {
    m_imageEdgeInsets = insets;
    m_imageLayer->setFrame(bounds().inset(insets));
}

Image PXToggleSwitch::createButtonImage(Size size, const std::string& title, bool) const {
    const Font font = m_hasFont ? m_font : Font::named("HelveticaNeue-CondensedBold", 16);
    const std::int64_t style = m_style;
    return renderImage(size, mainScreenScale(), [&](GraphicsContext& ctx) {
        const Rect r = Rect(0, 0, size.width, size.height).insetBy(4, 4);
        const Color grey = Color::white(0.4, 1);
        // Styles other than 0 and 1 draw the title alone, with no shape behind it.
        if (style == 1)
            ctx.fillRect(r, grey);
        else if (style == 0)
            ctx.fillEllipse(r, grey);
        ctx.drawTextAtBaseline(title, {14, r.midY() + 6}, font, Color::white(0.94, 1));
    });
}

void PXToggleSwitch::updateValue_() {
    const std::int64_t n = numberOfStates();
    // With fewer than two pictures there is no second state: the switch stays at 0.
    float next = 0;
    if (n >= 2) {
        const auto b = static_cast<std::int64_t>(value() * static_cast<float>(n));
        const std::int64_t step = b < n - 1 ? b + 1 : 0;
        const float f =
            CParameter::RegulateFromInt(static_cast<std::int32_t>(step), static_cast<std::int32_t>(n), 0);
        next = CParameter::Regulate(f, minimum(), maximum());
    }
    // The value is stored before the event goes out, so listeners read the new state. The event is
    // sent even if the value stays at 0.
    setValue(next);
    sendActions(ControlEvent::ValueChanged);
}

void PXToggleSwitch::updateSwitchStatus_() {
    // Without pictures the clamp below would have an upper bound of -1, under its lower one, and
    // there would be nothing to index.
    if (m_images.empty())
        return;
    const std::int64_t s = std::clamp<std::int64_t>(currentState(), 0, numberOfStates() - 1);
    m_imageLayer->setContents(m_images[static_cast<std::size_t>(s)]);
}

void PXToggleSwitch::touchesBegan(const TouchSet& touches, const TouchEvent& event) {
    updateValue_();
    Control::touchesBegan(touches, event);
}
