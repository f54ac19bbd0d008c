/*
 * Fetches one small file and hands the body to a delegate held weakly, so a delegate that goes
 * away just gets no more reports. The address is checked before a transfer starts; after that, one
 * completion handler tells cancelled, refused, failed and finished transfers apart.
 */
#include "app/sharing/service/VQDownloader.h"

#include "platform/ui/MainQueue.h"

#include <algorithm>
#include <cctype>

namespace vesk::bramel {

namespace {
namespace net = orvane::platform::net;
constexpr long kFailureStatus = 400;
} // namespace

bool VQDownloader::isAcceptedAddress(const std::string& url) {
    std::string lower = url.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::size_t schemeLength = lower.rfind("https://", 0) == 0  ? 8
                                     : lower.rfind("http://", 0) == 0 ? 7
                                                                      : 0;
    return schemeLength != 0 && url.size() > schemeLength &&
           url.find_first_of("/?#", schemeLength) != schemeLength;
}

std::shared_ptr<VQDownloader> VQDownloader::downloaderFromURL(const std::string& url,
                                                              std::weak_ptr<VQDownloaderDelegate> delegate,
                                                              Context context) {
    auto downloader = std::shared_ptr<VQDownloader>(new VQDownloader());
    downloader->context_ = std::move(context);
    downloader->delegate_ = std::move(delegate);
    if (!isAcceptedAddress(url)) {
        // Reported later, so the caller has the null result first; the capture keeps the
        // downloader alive until then.
        orvane::platform::ui::MainQueue::async([downloader] {
            if (auto d = downloader->delegate_.lock()) {
                d->vqDownloaderDownloadFailed(*downloader, net::UrlError::kUnsupportedURL);
            }
        });
        return nullptr;
    }
    net::MultiRequest request;
    request.url = url;
    request.maxAnswerBytes = kMaxBytes;
    // The transfer's completion holds the downloader until the transfer ends.
    downloader->transfer_ = net::MultiSession::main().start(
        std::move(request), nullptr, [downloader](const net::MultiResponse& response) {
            // Holds the downloader past the reset, which may free the transfer together with this
            // handler's own capture.
            auto self = downloader;
            self->transfer_.reset();
            auto d = self->delegate_.lock();
            if (response.errorCode == net::UrlError::kCancelled || response.status >= kFailureStatus) {
                return; // a refusal by the server ends the download silently
            }
            if (!d) {
                return;
            }
            if (!response.ok()) {
                d->vqDownloaderDownloadFailed(*self, response.errorCode);
                return;
            }
            // Both reports come in a row once the body has arrived; the started one still sees
            // empty data.
            self->downloadData_.clear();
            d->vqDownloaderDownloadStarted(*self);
            self->downloadData_ = response.body;
            d->vqDownloaderDownloadFinished(*self, self->downloadData_);
        });
    return downloader;
}

void VQDownloader::cancel() {
    if (transfer_) {
        // Taken out of the member first, so a completion that runs inside cancel() and resets
        // transfer_ doesn't free the transfer in use; a second cancel finds nothing.
        auto transfer = std::move(transfer_);
        transfer->cancel();
    }
}

} // namespace vesk::bramel
