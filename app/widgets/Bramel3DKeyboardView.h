// The perspective keyboard at the foot of every 3D instrument panel: 37 keys drawn by 21 overlapping
// picture layers, touches turned into note-on and note-off with a velocity from how far towards the
// player the finger lands, fingers sliding from key to key, and notes from elsewhere shown pressed.
// The notes go to the delegate with a host time stamp. Main thread only.
#pragma once

#include "app/widgets/Bramel3DKeyboardGeometry.h"
#include "app/widgets/Bramel3DKeyboardViewDelegate.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Bramel3DKeyboardView : public orvane::platform::ui::View {
public:
    // One finger on the keyboard.
    struct TouchState {
        std::shared_ptr<orvane::platform::ui::Touch> touch;
        int keyIndex = 0;   // 0..36
        int note = 0;       // 0..127
        float velocity = 0; // 64/127 .. 120/127
    };
    struct Hit {
        int keyIndex = 0;
        float velocity = 0;
    };

    Bramel3DKeyboardView();
    explicit Bramel3DKeyboardView(const orvane::platform::ui::Rect& frame);

    int keyboardType() const { return m_keyboardType; }
    // 0..6; another value is not a keyboard and is ignored. A new type shows its own pictures at once
    // and forgets the external notes.
    void setKeyboardType(int type);
    int bottomNote() const { return m_bottomNote; }
    void setBottomNote(int note);
    std::shared_ptr<Bramel3DKeyboardViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<Bramel3DKeyboardViewDelegate> delegate) {
        m_delegate = std::move(delegate);
    }

    // Notes sounding from elsewhere (no delegate message); a note-on may scroll the keyboard by octaves.
    void applyExternalNoteOn(int note);
    void applyExternalNoteOff(int note);
    void clearExternalNote();
    // Sends a note-off for every finger's note with one time stamp; the fingers stay tracked.
    void clearInternalNote();
    // Moves the bottom note by octaves so that an external note becomes visible (no fingers down).
    void autoScroll(int note);

    void layoutSubviews() override;
    void refreshKeyboardType();
    void refreshKeyboardImage(int layer);
    // The picture of a layer's variation from the cache, drawn by name on first request.
    orvane::platform::ui::Image retrieveImage(int layer, int variation);
    static std::string getImageName(int layer, int variation, int type);
    orvane::platform::ui::Rect getKeyRect(int layer) const;
    void clearImageCache();
    void didReceiveMemoryWarning() { clearImageCache(); }
    orvane::platform::ui::Point hitOffset(orvane::platform::ui::Point p) const;
    Hit calculateHitIndex(orvane::platform::ui::Point p) const;

    void touchesBegan(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesMoved(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesEnded(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesCancelled(const orvane::platform::ui::TouchSet& touches,
                          const orvane::platform::ui::TouchEvent& event) override;

    // State, read only.
    const std::vector<TouchState>& tracking() const { return m_tracking; }
    const std::vector<TouchState>& trackingLast() const { return m_trackingLast; }
    const std::array<bool, Bramel3DKeyboardGeometry::kKeyCount>& keyState() const { return m_keyState; }
    const std::array<bool, Bramel3DKeyboardGeometry::kKeyCount>& internalKeyState() const {
        return m_internalKeyState;
    }
    const std::array<int, Bramel3DKeyboardGeometry::kLayerCount>& renderState() const {
        return m_renderState;
    }
    const std::array<bool, Bramel3DKeyboardGeometry::kNoteCount>& externalKeyState() const {
        return m_externalKeyState;
    }
    const std::vector<std::shared_ptr<orvane::platform::ui::Layer>>& keyViews() const { return m_keyViews; }
    const std::vector<orvane::platform::ui::Image>& keyImages() const { return m_keyImages; }
    // How many pictures this view has had drawn (each cache miss that found a picture).
    std::uint64_t picturesLoaded() const { return m_picturesLoaded; }

protected:
    void touchBegan(const std::shared_ptr<orvane::platform::ui::Touch>& touch);
    void touchMoved(const std::shared_ptr<orvane::platform::ui::Touch>& touch);
    void touchEnded(const std::shared_ptr<orvane::platform::ui::Touch>& touch);
    void touchCancelled(const std::shared_ptr<orvane::platform::ui::Touch>& touch) { touchEnded(touch); }

private:
    void setupOutlets_();
    void updateRenderState_();
    int noteForKey_(int keyIndex) const;
    TouchState* findTouch_(const orvane::platform::ui::Touch* touch);

    int m_keyboardType = 0;
    int m_bottomNote = 0;
    std::weak_ptr<Bramel3DKeyboardViewDelegate> m_delegate;
    std::vector<orvane::platform::ui::Image> m_keyImages;
    std::vector<std::shared_ptr<orvane::platform::ui::Layer>> m_keyViews;
    std::vector<TouchState> m_tracking;
    std::vector<TouchState> m_trackingLast;
    std::array<bool, Bramel3DKeyboardGeometry::kKeyCount> m_keyState{};
    std::array<bool, Bramel3DKeyboardGeometry::kKeyCount> m_internalKeyState{};
    std::array<int, Bramel3DKeyboardGeometry::kLayerCount> m_renderState{};
    std::array<bool, Bramel3DKeyboardGeometry::kNoteCount> m_externalKeyState{};
    std::uint64_t m_picturesLoaded = 0;
};
