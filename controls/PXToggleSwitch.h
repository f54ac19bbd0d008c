// A switch that shows one picture per state and moves to the next state at every touch-down, back to
// the first after the last. Its value is the state's normalised number.
#pragma once

#include "controls/VYControl.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PXToggleSwitch : public VYControl {
public:
    explicit PXToggleSwitch(const orvane::platform::ui::Rect& frame);

    std::int64_t numberOfStates() const { return static_cast<std::int64_t>(m_images.size()); }
    std::int64_t currentState() const;
    void setValue(float value) override;

    const std::vector<orvane::platform::ui::Image>& toggleImages() const { return m_images; }
    void setToggleImages(std::vector<orvane::platform::ui::Image> images);
    // Renders one picture per title at the size of the bounds.
    void setToggleStrings(const std::vector<std::string>& titles);
    std::int64_t style() const { return m_style; }
    void setStyle(std::int64_t style);
    void setFont(const orvane::platform::ui::Font& font) {
        m_font = font;
        m_hasFont = true;
    }
    void setImageEdgeInsets(const orvane::platform::ui::EdgeInsets& insets);
    orvane::platform::ui::Layer& imageLayer() { return *m_imageLayer; }
    const orvane::platform::ui::Rect& sliderRange() const { return m_sliderRange; }

    // The picture of a title: a grey ellipse (style 0) or rectangle (style 1) with the title in light grey.
    orvane::platform::ui::Image createButtonImage(orvane::platform::ui::Size size, const std::string& title,
                                                  bool isOn) const;

    void touchesBegan(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;

private:
    void updateValue_();
    void updateSwitchStatus_();

    std::vector<orvane::platform::ui::Image> m_images;
    std::int64_t m_style = 0;
    orvane::platform::ui::Font m_font;
    bool m_hasFont = false;
    std::shared_ptr<orvane::platform::ui::Layer> m_imageLayer;
    orvane::platform::ui::EdgeInsets m_imageEdgeInsets;
    orvane::platform::ui::Rect m_sliderRange;
};
