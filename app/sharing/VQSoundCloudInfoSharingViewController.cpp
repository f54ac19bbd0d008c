/*
 * Runs the upload screen from choosing networks to posting the link. A network button leads
 * through choose_ (is the service there, is access granted) to flip_, which selects or deselects
 * it and opens the message for editing while at least one network is selected. Upload hands the
 * track record to a new uploader, whose reports come back to this controller as its delegate. Once
 * the audio is up, the link is posted to the selected networks; the completion alert comes then,
 * or after the data file when there is one.
 */
#include "app/sharing/VQSoundCloudInfoSharingViewController.h"

#include "app/sharing/SoundCloudInfoEditViewController.h"
#include "app/sharing/service/SoundCloudInformationObject.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

namespace vesk::bramel {

namespace ui = orvane::platform::ui;

namespace {

constexpr double kMessageFontSize = 15;
constexpr double kTransitionSeconds = 0.6;
ui::Color curtainColor() {
    return ui::Color::white(0.8, 0.75);
}
ui::Color unselectedLabelColor() {
    return ui::Color::rgb255(167, 167, 167);
}
ui::Color selectedLabelColor() {
    return ui::Color::rgb255(94, 169, 222);
}
ui::Color counterColor() {
    return ui::Color::rgb255(211, 211, 211);
}
ui::Color overLimitColor() {
    return ui::Color{1.0, 0.169, 0.137, 1.0};
}
ui::Color disabledTextColor() {
    return ui::Color::white(0.51);
}

// Holds no state, so desktop() can hand out a new one at each call.
class NoSocialAccounts final : public SocialAccountStore {
public:
    bool isServiceAvailable(const std::string&) const override { return false; }
    void requestAccess(const std::string&, const std::map<std::string, std::string>&,
                       std::function<void(bool, std::vector<std::string>)> done) override {
        // Answers before requestAccess returns, so a caller must be ready for `done` to run inside
        // its own call.
        done(false, {});
    }
    void post(const std::string&, const std::map<std::string, std::string>&) override {}
};

// UTF-16 code units of UTF-8 text: one per character, two for characters beyond the basic plane.
std::size_t utf16Length(const std::string& text) {
    std::size_t units = 0;
    for (unsigned char c : text) {
        // Bytes of the form 10xxxxxx continue a character and add nothing; the other bytes start
        // one.
        if ((c & 0xC0) != 0x80)
            units += 1;
        // A lead byte of the form 11110xxx starts a four-byte character, which takes a surrogate
        // pair. "a", "é" and an emoji are 1 + 2 + 4 bytes and count as 1 + 1 + 2 = 4 units.
        if ((c & 0xF8) == 0xF0)
            units += 1;
    }
    return units;
}

} // namespace

std::shared_ptr<SocialAccountStore> SocialAccountStore::desktop() {
    return std::make_shared<NoSocialAccounts>();
}

VQSoundCloudInfoSharingViewController::VQSoundCloudInfoSharingViewController(
    std::shared_ptr<SoundCloudInformationObject> information, std::shared_ptr<SocialAccountStore> accounts,
    std::string applicationDisplayName)
    : information_(std::move(information)), accounts_(std::move(accounts)),
      displayName_(std::move(applicationDisplayName)) {}

std::string VQSoundCloudInfoSharingViewController::createAlertMessage(const std::string& service) {
    return "There is no " + service +
           " account linked with this device. To activate it, go to Settings.app and select " + service + ".";
}

// Needs an object, unlike createAlertMessage, since the text names the application by
// `displayName_`.
std::string VQSoundCloudInfoSharingViewController::createNoGrantMessage(const std::string& service) const {
    return displayName_ + " is not allowed to use your " + service +
           " account. To activate it, go to Settings.app and select " + service + ".";
}

// Makes the controls that the other methods dereference without a check, so none of those may run
// before the view has loaded. Label texts and the locked state are left to viewWillAppear.
void VQSoundCloudInfoSharingViewController::viewDidLoad() {
    setTitle("Share");
    navigationItem().title = "Share";
    auto& root = *view();
    root.setBackgroundColor(ui::Color::white(1.0));
    messageTextView_ = std::make_shared<ui::TextField>(ui::Rect{20, 20, 460, 120});
    messageTextView_->setFont(ui::Font::system(kMessageFontSize));
    messageTextView_->addTarget(
        this, [this](ui::Control&, std::uint32_t) { updateCharacterCounter(); },
        ui::ControlEvent::EditingChanged);
    placeholder_ = std::make_shared<ui::Label>(ui::Rect{24, 24, 452, 24});
    placeholder_->setTextColor(ui::Color::white(0.6));
    characterCounterLabel_ = std::make_shared<ui::Label>(ui::Rect{400, 145, 80, 20});
    characterCounterLabel_->setTextColor(counterColor());
    // Has the same frame as the message field, so that it covers the field exactly. enableTextView
    // fades it in while the message is locked.
    curtainView_ = std::make_shared<ui::View>(ui::Rect{20, 20, 460, 120});
    curtainView_->setBackgroundColor(curtainColor());
    curtainView_->setAlpha(0);
    twitterButton_ = std::make_shared<ui::Button>(ui::Rect{20, 180, 44, 44});
    twitterButton_->setTitle("t");
    facebookButton_ = std::make_shared<ui::Button>(ui::Rect{250, 180, 44, 44});
    facebookButton_->setTitle("f");
    twitterLabel_ = std::make_shared<ui::Label>(ui::Rect{70, 190, 160, 24});
    facebookLabel_ = std::make_shared<ui::Label>(ui::Rect{300, 190, 160, 24});
    twitterButton_->addTarget(
        this, [this](ui::Control&, std::uint32_t) { twitterButtonPushed(); },
        ui::ControlEvent::TouchUpInside);
    facebookButton_->addTarget(
        this, [this](ui::Control&, std::uint32_t) { facebookButtonPushed(); },
        ui::ControlEvent::TouchUpInside);
    uploadButton_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 70, 44});
    uploadButton_->setTitle("Upload");
    uploadButton_->setTitleFont(ui::Font::boldSystem(17));
    uploadButton_->addTarget(
        this, [this](ui::Control&, std::uint32_t) { uploadButtonPushed(); }, ui::ControlEvent::TouchUpInside);
    cancelButton_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 70, 44});
    cancelButton_->setTitle("Cancel");
    cancelButton_->addTarget(
        this, [this](ui::Control&, std::uint32_t) { cancelButtonPushed(); }, ui::ControlEvent::TouchUpInside);
    // Only Upload goes into the bar now; Cancel is made here but placed there when an upload
    // starts.
    navigationItem().rightItem = uploadButton_;
    // The order matters: the curtain comes after the message field and the placeholder so that it
    // lies over both.
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             messageTextView_, placeholder_, curtainView_, characterCounterLabel_, twitterButton_,
             facebookButton_, twitterLabel_, facebookLabel_}) {
        root.addSubview(v);
    }
}

// Each appearance starts with no network selected and the message locked. Text already typed
// stays, but a network must be chosen again.
void VQSoundCloudInfoSharingViewController::viewWillAppear(bool) {
    enableTextView(false);
    for (auto* label : {twitterLabel_.get(), facebookLabel_.get()})
        label->setTextColor(unselectedLabelColor());
    twitterLabel_->setText(kTwitter);
    facebookLabel_->setText(kFacebook);
    twitterButton_->setSelected(false);
    facebookButton_->setSelected(false);
}

std::size_t VQSoundCloudInfoSharingViewController::messageLength_() const {
    return utf16Length(messageTextView_->text());
}

// Updates the counter itself instead of relying on an EditingChanged event for a change made by
// the program.
void VQSoundCloudInfoSharingViewController::setMessage(const std::string& text) {
    messageTextView_->setText(text);
    updateCharacterCounter();
}

void VQSoundCloudInfoSharingViewController::updateCharacterCounter() {
    // Both sides become signed first, as an unsigned difference would wrap once the text is too
    // long. A message of 100 units leaves 10; one of 112 leaves -2, shown in the over-limit colour
    // with Upload disabled.
    const long left = long(kMessageLimit) - long(messageLength_());
    characterCounterLabel_->setText(std::to_string(left));
    characterCounterLabel_->setTextColor(left >= 0 ? counterColor() : overLimitColor());
    // Exactly 110 units leave 0 and still pass. Only the length counts here: an empty message or
    // no selected network does not stop an upload.
    uploadButton_->setEnabled(left >= 0);
}

void VQSoundCloudInfoSharingViewController::enableTextView(bool enabled) {
    updateCharacterCounter();
    // An empty message gets one of two hints, depending on whether editing is open; for any other
    // message the hint is cleared.
    const bool empty = messageTextView_->text().empty();
    ui::View::animate(kTransitionSeconds, [this, enabled, empty] {
        messageTextView_->setEnabled(enabled);
        placeholder_->setText(empty ? (enabled ? kPlaceholderEnabled : kPlaceholderDisabled) : "");
        curtainView_->setAlpha(enabled ? 0 : 1);
        messageTextView_->setTextColor(enabled ? ui::Color::white(0.0) : disabledTextColor());
    });
}

void VQSoundCloudInfoSharingViewController::twitterButtonPushed() {
    choose_(kTwitter, *twitterButton_, *twitterLabel_);
}

void VQSoundCloudInfoSharingViewController::facebookButtonPushed() {
    choose_(kFacebook, *facebookButton_, *facebookLabel_);
}

// The common path of both network buttons. Deselecting takes it too: a push on a selected button
// asks for access again before flip_ turns it off.
void VQSoundCloudInfoSharingViewController::choose_(const std::string& service, ui::Button& button,
                                                    ui::Label& label) {
    // Checked first, so that a missing account gives the alert on how to add one and not the alert
    // about refused access.
    if (!accounts_->isServiceAvailable(service)) {
        present(ui::AlertController::plain("Error", createAlertMessage(service)), true);
        return;
    }
    auto guard = lifetime();
    accounts_->requestAccess(
        service, {}, [this, guard, service, &button, &label](bool granted, std::vector<std::string> names) {
            // The answer may come after the screen is gone. The test must stand before any use of
            // `this`, `button` or `label`, as the controls are members of the controller.
            if (guard.expired())
                return;
            if (!granted) {
                present(ui::AlertController::plain("Error", createNoGrantMessage(service)), true);
                return;
            }
            flip_(button, label, service, names);
        });
}

void VQSoundCloudInfoSharingViewController::flip_(ui::Button& button, ui::Label& label,
                                                  const std::string& service,
                                                  const std::vector<std::string>& accounts) {
    button.setSelected(!button.isSelected());
    if (button.isSelected()) {
        label.setTextColor(selectedLabelColor());
        // Shows the first account's name, the account that the store posts with; without names the
        // service's own name stays.
        label.setText(accounts.empty() ? service : accounts.front());
    } else {
        label.setTextColor(unselectedLabelColor());
        label.setText(service);
    }
    // Looks at both buttons, since turning one network off must not lock the message while the
    // other is still selected.
    enableTextView(twitterButton_->isSelected() || facebookButton_->isSelected());
}

void VQSoundCloudInfoSharingViewController::uploadButtonPushed() {
    if (!information_)
        return;
    // Keeps a second push from starting another upload beside this one.
    uploadButton_->setEnabled(false);
    navigationItem().leftItem = cancelButton_;
    std::optional<VQSoundCloudParameters> data;
    // The data file goes along only when the record is marked for sharing and has a path.
    // Otherwise `data` stays empty, and hasDataParam() later tells the audio report that no second
    // step follows.
    if (information_->sharing && !information_->dataURL.empty()) {
        data = VQSoundCloudParameters{{VQSoundCloudUploader::kAttachmentField, "", information_->dataURL}};
    }
    uploader_ = VQSoundCloudUploader::create(information_->output(), std::move(data));
    // Set before upload() so that the first report already has a receiver. The cast needs this
    // controller to be owned by a shared_ptr.
    uploader_->setDelegate(std::dynamic_pointer_cast<SoundCloudUploaderDelegate>(shared_from_this()));
    uploader_->upload();
}

// Stops a running upload, if one was ever started, and tells the delegate in either case. The
// screen does not dismiss itself here, so closing it is up to the delegate.
void VQSoundCloudInfoSharingViewController::cancelButtonPushed() {
    if (uploader_)
        uploader_->cancel();
    if (auto d = delegate_.lock())
        d->soundCloudInfoSharingViewControllerCanceled(*this);
}

// Shows the result and closes the screen only when the user taps OK.
void VQSoundCloudInfoSharingViewController::notifyUploadResult_(const std::string& title,
                                                                const std::string& message) {
    auto alert = std::make_shared<ui::AlertController>(title, message);
    // The alert keeps its action until the tap, so the action checks that the controller still
    // exists.
    auto guard = lifetime();
    alert->addAction({"OK", ui::AlertActionStyle::Default, [this, guard] {
                          if (!guard.expired())
                              dismiss(true);
                      }});
    present(alert, true);
}

void VQSoundCloudInfoSharingViewController::soundCloudUploaderStartToUploadAudio(VQSoundCloudUploader&) {
    uploadButton_->setEnabled(false);
}

void VQSoundCloudInfoSharingViewController::soundCloudUploaderUploadedAudio(VQSoundCloudUploader& uploader) {
    // Without a data file the audio was the last step, so the upload is complete here. With one,
    // soundCloudUploaderUploadedData does the same work later.
    if (!uploader.hasDataParam()) {
        notifyUploadResult_(SoundCloudInfoEditViewController::kUploadCompleteTitle,
                            SoundCloudInfoEditViewController::kUploadCompleteMessage);
        if (auto d = delegate_.lock())
            d->soundCloudInfoSharingViewControllerCompleted(*this);
    }
    // The posts go out at this stage in both cases, so with a data file they do not wait for its
    // result. Selection and message are read now, not when Upload was pushed, so changes made
    // during the upload count.
    const std::string link = uploader.uploadedTrackLink().value_or("");
    if (twitterButton_->isSelected())
        accounts_->post(kTwitter, {{"status", messageTextView_->text() + " " + link}});
    if (facebookButton_->isSelected()) {
        // Facebook takes the link as a field of its own, while the Twitter status carries it at
        // the end of the text. A missing title, picture or link is sent as empty text.
        accounts_->post(kFacebook, {{"message", messageTextView_->text()},
                                    {"link", link},
                                    {"source", link},
                                    {"name", uploader.uploadedTrackTitle().value_or("")},
                                    {"picture", uploader.uploadedTrackImage().value_or("")}});
    }
}

// Reached only by uploads with a data file, and the last step of those.
void VQSoundCloudInfoSharingViewController::soundCloudUploaderUploadedData(VQSoundCloudUploader&) {
    notifyUploadResult_(SoundCloudInfoEditViewController::kUploadCompleteTitle,
                        SoundCloudInfoEditViewController::kUploadCompleteMessage);
    if (auto d = delegate_.lock())
        d->soundCloudInfoSharingViewControllerCompleted(*this);
}

// Shows no alert: the error goes to the delegate, which may already be gone.
void VQSoundCloudInfoSharingViewController::soundCloudUploaderDidFailed(VQSoundCloudUploader&,
                                                                        const VQSoundCloudError& error) {
    if (auto d = delegate_.lock())
        d->soundCloudInfoSharingViewControllerFailed(*this, error);
}

// Ends with the alert, as the delegate interface has no call for an update.
void VQSoundCloudInfoSharingViewController::soundCloudUploaderUpdatedTrack(VQSoundCloudUploader&) {
    notifyUploadResult_(SoundCloudInfoEditViewController::kUpdateCompleteTitle,
                        SoundCloudInfoEditViewController::kUpdateCompleteMessage);
}

} // namespace vesk::bramel
