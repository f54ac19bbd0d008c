// The velocity curve pane: a two-segment curve from (0, 0) through one control point to (1, 1), set by
// dragging the point (snapped to 1/32) or by five presets; the engine takes the curve at once and the
// settings keep the point when a drag ends or a preset is chosen. While the pane shows, each note played
// on the current instrument of either keyboard layer is marked on the curve (at most 16 at once). Shown
// by the program screen over its canvas. Main thread only.
#pragma once

#include "app/hosting/BramelProgramLayer.h"
#include "app/mainwindow/BramelKeyboardNoteFollower.h"
#include "app/shell/BramelSettingRecord.h"
#include "core/program/BramelInstrumentType.h"
#include "platform/ui/Control.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/ViewController.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace orvane::platform::ui {
class Button;
class Label;
} // namespace orvane::platform::ui

namespace vesk::bramel {

class Engine;
class BramelSettingDataManager;
class BramelVelocityViewController;

class BramelVelocityPanel : public orvane::platform::ui::Control {
public:
    static constexpr double kMargin = 20;
    static constexpr int kIndicatorCount = 16;
    static constexpr double kSnap = 32;

    BramelVelocityPanel(BramelSettingDataManager* settings, Engine* engine);

    SettingPoint point() const { return m_point; }
    // Stores the point, redraws, installs the curve through it in the engine and sends value-changed.
    void setPoint(SettingPoint point);
    // A note on (velocity 1 or more) takes the first free line; a note off frees the first line of the note.
    void indicateNote(int note, int velocity);
    void clearIndicateNote();
    // The plot inside the margin.
    orvane::platform::ui::Rect plotRect() const;
    const orvane::platform::ui::View& indicatorLine(int index) const { return *m_lines[std::size_t(index)]; }
    bool isIndicatorUsed(int index) const { return m_used[std::size_t(index)]; }
    int usedIndicatorCount() const;

    // The point a drag gives for a touch at `normalisedTouch` (plot units, y upward) that began
    // `origin` away from the point: each coordinate at least 0, above 1 taken as 1, else snapped to the
    // nearest 1/32 (halves away from zero).
    static SettingPoint draggedPoint(SettingPoint normalisedTouch, SettingPoint origin);

    void touchesBegan(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesMoved(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesEnded(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesCancelled(const orvane::platform::ui::TouchSet& touches,
                          const orvane::platform::ui::TouchEvent& event) override;
    bool drawsContent() const override { return true; }
    void draw(orvane::platform::ui::GraphicsContext& context,
              const orvane::platform::ui::Rect& rect) override;

private:
    SettingPoint normalised_(orvane::platform::ui::Point p) const;
    void touchStart_(orvane::platform::ui::Point p);
    void touchSens_(orvane::platform::ui::Point p);

    BramelSettingDataManager* m_settings;
    Engine* m_engine;
    SettingPoint m_point{0, 0};
    SettingPoint m_origin{0, 0};
    std::array<std::shared_ptr<orvane::platform::ui::View>, kIndicatorCount> m_lines;
    std::array<bool, kIndicatorCount> m_used{};
    std::array<int, kIndicatorCount> m_notes{};
};

class BramelVelocityViewControllerDelegate {
public:
    virtual ~BramelVelocityViewControllerDelegate() = default;
    virtual void velocityViewBackgroundTouched(BramelVelocityViewController& sender) = 0;
};

class BramelVelocityViewController : public orvane::platform::ui::ViewController,
                                     public BramelKeyboardNoteFollower {
public:
    using TrackKeyMap = std::map<BramelInstrumentType, std::string>;
    struct Preset {
        const char* title;
        SettingPoint point;
    };
    static const std::array<Preset, 5>& presets();

    BramelVelocityViewController(BramelSettingDataManager& settings, Engine* engine,
                                 orvane::platform::foundation::NotificationCenter& center);
    ~BramelVelocityViewController() override;

    void setDelegate(std::weak_ptr<BramelVelocityViewControllerDelegate> delegate) {
        m_delegate = std::move(delegate);
    }
    void setFirstProgramLayer(vesk::uilayer::BramelProgramLayer* layer) { m_firstProgramLayer = layer; }
    void setSecondProgramLayer(vesk::uilayer::BramelProgramLayer* layer) { m_secondProgramLayer = layer; }
    vesk::uilayer::BramelProgramLayer* firstProgramLayer() const { return m_firstProgramLayer; }
    vesk::uilayer::BramelProgramLayer* secondProgramLayer() const { return m_secondProgramLayer; }
    void setFirstLayerTrackKeys(TrackKeyMap keys) { m_firstLayerTrackKeys = std::move(keys); }
    void setSecondLayerTrackKeys(TrackKeyMap keys) { m_secondLayerTrackKeys = std::move(keys); }
    TrackKeyMap firstLayerTrackKeys() const { return m_firstLayerTrackKeys; }
    TrackKeyMap secondLayerTrackKeys() const { return m_secondLayerTrackKeys; }
    bool isiPhone() const { return m_isiPhone; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // The content's frame in the pane's view.
    orvane::platform::ui::Rect contentFrame() const;
    void setupPoint();
    void presetButtonPushed(std::size_t index);
    // The preset whose point the curve goes through (-1: none, after a drag elsewhere); its button is
    // shown selected, in the highlight fill.
    long currentPresetIndex() const;
    void updatePresetMarks();
    void backgroundViewTouched();
    // On-screen keyboard notes.
    void triggerNoteOn(int note, int velocity) override;
    void triggerNoteOff(int note) override;

    BramelVelocityPanel& velocityPanel() const { return *m_velocityPanel; }
    orvane::platform::ui::View& contentView() const { return *m_contentView; }
    orvane::platform::ui::Button& presetButton(std::size_t index) const { return *m_presetButtons[index]; }

private:
    void noteStateChanged_(const orvane::platform::foundation::Notification& notification);

    BramelSettingDataManager& m_settings;
    Engine* m_engine;
    orvane::platform::ui::NotificationObservers m_observers;
    bool m_isiPhone;
    std::weak_ptr<BramelVelocityViewControllerDelegate> m_delegate;
    vesk::uilayer::BramelProgramLayer* m_firstProgramLayer = nullptr;
    vesk::uilayer::BramelProgramLayer* m_secondProgramLayer = nullptr;
    TrackKeyMap m_firstLayerTrackKeys, m_secondLayerTrackKeys;
    std::shared_ptr<orvane::platform::ui::Control> m_backgroundView;
    std::shared_ptr<orvane::platform::ui::View> m_contentView;
    std::shared_ptr<BramelVelocityPanel> m_velocityPanel;
    std::array<std::shared_ptr<orvane::platform::ui::Button>, 5> m_presetButtons;
};

} // namespace vesk::bramel
