// The track details editor: the description page in the paged container, a progress bar in the
// navigation bar, Cancel and "Upload". Upload stores the page into the track record, lets the record
// check itself, builds the session package when the record asks for one, and drives the uploader; the
// completion alerts dismiss the editor. A failed upload is shown (the service's error alert) and
// "Upload" comes back, so the user can try again or cancel.
#pragma once

#include "app/sharing/VQMultiplePageInformationViewController.h"
#include "app/sharing/service/VQSoundCloudUploader.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvane::platform::ui {
class Button;
class View;
} // namespace orvane::platform::ui

namespace vesk::bramel {

class SoundCloudInformationObject;
class SoundCloudInfoEditViewController;
class SoundCloudInfoPageDescViewController;
class SharingProgressView;

class SoundCloudInfoEditViewControllerDelegate {
public:
    virtual ~SoundCloudInfoEditViewControllerDelegate() = default;
    virtual void soundcloudUploadViewControllerUploadStarted(SoundCloudInfoEditViewController&) {}
    virtual void soundcloudUploadViewControllerDidUploaded(SoundCloudInfoEditViewController&) {}
    virtual void soundcloudUploadViewControllerUploadFailed(SoundCloudInfoEditViewController&,
                                                            const VQSoundCloudError&) {}
    virtual void soundcloudUploadViewControllerUploadCanceled(SoundCloudInfoEditViewController&) {}
};

class SoundCloudInfoEditViewController final : public VQMultiplePageInformationViewController,
                                               public VQMultiplePageInformationViewDelegate,
                                               public SoundCloudUploaderDelegate {
public:
    static constexpr const char* kUploadTitle = "Upload";
    static constexpr const char* kUploadCompleteTitle = "Upload Complete";
    static constexpr const char* kUploadCompleteMessage =
        "Your track will be available after it has finished processing. It might take some time to show up.";
    static constexpr const char* kUpdateCompleteTitle = "Update Complete";
    static constexpr const char* kUpdateCompleteMessage = "Your track info was successfully updated.";
    static constexpr long kPageCount = 1;
    static constexpr double kProgressWidth = 200;

    // Hooks a test or the app may replace: the signed-in user's name (the shared sign-in object's by
    // default), how an uploader starts (upload() by default) and how a failure is shown (VQShowError).
    struct Services {
        std::function<std::optional<std::string>()> username;
        std::function<void(VQSoundCloudUploader&)> start;
        std::function<void(const VQSoundCloudError&, std::shared_ptr<orvane::platform::ui::ViewController>)>
            showError;
        // Where the session package is written (the temporary folder when empty).
        std::filesystem::path packageDirectory;
    };

    explicit SoundCloudInfoEditViewController(std::shared_ptr<SoundCloudInformationObject> information,
                                              Services services = {});
    ~SoundCloudInfoEditViewController() override;

    const std::shared_ptr<SoundCloudInformationObject>& information() const { return information_; }
    const std::shared_ptr<VQSoundCloudUploader>& uploader() const { return uploader_; }
    void setDelegate(std::weak_ptr<SoundCloudInfoEditViewControllerDelegate> d) { delegate_ = std::move(d); }
    orvane::platform::ui::Button& uploadButtonItem() { return *uploadButtonItem_; }
    orvane::platform::ui::Button& cancelButtonItem() { return *cancelButtonItem_; }
    SharingProgressView& progressView() { return *progressView_; }
    // The description page once made.
    SoundCloudInfoPageDescViewController* descriptionPage() const;

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    void uploadButtonPushed();
    void cancelButtonPushed();
    void privacyTypeChanged() {}
    void gatherInformation();
    void notifyUploadResult(const std::string& title, const std::string& message);

    // Container.
    long numberOfPages() override { return kPageCount; }
    std::shared_ptr<orvane::platform::ui::ViewController> viewControllerForPage(long index) override;

    // Uploader.
    void soundCloudUploaderStartToUploadAudio(VQSoundCloudUploader&) override;
    void soundCloudUploaderUploadedAudio(VQSoundCloudUploader&) override;
    void soundCloudUploaderStartToUploadData(VQSoundCloudUploader&) override {}
    void soundCloudUploaderUploadedData(VQSoundCloudUploader&) override;
    void soundCloudUploaderDidSendBytes(VQSoundCloudUploader&, float status) override;
    void soundCloudUploaderDidFailed(VQSoundCloudUploader&, const VQSoundCloudError& error) override;
    void soundCloudUploaderUpdatedTrack(VQSoundCloudUploader&) override;

private:
    void finished_();

    std::shared_ptr<SoundCloudInformationObject> information_;
    Services services_;
    std::shared_ptr<VQSoundCloudUploader> uploader_;
    std::weak_ptr<SoundCloudInfoEditViewControllerDelegate> delegate_;
    std::shared_ptr<orvane::platform::ui::Button> uploadButtonItem_, cancelButtonItem_;
    std::shared_ptr<SharingProgressView> progressView_;
};

// A bar-style progress view: a track with the done fraction filled.
class SharingProgressView final : public orvane::platform::ui::View {
public:
    using View::View;
    float progress() const { return progress_; }
    void setProgress(float p);
    bool drawsContent() const override { return true; }
    void draw(orvane::platform::ui::GraphicsContext& context,
              const orvane::platform::ui::Rect& rect) override;

private:
    float progress_ = 0;
};

} // namespace vesk::bramel
