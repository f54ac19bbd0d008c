// The score pane of the set-list screen (tablets): the current song's score, a PDF kept in Documents or
// a picture of the photo folder, in a scroll view. A tap opens it over the whole window, a long press
// offers "Clear"; for a PDF the pane stores the page at the top of the view in the song. It reads and
// writes the song's "DocumentType", "DocumentPath" and "DocumentCurrentPage" only through the set-list
// data manager and follows its current-song and current-set-list notifications. Main thread only.
#pragma once

#include "app/content/BramelDocumentPicker.h"
#include "app/setlists/ScorePageViews.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform::ui {
class Button;
class GestureRecognizer;
class NavigationController;
} // namespace orvane::platform::ui

namespace vesk::bramel {

class BramelSetListDataManager;

// The photo library: a folder of pictures (the setting "photo_folder", by default the user's pictures
// folder). A picture's local identifier is its path below that folder.
struct ScorePhotoLibrary {
    static constexpr const char* kSettingKey = "photo_folder";
    // A folder used in place of the setting (the screenshot tool's samples); empty: the setting again.
    static void setFolderOverride(const std::filesystem::path& folder);
    // The folder the setting names, else the user's pictures folder; empty when there is neither.
    static std::filesystem::path folder();
    // The pictures below `folder` that Qt's image readers know, as local identifiers, sorted.
    static std::vector<std::string> localIdentifiers(const std::filesystem::path& folder);
    // The file of a local identifier, when it names a file that lies inside `folder` (links followed).
    static std::optional<std::filesystem::path> fileOfLocalIdentifier(const std::filesystem::path& folder,
                                                                      const std::string& identifier);
    // The "id" of an asset-library URL ("assets-library://asset/asset.JPG?id=...&ext=JPG"); empty when none.
    static std::string identifierOfAssetURL(const std::string& url);
};

// `stored` (a path relative to `root`, with or without a leading "/") resolved against `root` and
// normalised; none when it ends outside `root`, through ".." or a link leading out.
std::optional<std::filesystem::path> resolveInsideFolder(const std::filesystem::path& root,
                                                         const std::string& stored);

class BramelScoreViewerViewController final : public orvane::platform::ui::ViewController,
                                              public orvane::platform::ui::ScrollViewDelegate,
                                              public MenuUIScrollViewDelegate,
                                              public BramelPhotoViewControllerDelegate,
                                              public vesk::morv::BramelDocumentPickerDelegate {
public:
    enum DocumentType : std::uint64_t { None = 0, AssetURL = 1, Pdf = 2, LocalIdentifier = 3 };
    static constexpr const char* kPhotoFolderMissingTitle = "Photo Folder Missing";
    static constexpr const char* kCreatePhotoFolderAction = "Create Folder";
    static constexpr double kFadeInSeconds = 0.4;
    static constexpr double kFadeOutSeconds = 0.3;

    // `center` is the one the manager posts to.
    BramelScoreViewerViewController(BramelSetListDataManager& manager,
                                    orvane::platform::foundation::NotificationCenter& center);
    ~BramelScoreViewerViewController() override;

    // The one writer of the song's three fields: type, path (for a PDF the part after "Documents"),
    // page, in that order.
    void setDocumentPathWithDocumentType(std::uint64_t type, const std::string& path, std::uint64_t page);
    // Shows the current song's score.
    void syncWithSetListRecord();
    void syncScrollPictureWithPictureImage(const orvane::platform::ui::Image& image);
    void syncScrollPictureWithPdfUrl(const std::filesystem::path& url, std::uint64_t page);

    // The buttons.
    void onPdfButtonTouchUp();
    void onPhotosButtonTouchUp();
    void onCameraButtonTouchUp();
    // A picture picked from the photo folder (its local identifier).
    void didPickPhoto(const std::string& localIdentifier);
    // The single tap: full screen, when it is on.
    void onTapGesture();
    void onLongPressGesture();
    // A tap on the full-screen PDF: the pane goes to its page, stores it and closes full screen.
    void onPdfFullScreenTapped();

    bool isFullScreenEnabled() const { return fullScreenEnabled_; }
    MenuUIScrollView& scrollPicture() const { return *scrollPicture_; }
    std::shared_ptr<BramelPDFPreviewView> preview() const { return preview_; }
    const std::shared_ptr<orvane::platform::ui::ImageView>& imageCurrentPicture() const {
        return imageCurrentPicture_;
    }
    std::shared_ptr<BramelPdfPageViewController> pdfPageViewController() const {
        return pdfPageViewController_;
    }
    std::shared_ptr<BramelPhotoViewController> photoViewController() const { return photoViewController_; }
    std::shared_ptr<orvane::platform::ui::NavigationController> pdfPopOverVc() const {
        return pdfPopOverVc_.lock();
    }
    std::shared_ptr<orvane::platform::ui::ViewController> imagePickerPhotoPopOverVc() const {
        return photoPopOver_.lock();
    }
    orvane::platform::ui::Button& buttonPdf() const { return *buttonPdf_; }
    orvane::platform::ui::Button& buttonPhotos() const { return *buttonPhotos_; }
    orvane::platform::ui::Button& buttonCamera() const { return *buttonCamera_; }
    // The alert shown last (title, message), and how many times page tracking stored a page.
    const std::pair<std::string, std::string>& lastAlert() const { return lastAlert_; }
    std::uint64_t pageWrites() const { return pageWrites_; }

    // Document picker.
    std::vector<std::string> importableDocumentTypes() override { return {"com.adobe.pdf"}; }
    void didSelectedItemUrl(const std::filesystem::path& url) override;
    void documentPickerDidCancel() override;
    // Scroll view.
    void scrollViewDidScroll(orvane::platform::ui::ScrollView& scrollView) override;
    std::shared_ptr<orvane::platform::ui::View> viewForZooming(orvane::platform::ui::ScrollView&) override;
    // Menu and full-screen photo.
    void didSelectedClearMenu() override;
    void didClosePhotoView() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void layout_();
    void removeScoreViews_();
    void setFullScreenEnabled_(bool on);
    void showPhotoOfIdentifier_(const std::string& identifier);
    void alert_(const std::string& title, const std::string& message);
    // A photo folder that does not exist: says so and offers to create it.
    void offerToCreatePhotoFolder_(const std::filesystem::path& folder);
    void showOverlay_(const std::shared_ptr<orvane::platform::ui::ViewController>& overlay);
    void closeOverlay_(std::shared_ptr<orvane::platform::ui::ViewController> overlay);
    std::uint64_t pageCountOf_(const std::filesystem::path& pdf);

    BramelSetListDataManager& manager_;
    orvane::platform::foundation::NotificationCenter& center_;
    std::vector<orvane::platform::foundation::NotificationCenter::Token> tokens_;
    std::shared_ptr<MenuUIScrollView> scrollPicture_;
    std::vector<std::shared_ptr<orvane::platform::ui::View>> scrollPictureSubViews_;
    std::shared_ptr<orvane::platform::ui::ImageView> imageCurrentPicture_;
    std::shared_ptr<BramelPDFPreviewView> preview_;
    std::shared_ptr<orvane::platform::ui::Button> buttonPdf_, buttonPhotos_, buttonCamera_;
    std::shared_ptr<orvane::platform::ui::GestureRecognizer> recognizerTapGesture_,
        recognizerLongPressGesture_;
    std::shared_ptr<BramelPdfPageViewController> pdfPageViewController_;
    std::shared_ptr<BramelPhotoViewController> photoViewController_;
    std::shared_ptr<orvane::platform::ui::View> indicatorView_;
    std::weak_ptr<orvane::platform::ui::NavigationController> pdfPopOverVc_;
    std::weak_ptr<orvane::platform::ui::ViewController> photoPopOver_;
    bool fullScreenEnabled_ = false;
    // The PDF on screen and its page count, so scrolling does not open the file again.
    std::filesystem::path shownPdf_;
    std::uint64_t shownPdfPages_ = 0;
    // The song and picture on screen.
    std::uint64_t shownSong_ = 0;
    std::string shownPhoto_;
    std::pair<std::string, std::string> lastAlert_;
    std::uint64_t pageWrites_ = 0;
};

} // namespace vesk::bramel
