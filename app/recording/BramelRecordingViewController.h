// The recording panel at the top of the program screen: a rounded box holding a small stack of screens
// that slide vertically (the recording screen at its root; the take editor and the list above it) and a
// close button on the box's corner. The recording screen starts and stops the engine's recorder, shows
// the running counter and the stored format, and hands each finished take to the take editor.
#pragma once

#include "app/recording/RecordingServices.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane::platform::ui {
class Button;
class Label;
class Timer;
} // namespace orvane::platform::ui

namespace vesk::bramel {

// The panel's Back and confirming buttons: 18-point white titles on the touch colour, corner radius 6.
std::shared_ptr<orvane::platform::ui::Button> MakeRecordingPanelButton(const std::string& title);

// A screen of the panel's stack; the panel sends disposeMaterial to the top one before it closes.
class RecordingStackScreen : public orvane::platform::ui::ViewController {
public:
    virtual void disposeMaterial() {}
    // The app is ending: what the screen holds is let go, but a take not yet saved stays in the take
    // folder (kept in My Recordings at the end of the run). By default as on closing the panel.
    virtual void applicationWillTerminate() { disposeMaterial(); }
};

// The vertical slide between two screens of the panel: a push brings the new screen up from below, a
// pop down from above, while the old one leaves the other way.
class Animator {
public:
    static constexpr double kDistance = 280;
    static constexpr double kSlideSeconds = 0.53;
    explicit Animator(bool push) : isPush(push) {}
    bool isPush;
    // The time the stack reserves for a transition.
    double transitionDuration() const { return 1.0; }
    // Adds `to` to `container` and slides; `completion` runs when the slide has ended (at once when not
    // animated).
    void animateTransition(orvane::platform::ui::View& container, orvane::platform::ui::View& from,
                           orvane::platform::ui::View& to, bool animated,
                           std::function<void()> completion) const;
};

class BramelRecordingViewController;

class BramelRecordingViewControllerDelegate {
public:
    virtual ~BramelRecordingViewControllerDelegate() = default;
    virtual void recordingViewBackgroundTouched(BramelRecordingViewController& panel) = 0;
};

class BramelRecordingViewController final : public orvane::platform::ui::ViewController {
public:
    static constexpr double kBoxWidth = 800;
    static constexpr double kBoxHeight = 280;
    static constexpr double kSlideSeconds = Animator::kSlideSeconds;
    static constexpr double kCloseButtonSize = 32;

    explicit BramelRecordingViewController(RecordingServices services);
    ~BramelRecordingViewController() override;

    // The host's close: called with the panel; when empty the panel removes itself from its parent.
    std::function<void(BramelRecordingViewController&)> onClose;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // The box for a view of `viewBounds`: 800 wide from 832 points on, else 32 narrower than the view.
    static orvane::platform::ui::Rect boxFrame(const orvane::platform::ui::Rect& viewBounds);

    // The stack. Pushes and pops asked for while a slide runs are ignored.
    bool push(std::shared_ptr<RecordingStackScreen> screen, bool animated = true);
    bool pop(bool animated = true);
    bool popToRoot(bool animated = true);
    // The same, once a slide under way has ended.
    void popToRootAfterSlide();
    const std::vector<std::shared_ptr<RecordingStackScreen>>& stack() const { return stack_; }
    RecordingStackScreen* topScreen() const { return stack_.empty() ? nullptr : stack_.back().get(); }
    bool isSliding() const;

    // The close button: the top screen drops what it holds, then the host closes the panel.
    void crossButtonPushed();
    const RecordingServices& services() const { return services_; }
    orvane::platform::ui::View& contentView() { return *contentView_; }
    orvane::platform::ui::Button& crossButton() { return *crossButton_; }

private:
    void close_();
    void observeShareScreen_();
    void observeTermination_();
    void slide_(const std::shared_ptr<RecordingStackScreen>& incoming,
                const std::shared_ptr<RecordingStackScreen>& outgoing, bool isPush, bool animated,
                std::function<void()> done);
    void layout_();

    RecordingServices services_;
    std::shared_ptr<orvane::platform::ui::View> contentView_;
    std::shared_ptr<orvane::platform::ui::Button> crossButton_;
    std::vector<std::shared_ptr<RecordingStackScreen>> stack_;
    double slideEnds_ = -1;
    orvane::platform::foundation::NotificationCenter::Token shareObserver_ = 0;
    orvane::platform::foundation::NotificationCenter::Token terminationObserver_ = 0;
    bool terminating_ = false;
};

// The recording screen, the root of the stack.
class BramelPreRecViewController final : public RecordingStackScreen {
public:
    static constexpr double kCounterPeriod = 0.034;

    BramelPreRecViewController(BramelRecordingViewController& panel, RecordingServices services);
    ~BramelPreRecViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void recordButtonPushed();
    void formatButtonPushed();
    void listButtonPushed();
    void pushPostView();
    void disposeMaterial() override;
    // A take still recording is stopped and kept; nothing is discarded from here on.
    void applicationWillTerminate() override;

    // "hh:mm:ss:cc" of a time in milliseconds; hours are not wrapped.
    static std::string formatTimeExpression(std::uint32_t milliseconds);

    orvane::platform::ui::Button& recordButton() { return *recordButton_; }
    orvane::platform::ui::Button& formatButton() { return *formatButton_; }
    orvane::platform::ui::Button& listButton() { return *listButton_; }
    orvane::platform::ui::Label& counterLabel() { return *counterLabel_; }
    const std::filesystem::path& exportedFilePath() const { return exportedFilePath_; }
    bool isObservingTake() const { return recorderObserver_ != 0; }

private:
    vesk::morv::AudioRecorder* recorder_() const;
    void observeTake_();
    void stopObservingTake_();
    void takeEvent_(const orvane::platform::foundation::Notification& notification);
    // Stops a take in progress (or on its way) and deletes its file when it arrives.
    void discardTake_();

    std::weak_ptr<orvane::platform::ui::ViewController> panel_;
    RecordingServices services_;
    std::shared_ptr<orvane::platform::ui::Button> recordButton_;
    std::shared_ptr<orvane::platform::ui::Button> formatButton_;
    std::shared_ptr<orvane::platform::ui::Button> listButton_;
    std::shared_ptr<orvane::platform::ui::Label> counterLabel_;
    std::shared_ptr<orvane::platform::ui::Label> titleLabel_;
    std::shared_ptr<orvane::platform::ui::Label> formatLabel_;
    std::shared_ptr<orvane::platform::ui::Timer> timer_;
    orvane::platform::foundation::NotificationCenter::Token recorderObserver_ = 0;
    std::filesystem::path exportedFilePath_;
    bool terminating_ = false;
};

} // namespace vesk::bramel
