// A screen that uploads a track and then posts its link to social networks through the accounts of
// the system. This desktop has no such accounts: the store here reports none, so choosing a network
// shows the alert that asks the user to set one up. No screen of the app presents it.
#pragma once

#include "app/sharing/service/VQSoundCloudUploader.h"

#include "platform/ui/ViewController.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform::ui {
class Button;
class Label;
class TextField;
class View;
} // namespace orvane::platform::ui

namespace vesk::bramel {

class SoundCloudInformationObject;
class VQSoundCloudInfoSharingViewController;

// The system's social accounts.
class SocialAccountStore {
public:
    virtual ~SocialAccountStore() = default;
    // Asked before requestAccess; on false the screen shows an alert and does not ask for access.
    virtual bool isServiceAvailable(const std::string& service) const = 0;
    // Asks for access; `done` gets whether it was granted and the user names of the accounts.
    virtual void requestAccess(const std::string& service, const std::map<std::string, std::string>& options,
                               std::function<void(bool granted, std::vector<std::string> accounts)> done) = 0;
    // Posts `parameters` with the first account; the answer is not reported.
    virtual void post(const std::string& service, const std::map<std::string, std::string>& parameters) = 0;

    // The desktop's: no accounts at all.
    static std::shared_ptr<SocialAccountStore> desktop();
};

// Hears how the screen's work ended. The calls have empty bodies, so a receiver overrides just
// those it needs.
class VQSoundCloudInfoSharingViewControllerDelegate {
public:
    virtual ~VQSoundCloudInfoSharingViewControllerDelegate() = default;
    // Comes after the last file: the audio when there is no data file, otherwise the data. The
    // result alert has been presented by then but may still be open.
    virtual void soundCloudInfoSharingViewControllerCompleted(VQSoundCloudInfoSharingViewController&) {}
    // Comes from the Cancel button, whether or not an upload was running.
    virtual void soundCloudInfoSharingViewControllerCanceled(VQSoundCloudInfoSharingViewController&) {}
    virtual void soundCloudInfoSharingViewControllerFailed(VQSoundCloudInfoSharingViewController&,
                                                           const VQSoundCloudError&) {}
};

// Must be owned by a shared_ptr, because it passes itself to the uploader as delegate. Its
// controls are made in viewDidLoad, so the accessors that return references, and the methods that
// touch the controls, need a loaded view.
class VQSoundCloudInfoSharingViewController final : public orvane::platform::ui::ViewController,
                                                    public SoundCloudUploaderDelegate {
public:
    // Covers the typed message only: the space and the link added to the Twitter status are not
    // counted.
    static constexpr std::size_t kMessageLimit = 110; // UTF-16 code units
    // These names serve both as the service key given to the store and as the text of the labels
    // and alerts.
    static constexpr const char* kTwitter = "Twitter";
    static constexpr const char* kFacebook = "Facebook";
    static constexpr const char* kPlaceholderEnabled = "Share your track on social platforms.";
    // Shown for an empty message while no network is selected.
    static constexpr const char* kPlaceholderDisabled =
        "If you share your track on social platforms, please configure it.";

    // `information` may be null, and Upload then does nothing. `accounts` must not be null, as it
    // is used without a check.
    VQSoundCloudInfoSharingViewController(
        std::shared_ptr<SoundCloudInformationObject> information,
        std::shared_ptr<SocialAccountStore> accounts = SocialAccountStore::desktop(),
        std::string applicationDisplayName = "Orvane");

    static std::string createAlertMessage(const std::string& service);
    std::string createNoGrantMessage(const std::string& service) const;

    void setDelegate(std::weak_ptr<VQSoundCloudInfoSharingViewControllerDelegate> d) {
        delegate_ = std::move(d);
    }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Each push toggles the network, once the store has the service and grants access.
    void twitterButtonPushed();
    void facebookButtonPushed();
    void uploadButtonPushed();
    void cancelButtonPushed();
    // Also decides whether Upload is enabled, so it must run after every change of the message.
    void updateCharacterCounter();
    // Opens or locks the message with a short animation, and refreshes the counter first.
    void enableTextView(bool enabled);
    void setMessage(const std::string& text);

    orvane::platform::ui::Button& twitterButton() { return *twitterButton_; }
    orvane::platform::ui::Button& facebookButton() { return *facebookButton_; }
    orvane::platform::ui::Button& uploadButton() { return *uploadButton_; }
    orvane::platform::ui::Label& characterCounterLabel() { return *characterCounterLabel_; }
    orvane::platform::ui::Label& placeholder() { return *placeholder_; }
    orvane::platform::ui::View& curtainView() { return *curtainView_; }
    // Null until the first upload starts; after that it holds the latest uploader, finished or
    // not.
    const std::shared_ptr<VQSoundCloudUploader>& uploader() const { return uploader_; }

    // The reports of the uploader, in the order audio started, audio done, then data done if a
    // data file was given.
    void soundCloudUploaderStartToUploadAudio(VQSoundCloudUploader&) override;
    void soundCloudUploaderUploadedAudio(VQSoundCloudUploader&) override;
    void soundCloudUploaderUploadedData(VQSoundCloudUploader&) override;
    void soundCloudUploaderDidFailed(VQSoundCloudUploader&, const VQSoundCloudError& error) override;
    void soundCloudUploaderUpdatedTrack(VQSoundCloudUploader&) override;

private:
    void choose_(const std::string& service, orvane::platform::ui::Button& button,
                 orvane::platform::ui::Label& label);
    // Run only after access was granted. `accounts` may be empty; its first name becomes the label
    // text when the button turns on.
    void flip_(orvane::platform::ui::Button& button, orvane::platform::ui::Label& label,
               const std::string& service, const std::vector<std::string>& accounts);
    void notifyUploadResult_(const std::string& title, const std::string& message);
    // The message length in the unit of kMessageLimit, not in bytes.
    std::size_t messageLength_() const;

    std::shared_ptr<SoundCloudInformationObject> information_;
    std::shared_ptr<SocialAccountStore> accounts_;
    std::string displayName_;
    // Weak, so the screen does not keep its receiver alive; it is locked anew for each call and
    // skipped when gone.
    std::weak_ptr<VQSoundCloudInfoSharingViewControllerDelegate> delegate_;
    // Kept after the push on Upload so that Cancel can reach the running upload.
    std::shared_ptr<VQSoundCloudUploader> uploader_;
    std::shared_ptr<orvane::platform::ui::TextField> messageTextView_;
    std::shared_ptr<orvane::platform::ui::Label> placeholder_, characterCounterLabel_, twitterLabel_,
        facebookLabel_;
    // A translucent cover over the message field: alpha 1 while the message is locked, 0 while it
    // can be edited.
    std::shared_ptr<orvane::platform::ui::View> curtainView_;
    std::shared_ptr<orvane::platform::ui::Button> twitterButton_, facebookButton_, uploadButton_,
        cancelButton_;
};

} // namespace vesk::bramel
