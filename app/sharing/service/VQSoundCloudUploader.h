// One upload: sends a track with its fields, then (when an attachment field was given) the attachment to
// the new track 0.3 s later, and tells its delegate each step, the progress and the outcome. The
// uploaded file is the user's recording: it is never removed. A track answer without a usable "id"
// fails an upload that still has an attachment to send. Main thread only.
#pragma once

#include "app/sharing/service/VQSoundCloudTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orvane::platform::ui {
class Timer;
}

namespace vesk::bramel {

class VQSoundCloudUploader;

// Every method but soundCloudUploaderDidFailed is optional.
class SoundCloudUploaderDelegate {
public:
    virtual ~SoundCloudUploaderDelegate() = default;
    virtual void soundCloudUploaderStartToUploadAudio(VQSoundCloudUploader&) {}
    virtual void soundCloudUploaderUploadedAudio(VQSoundCloudUploader&) {}
    virtual void soundCloudUploaderStartToUploadData(VQSoundCloudUploader&) {}
    virtual void soundCloudUploaderUploadedData(VQSoundCloudUploader&) {}
    virtual void soundCloudUploaderDidSendBytes(VQSoundCloudUploader&, float /*status*/) {}
    virtual void soundCloudUploaderDidFailed(VQSoundCloudUploader&, const VQSoundCloudError& error) = 0;
    virtual void soundCloudUploaderUpdatedTrack(VQSoundCloudUploader&) {}
};

class VQSoundCloudUploader : public VQSoundCloudAPIConnectionDelegate,
                             public std::enable_shared_from_this<VQSoundCloudUploader> {
public:
    static constexpr double kAttachmentDelaySeconds = 0.3;
    static constexpr const char* kAttachmentField = "attachment[asset_data]";
    // A track answer without a usable id when an attachment must follow.
    static constexpr long kMissingTrackIdError = -1011;

    static std::shared_ptr<VQSoundCloudUploader> create(VQSoundCloudParameters audioParam,
                                                        std::optional<VQSoundCloudParameters> dataParam);

    void upload();
    void cancel();
    bool hasDataParam() const { return dataParam_.has_value(); }

    void setDelegate(std::weak_ptr<SoundCloudUploaderDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<SoundCloudUploaderDelegate> delegate() const { return delegate_.lock(); }
    const VQSoundCloudConnection& connectionId() const { return connectionId_; }
    const VQSoundCloudParameters& audioParam() const { return audioParam_; }
    const std::optional<VQSoundCloudParameters>& dataParam() const { return dataParam_; }

    // What the service answered for the new track (unset when the answer lacked it).
    const std::optional<std::string>& uploadedTrackLink() const { return uploadedTrackLink_; }
    const std::optional<std::string>& uploadedTrackImage() const { return uploadedTrackImage_; }
    const std::optional<std::string>& uploadedTrackTitle() const { return uploadedTrackTitle_; }
    const std::optional<std::int64_t>& uploadedTrackId() const { return uploadedTrackId_; }
    const std::optional<std::int64_t>& uploadedTrackUserId() const { return uploadedTrackUserId_; }

    // The executor's answers.
    void soundCloudAPIDidFinishWithData(const std::string& data,
                                        const VQSoundCloudContext& userInfo) override;
    void soundCloudAPIDidFailWithError(const VQSoundCloudError& error,
                                       const VQSoundCloudContext& userInfo) override;
    void soundCloudAPIDidSendBytes(std::uint64_t sent, std::uint64_t total,
                                   const VQSoundCloudContext& userInfo) override;

    // The attachment timer's action.
    void postAttachment(std::int64_t trackId);

    ~VQSoundCloudUploader() override;

private:
    VQSoundCloudUploader(VQSoundCloudParameters audioParam, std::optional<VQSoundCloudParameters> dataParam);
    void readTrackAnswer_(const std::string& data);
    void fail_(const VQSoundCloudError& error);

    VQSoundCloudConnection connectionId_;
    std::weak_ptr<SoundCloudUploaderDelegate> delegate_;
    VQSoundCloudParameters audioParam_;
    std::optional<VQSoundCloudParameters> dataParam_;
    std::shared_ptr<orvane::platform::ui::Timer> attachmentTimer_;
    std::optional<std::string> uploadedTrackLink_;
    std::optional<std::string> uploadedTrackImage_;
    std::optional<std::string> uploadedTrackTitle_;
    std::optional<std::int64_t> uploadedTrackId_;
    std::optional<std::int64_t> uploadedTrackUserId_;
};

} // namespace vesk::bramel
