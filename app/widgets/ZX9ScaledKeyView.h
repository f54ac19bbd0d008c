// One key of the scaled keyboards: a layer showing a nine-slice key picture (white or black, up or
// down, in the synthesizer's family or the others'), with a round root marker while its pitch class is
// the scale's key. KeyIndicator is that marker. Main thread only.
#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"

#include <memory>

namespace orvane::app::widgets {

class KeyIndicator : public platform::ui::Layer {
public:
    KeyIndicator();
    // Sets the frame and rounds the marker into a dot (corner radius = half the smaller side).
    void setIndicatorFrame(const platform::ui::Rect& frame);
    void updateCornerRadius();
    bool black() const { return m_black; }
    void setBlack(bool black) { m_black = black; }

private:
    bool m_black = false;
};

class ZX9ScaledKeyView : public platform::ui::Layer {
public:
    // Cap insets of the key pictures, in points: the corners keep their size at any key size.
    static constexpr double kCapTop = 40, kCapLeft = 18, kCapBottom = 40, kCapRight = 18;

    explicit ZX9ScaledKeyView(int instrumentType);
    static std::shared_ptr<ZX9ScaledKeyView> make(int instrumentType) {
        return std::make_shared<ZX9ScaledKeyView>(instrumentType);
    }

    // Places the key, its picture and its marker.
    void setKeyFrame(const platform::ui::Rect& frame);
    bool keyDown() const { return m_keyDown; }
    void setKeyDown(bool down);
    bool black() const { return m_black; }
    void setBlack(bool black);
    bool isKey() const { return m_isKey; }
    void setIsKey(bool isKey);
    int instrumentType() const { return m_instrumentType; }
    int noteNumber() const { return m_noteNumber; }
    void setNoteNumber(int n) { m_noteNumber = n; }
    int noteIndex() const { return m_noteIndex; }
    void setNoteIndex(int i) { m_noteIndex = i; }
    // The marker's frame: a 6 x 6 dot centred across the key, 16 to 22 points above its bottom edge.
    platform::ui::Rect retrieveKeyMarkViewFrame() const;
    const std::shared_ptr<KeyIndicator>& keyIndicator() const { return m_indicator; }
    const std::shared_ptr<platform::ui::Layer>& imageLayer() const { return m_imageLayer; }
    void updateImage();

    // The eight key pictures, loaded once and shared by every key: by synthesizer family, down, black.
    static const platform::ui::Image& keyImage(bool synthesizer, bool down, bool black);

private:
    bool m_black = false;
    bool m_keyDown = false;
    bool m_isKey = false;
    int m_instrumentType = 0;
    int m_noteNumber = 0;
    int m_noteIndex = 0;
    std::shared_ptr<platform::ui::Layer> m_imageLayer;
    std::shared_ptr<KeyIndicator> m_indicator;
};

} // namespace orvane::app::widgets
