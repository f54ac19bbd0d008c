/*
 * Drives one upload as a chain of asynchronous answers. upload() posts the track with this object
 * as the request's delegate, and soundCloudAPIDidFinishWithData picks the next step from the
 * operation's name. With attachment fields present, a timer then posts the attachment, and its
 * answer ends the chain. connectionId_ holds the request under way and attachmentTimer_ covers the
 * gap between the two, so cancelling has to deal with both. The object must be owned by a
 * shared_ptr, since it passes shared_from_this() to its requests.
 */
#include "app/sharing/service/VQSoundCloudUploader.h"

#include "app/sharing/service/VQSoundCloudAPI.h"
#include "app/sharing/service/VQSoundCloudExecutor.h"
#include "app/sharing/service/VQSoundCloudSupport.h"

#include "platform/ui/MainQueue.h"
#include "platform/ui/Timer.h"

#include <picojson.h>

#include <cmath>
#include <limits>

namespace vesk::bramel {

namespace {
constexpr auto textField = service::textAt;
// A positive whole number; anything else (null, text, fractions) is no id.
std::optional<std::int64_t> idField(const picojson::object& object, const char* key) {
    const auto id = service::wholeNumberAt(object, key);
    return id && *id >= 1 ? id : std::nullopt;
}
} // namespace

std::shared_ptr<VQSoundCloudUploader>
VQSoundCloudUploader::create(VQSoundCloudParameters audioParam,
                             std::optional<VQSoundCloudParameters> dataParam) {
    // std::make_shared could not reach the private constructor, hence the plain new.
    return std::shared_ptr<VQSoundCloudUploader>(
        new VQSoundCloudUploader(std::move(audioParam), std::move(dataParam)));
}

VQSoundCloudUploader::VQSoundCloudUploader(VQSoundCloudParameters audioParam,
                                           std::optional<VQSoundCloudParameters> dataParam)
    : audioParam_(std::move(audioParam)), dataParam_(std::move(dataParam)) {}

VQSoundCloudUploader::~VQSoundCloudUploader() {
    if (attachmentTimer_) {
        attachmentTimer_->invalidate();
    }
}

void VQSoundCloudUploader::upload() {
    if (auto d = delegate()) {
        d->soundCloudUploaderStartToUploadAudio(*this);
    }
    connectionId_ = VQSoundCloudExecutor::postTrack(audioParam_, shared_from_this());
}

void VQSoundCloudUploader::cancel() {
    // Between the two requests only the timer is pending; stopping it keeps the attachment from
    // being posted after a cancel.
    if (attachmentTimer_) {
        attachmentTimer_->invalidate();
        attachmentTimer_.reset();
    }
    if (connectionId_) {
        VQSoundCloudAPI::sharedInstance().cancelConnection(connectionId_);
        connectionId_.reset();
    }
}

void VQSoundCloudUploader::readTrackAnswer_(const std::string& data) {
    const auto parsed = service::parseObject(data);
    if (!parsed) {
        return;
    }
    const auto& track = *parsed;
    uploadedTrackId_ = idField(track, "id");
    uploadedTrackLink_ = textField(track, "permalink_url");
    uploadedTrackTitle_ = textField(track, "title");
    uploadedTrackImage_ = textField(track, "artwork_url");
    auto user = track.find("user");
    if (user != track.end() && user->second.is<picojson::object>()) {
        const auto& owner = user->second.get<picojson::object>();
        uploadedTrackUserId_ = idField(owner, "id");
        auto artwork = track.find("artwork_url");
        // The owner's picture stands in only when the artwork is present as null. With
        // "artwork_url": null and an owner's "avatar_url" of "a.jpg" the image becomes "a.jpg";
        // with the key absent it stays unset.
        if (artwork != track.end() && artwork->second.is<picojson::null>()) {
            uploadedTrackImage_ = textField(owner, "avatar_url");
        }
    }
}

void VQSoundCloudUploader::soundCloudAPIDidFinishWithData(const std::string& data,
                                                          const VQSoundCloudContext& userInfo) {
    // The answered request is dropped before the delegate is told, so a cancel() made from that
    // call does not try to cancel a finished one.
    connectionId_.reset();
    auto self = shared_from_this(); // the delegate may let go of us while being told
    const auto name = userInfo.find("name");
    const std::string operation = name == userInfo.end() ? std::string() : name->second;
    if (operation == VQSoundCloudOperation::kPostTrack) {
        readTrackAnswer_(data);
        if (!hasDataParam()) {
            if (auto d = delegate()) {
                d->soundCloudUploaderUploadedAudio(*this);
            }
            return;
        }
        // The attachment goes to the new track only: without its id there is nothing to attach to.
        if (!uploadedTrackId_ || *uploadedTrackId_ > std::numeric_limits<std::int32_t>::max()) {
            fail_({kMissingTrackIdError, "the service's answer names no track"});
            return;
        }
        const std::int64_t trackId = *uploadedTrackId_;
        // The timer is owned by this object; a shared pointer in its block would form a cycle and
        // keep the uploader alive until the timer let go.
        std::weak_ptr<VQSoundCloudUploader> weak = self;
        // Set before the delegate hears of the finished track, so that a cancel() from either call
        // below also stops the attachment.
        attachmentTimer_ = orvane::platform::ui::MainQueue::after(kAttachmentDelaySeconds, [weak, trackId] {
            if (auto uploader = weak.lock()) {
                uploader->postAttachment(trackId);
            }
        });
        if (auto d = delegate()) {
            d->soundCloudUploaderUploadedAudio(*this);
        }
        // Looked up again because the delegate is held weakly and may have gone away or been
        // replaced during the call above.
        if (auto d = delegate()) {
            d->soundCloudUploaderStartToUploadData(*this);
        }
    } else if (operation == VQSoundCloudOperation::kPutTrack) {
        if (auto d = delegate()) {
            d->soundCloudUploaderUpdatedTrack(*this);
        }
    } else if (auto d = delegate()) {
        d->soundCloudUploaderUploadedData(*this);
    }
}

void VQSoundCloudUploader::postAttachment(std::int64_t trackId) {
    // A direct call may come while the timer is still pending; dropping it prevents a second post
    // of the same attachment.
    if (attachmentTimer_) {
        attachmentTimer_->invalidate();
        attachmentTimer_.reset();
    }
    // Checked here as well because the method is public and can be reached without the test made
    // on the track's answer. A refused call ends silently, without telling the delegate.
    if (!dataParam_ || trackId < 1 || trackId > std::numeric_limits<std::int32_t>::max()) {
        return;
    }
    connectionId_ = VQSoundCloudExecutor::postAttachment(*dataParam_, static_cast<std::int32_t>(trackId),
                                                         shared_from_this());
}

void VQSoundCloudUploader::fail_(const VQSoundCloudError& error) {
    connectionId_.reset();
    if (auto d = delegate()) {
        d->soundCloudUploaderDidFailed(*this, error);
    }
}

void VQSoundCloudUploader::soundCloudAPIDidFailWithError(const VQSoundCloudError& error,
                                                         const VQSoundCloudContext&) {
    // Holds the uploader until fail_() returns, even if the delegate releases its last reference
    // while being told.
    auto self = shared_from_this();
    fail_(error);
}

void VQSoundCloudUploader::soundCloudAPIDidSendBytes(std::uint64_t sent, std::uint64_t total,
                                                     const VQSoundCloudContext&) {
    // With no known total there is no fraction to report, and the division below would have a zero
    // divisor. Otherwise 512 of 2048 bytes is reported as 0.25.
    if (total == 0) {
        return;
    }
    if (auto d = delegate()) {
        d->soundCloudUploaderDidSendBytes(
            *this, static_cast<float>(static_cast<double>(sent) / static_cast<double>(total)));
    }
}

} // namespace vesk::bramel
