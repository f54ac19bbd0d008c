/*
 * Connects the share screen to the recording flow and builds three pictures of it.
 * RegisterShareScreen() installs a factory that the recording side calls with a take and its saved
 * file. For the pictures, a host creates a temporary folder with a sample recording, stacks a
 * recording panel and share screen on a notification center of its own, and opens the extra sheet
 * at the first layout inside a window. Its destructor takes the panel down and deletes the folder.
 */
#include "app/sharing/SharingScreens.h"

#include "app/recording/RecordingScreens.h"
#include "app/sharing/BramelShareViewController.h"
#include "app/sharing/service/VQSoundCloudAPI.h"
#include "controls/BramelPalette.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Device.h"
#include "platform/ui/ScreenCapture.h"
#include "platform/ui/Window.h"

#include <unistd.h>

namespace vesk::bramel {

namespace fs = std::filesystem;
namespace ui = orvane::platform::ui;
using orvane::platform::foundation::NotificationCenter;

void RegisterShareScreen() {
    // The factory captures nothing, so it can outlive this call. Each run builds a new share
    // screen and sets its paths and removal flag before handing it back.
    RecordingServices::setAppShareScreen(
        [](BramelRecordingViewController& panel, const fs::path& take, const fs::path& saved,
           bool removeFileAfterOperation) -> std::shared_ptr<RecordingStackScreen> {
            auto share = std::make_shared<BramelShareViewController>(panel);
            share->setExportedFilePath(take);
            share->setExportedUserFilePath(saved);
            share->setRemoveFileAfterOperation(removeFileAfterOperation);
            return share;
        });
}

namespace {

enum class Picture { Share, SignIn, Editor };

// The program screen's area with the recording panel over its top, the share screen on the panel's
// stack for a saved recording, and (for the later pictures) the sheet the user opened over it.
class ShareHost final : public ui::ViewController {
public:
    explicit ShareHost(Picture picture) : picture_(picture) {}
    void loadView() override {
        auto v = std::make_shared<ui::View>();
        v->setBackgroundColor(BramelColor::darkerBackgroundColorWithAlpha(1.0));
        setView(v);
        // The process id keeps simultaneous runs apart. The folder is emptied first, since an
        // earlier process with the same id may have left files there.
        folder_ = fs::temp_directory_path() / ("orvane-sharing-pictures-" + std::to_string(::getpid()));
        std::error_code ec;
        fs::remove_all(folder_, ec);
        fs::create_directories(folder_ / "Documents", ec);
        const fs::path saved = folder_ / "Documents" / "Evening Improvisation.wav";
        // Written before the screens are built, so the saved path names a real file when they
        // receive it.
        writeTake(saved, 6.0, 196);
        RecordingServices services;
        services.documents = folder_ / "Documents";
        services.center = &center_;
        panel_ = std::make_shared<BramelRecordingViewController>(services);
        addChild(panel_);
        v->addSubview(panel_->view());
        ShareServices shareServices;
        shareServices.center = &center_;
        // Fixed answers, a configured service and no user name, keep the picture independent of
        // the account on the machine.
        shareServices.isServiceConfigured = [] { return true; };
        shareServices.drawWaveformAtOnce = true;
        shareServices.editor.username = [] { return std::optional<std::string>(); };
        share_ = std::make_shared<BramelShareViewController>(*panel_, shareServices);
        share_->setExportedFilePath(folder_ / "take.wav");
        share_->setExportedUserFilePath(saved);
        panel_->push(share_, false);
        v->setLayoutHooks({}, [this] {
            const ui::Rect safe = view()->safeAreaRect();
            panel_->view()->setFrame(
                {safe.minX(), safe.minY(), safe.width(), ui::Device::isPhone() ? 296.0 : 312.0});
            // Layout may run before the view has a window and many times after. The sheet waits
            // for the window and opens once; the flag is set before open_() so that a layout
            // caused by the opening cannot start it again.
            if (opened_ || window() == nullptr)
                return;
            opened_ = true;
            ui::View::performWithoutAnimation([this] { open_(); });
        });
    }
    // The panel is detached before the references are dropped, and the folder goes last, once this
    // host has let go of the screens using it. A host whose view never loaded has no panel, hence
    // the check.
    ~ShareHost() override {
        if (panel_)
            panel_->removeFromParent();
        panel_.reset();
        share_.reset();
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

private:
    void open_() {
        switch (picture_) {
        case Picture::Share:
            break;
        case Picture::Editor:
            share_->openEditor();
            break;
        case Picture::SignIn:
            // The sheet the sign-in object shows while the browser is open (an address of the loopback).
            if (auto* presenter = BramelShareViewController::controllerForModal(this)) {
                presenter->present(VQSoundCloudAPI::makeLoginSheet(
                                       "http://127.0.0.1:8080/connect?client_id=orvane&state=picture"),
                                   false);
            }
            break;
        }
    }

    Picture picture_;
    bool opened_ = false;
    fs::path folder_;
    // The panel and the share screen are given this member's address, so it must stay declared
    // before them: members are destroyed in reverse order, and the center then outlasts both
    // references.
    NotificationCenter center_{[](std::function<void()>) {}};
    std::shared_ptr<BramelRecordingViewController> panel_;
    std::shared_ptr<BramelShareViewController> share_;
};

} // namespace

void registerSharingScreenshots(ui::ScreenRegistry& registry) {
    auto add = [&](const char* name, Picture picture) {
        // picture is captured by value because the factory may run after this function has
        // returned.
        registry.add(
            {name, [picture](const ui::ScreenEnvironment&) { return std::make_shared<ShareHost>(picture); }});
    };
    add("share-screen", Picture::Share);
    add("share-sign-in", Picture::SignIn);
    add("share-track-details", Picture::Editor);
}

} // namespace vesk::bramel
