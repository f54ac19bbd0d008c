/*
 * Takes a track from the edit form to a finished upload. The pages share one record;
 * uploadButtonPushed() reads the description page into it, validates it, packs the session if it
 * is to be shared, and starts an uploader. The uploader reports back through the delegate methods
 * at the end, which update the progress bar and Upload button and inform the editor's own
 * delegate. Only the latest uploader is listened to: the previous one loses its delegate before
 * being replaced. Services can substitute the user name, start and error steps.
 */
#include "app/sharing/SoundCloudInfoEditViewController.h"

#include "app/sharing/IZR30SharingDataProvider.h"
#include "app/sharing/SoundCloudInfoPages.h"
#include "app/sharing/service/SoundCloudInformationObject.h"
#include "app/sharing/service/VQSoundCloudAPI.h"
#include "app/sharing/service/VQSoundCloudExecutor.h"
#include "app/sharing/service/VQSoundCloudUser.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/SegmentedControl.h"

#include <algorithm>

namespace vesk::bramel {

namespace ui = orvane::platform::ui;

namespace {

constexpr double kBarButtonHeight = 44;
constexpr double kProgressHeight = 4;
ui::Color barTint() {
    return ui::Color::rgb255(0, 122, 255);
}
ui::Color disabledTint() {
    return ui::Color::white(0.6);
}

std::shared_ptr<ui::Button> barButton(const std::string& title, bool done, double width) {
    auto b = std::make_shared<ui::Button>(ui::Rect{0, 0, width, kBarButtonHeight});
    b->setTitle(title);
    b->setTitleColor(barTint());
    b->setTitleColor(disabledTint(), ui::ControlState::Disabled);
    b->setTitleFont(done ? ui::Font::boldSystem(17) : ui::Font::system(17));
    return b;
}

} // namespace

// ----- progress bar -----

void SharingProgressView::setProgress(float p) {
    // Values outside the range are pinned, so 1.2 draws a full bar and -0.1 an empty one; draw()
    // relies on this to stay within the track.
    progress_ = std::clamp(p, 0.0f, 1.0f);
    setNeedsDisplay();
}

void SharingProgressView::draw(ui::GraphicsContext& c, const ui::Rect&) {
    const ui::Rect b = bounds();
    // The track is centred vertically: in a bar 44 high it covers 20 to 24.
    const ui::Rect track{b.minX(), b.midY() - kProgressHeight / 2, b.width(), kProgressHeight};
    c.fillRect(track, ui::Color::white(0.85));
    c.fillRect({track.minX(), track.minY(), track.width() * double(progress_), track.height()}, barTint());
}

// ----- editor -----

SoundCloudInfoEditViewController::SoundCloudInfoEditViewController(
    std::shared_ptr<SoundCloudInformationObject> information, Services services)
    : information_(std::move(information)), services_(std::move(services)) {
    // Hooks the caller left empty get the live service here. The methods below call them without a
    // check, so none may stay empty.
    if (!services_.username) {
        services_.username = [] { return VQSoundCloudAPI::sharedInstance().user().username(); };
    }
    if (!services_.start)
        services_.start = [](VQSoundCloudUploader& u) { u.upload(); };
    if (!services_.showError) {
        services_.showError = [](const VQSoundCloudError& e, std::shared_ptr<ui::ViewController> presenter) {
            VQShowError::show(e, {}, std::move(presenter));
        };
    }
}

SoundCloudInfoEditViewController::~SoundCloudInfoEditViewController() {
    // An upload that goes on after the editor is gone must not report to it.
    if (uploader_)
        uploader_->setDelegate({});
}

void SoundCloudInfoEditViewController::viewDidLoad() {
    // Set before the base class's viewDidLoad() so that it already has its delegate.
    // shared_from_this() needs a shared_ptr owner, which is why this cannot move into the
    // constructor.
    setViewDelegate(std::dynamic_pointer_cast<VQMultiplePageInformationViewDelegate>(shared_from_this()));
    VQMultiplePageInformationViewController::viewDidLoad();
    progressView_ = std::make_shared<SharingProgressView>(ui::Rect{0, 0, kProgressWidth, kBarButtonHeight});
    progressView_->setProgress(0);
    cancelButtonItem_ = barButton("Cancel", false, 70);
    cancelButtonItem_->addTarget(
        this, [this](ui::Control&, std::uint32_t) { cancelButtonPushed(); }, ui::ControlEvent::TouchUpInside);
    uploadButtonItem_ = barButton(kUploadTitle, true, 70);
    uploadButtonItem_->addTarget(
        this, [this](ui::Control&, std::uint32_t) { uploadButtonPushed(); }, ui::ControlEvent::TouchUpInside);
    navigationItem().titleView = progressView_;
    navigationItem().leftItem = cancelButtonItem_;
    navigationItem().rightItem = uploadButtonItem_;
    // The check may adjust title and genre; the page shows what it made of them.
    uploadButtonItem_->setEnabled(information_ && information_->isValid());
}

void SoundCloudInfoEditViewController::viewWillDisappear(bool) {
    if (auto* page = descriptionPage())
        page->dismissKeyboard();
}

// Relies on the description page being page 0, as viewControllerForPage() makes it. Gives null
// while there are no pages, and the pointer is not an owning one.
SoundCloudInfoPageDescViewController* SoundCloudInfoEditViewController::descriptionPage() const {
    const auto& pages = viewControllers();
    return pages.empty() ? nullptr : dynamic_cast<SoundCloudInfoPageDescViewController*>(pages.front().get());
}

std::shared_ptr<ui::ViewController> SoundCloudInfoEditViewController::viewControllerForPage(long index) {
    std::shared_ptr<SoundCloudInfoPageViewController> page;
    switch (index) {
    case 0: {
        auto desc = std::make_shared<SoundCloudInfoPageDescViewController>();
        desc->setMetaController(this);
        page = desc;
        break;
    }
    case 1: {
        auto general = std::make_shared<SoundCloudInfoPageGeneralViewController>();
        general->setDelegate(nullptr);
        page = general;
        break;
    }
    case 2: {
        auto others = std::make_shared<SoundCloudInfoPageOthersViewController>();
        others->setMetaController(this);
        page = others;
        break;
    }
    default:
        return nullptr;
    }
    // Every page gets the same record, not a copy, so the pages and the upload work on one set of
    // values.
    page->setDatasource(information_);
    return page;
}

void SoundCloudInfoEditViewController::gatherInformation() {
    if (!information_)
        return;
    auto& r = *information_;
    // The fields are read only once the page's view is loaded; before that the record keeps the
    // values it came with.
    if (auto* page = descriptionPage(); page && page->isViewLoaded()) {
        r.title = page->trackName().text();
        r.genre = page->genre().text();
        r.tempo = SoundCloudInfoPageDescViewController::tempoOfText(page->bpm().text());
        // Tags are emptied here, and the licence below is set to 1, whatever the record held
        // before.
        r.tags = "";
        r.description = page->desc().text();
        // No selection counts as the first segment: -1 and 0 give 0, 1 gives 1.
        r.shareType = page->privacy().selectedSegmentIndex() <= 0 ? 0 : 1;
        r.licenseType = 1;
    }
    r.username = services_.username();
}

void SoundCloudInfoEditViewController::uploadButtonPushed() {
    if (!information_)
        return;
    gatherInformation();
    // Comes after gathering because it judges the record, not the form. A refusal leaves the
    // button and progress as they were.
    if (!information_->isValid())
        return;
    auto& r = *information_;
    if (r.sharing) {
        IZR30SharingDataProvider provider(information_);
        const auto package = provider.provide(services_.packageDirectory);
        // When packing yields nothing the URL becomes empty, the test below then adds no
        // attachment, and the track is uploaded without its session.
        r.dataURL = package.value_or(std::filesystem::path());
        if (package)
            r.dataTranslated = true;
    }
    progressView_->setProgress(0);
    uploadButtonItem_->setEnabled(false);
    std::optional<VQSoundCloudParameters> data;
    if (r.sharing && !r.dataURL.empty()) {
        data = VQSoundCloudParameters{{VQSoundCloudUploader::kAttachmentField, "", r.dataURL}};
    }
    // Late reports from an earlier attempt would otherwise move the progress or end the new
    // upload's display.
    if (uploader_)
        uploader_->setDelegate({});
    // output() is called only now, after the packing step has updated the record's data fields.
    uploader_ = VQSoundCloudUploader::create(r.output(), std::move(data));
    // Has to precede the start, or the first reports would reach nobody.
    uploader_->setDelegate(std::dynamic_pointer_cast<SoundCloudUploaderDelegate>(shared_from_this()));
    services_.start(*uploader_);
}

// The delegate is told whether or not an upload was running. Nothing is dismissed here.
void SoundCloudInfoEditViewController::cancelButtonPushed() {
    if (uploader_)
        uploader_->cancel();
    if (auto d = delegate_.lock())
        d->soundcloudUploadViewControllerUploadCanceled(*this);
}

void SoundCloudInfoEditViewController::notifyUploadResult(const std::string& title,
                                                          const std::string& message) {
    auto alert = std::make_shared<ui::AlertController>(title, message);
    // The alert may outlast the editor. This token expires with it, and the action tests it before
    // touching the captured this.
    auto guard = lifetime();
    alert->addAction({"OK", ui::AlertActionStyle::Default, [this, guard] {
                          if (guard.expired())
                              return;
                          // The editor sits in the navigation controller that was presented.
                          if (auto* nav = navigationController())
                              nav->dismiss(true);
                          else
                              dismiss(true);
                      }});
    // Presents from the navigation controller when there is one, the same controller the OK action
    // dismisses.
    ui::ViewController* presenter =
        navigationController() ? static_cast<ui::ViewController*>(navigationController()) : this;
    presenter->present(alert, true);
}

void SoundCloudInfoEditViewController::finished_() {
    notifyUploadResult(kUploadCompleteTitle, kUploadCompleteMessage);
    if (auto d = delegate_.lock())
        d->soundcloudUploadViewControllerDidUploaded(*this);
}

void SoundCloudInfoEditViewController::soundCloudUploaderStartToUploadAudio(VQSoundCloudUploader&) {
    progressView_->setHidden(false);
    progressView_->setProgress(0);
    uploadButtonItem_->setEnabled(false);
    if (auto d = delegate_.lock())
        d->soundcloudUploadViewControllerUploadStarted(*this);
}

void SoundCloudInfoEditViewController::soundCloudUploaderUploadedAudio(VQSoundCloudUploader& uploader) {
    // With a session file attached the audio is only the first part, so the ending waits for
    // soundCloudUploaderUploadedData(). Either way finished_() runs once for the upload.
    if (!uploader.hasDataParam())
        finished_();
}

void SoundCloudInfoEditViewController::soundCloudUploaderUploadedData(VQSoundCloudUploader&) {
    finished_();
}

void SoundCloudInfoEditViewController::soundCloudUploaderDidSendBytes(VQSoundCloudUploader&, float status) {
    progressView_->setProgress(status);
}

void SoundCloudInfoEditViewController::soundCloudUploaderDidFailed(VQSoundCloudUploader&,
                                                                   const VQSoundCloudError& error) {
    if (auto d = delegate_.lock())
        d->soundcloudUploadViewControllerUploadFailed(*this, error);
    // The failure is shown, and Upload comes back for another try.
    progressView_->setProgress(0);
    // Among the upload reports only failure enables the button again; after a success it stays
    // disabled, so a second press cannot send the track twice.
    uploadButtonItem_->setEnabled(true);
    std::shared_ptr<ui::ViewController> presenter =
        navigationController() ? navigationController()->shared_from_this() : shared_from_this();
    services_.showError(error, presenter);
}

// Shows the alert only; unlike a finished upload, an update is not passed on to the editor's
// delegate.
void SoundCloudInfoEditViewController::soundCloudUploaderUpdatedTrack(VQSoundCloudUploader&) {
    notifyUploadResult(kUpdateCompleteTitle, kUpdateCompleteMessage);
}

} // namespace vesk::bramel
