/*
 * Places a notes pane and a score pane on the Set List page and stages the same page for
 * screenshots. The registration keeps the page factory found in the app's screen table and puts a
 * new one in its place, which builds the old page and hands it to the composite page as its
 * backdrop. The screenshot half runs the composite page without a backdrop, over a temporary home
 * holding a sample PDF, a picture and its own set-list manager. That home is built once and shared
 * by the shots, so each shot writes the song fields it depends on before its page is made.
 */
#include "app/setlists/ScoreScreens.h"

#include "app/mainwindow/BramelAppScreens.h"
#include "app/setlists/BramelScoreViewerViewController.h"
#include "app/setlists/BramelSetListDataManager.h"
#include "app/setlists/BramelSongNotesViewController.h"
#include "controls/BramelPalette.h"
#include "platform/foundation/FoundationConstants.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Device.h"
#include "platform/ui/Window.h"

#include <cstdlib>
#include <optional>

namespace vesk::bramel {

namespace fs = std::filesystem;
using namespace orvane::platform::ui;
using orvane::platform::foundation::NotificationCenter;

namespace {

// The Set List page with the notes pane and the score pane in its left column, under the earlier content.
class SetListNotesScorePage final : public ViewController {
public:
    // Distance from the top of the safe area to the notes pane, which leaves that strip of the
    // earlier page uncovered.
    static constexpr double kTop = 72;
    // The earlier page may be null; each use of it below is guarded. Both panes get the same
    // manager and center, so they work on the same songs and hear the same notifications.
    SetListNotesScorePage(std::shared_ptr<ViewController> inner, BramelSetListDataManager& manager,
                          NotificationCenter& center)
        : inner_(std::move(inner)), notes_(std::make_shared<BramelCommentViewController>(manager, center)),
          score_(std::make_shared<BramelScoreViewerViewController>(manager, center)) {}

    void viewDidLoad() override {
        view()->setBackgroundColor(BramelColor::backgroundColor());
        if (inner_) {
            addChild(inner_);
            view()->addSubview(inner_->view());
        }
        // The casts give both panes one common type so that a single list can hold them. The panes
        // follow the earlier page in the subview order, since that page is given the full bounds
        // and overlaps them.
        for (const auto& pane : {std::static_pointer_cast<ViewController>(notes_),
                                 std::static_pointer_cast<ViewController>(score_)}) {
            addChild(pane);
            pane->view()->layer().setCornerRadius(8);
            pane->view()->setClipsToBounds(true);
            view()->addSubview(pane->view());
        }
        // Frames are worked out on each layout pass because bounds and safe area can change after
        // loading. The hook captures the page itself, so it must not run once the page is gone.
        view()->setLayoutHooks({}, [this] {
            const Rect b = view()->bounds();
            const Rect safe = view()->safeAreaRect();
            if (inner_)
                inner_->view()->setFrame(b);
            // The left column as the set-list screen has it: notes a fifth of the height, the score below.
            const double m = 8;
            // For a 1024 by 768 safe area at the origin, width is 512 - 16 = 496. The notes start
            // at y 72 with height 153.6 - 16 = 137.6 and end at 209.6; the score starts at 225.6
            // with height 768 - 209.6 - 24 = 534.4 and ends at 760, one margin above the bottom.
            // The max calls keep tiny areas from giving negative sizes.
            const double width = std::max(0.0, safe.width() / 2 - 2 * m);
            const Rect notes{safe.minX() + m, safe.minY() + kTop, width,
                             std::max(0.0, 0.2 * safe.height() - 2 * m)};
            notes_->view()->setFrame(notes);
            score_->view()->setFrame({safe.minX() + m, notes.maxY() + 2 * m, width,
                                      std::max(0.0, safe.maxY() - notes.maxY() - 3 * m)});
        });
    }
    void viewWillAppear(bool animated) override {
        if (inner_)
            inner_->viewWillAppear(animated);
        notes_->viewWillAppear(animated);
        score_->viewWillAppear(animated);
    }
    void viewWillDisappear(bool animated) override { score_->viewWillDisappear(animated); }
    BramelCommentViewController& notes() const { return *notes_; }
    BramelScoreViewerViewController& score() const { return *score_; }

private:
    std::shared_ptr<ViewController> inner_;
    std::shared_ptr<BramelCommentViewController> notes_;
    std::shared_ptr<BramelScoreViewerViewController> score_;
};

} // namespace

void RegisterScoreScreens(BramelAppScreens& screens) {
    // The old factory is copied before the slot is overwritten. Reading the slot from inside the
    // new factory would make it call itself.
    ScreenFactory previous = screens.setListPage;
    screens.setListPage = [previous](const BramelAppContext& context) -> std::shared_ptr<ViewController> {
        // With nothing registered earlier the result is null, which a phone gets back unchanged
        // and the composite page accepts.
        std::shared_ptr<ViewController> inner = previous ? previous(context) : nullptr;
        if (Device::isPhone())
            return inner;
        // A context without its own manager falls back to the shared one, so the panes have a
        // manager either way.
        BramelSetListDataManager& manager =
            context.setLists ? *context.setLists : BramelSetListDataManager::sharedManager();
        return std::make_shared<SetListNotesScorePage>(inner, manager, NotificationCenter::defaultCenter());
    };
}

// ---- Screenshots ----

namespace {

// Sample Documents with a 10-page score, a photo folder with a picture and a set list of three songs.
struct ScoreSampleHome {
    ScoreSampleHome() {
        // mkdtemp writes the generated name over the six X characters, so this has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/orvane-score-screens-XXXXXX";
        if (const char* made = ::mkdtemp(pattern))
            root = made;
        documents = root / "Documents";
        pictures = root / "Pictures";
        fs::create_directories(documents / "Scores");
        fs::create_directories(pictures);
        fs::create_directories(root / "Library");
        ScorePdfDocument::writeNumberedPdf(documents / "Scores" / "Etude.pdf", 10, {612, 792});
        ScorePdfDocument::writeSamplePicture(pictures / "lead-sheet.png", 1200, 1600);
        ScorePhotoLibrary::setFolderOverride(pictures);
        // The manager is created while the documents variable points at the sample folder, and the
        // defaults come first because the manager is built on them.
        withFolders([&] {
            defaults.emplace("score-screens", root / "defaults.plist");
            manager = std::make_unique<BramelSetListDataManager>(*defaults, center);
            manager->createNewSetListWithTitle("Live at the Hall");
        });
    }
    // The manager goes first, while its defaults, center and files still exist. The error_code
    // form of remove_all reports failure without throwing, which matters inside a destructor.
    ~ScoreSampleHome() {
        manager.reset();
        ScorePhotoLibrary::setFolderOverride({});
        std::error_code ec;
        if (!root.empty())
            fs::remove_all(root, ec);
    }
    template <typename F> void withFolders(F&& f) {
        // The old value is copied into a string because the pointer from getenv may stop being
        // valid once setenv changes the variable. A variable that was unset before is unset again,
        // not left empty.
        const char* old = std::getenv(orvane::platform::foundation::kEnvDocumentsDir);
        const std::optional<std::string> keep = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv(orvane::platform::foundation::kEnvDocumentsDir, documents.c_str(), 1);
        f();
        if (keep)
            ::setenv(orvane::platform::foundation::kEnvDocumentsDir, keep->c_str(), 1);
        else
            ::unsetenv(orvane::platform::foundation::kEnvDocumentsDir);
    }
    // Built on the first call and kept until the program exits, so song fields written for one
    // shot are still there for the next.
    static ScoreSampleHome& shared() {
        static ScoreSampleHome home;
        return home;
    }
    fs::path root, documents, pictures;
    // Runs each delivery at once on the posting thread, so observers have finished when a post
    // returns and a shot need not wait for a queue.
    NotificationCenter center{[](std::function<void()> delivery) { delivery(); }};
    std::optional<orvane::platform::foundation::UserDefaults> defaults;
    std::unique_ptr<BramelSetListDataManager> manager;
};

// Walks the whole subtree depth first and draws the visible tiles immediately, so the capture
// doesn't depend on later tile drawing.
void renderTilesBelow(View& view) {
    if (auto* tiled = dynamic_cast<ScoreTiledView*>(&view))
        tiled->renderVisibleTilesNow();
    for (const auto& v : view.subviews())
        renderTilesBelow(*v);
}

enum class Shot { NotesEmpty, NotesFilled, ScorePdf, ScorePhoto, FullPdf, FullPhoto };

// The page with the song's fields set for the shot; the documents folder stays set while it shows.
class ScoreShotScreen final : public ViewController {
public:
    explicit ScoreShotScreen(Shot shot) : shot_(shot) {}
    void viewDidLoad() override {
        ScoreSampleHome& home = ScoreSampleHome::shared();
        ::setenv(orvane::platform::foundation::kEnvDocumentsDir, home.documents.c_str(), 1);
        BramelSetListDataManager& m = *home.manager;
        const auto song = m.currentSongID();
        // Written for every shot, with an empty text where no notes are wanted, to clear what an
        // earlier shot left in the shared song.
        m.setComment(song,
                     shot_ == Shot::NotesFilled
                         ? "Intro: 4 bars, piano alone.\nVerse 2: layer the strings in softly.\nBridge: "
                           "hold the last chord, then count in the band."
                         : "");
        // The filled-notes shot shows the PDF too; only the empty-notes shot has neither document
        // and so gets type 0 and an empty path.
        const bool pdf = shot_ == Shot::ScorePdf || shot_ == Shot::FullPdf || shot_ == Shot::NotesFilled;
        const bool photo = shot_ == Shot::ScorePhoto || shot_ == Shot::FullPhoto;
        m.setDocumentType(song, pdf ? 2 : photo ? 3 : 0);
        // The PDF path is relative to the documents folder and starts with a slash, while the
        // picture is a bare file name in the overridden photo folder.
        m.setDocumentPath(song, pdf ? "/Scores/Etude.pdf" : photo ? "lead-sheet.png" : "");
        m.setDocumentCurrentPage(song, shot_ == Shot::FullPdf ? 4 : 0);
        page_ = std::make_shared<SetListNotesScorePage>(nullptr, m, home.center);
        addChild(page_);
        view()->addSubview(page_->view());
        view()->setLayoutHooks({}, [this] { page_->view()->setFrame(view()->bounds()); });
    }
    void viewWillAppear(bool animated) override { page_->viewWillAppear(animated); }
    void viewDidAppear(bool) override {
        // The page needs its frames before the tap opens the full-screen view. The full-screen
        // view is then laid out, and after it the tree from the root, before tiles are drawn and
        // animations finished; tiles drawn earlier would be chosen from stale frames.
        view()->layoutIfNeeded();
        if (shot_ == Shot::FullPdf || shot_ == Shot::FullPhoto)
            page_->score().onTapGesture();
        if (auto full = page_->score().pdfPageViewController())
            full->view()->layoutIfNeeded();
        if (auto photo = page_->score().photoViewController())
            photo->view()->layoutIfNeeded();
        View* root = const_cast<View*>(view()->rootView());
        root->layoutIfNeeded();
        renderTilesBelow(*root);
        finishAnimationsBelow(*root);
    }

private:
    Shot shot_;
    std::shared_ptr<SetListNotesScorePage> page_;
};

} // namespace

void registerScoreScreenshots(ScreenRegistry& registry) {
    const std::pair<const char*, Shot> shots[] = {
        {"setlist-notes-empty", Shot::NotesEmpty},       {"setlist-notes-filled", Shot::NotesFilled},
        {"setlist-score-pdf", Shot::ScorePdf},           {"setlist-score-photo", Shot::ScorePhoto},
        {"setlist-score-pdf-fullscreen", Shot::FullPdf}, {"setlist-score-photo-fullscreen", Shot::FullPhoto},
    };
    // The shot is copied into the factory because the local table is gone by the time a screen is
    // asked for. Each request makes a new screen.
    for (const auto& [name, shot] : shots)
        registry.add({name, [shot = shot](const ScreenEnvironment&) {
                          return std::make_shared<ScoreShotScreen>(shot);
                      }});
}

} // namespace vesk::bramel
