// The file upload screen: keeps the path of the file to send, shows a hidden bar-style progress view as
// its title, a Cancel button that closes it, and the box picture (85 x 85 points) in the middle of a
// half-transparent white view. No screen of the app opens it. Main thread only.
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"

#include <filesystem>
#include <memory>

namespace orvane::platform::ui {
class ScreenRegistry;
}

namespace vesk::bramel {

class SharingProgressView;

class VQDropboxUploadViewController final : public orvane::platform::ui::ViewController {
public:
    static constexpr const char* kImageName = "dropbox-logo";
    static constexpr double kImageSide = 85;

    explicit VQDropboxUploadViewController(std::filesystem::path filePath);
    ~VQDropboxUploadViewController() override;

    const std::filesystem::path& filePath() const { return filePath_; }
    SharingProgressView& progressView() const { return *progressView_; }
    orvane::platform::ui::ImageView& imageView() const { return *imageView_; }
    // The Cancel button: closes the screen.
    void cancelButtonPushed();

    void loadView() override;

private:
    std::filesystem::path filePath_;
    std::shared_ptr<SharingProgressView> progressView_;
    std::shared_ptr<orvane::platform::ui::ImageView> imageView_;
};

// "share-file-upload": the upload screen over the program screen's colour.
void registerFileUploadScreenshot(orvane::platform::ui::ScreenRegistry& registry);

} // namespace vesk::bramel
