// The progress overlay of the package page: a dimming view with a round indicator (a ring filled to
// the value, the value in per cent and a title) while it is animated.
#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace vesk::morv {

// The round indicator of the overlay: a ring filled to the value, the value text and a title.
class PXRoundProgressIndicator : public orvane::platform::ui::View {
public:
    void setValue(float value);
    float value() const { return value_; }
    void setColor(const orvane::platform::ui::Color& color);
    void setShowsValue(bool shows);
    void setValueText(const std::string& text);
    const std::string& valueText() const { return valueText_; }
    void setTitle(const std::string& title);
    const std::string& title() const { return title_; }
    std::string displayedText() const override { return valueText_ + " " + title_; }
    bool drawsContent() const override { return true; }
    void draw(orvane::platform::ui::GraphicsContext& context,
              const orvane::platform::ui::Rect& rect) override;

private:
    float value_ = 0.0f;
    orvane::platform::ui::Color color_;
    bool showsValue_ = true;
    std::string valueText_, title_;
};

class PXDownloadProgressView : public orvane::platform::ui::View {
public:
    static constexpr double kIndicatorSize = 160.0;
    using View::View;
    bool animated() const { return animated_; }
    void startAnimation();
    void stopAnimation();
    // Clamped to 0..1; the text is "%d %%" of the truncated per cent.
    void setProgress(float progress);
    void setTitle(const std::string& title);
    PXRoundProgressIndicator* indicator() const { return indicator_.lock().get(); }
    void layoutSubviews() override;

private:
    bool animated_ = false;
    std::weak_ptr<PXRoundProgressIndicator> indicator_;
    float progress_ = 0.0f;
    std::string title_;
};

} // namespace vesk::morv
