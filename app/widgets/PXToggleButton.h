// An on/off button of the app's settings screens: it switches on touch-down and shows its off or on
// picture (generated at its size unless pictures were given) with an optional text label. In radio use
// (`ignoreButtonUp`) a touch can only switch it on. Main thread only.
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <memory>

class PXToggleButton : public orvane::platform::ui::Control {
public:
    static constexpr double kDisabledAlpha = 0.4;

    // Generated pictures of the frame's size that follow the button's size.
    explicit PXToggleButton(const orvane::platform::ui::Rect& frame = {});
    // The given pictures, kept whatever the size.
    PXToggleButton(const orvane::platform::ui::Image& offImage, const orvane::platform::ui::Image& onImage);
    ~PXToggleButton() override;

    bool on() const { return m_on; }
    bool buttonValue() const { return m_on; }
    // Sends nothing.
    void setOn(bool on);
    bool ignoreButtonUp() const { return m_ignoreButtonUp; }
    void setIgnoreButtonUp(bool ignore) { m_ignoreButtonUp = ignore; }
    bool defaultOnImage() const { return m_defaultOnImage; }
    bool defaultOffImage() const { return m_defaultOffImage; }
    void setOnImage(const orvane::platform::ui::Image& image);
    void setOffImage(const orvane::platform::ui::Image& image);
    const orvane::platform::ui::Image& onImage() const { return m_onImage; }
    const orvane::platform::ui::Image& offImage() const { return m_offImage; }
    orvane::platform::ui::EdgeInsets imageEdgeInsets() const { return m_insets; }
    void setImageEdgeInsets(const orvane::platform::ui::EdgeInsets& insets);
    void rebuildDefaultImages();
    void setEnabled(bool enabled) override;
    orvane::platform::ui::Label& label();
    orvane::platform::ui::ImageView& imageView() { return *m_imageView; }

    // The generated picture: a grey gradient square with a thin grey edge, darker when on.
    static orvane::platform::ui::Image createButtonImage(orvane::platform::ui::Size size, bool isOn);

    void layoutSubviews() override;
    void touchesBegan(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesMoved(const orvane::platform::ui::TouchSet&,
                      const orvane::platform::ui::TouchEvent&) override {}
    void touchesEnded(const orvane::platform::ui::TouchSet&,
                      const orvane::platform::ui::TouchEvent&) override {}
    void touchesCancelled(const orvane::platform::ui::TouchSet&,
                          const orvane::platform::ui::TouchEvent&) override {}

private:
    void setUp_();
    void place_();
    void showState_();
    bool m_on = false;
    bool m_ignoreButtonUp = false;
    bool m_defaultOnImage = true;
    bool m_defaultOffImage = true;
    orvane::platform::ui::EdgeInsets m_insets;
    orvane::platform::ui::Size m_builtFor{-1, -1};
    orvane::platform::ui::Image m_onImage;
    orvane::platform::ui::Image m_offImage;
    std::shared_ptr<orvane::platform::ui::ImageView> m_imageView;
    std::shared_ptr<orvane::platform::ui::Label> m_textLabel;
};
