// A view showing a picture (or its highlighted picture while highlighted), scaled by a content mode;
// and a translucent view that blurs what lies behind it.
#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace orvane::platform::ui {

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center };

class ImageView : public View {
public:
    explicit ImageView(const Image& image = {}, const Rect& frame = {});

    const Image& image() const { return m_image; }
    void setImage(const Image& image) {
        m_image = image;
        setNeedsDisplay();
    }
    const Image& highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(const Image& image) {
        m_highlightedImage = image;
        setNeedsDisplay();
    }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool h) {
        if (h != m_highlighted) {
            m_highlighted = h;
            setNeedsDisplay();
        }
    }
    ContentMode contentMode() const { return m_mode; }
    void setContentMode(ContentMode m) {
        m_mode = m;
        setNeedsDisplay();
    }
    // Draws the picture as a mask filled with the tint colour (template images).
    void setTintColor(const Color& c) {
        m_tint = c;
        setNeedsDisplay();
    }
    // The picture shown now, and where it is drawn in the bounds.
    const Image& currentImage() const;
    Rect imageRect() const;

    bool drawsContent() const override { return true; }
    void draw(GraphicsContext& context, const Rect& rect) override;

private:
    Image m_image;
    Image m_highlightedImage;
    bool m_highlighted = false;
    ContentMode m_mode = ContentMode::ScaleToFill;
    Color m_tint;
};

enum class BlurStyle { Light, Dark };

// Blurs what is drawn behind it within its bounds and lays a tint over it.
class BlurView : public View {
public:
    explicit BlurView(BlurStyle style = BlurStyle::Dark, const Rect& frame = {});
    BlurStyle style() const { return m_style; }
    // The content view: subviews go here, above the blur.
    View& contentView() { return *m_content; }
    void layoutSubviews() override;

private:
    BlurStyle m_style;
    std::shared_ptr<View> m_content;
};

} // namespace orvane::platform::ui
