/*
 * Shows the saved recording with its waveform and passes it on by upload, folder copy or an action
 * sheet. The buttons and the picture are set up when the view loads, so the path of the recording
 * has to be set before that. An upload goes straight to the track editor when the account is
 * signed in; otherwise the screen registers as an observer and continues when the account changes.
 * Work that finishes later, such as the drawing, the sign-in or the folder choice, checks that the
 * screen still exists before touching it. Modal screens go up from the controller that
 * controllerForModal finds, and nothing is shown when there is none.
 */
#include "app/sharing/BramelShareViewController.h"

#include "app/recording/AudioFileUtilities.h"
#include "app/sharing/SharingFileHandler.h"
#include "app/sharing/service/SoundCloudInformationObject.h"
#include "app/sharing/service/VQSoundCloudAPI.h"
#include "controls/BramelPalette.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Device.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/Window.h"

namespace vesk::bramel {

namespace fs = std::filesystem;
namespace ui = orvane::platform::ui;
using orvane::platform::dispatch::BackgroundWork;
using orvane::platform::dispatch::DispatchQueue;
using orvane::platform::foundation::NotificationCenter;

namespace {

// The thumbnail's background: RGB 16, 60, 83 at alpha 0.258.
ui::Color thumbnailColor() {
    return ui::Color::rgb255(16, 60, 83, 0.258);
}

// Hands back the pointer it was given, so a button can be created and styled in one expression.
std::shared_ptr<ui::Button> styleColumnButton(std::shared_ptr<ui::Button> b) {
    b->setTitleFont(BramelFont::defaultFontOfSize(BramelShareViewController::kButtonFontSize));
    b->setTitleColor(ui::Color::white(1.0));
    b->setBackgroundColor(BramelColor::touchViewColor());
    return b;
}

} // namespace

// ----- column button -----

ShareColumnButton::ShareColumnButton(const std::string& title, const std::string& imageName,
                                     double imageScale, double shift)
    : Button(ui::Rect{}), imageScale_(imageScale), shift_(shift) {
    setTitle(title);
    setImage(ui::Image::named(imageName));
}

// The gap between picture and title comes to twice the shift. With a width of 180, a shift of 5, a
// scaled picture 28 wide and a title 100 wide, x is 90 - 64 = 26: the picture spans 21 to 49 and
// the title starts at 59.
void ShareColumnButton::draw(ui::GraphicsContext& c, const ui::Rect&) {
    // The picture and the title centred together, the picture `shift` to the left, the title `shift` to
    // the right, within content insets of `shift` on both sides.
    const ui::Rect b = bounds();
    const ui::Image image = currentImage();
    // Without a picture the size is zero, so the title is centred by its own width and still moved
    // right by the shift.
    const ui::Size imageSize =
        image.isNull() ? ui::Size{}
                       : ui::Size{image.size().width * imageScale_, image.size().height * imageScale_};
    const std::string title = currentTitle();
    const ui::Font font = BramelFont::defaultFontOfSize(BramelShareViewController::kButtonFontSize);
    // The title gets at most what the insets and the picture leave, here 180 - 10 - 28 = 142; the
    // inner max keeps that from going negative on a narrow button.
    const double titleWidth =
        std::min(font.measure(title).width, std::max(0.0, b.width() - 2 * shift_ - imageSize.width));
    const double x = b.midX() - (imageSize.width + titleWidth) / 2;
    if (!image.isNull())
        c.drawImage(image, {x - shift_, b.midY() - imageSize.height / 2, imageSize.width, imageSize.height});
    c.drawText(title, {x + imageSize.width + shift_, b.minY(), titleWidth + 2, b.height()}, font,
               currentTitleColor(), ui::TextAlignment::Left);
}

// ----- screen -----

BramelShareViewController::BramelShareViewController(BramelRecordingViewController& panel,
                                                     ShareServices services)
    : panel_(panel.shared_from_this()), services_(std::move(services)) {
    // Empty services are filled in once here, so later code calls files and isServiceConfigured
    // without checking them. The notification center stays null and is resolved in center_
    // instead.
    if (!services_.files)
        services_.files = SharingFileHandler::desktop();
    if (services_.folderPickerRoot.empty())
        services_.folderPickerRoot = "/";
    if (services_.folderPickerStart.empty())
        services_.folderPickerStart = orvane::platform::foundation::Paths::homeDirectory();
    if (!services_.isServiceConfigured)
        services_.isServiceConfigured = [] { return VQSoundCloudAPI::isConfigured(); };
}

BramelShareViewController::~BramelShareViewController() {
    // The observer is registered under this pointer with a shared object that outlives the screen,
    // so a pending registration must be taken back here.
    if (waitingForSignIn_)
        VQSoundCloudAPI::sharedInstance().removeAuthObserver(this);
}

NotificationCenter& BramelShareViewController::center_() const {
    return services_.center ? *services_.center : NotificationCenter::defaultCenter();
}

void BramelShareViewController::viewDidLoad() {
    auto& root = *view();
    titleLabel_ = std::make_shared<ui::Label>(ui::Rect{});
    titleLabel_->setText(kTitleText);
    titleLabel_->setFont(BramelFont::defaultFontOfSize(kTitleFontSize));
    titleLabel_->setTextColor(ui::Color::white(1.0));
    titleLabel_->setBackgroundColor(ui::Color::clear());

    soundcloudButton_ = styleColumnButton(
        std::make_shared<ShareColumnButton>(kServiceTitle, "soundcloud", kServiceImageScale, kServiceShift));
    dropboxButton_ =
        styleColumnButton(std::make_shared<ShareColumnButton>(kFilesTitle, "folder", 1.0, kFilesShift));
    mailButton_ = styleColumnButton(
        std::make_shared<ShareColumnButton>(kOthersTitle, "square.and.arrow.up", 1.0, kOthersShift));
    backButton_ = MakeRecordingPanelButton("Back");
    doneButton_ = MakeRecordingPanelButton("Close");

    waveformView_ = std::make_shared<ui::ImageView>();
    waveformView_->setBackgroundColor(thumbnailColor());
    nameLabel_ = std::make_shared<ui::Label>(ui::Rect{});
    // The leading space sets the text off from the label's edge. Only the last extension goes:
    // "Take.1.wav" shows as "Take.1".
    nameLabel_->setText(" " + exportedUserFilePath_.stem().string());
    nameLabel_->setFont(BramelFont::defaultFontOfSize(kNameFontSize));
    nameLabel_->setTextColor(ui::Color::white(1.0));
    nameLabel_->setBackgroundColor(BramelColor::touchViewColor());

    // Wraps a member function as a button handler. It captures this without a lifetime check, so a
    // handler must not run once the screen is gone.
    auto action = [this](void (BramelShareViewController::*member)()) {
        return [this, member](ui::Control&, std::uint32_t) { (this->*member)(); };
    };
    soundcloudButton_->addTarget(this, action(&BramelShareViewController::soundcloudButtonPushed),
                                 ui::ControlEvent::TouchUpInside);
    dropboxButton_->addTarget(this, action(&BramelShareViewController::folderButtonPushed),
                              ui::ControlEvent::TouchUpInside);
    mailButton_->addTarget(this, action(&BramelShareViewController::mailButtonPushed),
                           ui::ControlEvent::TouchUpInside);
    backButton_->addTarget(this, action(&BramelShareViewController::backButtonPushed),
                           ui::ControlEvent::TouchUpInside);
    doneButton_->addTarget(this, action(&BramelShareViewController::doneButtonPushed),
                           ui::ControlEvent::TouchUpInside);
    // The name label is added after the waveform view because it covers the top strip of the same
    // area.
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             titleLabel_, soundcloudButton_, dropboxButton_, mailButton_, waveformView_, nameLabel_,
             backButton_, doneButton_}) {
        root.addSubview(v);
    }
    root.setLayoutHooks([this] { viewWillLayoutSubviews(); }, {});

    // The waveform is drawn on a worker and shown when it is ready.
    if (services_.drawWaveformAtOnce) {
        // Drawn without a stop flag and finished before this method returns, so waveformReady_ is
        // already true when the view is first used.
        waveformView_->setImage(AudioFileUtilities::generateWaveImage(
            exportedUserFilePath_, {kWaveWidth, kWaveHeight}, ui::Device::scale()));
        waveformReady_ = true;
        return;
    }
    // The worker gets a weak pointer plus copies of the path and scale, so it neither keeps the
    // screen alive nor reads its members from another thread. shared_from_this needs the screen to
    // be owned by a shared_ptr by now.
    std::weak_ptr<BramelShareViewController> weak =
        std::static_pointer_cast<BramelShareViewController>(shared_from_this());
    const fs::path file = exportedUserFilePath_;
    const double scale = ui::Device::scale();
    // The screen waits for the drawing when it goes, so none outlives it (nor runs into the exit).
    drawing_.run([weak, file, scale](const BackgroundWork::StopFlag& stop) {
        ui::Image image =
            AudioFileUtilities::generateWaveImage(file, {kWaveWidth, kWaveHeight}, scale, &stop);
        // A drawing that was told to stop may be incomplete, so its image is dropped.
        if (stop)
            return;
        // The view is changed on the main queue, and the weak pointer is locked only there, since
        // the screen can go between the posting and the running of this block.
        DispatchQueue::main().async([weak, image] {
            if (auto screen = weak.lock()) {
                screen->waveformView_->setImage(image);
                screen->waveformReady_ = true;
            }
        });
    });
}

void BramelShareViewController::viewWillLayoutSubviews() {
    // With bounds 600 by 400 at the origin, the column starts at 600 - 228 = 372 and ends at 552,
    // leaving 48 on the right as on the left. Its buttons have their tops at 20, 80 and 140, and
    // the bottom row starts at 400 - 66 = 334.
    const ui::Rect b = view()->bounds();
    titleLabel_->setFrame({b.minX() + kLeft, b.minY() + kTitleTop, kTitleWidth, kTitleHeight});
    const ui::Rect service{b.maxX() - kColumnRightOffset, b.minY() + kColumnTop, kColumnWidth, kColumnHeight};
    soundcloudButton_->setFrame(service);
    dropboxButton_->setFrame(service.offsetBy(0, kColumnStep));
    mailButton_->setFrame(service.offsetBy(0, 2 * kColumnStep));
    // The gap is taken from a width measured from the screen's edge, so it includes the left
    // margin: 372 - 58 = 314 wide from 48 ends at 362, which is 10 short of the column.
    const ui::Rect thumbnail{b.minX() + kLeft, b.minY() + kThumbnailTop,
                             service.minX() - kThumbnailGap - b.minX(), kThumbnailHeight};
    waveformView_->setFrame(thumbnail);
    nameLabel_->setFrame({thumbnail.minX(), thumbnail.minY(), thumbnail.width(), kNameHeight});
    backButton_->setFrame(
        {b.minX() + kLeft, b.maxY() - kBottomButtonOffset, kBottomButtonWidth, kBottomButtonHeight});
    doneButton_->setFrame({b.maxX() - kCloseRightOffset, b.maxY() - kBottomButtonOffset, kBottomButtonWidth,
                           kBottomButtonHeight});
}

// ----- upload -----

void BramelShareViewController::soundcloudButtonPushed() {
    // This check comes first, so an unconfigured service never gets as far as registering an
    // observer or starting a sign-in.
    if (!services_.isServiceConfigured()) {
        if (auto* presenter = controllerForModal())
            presenter->present(ui::AlertController::plain(kNotConfiguredTitle, kNotConfiguredMessage), true);
        return;
    }
    VQSoundCloudAPI& api = VQSoundCloudAPI::sharedInstance();
    if (api.isAuthenticated()) {
        openEditor();
        return;
    }
    // The flag keeps it to one registration per pending sign-in; pushing the button again only
    // repeats the authentication check.
    if (!waitingForSignIn_) {
        waitingForSignIn_ = true;
        // The observer tests this guard before it uses the captured this.
        auto guard = lifetime();
        VQSoundCloudAuthDelegate observer;
        observer.soundCloudApiDidChanged = [this, guard](const orvane::platform::foundation::Notification&) {
            if (!guard.expired())
                soundCloudApiDidChanged();
        };
        api.addAuthObserver(this, observer);
    }
    // Called after the observer is in place, so a change reported during the call is not missed.
    api.checkAuthentication(this);
}

void BramelShareViewController::stopWaitingForSignIn_() {
    // Does nothing when no sign-in is pending, so every way out of the screen can call it, in any
    // order.
    if (!waitingForSignIn_)
        return;
    waitingForSignIn_ = false;
    VQSoundCloudAPI::sharedInstance().removeAuthObserver(this);
}

void BramelShareViewController::soundCloudApiDidChanged() {
    // The first change ends the wait whatever its outcome. If the account is still not signed in,
    // no editor opens and the user has to push the button again.
    if (!waitingForSignIn_)
        return;
    stopWaitingForSignIn_();
    if (VQSoundCloudAPI::sharedInstance().isAuthenticated())
        openEditor();
}

void BramelShareViewController::openEditor() {
    auto record = std::make_shared<SoundCloudInformationObject>(true, false);
    // The title is the file's name without its extension, taken off once ("My.Song.wav" is "My.Song").
    record->title = exportedUserFilePath_.stem().string();
    record->fileURL = exportedUserFilePath_;
    auto editor = std::make_shared<SoundCloudInfoEditViewController>(record, services_.editor);
    // The delegate interface is a separate base of this screen, hence the dynamic cast across to
    // it.
    editor->setDelegate(
        std::dynamic_pointer_cast<SoundCloudInfoEditViewControllerDelegate>(shared_from_this()));
    auto navigation = std::make_shared<ui::NavigationController>(editor);
    navigation->setModalPresentationStyle(ui::PresentationStyle::FormSheet);
    navigation->setPreferredContentSize({VQMultiplePageInformationViewController::kViewWidth,
                                         VQMultiplePageInformationViewController::kViewHeight});
    // The editor is remembered only if it was really presented, and only weakly, so editor() turns
    // null once its owners let go of it.
    if (auto* presenter = controllerForModal(); presenter && presenter->present(navigation, true))
        editor_ = editor;
}

void BramelShareViewController::soundcloudUploadViewControllerUploadCanceled(
    SoundCloudInfoEditViewController& editor) {
    // openEditor presents the editor inside a navigation controller, so that is what has to be
    // dismissed; the other branch serves an editor shown on its own.
    if (auto* nav = editor.navigationController())
        nav->dismiss(true);
    else
        editor.dismiss(true);
}

// ----- files and others -----

void BramelShareViewController::folderButtonPushed() {
    // The guard is tested twice, when the picker answers and again when the queued copy runs,
    // because the screen can go in between. A picker closed without a folder copies nothing.
    auto guard = lifetime();
    auto picker =
        std::make_shared<ui::FileDialogController>(ui::FileDialogMode::PickFolder, services_.folderPickerRoot,
                                                   [this, guard](const std::optional<fs::path>& folder) {
                                                       if (guard.expired() || !folder)
                                                           return;
                                                       // The picker goes first, so an alert about the copy
                                                       // can come up.
                                                       ui::MainQueue::async([this, guard, folder] {
                                                           if (!guard.expired())
                                                               exportTo_(*folder);
                                                       });
                                                   });
    picker->setStartFolder(services_.folderPickerStart);
    picker->setModalPresentationStyle(ui::PresentationStyle::FormSheet);
    if (auto* presenter = controllerForModal())
        presenter->present(picker, true);
}

void BramelShareViewController::exportTo_(const fs::path& folder) {
    // The result replaces the previous one even on failure, so lastCopy() is empty after a failed
    // copy rather than naming an older one.
    lastCopy_ = CopyFileWithoutReplacing(exportedUserFilePath_, folder);
    if (!lastCopy_) {
        if (auto* presenter = controllerForModal())
            presenter->present(ui::AlertController::plain(kCopyFailedTitle, kCopyFailedMessage), true);
    }
}

void BramelShareViewController::mailButtonPushed() {
    auto sheet = std::make_shared<ui::AlertController>("", exportedUserFilePath_.filename().string(),
                                                       ui::AlertStyle::ActionSheet);
    // The actions capture copies of the path and the file handler, not this, so they work without
    // the screen.
    const fs::path file = exportedUserFilePath_;
    auto files = services_.files;
    sheet->addAction({kOpenAction, ui::AlertActionStyle::Default, [files, file] { files->open(file); }});
    sheet->addAction(
        {kShowInFolderAction, ui::AlertActionStyle::Default, [files, file] { files->showInFolder(file); }});
    sheet->addAction({"Cancel", ui::AlertActionStyle::Cancel, {}});
    // Off the phone the sheet is a popover and is anchored to the button that opened it.
    if (!ui::Device::isPhone()) {
        sheet->popoverPresentation().sourceView = mailButton_;
        sheet->popoverPresentation().sourceRect = mailButton_->bounds();
    }
    if (auto* presenter = controllerForModal())
        presenter->present(sheet, true);
}

// ----- back and close -----

void BramelShareViewController::backButtonPushed() {
    // The error code versions don't throw, so a file that is missing or can't be deleted does not
    // keep the user from going back. Only the user's file is deleted here; exportedFilePath_ is
    // left alone.
    std::error_code ec;
    if (fs::exists(exportedUserFilePath_, ec))
        fs::remove(exportedUserFilePath_, ec);
    // Ended before the pop, so a late sign-in can't open the editor for the recording just
    // deleted.
    stopWaitingForSignIn_();
    if (auto panel = std::static_pointer_cast<BramelRecordingViewController>(panel_.lock()))
        panel->pop();
}

void BramelShareViewController::doneButtonPushed() {
    // The cleanup runs before the post, so it is over by the time listeners act on the
    // notification.
    disposeMaterial();
    center_().post(kShareSucceededNotification);
}

void BramelShareViewController::disposeMaterial() {
    // The wait ends even when the file is to be kept, so this must stay above the early return.
    stopWaitingForSignIn_();
    if (!removeFileAfterOperation_)
        return;
    std::error_code ec;
    // This removes the exported file, not the user's copy. Close keeps the recording only as long
    // as the two paths differ or removal is turned off. A second call finds no file and does
    // nothing.
    if (fs::exists(exportedFilePath_, ec))
        fs::remove(exportedFilePath_, ec);
}

// ----- presenter -----

ui::ViewController* BramelShareViewController::controllerForModal() {
    // Windows that are null or have no root are passed over, and with none left the result is
    // null, which is why callers test it.
    for (ui::Window* window : ui::Window::allWindows()) {
        if (window && window->rootViewController())
            return controllerForModal(window->rootViewController().get());
    }
    return nullptr;
}

ui::ViewController* BramelShareViewController::controllerForModal(ui::ViewController* root) {
    ui::ViewController* top = root;
    // For a root that presents A, which presents an alert, the walk returns A; without the alert
    // it goes on to the last presented controller. A null root gives null.
    while (top != nullptr && top->presentedViewController() != nullptr) {
        if (dynamic_cast<ui::AlertController*>(top->presentedViewController()))
            return top;
        top = top->presentedViewController();
    }
    return top;
}

} // namespace vesk::bramel
