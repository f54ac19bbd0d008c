/*
 * Shows a picture placed by its content mode and optionally recoloured, and provides a translucent
 * blurring view. Drawing picks the current picture, computes its rectangle from the bounds, then
 * paints it. The blur itself is left to the layer; the view adds a tint and a content subview.
 */
#include "platform/ui/ImageView.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageRenderer.h"

#include <QPainter>
#include <algorithm>

namespace orvane::platform::ui {

ImageView::ImageView(const Image& image, const Rect& frame)
    : View(frame.isEmpty() ? Rect({0, 0}, image.size()) : frame), m_image(image) {
    setBackgroundColor(Color::clear());
}

const Image& ImageView::currentImage() const {
    return m_highlighted && !m_highlightedImage.isNull() ? m_highlightedImage : m_image;
}

Rect ImageView::imageRect() const {
    const Rect b = bounds();
    const Size s = currentImage().size();
    if (s.width <= 0 || s.height <= 0)
        return b;
    switch (m_mode) {
    case ContentMode::ScaleToFill:
        return b;
    case ContentMode::Center:
        return {b.midX() - s.width / 2, b.midY() - s.height / 2, s.width, s.height};
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        // In bounds of 100 by 50, a 20 by 20 picture has factors 5 and 2.5. Fit takes 2.5 and
        // draws 50 by 50 from x 25; fill takes 5 and draws 100 by 100 from y -25.
        const double fx = b.width() / s.width, fy = b.height() / s.height;
        const double f = m_mode == ContentMode::ScaleAspectFit ? std::min(fx, fy) : std::max(fx, fy);
        return {b.midX() - s.width * f / 2, b.midY() - s.height * f / 2, s.width * f, s.height * f};
    }
    }
    return b;
}

void ImageView::draw(GraphicsContext& ctx, const Rect&) {
    const Image& img = currentImage();
    if (img.isNull())
        return;
    const Rect r = imageRect();
    ctx.save();
    // These two modes can give a rectangle larger than the bounds, so the overflow is cut off.
    if (m_mode == ContentMode::ScaleAspectFill || m_mode == ContentMode::Center)
        ctx.clipToRect(bounds());
    if (m_tint.isClear()) {
        ctx.drawImage(img, r);
    } else {
        // Filling with SourceIn keeps the picture's alpha and replaces its colours with the tint.
        // It works on a separate QImage, so the stored picture stays unchanged.
        QImage tinted = img.pixels().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter p(&tinted);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(tinted.rect(), m_tint.toQColor());
        p.end();
        ctx.drawImage(Image(tinted, img.scale()), r);
    }
    ctx.restore();
}

BlurView::BlurView(BlurStyle style, const Rect& frame)
    : View(frame), m_style(style), m_content(std::make_shared<View>()) {
    layer().setBackdropBlurRadius(20);
    setBackgroundColor(style == BlurStyle::Dark ? Color::white(0.11, 0.73) : Color::white(0.97, 0.8));
    setClipsToBounds(true);
    addSubview(m_content);
}

void BlurView::layoutSubviews() {
    // The content view follows the bounds at each layout, keeping its origin in step with them.
    m_content->setFrame(bounds());
}

} // namespace orvane::platform::ui
