// A one-shot download of a picture or other small file: http or https only, the answer capped in size,
// a status of 400 or more ends it silently. Reports go to the delegate on the main thread, with the
// context given at the start. The transfer holds the downloader until it ends.
#pragma once

#include "platform/net/MultiSession.h"

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace vesk::bramel {

class VQDownloader;

class VQDownloaderDelegate {
public:
    virtual ~VQDownloaderDelegate() = default;
    virtual void vqDownloaderDownloadStarted(VQDownloader& downloader) = 0;
    virtual void vqDownloaderDownloadFinished(VQDownloader& downloader, const std::string& data) = 0;
    virtual void vqDownloaderDownloadFailed(VQDownloader& downloader, int errorCode) = 0;
};

class VQDownloader : public std::enable_shared_from_this<VQDownloader> {
public:
    using Context = std::map<std::string, std::any>;
    static constexpr std::uint64_t kMaxBytes = 4u << 20;

    // Starts the download (null, with a failure report at the next turn of the loop, when the address
    // is not http(s)).
    static std::shared_ptr<VQDownloader> downloaderFromURL(const std::string& url,
                                                           std::weak_ptr<VQDownloaderDelegate> delegate,
                                                           Context context = {});
    // Accepts http and https addresses with a host.
    static bool isAcceptedAddress(const std::string& url);

    const Context& context() const { return context_; }
    const std::string& downloadData() const { return downloadData_; }
    void cancel();

private:
    VQDownloader() = default;
    Context context_;
    std::weak_ptr<VQDownloaderDelegate> delegate_;
    std::string downloadData_;
    std::shared_ptr<orvane::platform::net::MultiTransfer> transfer_;
};

} // namespace vesk::bramel
