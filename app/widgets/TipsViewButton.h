// The red speech bubble that points the player at a control while a screen is new: a description, an
// optional note, an arrow on one of nine places, a pop-up and a fade-out animation, and touch events
// like a button so that the screen can retire the tip. Shown only while both `showTips` and `visible`
// are on. Main thread only.
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Label.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class TipsViewButton : public orvane::platform::ui::Control {
public:
    static constexpr double kArrowSize = 16.0;
    static constexpr double kShowSeconds = 0.22;
    static constexpr double kSettleSeconds = 0.15;
    static constexpr double kHideSeconds = 0.2;

    explicit TipsViewButton(const orvane::platform::ui::Rect& frame = {});
    ~TipsViewButton() override;

    bool showTips() const { return m_showTips; }
    void setShowTips(bool show);
    bool visible() const { return m_visible; }
    void setVisible(bool visible);
    int arrowDirection() const { return m_arrowDirection; }
    void setArrowDirection(int direction);
    std::string description() const { return m_descLabel->displayedText(); }
    void setDescription(const std::string& text);
    // The fill of body and arrow (red 217, 63, 78 at alpha 0.8 unless set; an opaque one hides what
    // lies beneath the bubble).
    const orvane::platform::ui::Color& bubbleColor() const { return m_bubbleColor; }
    void setBubbleColor(const orvane::platform::ui::Color& color);
    std::string note() const { return m_noteLabel->displayedText(); }
    void setNote(const std::string& text);
    orvane::platform::ui::Label& descLabel() { return *m_descLabel; }
    orvane::platform::ui::Label& noteLabel() { return *m_noteLabel; }

    static bool isPreferredLanguageJapanese();
    // The body of the bubble, and the 16 x 16 square of its arrow (none for an undefined direction).
    orvane::platform::ui::Rect bubbleRect() const;
    std::optional<orvane::platform::ui::Rect> arrowRect() const;
    // The arrow's three points: the square's inner corners and the middle of its outer edge.
    std::vector<orvane::platform::ui::Point> arrowPoints() const;
    orvane::platform::ui::Rect descriptionRect() const;
    orvane::platform::ui::Rect noteRect() const;

    void showingAnimation();
    void hidingAnimation();
    // How many pop-up animations ran (a tip already shown does not pop up again).
    int showingAnimationCount() const { return m_showCount; }

    void layoutSubviews() override { placeLabels_(); }
    bool drawsContent() const override { return true; }
    void draw(orvane::platform::ui::GraphicsContext& context,
              const orvane::platform::ui::Rect& rect) override;
    void touchesBegan(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesMoved(const orvane::platform::ui::TouchSet&,
                      const orvane::platform::ui::TouchEvent&) override {}
    void touchesEnded(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesCancelled(const orvane::platform::ui::TouchSet& touches,
                          const orvane::platform::ui::TouchEvent& event) override;

private:
    void placeLabels_();
    void showingAnimation2_();
    bool m_showTips = false;
    bool m_visible = true;
    int m_arrowDirection = 0;
    int m_showCount = 0;
    bool m_touchInside = false;
    orvane::platform::ui::Color m_bubbleColor;
    std::shared_ptr<orvane::platform::ui::Label> m_descLabel;
    std::shared_ptr<orvane::platform::ui::Label> m_noteLabel;
};
