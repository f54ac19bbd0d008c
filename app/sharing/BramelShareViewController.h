// The share screen, last of the recording panel: the saved recording's name and waveform, and three
// ways to pass it on: upload to the sharing service through the track details editor (signing in
// first when needed; an unconfigured service says so), a copy into a folder chosen in our folder
// picker (never over a file there), and the others sheet ("Open", "Show in Folder"). Back deletes the
// saved recording and returns to the take editor; Close keeps it and closes the panel.
#pragma once

#include "app/recording/BramelRecordingViewController.h"
#include "app/sharing/SoundCloudInfoEditViewController.h"
#include "platform/dispatch/BackgroundWork.h"
#include "platform/ui/Button.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace orvane::platform::foundation {
class NotificationCenter;
}
namespace orvane::platform::ui {
class ImageView;
class Label;
} // namespace orvane::platform::ui

namespace vesk::bramel {

class SharingFileHandler;

// What the share screen uses of the rest of the app; the running app's by default.
struct ShareServices {
    orvane::platform::foundation::NotificationCenter* center = nullptr; // the default center when null
    std::shared_ptr<SharingFileHandler> files;                          // xdg-open when null
    std::filesystem::path folderPickerRoot;                             // "/" when empty
    std::filesystem::path folderPickerStart;                            // the home folder when empty
    std::function<bool()> isServiceConfigured;                          // the sign-in object's when null
    SoundCloudInfoEditViewController::Services editor{};
    bool drawWaveformAtOnce = false; // on the main thread as the screen loads (pictures)
};

// A custom button of the share column: its picture left of its title, both shifted apart.
class ShareColumnButton final : public orvane::platform::ui::Button {
public:
    ShareColumnButton(const std::string& title, const std::string& imageName, double imageScale,
                      double shift);
    double shift() const { return shift_; }
    double imageScale() const { return imageScale_; }
    void draw(orvane::platform::ui::GraphicsContext& context,
              const orvane::platform::ui::Rect& rect) override;

private:
    double imageScale_;
    double shift_;
};

class BramelShareViewController final : public RecordingStackScreen,
                                        public SoundCloudInfoEditViewControllerDelegate {
public:
    // Layout, relative to the screen's bounds.
    static constexpr double kLeft = 48;
    static constexpr double kTitleTop = 16;
    static constexpr double kTitleWidth = 160, kTitleHeight = 32, kTitleFontSize = 24;
    static constexpr double kColumnRightOffset = 228, kColumnTop = 20, kColumnWidth = 180, kColumnHeight = 50;
    static constexpr double kColumnStep = 60;
    static constexpr double kThumbnailTop = 70, kThumbnailGap = 58, kThumbnailHeight = 120;
    static constexpr double kNameHeight = 25, kNameFontSize = 18;
    static constexpr double kBottomButtonOffset = 66, kBottomButtonWidth = 120, kBottomButtonHeight = 50;
    static constexpr double kCloseRightOffset = 168;
    static constexpr double kButtonFontSize = 18, kCornerRadius = 6;
    static constexpr double kWaveWidth = 500, kWaveHeight = 120;
    static constexpr double kServiceImageScale = 0.7, kServiceShift = 5, kFilesShift = 30, kOthersShift = 22;
    static constexpr double kSymbolTintAlpha = 0.8;

    static constexpr const char* kTitleText = "Share To";
    static constexpr const char* kServiceTitle = "SoundCloud ";
    static constexpr const char* kFilesTitle = "    Files ";
    static constexpr const char* kOthersTitle = "    Others ";
    static constexpr const char* kNotConfiguredTitle = "SoundCloud";
    static constexpr const char* kNotConfiguredMessage =
        "Uploading is not set up on this computer. Put the service's settings in the file "
        "sharing-service.plist of the configuration folder (readable only by you), or in the "
        "ORVANE_SC_ environment variables.";
    static constexpr const char* kOpenAction = "Open";
    static constexpr const char* kShowInFolderAction = "Show in Folder";
    static constexpr const char* kCopyFailedTitle = "Error";
    static constexpr const char* kCopyFailedMessage = "Could not copy the recording to that folder.";

    BramelShareViewController(BramelRecordingViewController& panel, ShareServices services = {});
    ~BramelShareViewController() override;

    void setExportedFilePath(std::filesystem::path p) { exportedFilePath_ = std::move(p); }
    void setExportedUserFilePath(std::filesystem::path p) { exportedUserFilePath_ = std::move(p); }
    void setRemoveFileAfterOperation(bool v) { removeFileAfterOperation_ = v; }
    const std::filesystem::path& exportedFilePath() const { return exportedFilePath_; }
    const std::filesystem::path& exportedUserFilePath() const { return exportedUserFilePath_; }
    bool removeFileAfterOperation() const { return removeFileAfterOperation_; }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    void soundcloudButtonPushed();
    void folderButtonPushed();
    void mailButtonPushed();
    void backButtonPushed();
    void doneButtonPushed();
    void disposeMaterial() override;

    // The controller the editor and the others sheet are presented from: the root of the first window,
    // then down its presented controllers to the last, stopping above an alert.
    static orvane::platform::ui::ViewController* controllerForModal();
    static orvane::platform::ui::ViewController*
    controllerForModal(orvane::platform::ui::ViewController* root);

    // Editor answers.
    void soundcloudUploadViewControllerUploadCanceled(SoundCloudInfoEditViewController& editor) override;
    void soundcloudUploadViewControllerUploadFailed(SoundCloudInfoEditViewController&,
                                                    const VQSoundCloudError&) override {}

    // The account changed while a sign-in for an upload was pending.
    void soundCloudApiDidChanged();
    bool isWaitingForSignIn() const { return waitingForSignIn_; }
    // The editor while it is up.
    std::shared_ptr<SoundCloudInfoEditViewController> editor() const { return editor_.lock(); }
    // The copy the folder export made last.
    const std::optional<std::filesystem::path>& lastCopy() const { return lastCopy_; }

    orvane::platform::ui::Button& soundcloudButton() { return *soundcloudButton_; }
    orvane::platform::ui::Button& dropboxButton() { return *dropboxButton_; }
    orvane::platform::ui::Button& mailButton() { return *mailButton_; }
    orvane::platform::ui::Button& backButton() { return *backButton_; }
    orvane::platform::ui::Button& doneButton() { return *doneButton_; }
    orvane::platform::ui::Label& nameLabel() { return *nameLabel_; }
    orvane::platform::ui::Label& titleLabel() { return *titleLabel_; }
    orvane::platform::ui::ImageView& waveformView() { return *waveformView_; }
    bool waveformReady() const { return waveformReady_; }

    // Presents the track details editor for the saved recording (the upload's step once signed in).
    void openEditor();

private:
    void stopWaitingForSignIn_();
    void exportTo_(const std::filesystem::path& folder);
    orvane::platform::foundation::NotificationCenter& center_() const;

    std::weak_ptr<orvane::platform::ui::ViewController> panel_;
    ShareServices services_;
    std::filesystem::path exportedFilePath_, exportedUserFilePath_;
    bool removeFileAfterOperation_ = true;
    bool waitingForSignIn_ = false;
    bool waveformReady_ = false;
    std::weak_ptr<SoundCloudInfoEditViewController> editor_;
    std::optional<std::filesystem::path> lastCopy_;
    std::shared_ptr<orvane::platform::ui::ImageView> waveformView_;
    std::shared_ptr<orvane::platform::ui::Label> nameLabel_, titleLabel_;
    std::shared_ptr<orvane::platform::ui::Button> soundcloudButton_, dropboxButton_, mailButton_, backButton_,
        doneButton_;
    // The waveform's drawing; declared last, so it is stopped and waited for before anything else goes.
    orvane::platform::dispatch::BackgroundWork drawing_;
};

} // namespace vesk::bramel
