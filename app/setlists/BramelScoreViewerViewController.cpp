/*
 * Shows the score attached to the current set-list song, either a scrolling PDF preview or a
 * single picture, and writes new choices and the page scrolled to back into that song's record.
 * The record drives the pane: layout passes and song changes lead to syncWithSetListRecord, which
 * keeps a matching PDF or picture that is already up and otherwise rebuilds the scroll view's
 * content. Paths from the record go through resolveInsideFolder before a file is opened.
 * shownPdf_, shownPhoto_ and shownSong_ remember what is on screen, so they have to change
 * together with the views. Full screen is an overlay laid on the root view.
 */
#include "app/setlists/BramelScoreViewerViewController.h"

#include "app/content/PopoverSizing.h"
#include "app/setlists/BramelSetListDataManager.h"
#include "app/setlists/ScorePaneSupport.h"
#include "app/setlists/SetListConstants.h"
#include "app/shell/VeskUtil.h"
#include "controls/BramelPalette.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/MainQueue.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace vesk::bramel {

namespace fs = std::filesystem;
using namespace orvane::platform::ui;
using orvane::platform::foundation::NotificationCenter;

// ---- Paths ----

namespace {
// True when `path` is `root` or lies below it (both normalised).
bool isWithin(const fs::path& root, const fs::path& path) {
    // Compares component by component, not as text, so "/a/bc" does not count as lying below
    // "/a/b". Running out of `path` first means it is a parent of the root, which is refused.
    auto r = root.begin(), p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        // A root written as "/a/b/" iterates with an empty last component. Comparing that one
        // would reject the files below the root.
        if (r->empty() && std::next(r) == root.end())
            break; // a trailing separator
        if (p == path.end() || *r != *p)
            return false;
    }
    return true;
}
} // namespace

// Turns a stored path into a real one below `root`, or nothing. With the root "/home/u/Documents",
// "/Scores/a.pdf" gives "/home/u/Documents/Scores/a.pdf", while "../x.pdf" normalises to
// "/home/u/x.pdf" and is refused. The result need not exist, because weakly_canonical accepts a
// missing tail; callers that need a file have to check for it.
std::optional<fs::path> resolveInsideFolder(const fs::path& root, const std::string& stored) {
    if (root.empty() || stored.empty())
        return std::nullopt;
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(root, ec);
    if (ec)
        return std::nullopt;
    std::string relative = stored;
    // Leading slashes must go: joining an absolute path with operator/ would replace the base
    // instead of extending it.
    while (!relative.empty() && relative.front() == '/')
        relative.erase(relative.begin());
    if (relative.empty())
        return std::nullopt;
    const fs::path lexical = (base / relative).lexically_normal();
    if (!isWithin(base, lexical))
        return std::nullopt;
    // Links are followed: what they lead to must lie inside too.
    const fs::path real = fs::weakly_canonical(lexical, ec);
    // The folder itself is refused as well, since a score has to be something inside it.
    if (ec || !isWithin(base, real) || real == base)
        return std::nullopt;
    return real;
}

namespace {
fs::path& folderOverride() {
    static fs::path folder;
    return folder;
}
} // namespace

// Applies to the whole process, as the path is kept in a function-local static. An empty path
// takes the override off again.
void ScorePhotoLibrary::setFolderOverride(const fs::path& folder) {
    folderOverride() = folder;
}

// Looks in a fixed order: the override, a non-empty user setting, the desktop's pictures entry,
// then "Pictures" in the home directory. The result may not exist, and it is empty when no home
// directory is known, so callers test for both.
fs::path ScorePhotoLibrary::folder() {
    if (!folderOverride().empty())
        return folderOverride();
    if (auto set = orvane::platform::foundation::UserDefaults::standard().stringForKey(kSettingKey);
        set && !set->empty())
        return *set;
    const fs::path home = orvane::platform::foundation::Paths::homeDirectory();
    // The user's pictures folder as the desktop names it.
    fs::path config =
        std::getenv("XDG_CONFIG_HOME") ? fs::path(std::getenv("XDG_CONFIG_HOME")) : home / ".config";
    // If the file cannot be opened, the loop below reads no lines and the fallback at the end
    // applies.
    std::ifstream dirs(config / "user-dirs.dirs");
    std::string line;
    while (std::getline(dirs, line)) {
        const std::string key = "XDG_PICTURES_DIR=\"";
        // The line must start with the key, which leaves out commented entries, and must hold at
        // least one character between the quotes. The key has 18 characters, so the shortest
        // accepted line has 20.
        if (line.rfind(key, 0) != 0 || line.size() <= key.size() + 1 || line.back() != '"')
            continue;
        // For XDG_PICTURES_DIR="$HOME/Bilder" the line has 31 characters, so 31 - 18 - 1 = 12 are
        // taken: $HOME/Bilder. With the home "/home/u" the next step makes that "/home/u/Bilder".
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.rfind("$HOME", 0) == 0)
            value = home.string() + value.substr(5);
        if (!value.empty())
            return value;
    }
    return home.empty() ? fs::path{} : home / "Pictures";
}

// Lists picture files by extension as paths relative to `folder`. These strings are the
// identifiers stored in a song's record, and fileOfLocalIdentifier turns them back into files. A
// folder that cannot be opened gives an empty list, and an error on the way ends the walk with
// what was found so far.
std::vector<std::string> ScorePhotoLibrary::localIdentifiers(const fs::path& folder) {
    static const std::vector<std::string> kinds = {".png", ".jpg", ".jpeg", ".bmp", ".gif", ".ppm",
                                                   ".pgm", ".pbm", ".xpm",  ".xbm", ".svg"};
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        // Entries directly in the folder have depth 0. A directory at depth 4 is not entered, so
        // a/b/c/d/x.png is still listed but a/b/c/d/e/y.png is not.
        if (it.depth() > 3)
            it.disable_recursion_pending();
        if (!it->is_regular_file(ec))
            continue;
        std::string ext = it->path().extension().string();
        // The lambda takes unsigned char because tolower is undefined for negative values, which
        // plain char can yield for non-ASCII names.
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (std::find(kinds.begin(), kinds.end(), ext) == kinds.end())
            continue;
        // The generic form uses forward slashes, which keeps the stored identifier independent of
        // the platform's separator.
        found.push_back(it->path().lexically_relative(folder).generic_string());
        // The limit is applied before sorting, so in a larger library the directory order decides
        // which 2000 pictures are kept.
        if (found.size() >= 2000)
            break;
    }
    // Directory iteration has no defined order; sorting gives the picker a stable one.
    std::sort(found.begin(), found.end());
    return found;
}

// The listing can contain a link that leads out of the folder. Such an identifier is refused here,
// as is one whose file has been deleted since it was stored.
std::optional<fs::path> ScorePhotoLibrary::fileOfLocalIdentifier(const fs::path& folder,
                                                                 const std::string& identifier) {
    auto file = resolveInsideFolder(folder, identifier);
    std::error_code ec;
    if (!file || !fs::is_regular_file(*file, ec))
        return std::nullopt;
    return file;
}

// Takes the value of the first "id" parameter from the query: "x:asset?ext=png&id=a.png" is split
// into "ext=png" and "id=a.png" and gives "a.png". The value is returned as written, without
// percent-decoding. Without a query or an id the result is empty, and syncWithSetListRecord then
// leaves the pane alone.
std::string ScorePhotoLibrary::identifierOfAssetURL(const std::string& url) {
    const auto query = url.find('?');
    if (query == std::string::npos)
        return {};
    std::size_t at = query + 1;
    while (at < url.size()) {
        std::size_t end = url.find('&', at);
        if (end == std::string::npos)
            end = url.size();
        const std::string pair = url.substr(at, end - at);
        if (pair.rfind("id=", 0) == 0)
            return pair.substr(3);
        // When the last pair has been read, `end` is the size of the string, so this step passes
        // it and ends the loop.
        at = end + 1;
    }
    return {};
}

// ---- The photo picker: thumbnails of the photo folder ----

namespace {

// Grid of thumbnails that reports a tapped picture's identifier through the callback. It does not
// close itself; the pane dismisses the popover in didPickPhoto. The folder is read once, when the
// view loads, so pictures added later appear the next time a picker is made.
class PhotoPicker final : public ViewController {
public:
    static constexpr double kThumb = 112;
    static constexpr double kGap = 8;
    using Picked = std::function<void(const std::string&)>;
    PhotoPicker(fs::path folder, Picked picked) : folder_(std::move(folder)), picked_(std::move(picked)) {}
    void viewDidLoad() override {
        setTitle("Photos");
        view()->setBackgroundColor(BramelColor::darkerBackgroundColorWithAlpha(1.0));
        scroll_ = std::make_shared<ScrollView>();
        view()->addSubview(scroll_);
        for (const std::string& id : ScorePhotoLibrary::localIdentifiers(folder_)) {
            // The pictures are decoded here on loading, so their number is limited. Files that
            // fail to decode are skipped and do not count towards the 200.
            if (thumbs_.size() >= 200)
                break;
            auto file = ScorePhotoLibrary::fileOfLocalIdentifier(folder_, id);
            if (!file)
                continue;
            Image picture = Image::fromFile(file->string());
            if (picture.isNull())
                continue;
            auto thumb = std::make_shared<ImageView>(picture);
            thumb->setContentMode(ContentMode::ScaleAspectFit);
            thumb->setClipsToBounds(true);
            thumb->setUserInteractionEnabled(true);
            // The block holds a bare `this`; the expired token tells it that the controller is
            // gone.
            std::weak_ptr<const void> alive = lifetime();
            thumb->addGestureRecognizer(
                std::make_shared<TapGestureRecognizer>([this, alive, id](GestureRecognizer& g) {
                    if (g.state() == GestureState::Ended && !alive.expired() && picked_)
                        picked_(id);
                }));
            scroll_->addSubview(thumb);
            thumbs_.push_back(thumb);
        }
        view()->setLayoutHooks({}, [this] {
            const Rect b = view()->bounds();
            scroll_->setFrame(b);
            // A width of 380 gives (380 - 8) / 120 = 3.1, so 3 columns. Thumbnail 4 then lands in
            // column 1 of row 1, at x = y = 128. At least one column is kept because the index is
            // divided by this number.
            const int columns = std::max(1, int((b.width() - kGap) / (kThumb + kGap)));
            for (std::size_t i = 0; i < thumbs_.size(); ++i)
                thumbs_[i]->setFrame({kGap + double(i % columns) * (kThumb + kGap),
                                      kGap + double(i / columns) * (kThumb + kGap), kThumb, kThumb});
            // The last row may be partly filled, hence the rounding up: 7 thumbnails in 3 columns
            // need 3 rows and a content height of 8 + 3 * 120 = 368.
            const double rows = std::ceil(double(thumbs_.size()) / columns);
            scroll_->setContentSize({b.width(), kGap + rows * (kThumb + kGap)});
        });
    }
    std::size_t count() const { return thumbs_.size(); }

private:
    fs::path folder_;
    Picked picked_;
    std::shared_ptr<ScrollView> scroll_;
    std::vector<std::shared_ptr<ImageView>> thumbs_;
};

// Whether a folder can be listed.
bool isReadableFolder(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return false;
    // is_directory says nothing about read permission, so the folder is opened to find out.
    fs::directory_iterator it(folder, ec);
    return !ec;
}

} // namespace

// ---- The pane ----

BramelScoreViewerViewController::BramelScoreViewerViewController(BramelSetListDataManager& manager,
                                                                 NotificationCenter& center)
    : manager_(manager), center_(center) {}

// Covers a pane destroyed while it is still showing. After viewWillDisappear the list is empty and
// nothing is removed twice.
BramelScoreViewerViewController::~BramelScoreViewerViewController() {
    for (auto token : tokens_)
        center_.removeObserver(token);
}

void BramelScoreViewerViewController::loadView() {
    setView(std::make_shared<View>());
}

void BramelScoreViewerViewController::viewDidLoad() {
    View& pane = *view();
    pane.setBackgroundColor(BramelColor::darkerBackgroundColorWithAlpha(1.0));
    pane.layer().setBorderColor(Color{1, 1, 1, 0.6});
    pane.layer().setBorderWidth(0);
    const auto makeButton = [this](const char* image, void (BramelScoreViewerViewController::*action)()) {
        auto button = std::make_shared<Button>();
        button->setBackgroundImage(Image::named(image));
        button->setBackgroundColor(Color{0, 0, 0, 0});
        button->setEnabled(true);
        button->addTarget(
            this, [this, action](Control&, std::uint32_t) { (this->*action)(); },
            ControlEvent::TouchUpInside);
        view()->addSubview(button);
        return button;
    };
    buttonPdf_ = makeButton("Setlist_PDF_Button", &BramelScoreViewerViewController::onPdfButtonTouchUp);
    buttonPhotos_ =
        makeButton("Setlist_Photo_Button", &BramelScoreViewerViewController::onPhotosButtonTouchUp);
    buttonCamera_ =
        makeButton("Setlist_Camera_Button", &BramelScoreViewerViewController::onCameraButtonTouchUp);
    scrollPicture_ = std::make_shared<MenuUIScrollView>();
    scrollPicture_->setBackgroundColor(Color{0, 0, 0, 0});
    scrollPicture_->setClipsToBounds(true);
    auto self = std::static_pointer_cast<BramelScoreViewerViewController>(shared_from_this());
    // This second delegate receives the menu's callbacks and stays set for good. The ordinary
    // scroll delegate is set separately, whenever new content is placed.
    scrollPicture_->setDelegate2(std::static_pointer_cast<MenuUIScrollViewDelegate>(self));
    pane.addSubview(scrollPicture_);
    std::weak_ptr<const void> alive = lifetime();
    // The two recognizers are only created here. setFullScreenEnabled_ attaches them while a score
    // is on screen and takes them off when the pane is empty.
    recognizerTapGesture_ = std::make_shared<TapGestureRecognizer>([this, alive](GestureRecognizer& g) {
        if (g.state() == GestureState::Ended && !alive.expired())
            onTapGesture();
    });
    recognizerLongPressGesture_ =
        std::make_shared<LongPressGestureRecognizer>([this, alive](GestureRecognizer& g) {
            if (g.state() == GestureState::Began && !alive.expired())
                onLongPressGesture();
        });
    indicatorView_ = std::make_shared<View>(Rect{0, 0, 50, 50});
    indicatorView_->setHidden(true);
    pane.addSubview(indicatorView_);
    // Layout passes end in syncWithSetListRecord, so the song's score is loaded by layout, once
    // the scroll view has its size.
    pane.setLayoutHooks([this] { layout_(); }, {});
}

void BramelScoreViewerViewController::layout_() {
    const Rect b = view()->bounds();
    // The 69 points are the left margin of 8, a gap of 8, the 45-point button column and a right
    // margin of 8. In a pane 400 wide the score spans 8 to 339 and the buttons 347 to 392.
    const Rect frame{8, 8, b.width() - 69, b.height() - 16};
    if (!(scrollPicture_->frame() == frame)) {
        scrollPicture_->setFrame(frame);
        // The preview was measured for the old size: it is made again for the new one.
        shownPdf_.clear();
    }
    const double x = b.maxX() - 53;
    buttonPdf_->setFrame({x, 7, 45, 45});
    buttonPhotos_->setFrame({x, 7 + 45 + 12, 45, 45});
    buttonCamera_->setFrame({x, 7 + 45 + 12 + 45 + 8, 45, 45});
    indicatorView_->setCenter(frame.center());
    // Has to come after the frame is set, because pictures and previews are measured against the
    // scroll view.
    syncWithSetListRecord();
}

// Song changes are followed while the pane is on screen; viewWillDisappear drops the observers
// again.
void BramelScoreViewerViewController::viewWillAppear(bool) {
    observeCurrentSong(center_, tokens_, lifetime(), [this] { syncWithSetListRecord(); });
}

void BramelScoreViewerViewController::viewWillDisappear(bool) {
    for (auto token : tokens_)
        center_.removeObserver(token);
    tokens_.clear();
}

// Writes type, path and page to the record of the song that is current now; it does not touch the
// views. Photo identifiers and the empty path are stored as given. A PDF is stored relative to
// Documents: "/home/u/Documents/Scores/a.pdf" becomes "/Scores/a.pdf", whose leading slash
// resolveInsideFolder strips again.
void BramelScoreViewerViewController::setDocumentPathWithDocumentType(std::uint64_t type,
                                                                      const std::string& path,
                                                                      std::uint64_t page) {
    const auto song = manager_.currentSongID();
    std::string stored = path;
    if (type == Pdf) {
        // Relative to the Documents folder itself, which may lie below another folder named "Documents".
        std::error_code ec;
        // Links in the Documents path are resolved so that it compares equal to the resolved paths
        // that didSelectedItemUrl passes in.
        const fs::path documents =
            fs::weakly_canonical(orvane::platform::foundation::Paths::documentsDirectory(), ec);
        const fs::path file = fs::path(path).lexically_normal();
        stored = !ec && isWithin(documents, file)
                     ? "/" + file.lexically_relative(documents).generic_string()
                     : vesk::morv::VeskUtil::stringByDeletingPathToDocuments(path);
    }
    manager_.setDocumentType(song, type);
    manager_.setDocumentPath(song, stored);
    manager_.setDocumentCurrentPage(song, page);
}

// Takes the score off the pane and forgets what was shown, so the next sync builds it afresh. The
// scroll view's background, its scrolling and the recognizers are left to the caller.
void BramelScoreViewerViewController::removeScoreViews_() {
    for (const auto& v : scrollPictureSubViews_)
        v->removeFromSuperview();
    scrollPictureSubViews_.clear();
    preview_.reset();
    imageCurrentPicture_.reset();
    shownPdf_.clear();
    shownPdfPages_ = 0;
    shownPhoto_.clear();
}

// `on` means that there is a score which a tap may open full screen, not that an overlay is
// showing. The early return keeps the recognizers from being attached twice when one score
// replaces another.
void BramelScoreViewerViewController::setFullScreenEnabled_(bool on) {
    if (on == fullScreenEnabled_)
        return;
    fullScreenEnabled_ = on;
    if (on) {
        scrollPicture_->addGestureRecognizer(recognizerTapGesture_);
        scrollPicture_->addGestureRecognizer(recognizerLongPressGesture_);
    } else {
        scrollPicture_->removeGestureRecognizer(recognizerTapGesture_.get());
        scrollPicture_->removeGestureRecognizer(recognizerLongPressGesture_.get());
    }
}

// Brings the pane in line with the current song's record. It runs on layout passes as well as on
// song changes, so it has to be cheap when nothing changed; the checks against the shown file or
// identifier see to that.
void BramelScoreViewerViewController::syncWithSetListRecord() {
    // A notification may arrive before the view is loaded, when the scroll view and the other
    // parts do not exist yet.
    if (!isViewLoaded())
        return;
    const auto song = manager_.currentSongID();
    const std::uint64_t type = manager_.documentTypeWithSongID(song);
    const std::string path = manager_.documentPathWithSongID(song).value_or("");
    switch (type) {
    case AssetURL: {
        const std::string id = ScorePhotoLibrary::identifierOfAssetURL(path);
        if (!id.empty())
            showPhotoOfIdentifier_(id);
        break;
    }
    case Pdf: {
        const fs::path documents = orvane::platform::foundation::Paths::documentsDirectory();
        const auto file = resolveInsideFolder(documents, path);
        const std::uint64_t page = manager_.documentCurrentPageWithSongID(song);
        // The same song's PDF already on screen stays as it is (layout passes come often).
        if (file && *file == shownPdf_ && preview_ && shownSong_ == song)
            break;
        // A path that does not resolve is passed on as an empty one, which clears the pane instead
        // of leaving the previous song's score there.
        syncScrollPictureWithPdfUrl(file.value_or(fs::path{}), page);
        // Two songs may share one PDF but be on different pages. Remembering the song makes a
        // change between them rebuild the preview at the new song's page.
        shownSong_ = song;
        break;
    }
    case LocalIdentifier:
        if (!path.empty())
            showPhotoOfIdentifier_(path);
        break;
    // A song without a document ends here: the pane is emptied, and the tap and long press are
    // taken off.
    default:
        removeScoreViews_();
        scrollPicture_->setBackgroundColor(Color{0, 0, 0, 0});
        scrollPicture_->setScrollEnabled(false);
        setFullScreenEnabled_(false);
        break;
    }
}

void BramelScoreViewerViewController::showPhotoOfIdentifier_(const std::string& identifier) {
    // Layout passes ask for the same picture again and again; this saves decoding it each time.
    if (imageCurrentPicture_ && shownPhoto_ == identifier)
        return; // already on screen
    const auto file = ScorePhotoLibrary::fileOfLocalIdentifier(ScorePhotoLibrary::folder(), identifier);
    if (!file)
        return; // gone from the library: the pane stays as it was
    const Image picture = Image::fromFile(file->string());
    if (picture.isNull())
        return;
    syncScrollPictureWithPictureImage(picture);
    // Must follow the call above, which clears shownPhoto_ through removeScoreViews_.
    shownPhoto_ = identifier;
}

// Fits the picture to the pane's height and centres it. A 600 x 800 picture in an area 331 x 400
// becomes 300 x 400 at x = 15.5. One wider than the area gets a negative x and is cut off equally
// on both sides.
void BramelScoreViewerViewController::syncScrollPictureWithPictureImage(const Image& image) {
    removeScoreViews_();
    const Rect b = scrollPicture_->bounds();
    const Size size = image.size();
    const double h = b.height();
    const double w = size.height > 0 ? h * size.width / size.height : 0;
    imageCurrentPicture_ = std::make_shared<ImageView>(image, Rect{(b.width() - w) / 2, 0, w, h});
    // The frame already has the picture's proportions, so filling it does not distort.
    imageCurrentPicture_->setContentMode(ContentMode::ScaleToFill);
    scrollPicture_->addSubview(imageCurrentPicture_);
    scrollPictureSubViews_.push_back(imageCurrentPicture_);
    scrollPicture_->setMinimumZoomScale(1);
    scrollPicture_->setMaximumZoomScale(1);
    scrollPicture_->setScrollEnabled(false);
    scrollPicture_->setContentSize({w, h});
    scrollPicture_->setContentOffset({0, 0});
    scrollPicture_->setDelegate(std::dynamic_pointer_cast<ScrollViewDelegate>(shared_from_this()));
    scrollPicture_->setBackgroundColor(Color{0, 0, 0, 0});
    // A picture that failed to load leaves nothing to open, so the recognizers stay off.
    setFullScreenEnabled_(!image.isNull());
}

// Replaces the pane's content by the preview of `url`, scrolled to `page`. An empty url or a
// document with no countable pages leaves an empty, transparent pane with shownPdf_ cleared.
void BramelScoreViewerViewController::syncScrollPictureWithPdfUrl(const fs::path& url, std::uint64_t page) {
    if (auto popover = pdfPopOverVc_.lock())
        popover->dismiss(true);
    removeScoreViews_();
    scrollPicture_->setBackgroundColor(Color{0, 0, 0, 0});
    indicatorView_->setHidden(false);
    const std::uint64_t pages = url.empty() ? 0 : ScorePdfDocument::countPages(url);
    if (pages == 0) {
        setFullScreenEnabled_(false);
        indicatorView_->setHidden(true);
        return;
    }
    preview_ = BramelPDFPreviewView::initWithURL(url, *scrollPicture_);
    scrollPicture_->setMinimumZoomScale(1);
    scrollPicture_->setMaximumZoomScale(1);
    scrollPicture_->setScrollEnabled(true);
    // The content and offset are set before the pane follows the scrolling, so that placing the
    // preview does not store a page.
    scrollPicture_->setDelegate({});
    scrollPicture_->setContentSize(preview_->bounds().size);
    // The preview's height is shared equally among the pages: with 10 pages in 4000 points, page 3
    // starts at 1200. scrollViewDidScroll does the reverse sum and gets 3 again.
    scrollPicture_->setContentOffset({0, preview_->bounds().height() * double(page) / double(pages)});
    scrollPicture_->addSubview(preview_);
    scrollPictureSubViews_.push_back(preview_);
    // Set after removeScoreViews_, which clears both values. From here on syncWithSetListRecord
    // and pageCountOf_ recognise the file.
    shownPdf_ = url;
    shownPdfPages_ = pages;
    scrollPicture_->setDelegate(std::dynamic_pointer_cast<ScrollViewDelegate>(shared_from_this()));
    indicatorView_->setHidden(true);
    scrollPicture_->setBackgroundColor(Color{1, 1, 1, 1});
    setFullScreenEnabled_(true);
}

// Scrolling asks for the count continually, so the number found when the preview was made is
// reused for the shown file. The test for empty keeps an empty path from matching a pane without a
// PDF.
std::uint64_t BramelScoreViewerViewController::pageCountOf_(const fs::path& pdf) {
    if (!shownPdf_.empty() && pdf == shownPdf_)
        return shownPdfPages_;
    return ScorePdfDocument::countPages(pdf);
}

// Stores the page nearest to the top edge in the current song's record. With 10 pages in 4000
// points, an offset of 1300 gives floor(3.25 + 0.5) = 3 and 1400 gives floor(3.5 + 0.5) = 4. A
// document other than a PDF has page 0.
void BramelScoreViewerViewController::scrollViewDidScroll(ScrollView& scrollView) {
    const auto song = manager_.currentSongID();
    std::uint64_t page = 0;
    if (manager_.documentTypeWithSongID(song) == Pdf) {
        const auto file = resolveInsideFolder(orvane::platform::foundation::Paths::documentsDirectory(),
                                              manager_.documentPathWithSongID(song).value_or(""));
        const std::uint64_t n = file ? pageCountOf_(*file) : 0;
        const double height = scrollView.contentSize().height;
        if (n > 0 && height > 0) {
            // The offset may be negative when the content is pulled down past its top. The maximum
            // keeps that from being converted to an unsigned page.
            const double p =
                std::floor(std::max(scrollView.contentOffset().y * double(n) / height + 0.5, 0.0));
            // Near the end the rounding can reach n, one past the last page.
            page = std::min<std::uint64_t>(std::uint64_t(p), n - 1);
        }
    }
    // Scrolling within a page reports the same number many times; the record is written only when
    // it changes.
    if (page == manager_.documentCurrentPageWithSongID(song))
        return;
    manager_.setDocumentCurrentPage(song, page);
    ++pageWrites_;
}

std::shared_ptr<View> BramelScoreViewerViewController::viewForZooming(ScrollView&) {
    // Null while a PDF is shown, because removeScoreViews_ drops the picture.
    return imageCurrentPicture_;
}

// ---- Sources ----

void BramelScoreViewerViewController::onPdfButtonTouchUp() {
    // The popover is kept by a weak pointer, so the code that closes it has to lock it first and
    // accept that it may be gone.
    pdfPopOverVc_ = presentDocumentPickerBeside(
        *this, "pdf", "PDF",
        std::dynamic_pointer_cast<vesk::morv::BramelDocumentPickerDelegate>(shared_from_this()), buttonPdf_);
}

void BramelScoreViewerViewController::didSelectedItemUrl(const fs::path& url) {
    // The pane shows only what lies inside Documents, as it is stored relative to it.
    const fs::path documents = orvane::platform::foundation::Paths::documentsDirectory();
    std::error_code ec;
    // Both the chosen file and the Documents folder are resolved before they are compared, so a
    // Documents folder that is itself a link still works. A file elsewhere gives a relative path
    // starting with "..", which resolveInsideFolder refuses.
    const fs::path real = fs::weakly_canonical(url, ec);
    const auto inside =
        ec ? std::nullopt
           : resolveInsideFolder(
                 documents, real.lexically_relative(fs::weakly_canonical(documents, ec)).generic_string());
    if (auto popover = pdfPopOverVc_.lock())
        popover->dismiss(inside.has_value());
    if (!inside) {
        alert_("PDF", "The file is not in the Documents folder.");
        return;
    }
    // The resolved path is used here because syncWithSetListRecord compares shownPdf_ with a path
    // resolved in the same way.
    syncScrollPictureWithPdfUrl(*inside, 0);
    setDocumentPathWithDocumentType(Pdf, inside->string(), 0);
}

void BramelScoreViewerViewController::documentPickerDidCancel() {
    if (auto popover = pdfPopOverVc_.lock())
        popover->dismiss(true);
}

void BramelScoreViewerViewController::onPhotosButtonTouchUp() {
    const fs::path folder = ScorePhotoLibrary::folder();
    if (folder.empty()) {
        alert_("Photo", "Photo library invalid.");
        return;
    }
    std::error_code missing;
    // A folder that does not exist gives false without an error. With an error its state is
    // unknown, so creating it is not offered and the check below reports it as unreadable.
    if (!fs::exists(folder, missing) && !missing) {
        offerToCreatePhotoFolder_(folder);
        return;
    }
    if (!isReadableFolder(folder)) {
        alert_("Access Denied", "The photo folder \"" + folder.string() +
                                    "\" cannot be read. To use another one, change the setting \"" +
                                    ScorePhotoLibrary::kSettingKey + "\".");
        return;
    }
    std::weak_ptr<const void> alive = lifetime();
    auto picker = std::make_shared<PhotoPicker>(folder, [this, alive](const std::string& id) {
        if (!alive.expired())
            didPickPhoto(id);
    });
    // The width of 380 gives the picker three columns of thumbnails.
    picker->setPreferredContentSize({380, Device::screenSize(Device::idiom()).height * 0.75});
    photoPopOver_ = presentPopoverBeside(*this, picker, buttonPhotos_);
}

void BramelScoreViewerViewController::offerToCreatePhotoFolder_(const fs::path& folder) {
    const std::string message =
        "The photo folder \"" + folder.string() +
        "\" does not exist. Create it and put pictures in it, or choose another folder in the setting \"" +
        ScorePhotoLibrary::kSettingKey + "\".";
    // Recorded by hand because this alert has two actions and does not go through alert_.
    lastAlert_ = {kPhotoFolderMissingTitle, message};
    auto alert = std::make_shared<AlertController>(kPhotoFolderMissingTitle, message);
    alert->addAction({"Cancel", AlertActionStyle::Cancel, {}});
    // Like granting access to the library: once the folder is made, the pictures in it are offered.
    std::weak_ptr<const void> alive = lifetime();
    alert->addAction({kCreatePhotoFolderAction, AlertActionStyle::Default, [this, alive, folder] {
                          if (alive.expired())
                              return;
                          std::error_code error;
                          // Makes missing parent folders too, and is no error if the folder has
                          // appeared in the meantime.
                          fs::create_directories(folder, error);
                          if (error) {
                              alert_("Access Denied", "The photo folder \"" + folder.string() +
                                                          "\" cannot be created (" + error.message() + ").");
                              return;
                          }
                          // Queued rather than called directly, so that the picker is not
                          // presented from within the alert's own action. The pane may go away
                          // before the block runs, hence the second check of the token.
                          MainQueue::async([this, alive] {
                              if (!alive.expired())
                                  onPhotosButtonTouchUp();
                          });
                      }});
    vesk::morv::presentFromTop(*this, alert);
}

// Records the choice for the current song, then shows it. If the file has vanished since the
// listing, the record is still written and the pane keeps its content.
void BramelScoreViewerViewController::didPickPhoto(const std::string& localIdentifier) {
    setDocumentPathWithDocumentType(LocalIdentifier, localIdentifier, 0);
    if (auto file = ScorePhotoLibrary::fileOfLocalIdentifier(ScorePhotoLibrary::folder(), localIdentifier)) {
        syncScrollPictureWithPictureImage(Image::fromFile(file->string()));
        // Lets the next layout pass see that this picture is already up.
        shownPhoto_ = localIdentifier;
    }
    // Comes last because localIdentifier refers to a string held by the picker's tap block, which
    // may go away with the popover.
    if (auto popover = photoPopOver_.lock())
        popover->dismiss(true);
}

void BramelScoreViewerViewController::onCameraButtonTouchUp() {
    alert_("Camera", "Camera invalid.");
}

void BramelScoreViewerViewController::alert_(const std::string& title, const std::string& message) {
    // Keeps the last text shown, so that it can be read back without looking into the alert.
    lastAlert_ = {title, message};
    presentCloseAlert(*this, title, message);
}

// ---- Full screen ----

void BramelScoreViewerViewController::showOverlay_(const std::shared_ptr<ViewController>& overlay) {
    // The overlay goes on the root of the view tree, so it covers the whole screen area and not
    // just the pane. Its controller is not presented, which is why viewWillAppear is called by
    // hand below and why a member has to hold the controller while it is open.
    View* root = const_cast<View*>(view()->rootView());
    const std::shared_ptr<View>& shown = overlay->view();
    shown->setFrame(root->bounds());
    // Starts transparent, before it is added, so that the fade begins from nothing.
    shown->setAlpha(0);
    root->addSubview(shown);
    overlay->viewWillAppear(true);
    View::animate(kFadeInSeconds, [shown] { shown->setAlpha(1); });
}

// Taken by value so that callers can move their member in and have it emptied at once. The
// completion block then keeps the controller alive until the fade has ended and the view is
// removed. Null is accepted and does nothing.
void BramelScoreViewerViewController::closeOverlay_(std::shared_ptr<ViewController> overlay) {
    if (!overlay || !overlay->isViewLoaded())
        return;
    std::shared_ptr<View> shown = overlay->view();
    View::animate(
        kFadeOutSeconds, [shown] { shown->setAlpha(0); },
        [shown, overlay](bool) { shown->removeFromSuperview(); });
}

// Opens the shown score full screen: a picture from the image already decoded, a PDF at the page
// nearest to the scroll position, with the same rounding as scrollViewDidScroll.
void BramelScoreViewerViewController::onTapGesture() {
    if (!fullScreenEnabled_)
        return;
    const auto song = manager_.currentSongID();
    const std::uint64_t type = manager_.documentTypeWithSongID(song);
    if ((type == AssetURL || type == LocalIdentifier) && imageCurrentPicture_) {
        photoViewController_ = std::make_shared<BramelPhotoViewController>(imageCurrentPicture_->image());
        photoViewController_->setDelegate(
            std::static_pointer_cast<BramelScoreViewerViewController>(shared_from_this()));
        showOverlay_(photoViewController_);
    } else if (type == Pdf && preview_ && shownPdfPages_ > 0) {
        const double height = scrollPicture_->contentSize().height;
        const double p =
            height > 0 ? std::floor(std::max(
                             scrollPicture_->contentOffset().y * double(shownPdfPages_) / height + 0.5, 0.0))
                       : 0;
        // The file is opened anew and may have changed since the preview was made, so its own page
        // count limits the page below. Zero pages must return first, or the subtraction of 1 would
        // wrap around.
        auto document = ScorePdfDocument::open(shownPdf_);
        if (!document || document->numberOfPages() == 0)
            return;
        pdfPageViewController_ = std::make_shared<BramelPdfPageViewController>(document);
        pdfPageViewController_->moveToPage(
            std::min<std::uint64_t>(std::uint64_t(p), document->numberOfPages() - 1));
        std::weak_ptr<const void> alive = lifetime();
        auto tap = std::make_shared<TapGestureRecognizer>([this, alive](GestureRecognizer& g) {
            if (g.state() != GestureState::Ended || alive.expired() || g.view() == nullptr)
                return;
            // Taps near the side edges turn the pages; the rest of the view closes full screen.
            const double width = g.view()->bounds().width();
            const double x = g.locationInView(g.view()).x;
            if (x < width * PageViewController::kEdgeFraction ||
                x > width * (1 - PageViewController::kEdgeFraction))
                return;
            onPdfFullScreenTapped();
        });
        // The page view below has to receive the same touches, as it turns the pages on taps near
        // the edges.
        tap->setCancelsTouchesInView(false);
        pdfPageViewController_->view()->addGestureRecognizer(tap);
        showOverlay_(pdfPageViewController_);
    }
}

void BramelScoreViewerViewController::onPdfFullScreenTapped() {
    // Moving the controller out empties the member, so a second tap during the fade finds nothing
    // and returns.
    auto full = std::move(pdfPageViewController_);
    if (!full)
        return;
    const std::uint64_t page = full->currentIndex();
    const std::uint64_t total = full->totalPages();
    if (total > 0) {
        // Scrolls the preview behind the overlay to the page reached in full screen: page 8 of 10
        // in 4000 points goes to 3200.
        scrollPicture_->setContentOffset(
            {0, scrollPicture_->contentSize().height * double(page) / double(total)});
        // Written directly as well, so that the record does not depend on the scrolling being
        // reported.
        manager_.setDocumentCurrentPage(manager_.currentSongID(), page);
    }
    closeOverlay_(full);
}

void BramelScoreViewerViewController::didClosePhotoView() {
    // The move leaves the member null, so a repeated call hands null to closeOverlay_, which
    // ignores it.
    closeOverlay_(std::move(photoViewController_));
}

void BramelScoreViewerViewController::onLongPressGesture() {
    scrollPicture_->processShowMenu();
}

void BramelScoreViewerViewController::didSelectedClearMenu() {
    scrollPictureSubViews_.clear();
    preview_.reset();
    // shownPhoto_ may keep its old value: showPhotoOfIdentifier_ also asks for this pointer, so
    // the same picture can be shown again later.
    imageCurrentPicture_.reset();
    shownPdf_.clear();
    shownPdfPages_ = 0;
    setFullScreenEnabled_(false);
    // With this type stored, the next sync takes its default branch and keeps the pane empty.
    setDocumentPathWithDocumentType(None, "", 0);
}

} // namespace vesk::bramel
