/*
 * Puts a song player pane under the app's set-list page, and stages the same pane for pictures
 * over generated tracks. In the app, RegisterSongPlayer wraps the page factory that was there
 * before; the page it makes attaches the process-wide player to the set-list manager and then
 * builds the pane over both. For the pictures, each registered screen makes a host in one
 * PictureState, which links a song in viewDidLoad and brings the pane to its state in
 * viewDidAppear. The hosts share one PictureLibrary with its scratch folder, tagged tones and
 * silent player, so a host clears that player before building its pane.
 */
#include "app/setlists/SongAudioPlayerScreens.h"

#include "app/mainwindow/BramelAppScreens.h"
#include "app/setlists/BramelSetListDataManager.h"
#include "app/setlists/BramelSongPlayerViewController.h"
#include "controls/BramelPalette.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/OfflineAudioDevice.h"
#include "platform/foundation/FoundationConstants.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ScreenCapture.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <sndfile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/wavfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

namespace vesk::bramel {

namespace fs = std::filesystem;
namespace ui = orvane::platform::ui;
using orvane::platform::foundation::NotificationCenter;

namespace {

constexpr int kToneRate = 44100;
constexpr double kToneAmplitude = 0.4;
constexpr double kToneFadeSeconds = 0.01;
// Where the set-list page's own content ends and the song player pane begins (points), and its height.
constexpr double kPadPaneHeight = 150, kPhonePaneHeight = 250, kPaneInset = 8, kPageTopHeight = 60;
// The set-list page of a phone: its design size and the margin around each of its panes.
constexpr double kPhoneDesignWidth = 736, kPhoneDesignHeight = 378, kPhoneMargin = 5;

// The ByteVector holds its own copy, so the source bytes may go away afterwards.
TagLib::ByteVector byteVector(const std::vector<unsigned char>& bytes) {
    return TagLib::ByteVector(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()));
}

// The caller owns the returned frame until it hands it to a tag with addFrame, which takes over
// the deletion.
TagLib::ID3v2::AttachedPictureFrame* pictureFrame(const std::vector<unsigned char>& png) {
    auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
    frame->setMimeType("image/png");
    frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    frame->setPicture(byteVector(png));
    return frame;
}

// Writes the tone as stereo with the same signal in both channels; a format of 0 means 16-bit PCM
// WAV. On false, error holds the reason.
bool writeSine(const fs::path& path, const TaggedTone& tone, std::string& error) {
    SF_INFO info{};
    info.samplerate = kToneRate;
    info.channels = 2;
    info.format = tone.format != 0 ? tone.format : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        // There is no handle after a failed open, so the reason is asked for with a null one.
        error = std::string("cannot write ") + path.string() + ": " + sf_strerror(nullptr);
        return false;
    }
    const auto frames = std::size_t(tone.seconds * kToneRate);
    const double fade = kToneFadeSeconds * kToneRate;
    std::vector<float> interleaved(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        // A linear ramp at both ends keeps the tone from clicking. The fade is 0.01 * 44100 = 441
        // frames: in a 2 s tone of 88200 frames, frame 0 gets 0, frame 441 gets 1 and the last
        // frame 1/441. A tone shorter than two fades does not reach full amplitude.
        const double envelope = std::min({1.0, double(i) / fade, double(frames - i) / fade});
        const double v = kToneAmplitude * envelope *
                         std::sin(2.0 * std::numbers::pi * tone.frequency * double(i) / kToneRate);
        interleaved[2 * i] = interleaved[2 * i + 1] = float(v);
    }
    // The count is in frames, not floats: a 2 s tone passes 88200 here for a buffer of 176400
    // values.
    const bool written = sf_writef_float(file, interleaved.data(), sf_count_t(frames)) == sf_count_t(frames);
    // Closing completes the file on disk, which has to happen before WriteTaggedTone reopens it
    // for the tags.
    sf_close(file);
    if (!written)
        error = "cannot write the frames of " + path.string();
    return written;
}

// The pane as the set-list page shows it, for the pictures: a library of three tracks in a folder of
// the picture run, one song linked to the first (or none).
struct PictureLibrary {
    PictureLibrary() {
        // In the screens' own scratch folder, never in a shared one.
        std::string pattern = (ui::screenScratchFolder() / "song-player-XXXXXX").string();
        // mkdtemp fills in the X characters inside pattern itself, so it needs a writable buffer.
        // When it fails, root stays empty, which the destructor checks for.
        if (const char* made = ::mkdtemp(pattern.data()))
            root = made;
        std::string error;
        // The fields go by position: seconds, frequency, format, title, artist, album, artwork.
        // The title, artist and album of this first tone are what the picture host searches for,
        // so a change here needs the same change there.
        TaggedTone first{2.0,
                         440.0,
                         0,
                         "Evening Study",
                         "R. Ames",
                         std::string("Harbour Lights"),
                         DrawCoverArtwork(300, 200)};
        TaggedTone second{2.0,
                          330.0,
                          SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                          "Slow Waltz",
                          "The Quiet Trio",
                          std::string("Rooms"),
                          {}};
        TaggedTone third{
            2.0,          550.0, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "Morning Run", "K. Lind",
            std::nullopt, {}};
        for (const auto& [name, tone] : {std::pair{"Evening Study.wav", first},
                                         {"Slow Waltz.flac", second},
                                         {"Morning Run.mp3", third}}) {
            // A track that cannot be written, for example in a format libsndfile was built
            // without, is reported and left out; the other tracks are still made.
            if (!WriteTaggedTone(root / name, tone, error))
                std::fprintf(stderr, "song player pictures: %s\n", error.c_str());
        }
        library = std::make_shared<AudioPlayerMusicLibrary>(root);
        // Without a device the player is silent, so making pictures needs no sound output.
        player = std::make_unique<SongAudioPlayerManager>(nullptr);
    }
    ~PictureLibrary() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        if (!root.empty())
            fs::remove_all(root, ec);
    }
    // Made on the first call and kept until the process exits, when the destructor removes the
    // scratch folder.
    static PictureLibrary& shared() {
        static PictureLibrary pictures;
        return pictures;
    }
    fs::path root;
    std::shared_ptr<const AudioPlayerMusicLibrary> library;
    std::unique_ptr<SongAudioPlayerManager> player;
};

// An app folder moved for a scope.
class ScopedFolder {
public:
    // The old value is copied into a string because setenv may invalidate the pointer getenv
    // returned. Only the pointer to the name is kept, so the name must outlive this object.
    ScopedFolder(const char* name, const fs::path& folder) : name_(name) {
        if (const char* v = std::getenv(name))
            previous_ = v;
        std::error_code ec;
        fs::create_directories(folder, ec);
        ::setenv(name, folder.c_str(), 1);
    }
    ~ScopedFolder() {
        // A variable that was not set before is unset again rather than left as an empty string,
        // which getenv would report as present.
        if (previous_)
            ::setenv(name_, previous_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedFolder(const ScopedFolder&) = delete;
    ScopedFolder& operator=(const ScopedFolder&) = delete;

private:
    const char* name_;
    std::optional<std::string> previous_;
};

// Empty links no track; the other states start from the linked song. Picker and Artwork then open
// something over the pane, and Unplayable picks a damaged file.
enum class PictureState { Empty, Loaded, Picker, Artwork, Unplayable };

class SongPlayerPictureHost final : public ui::ViewController {
public:
    explicit SongPlayerPictureHost(PictureState state)
        : state_(state), defaults_("song-player-pictures", PictureLibrary::shared().root / "defaults.plist") {
    }
    // The pane observes this host's notification centre: it goes first.
    ~SongPlayerPictureHost() override {
        // Null when viewDidLoad never ran.
        if (!pane_)
            return;
        pane_->removeFromParent();
        pane_.reset();
    }
    void viewDidLoad() override {
        view()->setBackgroundColor(BramelColor::backgroundColor());
        {
            // The manager reads and writes the picture run's own folders, never the user's.
            const fs::path root = PictureLibrary::shared().root;
            // Both overrides end with this block, so the manager has to be constructed inside it.
            const ScopedFolder documents(orvane::platform::foundation::kEnvDocumentsDir, root / "Documents");
            const ScopedFolder library(orvane::platform::foundation::kEnvLibraryDir, root / "Library");
            manager_ = std::make_unique<BramelSetListDataManager>(defaults_, center_);
        }
        auto& pictures = PictureLibrary::shared();
        // The player is common to all the hosts, so a track loaded for an earlier picture would
        // otherwise still be there.
        pictures.player->removePlayer();
        auto song = manager_->currentSongID();
        // An ID of 0 is taken as no current song; one is added and made current so that the
        // settings below have a record to go to.
        if (song == 0) {
            song = manager_->addNewSongRecord();
            manager_->setCurrentSongID(song);
        }
        // The order here is title, album, artist, unlike the title, artist, album of TaggedTone.
        const auto linked = pictures.library->itemsMatching("Evening Study", "Harbour Lights", "R. Ames");
        // The link and its settings are stored before the pane is built, so the pane finds them
        // when it first reads the song. With no match the song stays unlinked and the pane is
        // still built.
        if (state_ != PictureState::Empty && !linked.empty()) {
            manager_->setAudioFilePID(song, linked.front().persistentID);
            manager_->setPlayerVolume(song, -6.0f);
            manager_->setMarkPosition(song, 0.25f);
            manager_->setPlayerTimePitchRate(song, 0.75f);
        }
        auto library = pictures.library;
        // The lambda holds its own shared_ptr and returns that same library on each call.
        pane_ = std::make_shared<BramelSongPlayerViewController>(*pictures.player, *manager_, center_,
                                                                 [library] { return library; });
        addChild(pane_);
        view()->addSubview(pane_->view());
        view()->setLayoutHooks({}, [this] {
            const ui::Rect safe = view()->safeAreaRect();
            if (ui::Device::isPhone()) {
                placeAsOnAPhonesSetListPage_(safe);
                return;
            }
            pane_->view()->setFrame({safe.minX() + kPaneInset, safe.minY() + kPageTopHeight,
                                     safe.width() - 2 * kPaneInset, kPadPaneHeight});
        });
    }
    void viewDidAppear(bool) override {
        // Layout is brought up to date first, so that whatever opens below starts from views
        // already in place.
        view()->layoutNow();
        pane_->view()->layoutNow();
        if (state_ == PictureState::Loaded || state_ == PictureState::Artwork ||
            state_ == PictureState::Unplayable) {
            // 0.7 s lies inside the 2 s track. The pane is told the time directly, so the picture
            // does not depend on the player's half-second reports.
            PictureLibrary::shared().player->setCurrentTimeSec(0.7);
            pane_->didChangeCurrentTimeSec(0.7);
        }
        if (state_ == PictureState::Picker)
            pane_->openPicker(pane_->buttonLibrary());
        if (state_ == PictureState::Artwork)
            pane_->artworkTapped(false);
        if (state_ == PictureState::Unplayable)
            pickDamagedFile_();
    }

private:
    // A pick of a file cut short (outside the pictures' library), over the loaded track: the alert says why.
    void pickDamagedFile_() {
        // A sibling of the library's folder, as in "song-player-abc123-damaged", so the library's
        // own root does not contain the file.
        const fs::path damaged =
            fs::path(PictureLibrary::shared().root.string() + "-damaged") / "Night Drive.flac";
        std::error_code ec;
        fs::create_directories(damaged.parent_path(), ec);
        std::string error;
        if (!WriteTaggedTone(
                damaged,
                {1.0, 330.0, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "Night Drive", "R. Ames", std::nullopt, {}},
                error))
            return;
        // Keeps the first third of a valid file, so 30000 bytes become 10000: the beginning is
        // intact but the audio data breaks off.
        fs::resize_file(damaged, fs::file_size(damaged, ec) / 3, ec);
        pane_->openPicker(pane_->buttonLibrary());
        if (auto* picker = pane_->picker()) {
            MusicLibraryItem item;
            item.path = damaged;
            item.title = "Night Drive";
            // Calls the pane's picker callback by hand with an item that did not come from the
            // library, taking the same path as a user's pick.
            pane_->mediaPickerDidPickMediaItems(*picker, {item});
        }
        // The PictureLibrary destructor removes only its own root, so this folder has to be
        // removed here.
        fs::remove_all(damaged.parent_path(), ec);
    }
    // Where the set-list page of a phone puts the pane: the left half of its 736 x 378 design (scaled to
    // the safe area), below the title and volume rows, each a sixth of the height.
    void placeAsOnAPhonesSetListPage_(const ui::Rect& safe) {
        // The smaller ratio makes the whole design fit. For a safe area of exactly 736 x 378 the
        // scale is 1, top is 2 * (63 - 10) + 15 = 121, and the pane is 358 x 252 at (5, 121).
        double scale = std::min(safe.width() / kPhoneDesignWidth, safe.height() / kPhoneDesignHeight);
        // Written as a negation so that NaN is caught as well as zero and negative values; the
        // divisions below need a positive scale.
        if (!(scale > 0))
            scale = 1;
        const double width = safe.width() / scale, height = safe.height() / scale, m = kPhoneMargin;
        const double top = 2 * (height / 6 - 2 * m) + 3 * m;
        const ui::Rect pane{m, top, width / 2 - 2 * m, height - top - m};
        auto& v = *pane_->view();
        // This runs on every layout, and a frame set under the scale of the previous pass would
        // give the wrong size. So the transform goes back to identity, the unscaled size is set,
        // the centre is placed in the parent's points, and the scale is applied last, about that
        // centre.
        v.setTransform(ui::AffineTransform());
        v.setFrame({0, 0, pane.width(), pane.height()});
        v.setCenter({safe.minX() + scale * pane.midX(), safe.minY() + scale * pane.midY()});
        v.setTransform(ui::AffineTransform::scale(scale, scale));
    }

    PictureState state_;
    orvane::platform::foundation::UserDefaults defaults_;
    // Runs each delivery at once, inside the post, so no event loop is needed for the pane to see
    // a change.
    NotificationCenter center_{[](std::function<void()> delivery) { delivery(); }};
    // Declared after defaults_ and center_, which it is built on, and before pane_, which is built
    // on it; members are destroyed in reverse order.
    std::unique_ptr<BramelSetListDataManager> manager_;
    std::shared_ptr<BramelSongPlayerViewController> pane_;
};

// The app's pause on leaving the foreground reaches the shared player only when it was made.
class SharedSongPlayerPause final : public vesk::morv::AppSongPlayer {
public:
    void pause() override {
        // Asking sharedManager() instead would make the player, and its output, merely to pause
        // it.
        if (auto* player = SongAudioPlayerManager::existingManager())
            player->pause();
    }
};

// The set-list page the app had, with the song player pane under it.
class SongPlayerSetListPage final : public ui::ViewController {
public:
    // The page may be null, in which case only the pane is shown. The set lists are held by
    // reference and must outlive this page.
    SongPlayerSetListPage(std::shared_ptr<ui::ViewController> page, BramelSetListDataManager& setLists,
                          BramelAppContext context)
        : page_(std::move(page)), setLists_(setLists), context_(std::move(context)) {}
    void viewDidLoad() override {
        view()->setBackgroundColor(BramelColor::backgroundColor());
        if (page_) {
            addChild(page_);
            view()->addSubview(page_->view());
        }
        AttachSongAudioPlayer(setLists_);
        auto& settings = orvane::platform::foundation::UserDefaults::standard();
        // The music folder is read from the settings on each call of the first lambda, so a folder
        // chosen later is used the next time the pane asks for its library.
        pane_ = std::make_shared<BramelSongPlayerViewController>(
            SongAudioPlayerManager::sharedManager(), setLists_, NotificationCenter::defaultCenter(),
            [&settings] {
                return std::make_shared<const AudioPlayerMusicLibrary>(
                    AudioPlayerMusicLibrary::MusicFolder(settings));
            },
            [this] { openSettings_(); });
        addChild(pane_);
        view()->addSubview(pane_->view());
        // The pane sits at the bottom with an inset of 8 on every side, and the page gets the
        // rest. With a height of 768 and the 150-point pane, the page takes 768 - 150 - 16 = 602
        // and the pane runs from 610 to 760.
        view()->setLayoutHooks({}, [this] {
            const ui::Rect b = view()->bounds();
            const double height = ui::Device::isPhone() ? kPhonePaneHeight : kPadPaneHeight;
            if (page_)
                page_->view()->setFrame(
                    {b.minX(), b.minY(), b.width(), b.height() - height - 2 * kPaneInset});
            pane_->view()->setFrame(
                {b.minX() + kPaneInset, b.maxY() - height - kPaneInset, b.width() - 2 * kPaneInset, height});
        });
    }
    // Passes the call on to both children. pane_ is used unchecked, so viewDidLoad must have run.
    void viewWillAppear(bool animated) override {
        if (page_)
            page_->viewWillAppear(animated);
        pane_->viewWillAppear(animated);
    }
    void viewWillDisappear(bool animated) override {
        if (page_)
            page_->viewWillDisappear(animated);
        pane_->viewWillDisappear(animated);
    }

private:
    // The alert's "Open": the app's settings, where the music folder is chosen.
    void openSettings_() { PresentSettingsFromSongPlayer(*this, *pane_->view(), context_); }

    std::shared_ptr<ui::ViewController> page_;
    BramelSetListDataManager& setLists_;
    BramelAppContext context_;
    std::shared_ptr<BramelSongPlayerViewController> pane_;
};

} // namespace

// Does nothing when no settings screen is registered or its factory returns null. The anchor must
// already be owned by a shared_ptr, since the popover is given one through shared_from_this. The
// source rectangle is the anchor's bounds, in the anchor's own coordinates.
void PresentSettingsFromSongPlayer(ui::ViewController& presenter, ui::View& anchor,
                                   const BramelAppContext& context) {
    if (!AppScreens().settingsPopover)
        return;
    auto settings = AppScreens().settingsPopover(context);
    if (!settings)
        return;
    settings->setModalPresentationStyle(ui::PresentationStyle::Popover);
    auto& popover = settings->popoverPresentation();
    popover.permittedArrowDirections = ui::ArrowDirection::Any;
    popover.sourceView = anchor.shared_from_this();
    popover.sourceRect = anchor.bounds();
    presenter.present(settings, true);
}

// Writes the sound first, then reopens the finished file to add the tags. On false, error holds
// the reason, and a file whose tagging failed stays on disk.
bool WriteTaggedTone(const fs::path& path, const TaggedTone& tone, std::string& error) {
    if (!writeSine(path, tone, error))
        return false;
    // The false skips reading the audio properties, which tagging does not need.
    TagLib::FileRef ref(path.c_str(), false);
    if (ref.isNull() || ref.tag() == nullptr) {
        error = "cannot tag " + path.string();
        return false;
    }
    // The encoding is named because TagLib otherwise takes a std::string as Latin-1, which would
    // garble accented characters.
    ref.tag()->setTitle(TagLib::String(tone.title, TagLib::String::UTF8));
    ref.tag()->setArtist(TagLib::String(tone.artist, TagLib::String::UTF8));
    if (tone.album)
        ref.tag()->setAlbum(TagLib::String(*tone.album, TagLib::String::UTF8));
    // The general tag interface used above sets text only, so the picture goes in by file type. A
    // file of another type gets no artwork and the call still succeeds.
    if (!tone.artwork.empty()) {
        if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(ref.file())) {
            // The true creates the ID3v2 tag when the file has none; a newly written MP3 may not.
            mpeg->ID3v2Tag(true)->addFrame(pictureFrame(tone.artwork));
        } else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(ref.file())) {
            wav->ID3v2Tag()->addFrame(pictureFrame(tone.artwork));
        } else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(ref.file())) {
            auto* picture = new TagLib::FLAC::Picture;
            picture->setMimeType("image/png");
            picture->setType(TagLib::FLAC::Picture::FrontCover);
            picture->setData(byteVector(tone.artwork));
            // The file takes ownership of the picture, so it is not deleted here.
            flac->addPicture(picture);
        }
    }
    if (!ref.save()) {
        error = "cannot save the tags of " + path.string();
        return false;
    }
    return true;
}

std::vector<unsigned char> DrawCoverArtwork(int size, int hue) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size, size);
    // The remainder keeps the hue within 0 to 359 for non-negative input: a hue of 300 gives 300
    // here and (300 + 60) % 360 = 0 for the second colour.
    g.setColorAt(0, QColor::fromHsv(hue % 360, 160, 200));
    g.setColorAt(1, QColor::fromHsv((hue + 60) % 360, 200, 70));
    p.fillRect(image.rect(), g);
    p.setPen(QPen(QColor(255, 255, 255, 180), size * 0.02));
    p.setBrush(Qt::NoBrush);
    for (int ring = 1; ring <= 4; ++ring)
        p.drawEllipse(QPointF(size * 0.5, size * 0.55), size * 0.08 * ring, size * 0.08 * ring);
    // The painter has to let go of the image before it is encoded.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// Makes the process-wide player if there is none yet. Calling it again hands over the same
// pointer.
void AttachSongAudioPlayer(BramelSetListDataManager& setLists) {
    setLists.setAudioPlayerManager(&SongAudioPlayerManager::sharedManager());
}

// Getting this object does not make the player, so the app can hold it from the start; the
// reference stays valid until the process exits.
vesk::morv::AppSongPlayer& SongAudioPlayerForApp() {
    static SharedSongPlayerPause pause;
    return pause;
}

// The existing factory is copied before the field is overwritten; looking it up inside the lambda
// would call the lambda itself. The set-list page must therefore be registered first, or the pane
// appears alone, and a second call would put a second pane under the first.
void RegisterSongPlayer(BramelAppScreens& screens) {
    auto previous = screens.setListPage;
    screens.setListPage = [previous](const BramelAppContext& context) -> std::shared_ptr<ui::ViewController> {
        // A context without set lists falls back to the process-wide manager.
        auto& setLists = context.setLists ? *context.setLists : BramelSetListDataManager::sharedManager();
        return std::make_shared<SongPlayerSetListPage>(previous ? previous(context) : nullptr, setLists,
                                                       context);
    };
}

// Each entry builds a new host when its screen is asked for, so registering alone writes no
// tracks.
void RegisterSongPlayerScreens(ui::ScreenRegistry& registry) {
    registry.add({"song-player-empty", [](const ui::ScreenEnvironment&) {
                      return std::make_shared<SongPlayerPictureHost>(PictureState::Empty);
                  }});
    registry.add({"song-player-loaded", [](const ui::ScreenEnvironment&) {
                      return std::make_shared<SongPlayerPictureHost>(PictureState::Loaded);
                  }});
    registry.add({"song-player-picker", [](const ui::ScreenEnvironment&) {
                      return std::make_shared<SongPlayerPictureHost>(PictureState::Picker);
                  }});
    registry.add({"song-player-artwork", [](const ui::ScreenEnvironment&) {
                      return std::make_shared<SongPlayerPictureHost>(PictureState::Artwork);
                  }});
    registry.add({"song-player-unplayable", [](const ui::ScreenEnvironment&) {
                      return std::make_shared<SongPlayerPictureHost>(PictureState::Unplayable);
                  }});
}

} // namespace vesk::bramel
