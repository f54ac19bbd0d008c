/*
 * Builds the upload screen's views in loadView and closes the whole presentation from its Cancel
 * button. The title view and the button hang on the navigation item, and the screenshot entry
 * wraps the screen in a navigation controller to hold them. Nothing here opens the file at the
 * path.
 */
#include "app/sharing/VQDropboxUploadViewController.h"

#include "app/content/DocumentScreenStyle.h"
#include "app/sharing/SoundCloudInfoEditViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScreenCapture.h"

namespace vesk::bramel {

namespace ui = orvane::platform::ui;

namespace {
constexpr double kProgressWidth = 200;
constexpr double kProgressHeight = 8;
} // namespace

VQDropboxUploadViewController::VQDropboxUploadViewController(std::filesystem::path filePath)
    : filePath_(std::move(filePath)) {}

VQDropboxUploadViewController::~VQDropboxUploadViewController() = default;

void VQDropboxUploadViewController::loadView() {
    auto root = std::make_shared<ui::View>();
    root->setBackgroundColor(ui::Color{1, 1, 1, 0.5});
    // progressView() and imageView() dereference what loadView makes, so call them only once the
    // view has loaded.
    progressView_ = std::make_shared<SharingProgressView>(ui::Rect{0, 0, kProgressWidth, kProgressHeight});
    progressView_->setHidden(true);
    navigationItem().titleView = progressView_;
    auto cancel = std::make_shared<ui::Button>(ui::Rect(0, 0, 70, 44));
    cancel->setTitle("Cancel");
    cancel->setTitleColor(vesk::morv::style::tint());
    cancel->setTitleFont(ui::Font::system(17));
    cancel->addTarget(
        this, [this](ui::Control&, std::uint32_t) { cancelButtonPushed(); }, ui::ControlEvent::TouchUpInside);
    navigationItem().leftItem = cancel;
    imageView_ =
        std::make_shared<ui::ImageView>(ui::Image::named(kImageName), ui::Rect{0, 0, kImageSide, kImageSide});
    root->addSubview(imageView_);
    // Kept in the middle whatever the size.
    root->setLayoutHooks({}, [this, r = root.get()] {
        // In bounds of 320 x 480 the middle is (160, 240), so the picture's corner lands at
        // (117.5, 197.5).
        const ui::Rect b = r->bounds();
        imageView_->setFrame({b.midX() - kImageSide / 2, b.midY() - kImageSide / 2, kImageSide, kImageSide});
    });
    setView(root);
}

void VQDropboxUploadViewController::cancelButtonPushed() {
    ui::ViewController* top = this;
    // Climbs to the outermost parent, such as the navigation controller around this screen, and
    // dismisses that. Without a parent the loop ends at once and the screen dismisses itself.
    while (top->parent() != nullptr)
        top = top->parent();
    top->dismiss(true);
}

void registerFileUploadScreenshot(ui::ScreenRegistry& registry) {
    registry.add({"share-file-upload", [](const ui::ScreenEnvironment&) {
                      return std::make_shared<ui::NavigationController>(
                          std::make_shared<VQDropboxUploadViewController>("Documents/Take 1.m4a"));
                  }});
}

} // namespace vesk::bramel
