/*
 * Slides a small stack of recording screens through a box at the bottom of a clear panel, and
 * records a take from the first of them. The record button starts or stops the recorder, whose
 * notification later brings back the path of the finished file, and that path opens the editor on
 * top of the stack. The services struct is handed down from the panel to each screen it shows.
 * Pushes and pops are refused while a slide runs, so a caller has to check the result or wait.
 * Closing the panel or opening the list discards a running take, while the app's end keeps it.
 */
#include "app/recording/BramelRecordingViewController.h"

#include "app/content/FileInDocuments.h"
#include "app/engine/AudioRecorder.h"
#include "app/engine/BramelAudioSession.h"
#include "app/recording/BramelAudioListViewController.h"
#include "app/recording/BramelPostRecViewController.h"
#include "app/recording/VQAudioImageCache.h"
#include "controls/BramelPalette.h"
#include "core/container/OrvaneLocalizedMessage.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PlatformError.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageRenderer.h"
#include "platform/ui/Label.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/Timer.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <random>

namespace vesk::bramel {

namespace fs = std::filesystem;
namespace ui = orvane::platform::ui;
using orvane::platform::foundation::Notification;
using orvane::platform::foundation::NotificationCenter;

// ---- Services ---------------------------------------------------------------------------------------------

bool MoveFileWithoutReplacing(const fs::path& from, const fs::path& to) {
    // The plain rename comes first: within one file system it needs no copy and leaves an existing
    // file at `to` alone.
    if (vesk::morv::renameWithoutReplacing(from, to))
        return true;
    // EXDEV means that the two paths lie on different file systems, where a rename cannot work.
    // Only then is the file copied; after another error, such as a name already taken, the move
    // has failed.
    if (errno != EXDEV)
        return false;
    std::error_code ec;
    // symlink_status does not follow links, so a link at `to` whose target is missing still counts
    // as a taken name.
    if (fs::exists(fs::symlink_status(to, ec)))
        return false;
    std::random_device random;
    // The copy grows beside its destination under a hidden name with a random number, for example
    // ".Take.wav.partial-12345" for "Take.wav". Being in the same folder, it can take its final
    // name by a rename, so a half-written file never appears under that name.
    const fs::path partial =
        to.parent_path() / ("." + to.filename().string() + ".partial-" + std::to_string(random()));
    if (!fs::copy_file(from, partial, fs::copy_options::none, ec)) {
        const int why = ec.value(); // the caller tells the user why (a full disk)
        fs::remove(partial, ec);
        // Set after the clean-up, because removing the partial file can change errno itself.
        errno = why;
        return false;
    }
    // The name may have been taken while the copy ran, so this step must refuse to replace as
    // well. On failure the partial copy goes and the source is still in place.
    if (!vesk::morv::renameWithoutReplacing(partial, to)) {
        fs::remove(partial, ec);
        return false;
    }
    // The source goes last, once the copy has its final name. An error here is not reported: the
    // move counts as done even if the source stays behind.
    fs::remove(from, ec);
    return true;
}

namespace {
// The static inside the function is built on first use, so a factory can be set during start-up
// whatever the order in which other statics are built.
decltype(RecordingServices::shareScreen)& appShareScreen() {
    static decltype(RecordingServices::shareScreen) factory;
    return factory;
}
} // namespace

// app() copies the factory into the struct it returns, so a factory set here reaches only services
// made afterwards.
void RecordingServices::setAppShareScreen(decltype(shareScreen) factory) {
    appShareScreen() = std::move(factory);
}

// The recorder is passed as a function and asked for again at each use, since it can be null at
// one moment and present at another. Pointers to shared objects are stored here, not owned.
RecordingServices RecordingServices::app(std::function<vesk::morv::AudioRecorder*()> recorder) {
    RecordingServices s;
    s.shareScreen = appShareScreen();
    s.recorder = std::move(recorder);
    s.players = DevicePreviewPlayerFactory();
    s.images = &VQAudioImageCache::sharedInstance();
    s.documents = orvane::platform::foundation::Paths::documentsDirectory();
    s.defaults = &orvane::platform::foundation::UserDefaults::standard();
    s.center = &NotificationCenter::defaultCenter();
    s.move = &MoveFileWithoutReplacing;
    return s;
}

std::shared_ptr<ui::Button> MakeRecordingPanelButton(const std::string& title) {
    auto button = std::make_shared<ui::Button>(ui::Rect{});
    button->setTitle(title);
    button->setTitleFont(BramelFont::defaultFontOfSize(18));
    button->setTitleColor(ui::Color::white(1.0, 1.0));
    button->setBackgroundColor(BramelColor::touchViewColor());
    button->layer().setCornerRadius(6);
    return button;
}

// ---- Panel ------------------------------------------------------------------------------------------------

BramelRecordingViewController::BramelRecordingViewController(RecordingServices services)
    : services_(std::move(services)) {
    // Services put together by hand may leave `move` empty; calling an empty function would throw,
    // so the standard move fills the gap before the screens copy the struct.
    if (!services_.move)
        services_.move = &MoveFileWithoutReplacing;
}

BramelRecordingViewController::~BramelRecordingViewController() {
    if (shareObserver_ != 0 && services_.center != nullptr)
        services_.center->removeObserver(shareObserver_);
    if (terminationObserver_ != 0 && services_.center != nullptr)
        services_.center->removeObserver(terminationObserver_);
    // Released with the panel: a take still running is stopped and deleted (kept when the app ends).
    if (terminating_)
        return;
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
        if (auto* prerec = dynamic_cast<BramelPreRecViewController*>(it->get()))
            prerec->disposeMaterial();
}

// Leaves at least 16 points free on each side: where kBoxWidth does not fit, a view 300 wide gives
// a box 268 wide at x 16. x is cut to a whole point, and a view narrower than 32 points gives
// width 0 instead of a negative one.
ui::Rect BramelRecordingViewController::boxFrame(const ui::Rect& b) {
    const double width = b.width() >= kBoxWidth + 32 ? kBoxWidth : b.width() - 32;
    const double x = std::trunc(b.minX() + (b.width() - width) / 2);
    return {x, b.maxY() - kBoxHeight, std::max(width, 0.0), kBoxHeight};
}

void BramelRecordingViewController::loadView() {
    auto v = std::make_shared<ui::View>(ui::Rect{0, 0, kBoxWidth + 32, 312});
    v->setBackgroundColor(ui::Color{0, 0, 0, 0});
    setView(v);
}

void BramelRecordingViewController::viewDidLoad() {
    // The program screen adds the panel as a plain child (no appearance calls), so the share screen's
    // Close is listened for from the start.
    observeShareScreen_();
    observeTermination_();
    contentView_ = std::make_shared<ui::View>(ui::Rect{});
    contentView_->setBackgroundColor(BramelColor::sheetBackgroundColor());
    contentView_->layer().setCornerRadius(6);
    contentView_->setClipsToBounds(true);
    view()->addSubview(contentView_);

    crossButton_ = std::make_shared<ui::Button>(ui::Rect{0, 0, kCloseButtonSize, kCloseButtonSize});
    crossButton_->setImage(ui::Image::named("Prog_Browser_Close_Button"));
    crossButton_->setBackgroundColor(BramelColor::touchViewColor());
    crossButton_->layer().setCornerRadius(kCloseButtonSize / 2);
    crossButton_->addTarget(
        this, [this](ui::Control&, std::uint32_t) { crossButtonPushed(); }, ui::ControlEvent::TouchDown,
        lifetime());
    view()->addSubview(crossButton_);

    // The first screen is put in by hand, since push() refuses an empty stack. It also cannot be
    // made in the constructor: it calls shared_from_this() on the panel, which works only once a
    // shared_ptr owns the panel.
    auto root = std::make_shared<BramelPreRecViewController>(*this, services_);
    stack_.push_back(root);
    addChild(root);
    contentView_->addSubview(root->view());
    view()->setLayoutHooks({}, [this] { layout_(); });
    layout_();
}

void BramelRecordingViewController::layout_() {
    const ui::Rect box = boxFrame(view()->bounds());
    contentView_->setFrame(box);
    // Centres the button on the box's top right corner, half of it outside. It is therefore a
    // subview of the panel's view and not of the content view, which clips.
    crossButton_->setFrame({box.maxX() - kCloseButtonSize / 2, box.minY() - kCloseButtonSize / 2,
                            kCloseButtonSize, kCloseButtonSize});
    // During a slide the animation owns the top screen's frame; setting it here would jump the
    // screen to its end position.
    if (!isSliding() && !stack_.empty())
        stack_.back()->view()->setFrame(contentView_->bounds());
}

void BramelRecordingViewController::viewDidAppear(bool) {
    observeShareScreen_();
}

// Can be called repeatedly: a token other than 0 means that the observer is already there. Both
// viewDidLoad and viewDidAppear call it, so a panel that disappeared and comes back listens again.
void BramelRecordingViewController::observeShareScreen_() {
    if (shareObserver_ != 0 || services_.center == nullptr)
        return;
    // The weak lifetime token lets the callback notice that the panel is gone before it touches
    // `this`.
    auto guard = lifetime();
    shareObserver_ =
        services_.center->addObserver(kShareSucceededNotification, [this, guard](const Notification&) {
            if (!guard.expired())
                close_();
        });
}

// The app's end lets every screen of the stack go, the top one first: a saved take is done with, an
// unsaved one stays for the end of the run to keep.
void BramelRecordingViewController::observeTermination_() {
    if (terminationObserver_ != 0 || services_.center == nullptr)
        return;
    auto guard = lifetime();
    terminationObserver_ = services_.center->addObserver(
        kApplicationWillTerminateNotification, [this, guard](const Notification&) {
            if (guard.expired() || terminating_)
                return;
            // Set before the screens are told, so a repeated notification does nothing and the
            // panel's destructor leaves the takes alone.
            terminating_ = true;
            for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
                (*it)->applicationWillTerminate();
        });
}

void BramelRecordingViewController::viewDidDisappear(bool) {
    if (shareObserver_ != 0 && services_.center != nullptr)
        services_.center->removeObserver(shareObserver_);
    // Back to 0 so that the next viewDidAppear registers again, and the destructor does not remove
    // the same token twice. The termination observer stays, because the app can end while the
    // panel is hidden.
    shareObserver_ = 0;
}

// Material is dropped here and not in close_(), which also runs after a successful share.
void BramelRecordingViewController::crossButtonPushed() {
    if (auto* top = topScreen())
        top->disposeMaterial();
    close_();
}

void BramelRecordingViewController::close_() {
    // With onClose set, taking the panel away is the owner's job. The return follows at once
    // because the callback may release the panel, after which no member may be read.
    if (onClose) {
        onClose(*this);
        return;
    }
    if (isViewLoaded())
        view()->removeFromSuperview();
    if (parent() != nullptr)
        removeFromParent();
}

// Goes by the clock, not by the animation's completion. A negative slideEnds_ means that no slide
// has been started.
bool BramelRecordingViewController::isSliding() const {
    return slideEnds_ >= 0 && ui::uiClock().now() < slideEnds_;
}

// Moves both views the same way by kDistance: on a push the new view starts at +kDistance in y and
// the old one ends at -kDistance; a pop swaps the signs. The completion runs in either case, at
// once when not animated.
void Animator::animateTransition(ui::View& container, ui::View& from, ui::View& to, bool animated,
                                 std::function<void()> completion) const {
    const ui::Rect bounds = container.bounds();
    const double d = isPush ? kDistance : -kDistance;
    // The start position must be set without animation, or the incoming view would visibly travel
    // to it first.
    ui::View::performWithoutAnimation([&] {
        to.setFrame(bounds.offsetBy(0, d));
        container.addSubview(to.shared_from_this());
    });
    if (!animated) {
        to.setFrame(bounds);
        completion();
        return;
    }
    ui::View::animate(
        kSlideSeconds,
        [&] {
            from.setFrame(bounds.offsetBy(0, -d));
            to.setFrame(bounds);
        },
        [completion = std::move(completion)](bool) { completion(); });
}

// Runs one change of screens: the two "will" calls, the move, then the old view's removal, the two
// "did" calls and `done`. The caller has already updated the stack.
void BramelRecordingViewController::slide_(const std::shared_ptr<RecordingStackScreen>& incoming,
                                           const std::shared_ptr<RecordingStackScreen>& outgoing, bool isPush,
                                           bool animated, std::function<void()> done) {
    outgoing->viewWillDisappear(animated);
    incoming->viewWillAppear(animated);
    const Animator animator(isPush);
    // Set before the animation starts, so a push or pop asked for from now on is refused until the
    // slide is over.
    if (animated)
        slideEnds_ = ui::uiClock().now() + Animator::kSlideSeconds;
    // The slide's end holds neither screen: a panel removed meanwhile goes at once with its screens.
    std::weak_ptr<RecordingStackScreen> from = outgoing, to = incoming;
    animator.animateTransition(*contentView_, *outgoing->view(), *incoming->view(), animated,
                               [from, to, animated, done = std::move(done)] {
                                   if (auto o = from.lock()) {
                                       o->view()->removeFromSuperview();
                                       o->viewDidDisappear(animated);
                                   }
                                   if (auto i = to.lock())
                                       i->viewDidAppear(animated);
                                   done();
                               });
}

// False means that nothing has changed and the screen was not taken, so the caller keeps
// responsibility for whatever the screen was to show.
bool BramelRecordingViewController::push(std::shared_ptr<RecordingStackScreen> screen, bool animated) {
    if (!screen || stack_.empty() || isSliding() || !isViewLoaded())
        return false;
    auto outgoing = stack_.back();
    stack_.push_back(screen);
    addChild(screen);
    slide_(screen, outgoing, true, animated, [] {});
    return true;
}

// The root can't be popped. The outgoing screen leaves the stack at once but stays a child of the
// panel, which keeps it alive while it slides out.
bool BramelRecordingViewController::pop(bool animated) {
    if (stack_.size() < 2 || isSliding())
        return false;
    auto outgoing = stack_.back();
    stack_.pop_back();
    std::weak_ptr<RecordingStackScreen> gone = outgoing;
    // Out of the stack now; out of the panel's children once the slide has ended.
    slide_(stack_.back(), outgoing, false, animated, [gone] {
        if (auto o = gone.lock())
            o->removeFromParent();
    });
    return true;
}

// Both conditions are checked before a screen is dropped, so the final pop() is not refused
// halfway.
bool BramelRecordingViewController::popToRoot(bool animated) {
    if (stack_.size() < 2 || isSliding())
        return false;
    // The screens between leave without a slide of their own.
    while (stack_.size() > 2) {
        // Takes the screen just under the top. With root, A, B and top on the stack, B goes first,
        // then A, and the loop ends at root and top, which pop() then slides apart.
        auto middle = stack_[stack_.size() - 2];
        stack_.erase(stack_.end() - 2);
        middle->removeFromParent();
    }
    return pop(animated);
}

void BramelRecordingViewController::popToRootAfterSlide() {
    if (!isSliding()) {
        popToRoot();
        return;
    }
    auto guard = lifetime();
    // Checks again when it fires instead of popping blindly: if a slide is still running then, it
    // waits for the rest of that one.
    ui::MainQueue::after(slideEnds_ - ui::uiClock().now(), [this, guard] {
        if (!guard.expired())
            popToRootAfterSlide();
    });
}

// ---- Recording screen -------------------------------------------------------------------------------------

namespace {

constexpr double kSideMargin = 48;

// Both states share one shape and differ only in the opacity of the marks. At size 120 that is a
// ring 108 across, inset by 6, around a disc 48 across.
ui::Image recordImage(double size, bool selected) {
    return ui::renderImage({size, size}, ui::Device::scale(), [&](ui::GraphicsContext& c) {
        const ui::Color mark = ui::Color::white(1.0, selected ? 0.9 : 0.25);
        c.fillEllipse({0, 0, size, size}, BramelColor::touchViewColor());
        c.strokeEllipse({6, 6, size - 12, size - 12}, mark, 2);
        c.fillEllipse({36, 36, size - 72, size - 72}, mark);
    });
}

// Three bars at the right end of the list button.
ui::Image listButtonImage(ui::Size size) {
    return ui::renderImage(size, ui::Device::scale(), [&](ui::GraphicsContext& c) {
        // For the 150 by 45 button `inner` is 23, so the bars start at x 125, are 25 wide and 2.76
        // high, and lie at y 11, 20.2 and 29.4.
        const double inner = size.height - 22;
        const ui::Color bar = ui::Color::white(1.0, 0.8);
        for (double at : {0.0, 0.4, 0.8})
            c.fillRect({size.width * (5.0 / 6.0), 11 + inner * at, size.width / 6.0, inner * 0.12}, bar);
    });
}

std::shared_ptr<ui::Label> makeLabel(const ui::Rect& frame, const std::string& text, const ui::Font& font) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setText(text);
    label->setFont(font);
    label->setTextColor(ui::Color::white(1.0, 1.0));
    return label;
}

} // namespace

// The panel is remembered weakly, since it owns this screen through its stack and a strong pointer
// back would keep both alive forever.
BramelPreRecViewController::BramelPreRecViewController(BramelRecordingViewController& panel,
                                                       RecordingServices services)
    : panel_(panel.shared_from_this()), services_(std::move(services)) {}

BramelPreRecViewController::~BramelPreRecViewController() {
    if (timer_)
        timer_->invalidate();
    discardTake_();
    stopObservingTake_();
}

vesk::morv::AudioRecorder* BramelPreRecViewController::recorder_() const {
    return services_.recorder ? services_.recorder() : nullptr;
}

void BramelPreRecViewController::viewDidLoad() {
    auto& v = *view();
    v.setBackgroundColor(ui::Color{0, 0, 0, 0});
    const double w = BramelRecordingViewController::kBoxWidth;
    titleLabel_ = makeLabel({kSideMargin, 16, 160, 32}, std::string(OrvaneLocalizedMessage::getText(55)),
                            BramelFont::defaultFontOfSize(24));
    v.addSubview(titleLabel_);
    formatLabel_ =
        makeLabel({}, std::string(OrvaneLocalizedMessage::getText(56)), BramelFont::defaultFontOfSize(16));
    formatLabel_->setTextAlignment(ui::TextAlignment::Right);
    v.addSubview(formatLabel_);
    formatButton_ = std::make_shared<ui::Button>(ui::Rect{});
    formatButton_->setTitle("aac");
    formatButton_->setTitle("wave", ui::ControlState::Selected);
    formatButton_->setTitleFont(BramelFont::defaultFontOfSize(16));
    formatButton_->setTitleColor(ui::Color::white(1.0, 1.0));
    formatButton_->setBackgroundColor(BramelColor::touchViewColor());
    formatButton_->layer().setCornerRadius(6);
    // Unselected shows "aac" and selected "wave", so the stored flag is true for wave. Without
    // defaults the button starts at "aac".
    formatButton_->setSelected(services_.defaults != nullptr &&
                               services_.defaults->boolForKey(kRecordingFormatDefaultsKey));
    formatButton_->addTarget(
        this, [this](ui::Control&, std::uint32_t) { formatButtonPushed(); }, ui::ControlEvent::TouchUpInside,
        lifetime());
    v.addSubview(formatButton_);

    listButton_ = std::make_shared<ui::Button>(ui::Rect{w - 198, 9, 150, 45});
    listButton_->setBackgroundImage(listButtonImage({150, 45}));
    listButton_->addTarget(
        this, [this](ui::Control&, std::uint32_t) { listButtonPushed(); }, ui::ControlEvent::TouchUpInside,
        lifetime());
    // 121 points wide, which ends 4 points before the bars drawn into the button's background.
    auto listTitle =
        makeLabel({0, 0, 150 * 5.0 / 6.0 - 4, 45}, std::string(OrvaneLocalizedMessage::getText(57)),
                  BramelFont::defaultFontOfSize(16));
    listTitle->setAdjustsFontSizeToFitWidth(true);
    listTitle->setMinimumScaleFactor(0.5);
    // Touches on the text must pass through to the list button beneath it.
    listTitle->setUserInteractionEnabled(false);
    listButton_->addSubview(listTitle);
    v.addSubview(listButton_);

    recordButton_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 120, 120});
    recordButton_->setBackgroundImage(recordImage(120, false));
    recordButton_->setBackgroundImage(recordImage(120, true), ui::ControlState::Selected);
    recordButton_->addTarget(
        this, [this](ui::Control&, std::uint32_t) { recordButtonPushed(); }, ui::ControlEvent::TouchUpInside,
        lifetime());
    v.addSubview(recordButton_);

    counterLabel_ = makeLabel({}, formatTimeExpression(0), BramelFont::defaultLightFontOfSize(36));
    counterLabel_->setTextAlignment(ui::TextAlignment::Center);
    // Our light face runs wider than 200 points at 36: the counter shrinks to fit rather than cut.
    counterLabel_->setAdjustsFontSizeToFitWidth(true);
    counterLabel_->setMinimumScaleFactor(0.5);
    v.addSubview(counterLabel_);
    auto line = [&] {
        auto l = std::make_shared<ui::View>(ui::Rect{});
        l->setBackgroundColor(ui::Color::rgb255(16, 60, 83, 0.258));
        v.addSubview(l);
        return l;
    };
    auto leftLine = line(), topLine = line();
    // Places what depends on the box's real width; the frames given above are only starting
    // values. The format label and button meet at the middle with a gap of 4 points.
    v.setLayoutHooks({}, [this, leftLine, topLine] {
        const ui::Rect b = view()->bounds();
        const double mid = b.midX();
        formatLabel_->setFrame({mid - 72, 16, 70, 32});
        formatButton_->setFrame({mid + 2, 16, 70, 32});
        listButton_->setFrame({b.maxX() - 198, 9, 150, 45});
        recordButton_->setFrame({mid - 60, 76, 120, 120});
        counterLabel_->setFrame({mid - 100, 220, 200, 34});
        leftLine->setFrame({mid - 100, 220, 1, 34});
        topLine->setFrame({mid - 100, 220, 200, 1});
    });
}

// The recorder may have started or stopped while another screen was on top, so the button is set
// from its state. Before the view is loaded there is no button to set.
void BramelPreRecViewController::viewWillAppear(bool) {
    auto* r = recorder_();
    if (recordButton_)
        recordButton_->setSelected(r != nullptr && r->isRecording());
}

// Hours, minutes, seconds and hundredths from milliseconds, cut and not rounded: 3723450 gives
// "01:02:03:45". Hours are not wrapped; the largest 32-bit value gives 1193 of them, which still
// fits the buffer.
std::string BramelPreRecViewController::formatTimeExpression(std::uint32_t t) {
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u:%02u", t / 3600000u, (t / 60000u) % 60u,
                  (t / 1000u) % 60u, (t % 1000u) / 10u);
    return text;
}

void BramelPreRecViewController::formatButtonPushed() {
    formatButton_->setSelected(!formatButton_->isSelected());
    if (services_.defaults != nullptr)
        services_.defaults->setBool(kRecordingFormatDefaultsKey, formatButton_->isSelected());
}

// Called before a start and before a stop. The second call matters for a take that was already
// running when this screen appeared; otherwise the token shows that the observer exists.
void BramelPreRecViewController::observeTake_() {
    if (recorderObserver_ != 0 || services_.center == nullptr)
        return;
    auto guard = lifetime();
    recorderObserver_ =
        services_.center->addObserver(vesk::morv::VSKRecordAudio, [this, guard](const Notification& n) {
            if (!guard.expired())
                takeEvent_(n);
        });
}

void BramelPreRecViewController::stopObservingTake_() {
    if (recorderObserver_ != 0 && services_.center != nullptr)
        services_.center->removeObserver(recorderObserver_);
    recorderObserver_ = 0;
}

// Heard for the whole take, so a take the recorder closes itself (time or space limit) reaches the editor
// too, and a refused start returns the button to normal with the reason.
void BramelPreRecViewController::takeEvent_(const Notification& n) {
    const std::string* event = n.value<std::string>(vesk::morv::VSKRecordAudioEventName);
    if (event == nullptr)
        return;
    // The first event with a name ends the take for this screen, whether it brings a file or an
    // error, so a later event cannot open a second editor.
    stopObservingTake_();
    if (recordButton_)
        recordButton_->setSelected(false);
    if (*event == vesk::morv::VSKRecordAudioEventNameFileCreated) {
        if (const auto* path = n.value<fs::path>(vesk::morv::VSKRecordAudioEventObject)) {
            exportedFilePath_ = *path;
            pushPostView();
        }
        return;
    }
    // Used when the event carries no PlatformError with a better text.
    std::string message = "The recording could not be made.";
    if (const auto* error =
            n.value<orvane::platform::foundation::PlatformError>(vesk::morv::VSKRecordAudioEventObject))
        message = error->message;
    present(ui::AlertController::plain("Error", message), true);
}

// Acts only when the button and the recorder agree: a selected button stops a running recorder, an
// unselected one starts an idle recorder. Observing comes before start() and requestStop(), so an
// event sent during the call is heard too.
void BramelPreRecViewController::recordButtonPushed() {
    auto* r = recorder_();
    if (recordButton_->isSelected()) {
        if (r != nullptr && r->isRecording()) {
            observeTake_();
            r->requestStop();
        }
    } else if (r != nullptr && !r->isRecording()) {
        observeTake_();
        r->start();
        // The previous take's timer goes first; otherwise two timers would write the counter.
        if (timer_)
            timer_->invalidate();
        auto guard = lifetime();
        timer_ = ui::Timer::schedule(kCounterPeriod, true, [this, guard](ui::Timer&) {
            if (guard.expired())
                return;
            auto* rec = recorder_();
            counterLabel_->setText(formatTimeExpression(rec != nullptr ? rec->elapsedMilliseconds() : 0));
        });
    }
    recordButton_->setSelected(!recordButton_->isSelected());
}

// Hands the take to a new editor. Its removeFileAfterOperation flag is true by default, so from
// here the editor is the one that deletes the file.
void BramelPreRecViewController::pushPostView() {
    auto panel = std::static_pointer_cast<BramelRecordingViewController>(panel_.lock());
    if (!panel)
        return;
    auto editor = std::make_shared<BramelPostRecViewController>(*panel, services_);
    editor->setExportedFilePath(exportedFilePath_);
    editor->setRevertAvailable(true);
    if (!panel->push(editor)) {
        // Nowhere to show it: the take is not kept.
        std::error_code ec;
        fs::remove(exportedFilePath_, ec);
    }
}

// Drops a take without opening the editor. The file exists only once the recorder reports it, so
// deletion has to wait for that event.
void BramelPreRecViewController::discardTake_() {
    if (terminating_)
        return;
    auto* r = recorder_();
    const bool recording = r != nullptr && r->isRecording();
    // An observer without a running recorder means that a take's event is still awaited, for
    // example just after a stop, and its file must be deleted too.
    if (!recording && recorderObserver_ == 0)
        return;
    // Our own observer goes first, or the event would still open the editor for a take being
    // thrown away.
    stopObservingTake_();
    if (services_.center != nullptr) {
        // Outlives this screen: deletes the take when it arrives, then goes.
        NotificationCenter* center = services_.center;
        // The token is known only after addObserver returns, yet the callback needs it to remove
        // itself, so both share it through this pointer. The callback captures nothing of the
        // screen, which may be gone by then.
        auto token = std::make_shared<NotificationCenter::Token>(0);
        *token = center->addObserver(vesk::morv::VSKRecordAudio, [center, token](const Notification& n) {
            const std::string* event = n.value<std::string>(vesk::morv::VSKRecordAudioEventName);
            if (event == nullptr)
                return;
            if (*event == vesk::morv::VSKRecordAudioEventNameFileCreated) {
                if (const auto* path = n.value<fs::path>(vesk::morv::VSKRecordAudioEventObject)) {
                    std::error_code ec;
                    fs::remove(*path, ec);
                }
            }
            // Last on purpose, as removing the observer may destroy this callback and its
            // captures. It also runs for a failed take, which has no file to delete.
            center->removeObserver(*token);
        });
    }
    // Asked for only after the deleting observer is in place, so the event can't slip by unheard.
    if (recording)
        r->requestStop();
}

void BramelPreRecViewController::disposeMaterial() {
    discardTake_();
    if (recordButton_)
        recordButton_->setSelected(false);
}

void BramelPreRecViewController::applicationWillTerminate() {
    // Set first: discardTake_(), which the destructor calls, then returns early and the unsaved
    // take is not deleted.
    terminating_ = true;
    if (timer_)
        timer_->invalidate();
    // Without this, the stop requested below would open the editor while the app is ending.
    stopObservingTake_();
    // The recorder closes the take on its next block, or when it goes at the end of the run.
    if (auto* r = recorder_(); r != nullptr && r->isRecording())
        r->requestStop();
}

// Going to the list gives up a running take: it is discarded before the push, so its file cannot
// bring up the editor over the list.
void BramelPreRecViewController::listButtonPushed() {
    disposeMaterial();
    auto panel = std::static_pointer_cast<BramelRecordingViewController>(panel_.lock());
    if (!panel)
        return;
    panel->push(std::make_shared<BramelAudioListViewController>(*panel, services_));
}

} // namespace vesk::bramel
