/*
 * Puts the recording panel into the program screen's slot and builds staged screens for
 * screenshots. PanelHost shows the panel alone in one of four states, with a recorder, defaults,
 * image cache and notification centre of its own, and works in a scratch folder emptied
 * beforehand; MainWindowRecordingPicture builds the whole main window and opens the panel or the
 * offer at its first layout inside a window. The registry receives factories, so a picture's
 * objects are made when it is asked for. writeTake() synthesises the audio files that the editor
 * and list pictures show.
 */
#include "app/recording/RecordingScreens.h"

#include "app/engine/AudioRecorder.h"
#include "app/mainwindow/BramelAppScreens.h"
#include "app/mainwindow/BramelHeaderViewController.h"
#include "app/mainwindow/BramelMainViewController.h"
#include "app/mainwindow/BramelProgramViewController.h"
#include "app/recording/AudioFileUtilities.h"
#include "app/recording/BramelAudioListViewController.h"
#include "app/recording/BramelPostRecViewController.h"
#include "app/recording/BramelRecordingViewController.h"
#include "app/recording/InterruptedRecordings.h"
#include "app/recording/VQAudioImageCache.h"
#include "controls/BramelPalette.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Device.h"
#include "platform/ui/ScreenCapture.h"

#include <cmath>
#include <unistd.h>
#include <vector>

namespace vesk::bramel {

namespace fs = std::filesystem;
namespace ui = orvane::platform::ui;
using orvane::platform::foundation::NotificationCenter;

void RegisterRecordingPanel(BramelAppScreens& screens) {
    screens.recordingPanel = [](const BramelAppContext& context) -> std::shared_ptr<ui::ViewController> {
        auto panel =
            std::make_shared<BramelRecordingViewController>(RecordingServices::app(context.recorder));
        // The program screen closes it as it closes its other views.
        panel->onClose = [](BramelRecordingViewController& p) {
            // The panel arrives as an argument; capturing its shared pointer here would make it
            // own itself. A parent of another class, or none, falls through to detaching the view
            // and the controller by hand.
            if (auto* host = dynamic_cast<BramelProgramViewController*>(p.parent())) {
                host->recordingViewBackgroundTouched();
                return;
            }
            if (p.isViewLoaded())
                p.view()->removeFromSuperview();
            if (p.parent() != nullptr)
                p.removeFromParent();
        };
        return panel;
    };
}

namespace {

// A folder of the pictures' own under the temporary folder, emptied first.
fs::path pictureFolder(const std::string& name) {
    // Folders are told apart by name alone: asking again for a name deletes what an earlier
    // picture put there. Errors are dropped, so a folder that could not be made shows only when
    // something is written to it.
    const fs::path folder = orvane::platform::ui::screenScratchFolder() / "recording-pictures" / name;
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    return folder;
}

enum class Picture { Idle, Recording, Editor, List };

// The program screen's area with the panel over its top, as the program screen places it.
class PanelHost final : public ui::ViewController {
public:
    explicit PanelHost(Picture picture) : picture_(picture) {}
    // The services come first, then the panel that uses them, then the state the picture shows.
    // The players, move and shareScreen services stay unset here.
    void viewDidLoad() override {
        view()->setBackgroundColor(BramelColor::darkerBackgroundColorWithAlpha(1.0));
        const fs::path folder = pictureFolder(name_());
        documents_ = folder / "Documents";
        fs::create_directories(documents_);
        defaults_ = std::make_unique<orvane::platform::foundation::UserDefaults>("recording-pictures",
                                                                                 folder / "defaults.plist");
        // The last argument makes the cache synchronous: a waveform is drawn before the request
        // returns, so the picture does not depend on when a worker finishes.
        images_ = std::make_unique<VQAudioImageCache>(folder, VQAudioImageCache::imageSize(),
                                                      ui::Device::scale(), true);
        vesk::morv::AudioRecorder::Options options;
        options.center = &center_;
        options.freeSpace = [] { return std::uint64_t(1) << 36; };
        options.takeFolder = folder;
        recorder_ = std::make_unique<vesk::morv::AudioRecorder>(44100.0f, false, options);
        RecordingServices services;
        services.recorder = [this] { return recorder_.get(); };
        services.images = images_.get();
        services.documents = documents_;
        services.defaults = defaults_.get();
        services.center = &center_;
        panel_ = std::make_shared<BramelRecordingViewController>(services);
        addChild(panel_);
        view()->addSubview(panel_->view());
        view()->setLayoutHooks({}, [this] {
            const ui::Rect safe = view()->safeAreaRect();
            panel_->view()->setFrame(
                {safe.minX(), safe.minY(), safe.width(), ui::Device::isPhone() ? 296.0 : 312.0});
        });
        auto* prerec = dynamic_cast<BramelPreRecViewController*>(panel_->topScreen());
        switch (picture_) {
        case Picture::Idle:
            break;
        case Picture::Recording: {
            recorder_->start();
            // 3.72 s of the output written.
            std::vector<float> left(4096, 0.0f), right(4096, 0.0f);
            float* channels[2] = {left.data(), right.data()};
            // 40 blocks of 4096 frames are 163840 frames, and 163840 / 44100 is about 3.715 s. The
            // samples are all zero.
            for (int i = 0; i < 40; ++i)
                recorder_->write(channels, 4096);
            prerec->viewWillAppear(false);
            prerec->counterLabel().setText(
                BramelPreRecViewController::formatTimeExpression(recorder_->elapsedMilliseconds()));
            break;
        }
        case Picture::Editor: {
            const fs::path take = folder / "5E1C2B7A-take.wav";
            writeTake(take, 4.0, 220);
            auto editor = std::make_shared<BramelPostRecViewController>(*panel_, services);
            editor->setExportedFilePath(take);
            // The dated title a take gets, fixed so the picture stays the same.
            editor->setInitialName("Recording at Dec 15, 2026, 6:45:12 PM");
            panel_->push(editor, false);
            break;
        }
        case Picture::List:
            // Written before the list screen is made, so it can find them; the AAC file puts a
            // second format among the rows.
            writeTake(documents_ / "Evening Improvisation.wav", 9.5, 196);
            writeTake(documents_ / "Morning Etude - 1.m4a", 5.0, 262, kAudioFormatMPEG4AAC);
            writeTake(documents_ / "Recording at Dec 15, 2026, 6_45_12 PM.wav", 3.0, 330);
            panel_->push(std::make_shared<BramelAudioListViewController>(*panel_, services), false);
            break;
        }
    }
    ~PanelHost() override {
        // The panel goes before the notification centre and recorder it was given (members die before
        // the children the base keeps).
        if (panel_) {
            panel_->removeFromParent();
            panel_.reset();
        }
        if (!recorder_)
            return;
        // The path is read while the recorder still exists, and the file is removed once the
        // recorder is gone and no longer writes to it. If the view was never loaded there is no
        // recorder, hence the check above.
        const fs::path take = recorder_->fileURL();
        recorder_.reset();
        std::error_code ec;
        if (!take.empty())
            fs::remove(take, ec);
    }

private:
    std::string name_() const {
        switch (picture_) {
        case Picture::Idle:
            return "idle";
        case Picture::Recording:
            return "recording";
        case Picture::Editor:
            return "editor";
        case Picture::List:
            return "list";
        }
        return "idle";
    }
    Picture picture_;
    // Its dispatcher drops the work it is given instead of running it. Declared ahead of recorder_
    // and panel_, it is destroyed after them, since members go in reverse order.
    NotificationCenter center_{[](std::function<void()>) {}};
    fs::path documents_;
    std::unique_ptr<orvane::platform::foundation::UserDefaults> defaults_;
    std::unique_ptr<VQAudioImageCache> images_;
    std::unique_ptr<vesk::morv::AudioRecorder> recorder_;
    std::shared_ptr<BramelRecordingViewController> panel_;
};

// The main window on its instrument page with the header's recording button pressed, as the program shows
// it (the points of the program's end-to-end check come from here).
class MainWindowRecordingPicture final : public ui::ViewController {
public:
    // With `offerTake`, the start of the app after a recording was cut short instead: the offer of the take.
    explicit MainWindowRecordingPicture(bool offerTake = false) : offerTake_(offerTake) {
        // Slots already filled are left as they are, so making a picture does not replace what the
        // app registered.
        if (!AppScreens().programScreen)
            RegisterProgramScreen(AppScreens());
        if (!AppScreens().recordingPanel)
            RegisterRecordingPanel(AppScreens());
        defaults_ = std::make_unique<orvane::platform::foundation::UserDefaults>(
            "recording-main-window-picture", pictureFolder("main-window") / "defaults.plist");
        main_ = std::make_shared<BramelMainViewController>(BramelAppContext{}, nullptr, *defaults_);
    }
    void loadView() override {
        auto v = std::make_shared<ui::View>();
        setView(v);
        addChild(main_);
        v->addSubview(main_->view());
        main_->showPage(1);
        v->setLayoutHooks({}, [this] {
            main_->view()->setFrame(view()->bounds());
            main_->viewWillLayoutSubviews();
            main_->view()->layoutNow();
            // Layout can run many times, and the first may come before the view is in a window.
            // The latch is set before presenting, because that can cause another layout, which
            // would then open everything twice.
            if (opened_ || window() == nullptr)
                return;
            opened_ = true;
            main_->header()->view()->layoutNow();
            if (offerTake_) {
                ui::View::performWithoutAnimation([this] {
                    main_->present(
                        InterruptedRecordings::makeAlert({pictureFolder("interrupted") / "take.wav"}, {}),
                        false);
                });
                return;
            }
            ui::View::performWithoutAnimation(
                [this] { main_->headerRecordingButtonPushed(*main_->header()->settingsButton()); });
        });
    }

private:
    std::unique_ptr<orvane::platform::foundation::UserDefaults> defaults_;
    std::shared_ptr<BramelMainViewController> main_;
    bool offerTake_;
    bool opened_ = false;
};

} // namespace

// Builds the whole take in memory and writes it in one call; 4 s give 176400 frames, or 352800
// samples. When the file cannot be created the function just returns, and the caller is not told.
void writeTake(const fs::path& path, double seconds, double pitch, std::uint32_t format) {
    constexpr double rate = 44100;
    const auto frames = std::size_t(seconds * rate);
    std::string error;
    auto writer = AudioFileWriter::create(path, format, rate, 2, error);
    if (!writer)
        return;
    std::vector<std::int16_t> block;
    block.reserve(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        // Three strikes per file, with strike as the time since the latest one. In a 4 s take they
        // fall at 0, 1.33 and 2.67 s.
        const double strike = std::fmod(t, seconds / 3);
        // Rises over 5 ms (200 × 0.005 = 1), so a strike does not start with a click, while it
        // decays; after 1.33 s exp(-4) leaves about 2 %.
        const double env = std::exp(-3.0 * strike) * std::min(1.0, strike * 200);
        // The root and the fifth above it sum to at most 1.5, so dividing by 1.5 and scaling by
        // 0.6 keeps the value within ±0.6, about 19660 of 32767, and the casts below cannot
        // overflow.
        const double v =
            env * 0.6 * (std::sin(2 * M_PI * pitch * t) + 0.5 * std::sin(2 * M_PI * pitch * 1.5 * t)) / 1.5;
        block.push_back(std::int16_t(v * 32767));
        block.push_back(std::int16_t(v * 30000));
    }
    writer->write(block.data(), frames);
    writer->finish();
}

void registerRecordingScreenshots(ui::ScreenRegistry& registry) {
    registry.add({"main-window-recording", [](const ui::ScreenEnvironment&) {
                      return std::make_shared<MainWindowRecordingPicture>();
                  }});
    registry.add({"recording-interrupted-offer", [](const ui::ScreenEnvironment&) {
                      return std::make_shared<MainWindowRecordingPicture>(true);
                  }});
    auto add = [&](const char* name, Picture picture) {
        // The factory is kept after this call returns, so it copies picture; a reference would
        // dangle by the time it runs.
        registry.add(
            {name, [picture](const ui::ScreenEnvironment&) { return std::make_shared<PanelHost>(picture); }});
    };
    add("recording", Picture::Idle);
    add("recording-active", Picture::Recording);
    add("recording-take-editor", Picture::Editor);
    add("recording-list", Picture::List);
}

} // namespace vesk::bramel
