// The set-list file menu and the title pane with the real manager over a temporary Documents folder:
// what each page does to the files and the current set list, what it shows, and how it closes.
#include "app/setlists/BramelFileMenuViewController.h"
#include "app/setlists/BramelSetListTitleViewController.h"
#include "app/setlists/SetListDocumentScreens.h"
#include "platform/foundation/Locale.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/app/content/DocumentsTestSupport.h"
#include "tests/app/setlists/SetListTestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace orvane::platform::ui;
using orvane::testing::UiTestClock;
using orvane::testsupport::SetListHome;
using vesk::bramel::BramelFileMenuViewController;
using vesk::bramel::BramelSetListDataManager;

// The menu presented as the main window's file button presents it.
struct MenuScreen {
    // Members are built in the order they are declared, so the root controller already exists when
    // this body puts it into the window. The root is laid out first because its view is the anchor
    // the popover is then given.
    explicit MenuScreen(BramelSetListDataManager& manager)
        : window(std::make_shared<Window>(Rect(0, 0, 1024, 768))),
          nav(vesk::bramel::makeSetListFileMenu(manager)) {
        window->setRootViewController(root);
        window->prepareForDisplay();
        nav->popoverPresentation().sourceView = root->view();
        nav->popoverPresentation().sourceRect = {20, 20, 40, 30};
        EXPECT_TRUE(root->present(nav));
        // Half a second of stepped time covers the presentation, and the second layout settles the
        // frames before a test reads them. Nothing here waits on real time.
        clock.advance(0.5);
        window->prepareForDisplay();
    }
    // The menu is the first controller of the navigation stack, so this still finds it while a
    // dialog or the picker lies on top. The cast is unchecked and relies on makeSetListFileMenu
    // putting that controller at the front.
    BramelFileMenuViewController& menu() const {
        return static_cast<BramelFileMenuViewController&>(*nav->viewControllers().front());
    }
    ViewController* top() const { return nav->topViewController(); }
    // Casting to a reference throws std::bad_cast when another page is on top, so a wrong page
    // ends the test here instead of being read as T.
    template <typename T> T& page() const { return dynamic_cast<T&>(*nav->topViewController()); }
    bool closed() const { return root->presentedViewController() == nullptr; }
    // Alerts are looked for on the navigation controller, not on the root that presents the menu.
    // The result is null both when nothing is presented and when what is presented is no alert, so
    // tests assert on it before using it.
    AlertController* alert() const { return dynamic_cast<AlertController*>(nav->presentedViewController()); }
    void settle() {
        clock.advance(0.6);
        window->prepareForDisplay();
    }

    // Declared first so that it is built before the window and the controllers and destroyed after
    // them.
    UiTestClock clock;
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
    std::shared_ptr<orvane::platform::ui::NavigationController> nav;
};

// Puts the process-wide language list back on leaving the scope, also when a failed ASSERT returns
// early. The tests declare it before the MenuScreen, so the menu is built, and later destroyed,
// under the chosen language.
class ScopedLanguages {
public:
    // The old list is read in the initializer, before the body replaces it.
    explicit ScopedLanguages(std::vector<std::string> languages)
        : saved_(orvane::platform::foundation::Locale::preferredLanguages()) {
        orvane::platform::foundation::Locale::setPreferredLanguages(languages);
    }
    ~ScopedLanguages() { orvane::platform::foundation::Locale::setPreferredLanguages(saved_); }

private:
    std::vector<std::string> saved_;
};

// Works for the device idiom as ScopedLanguages does for the languages, and likewise has to be
// declared before the screen it is meant for.
class ScopedIdiom {
public:
    explicit ScopedIdiom(UserInterfaceIdiom idiom) : saved_(Device::idiom()) { Device::setIdiom(idiom); }
    ~ScopedIdiom() { Device::setIdiom(saved_); }

private:
    UserInterfaceIdiom saved_;
};

using orvane::testsupport::UnwritableFolder;

// Lists every entry of the folder, whatever its extension, so a stray or half-written file shows
// up in a comparison too. The names are sorted because a directory iterator gives no fixed order.
std::vector<std::string> documentNames(const SetListHome& home) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(home.home / "Documents"))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> songTitles(const BramelSetListDataManager& manager) {
    std::vector<std::string> titles;
    // A song without a title yields "?" instead of being skipped, so the list keeps one entry for
    // each song ID and a gap is visible in the comparison.
    for (auto id : manager.songIDsSortedWithSongOrder())
        titles.push_back(manager.songTitleWithSongID(id).value_or("?"));
    return titles;
}

// Both languages run through the same checks, so the title "Set List" is expected to stay English
// while the four button titles change. The sizes must not depend on the language either.
TEST(FileMenu, ButtonsInEitherLanguageAndTheirPlaces) {
    SetListHome home;
    auto manager = home.makeManager();
    for (const auto& [language, titles] :
         {std::pair<std::string, std::vector<std::string>>{"en-US", {"New", "Open", "Save", "Save As"}},
          std::pair<std::string, std::vector<std::string>>{"ja-JP",
                                                           {"新規", "開く", "保存", "別名で保存"}}}) {
        ScopedLanguages languages({language});
        MenuScreen screen(*manager);
        EXPECT_EQ(screen.menu().title(), "Set List");
        EXPECT_EQ(screen.menu().preferredContentSize(), (Size{160, 204}));
        EXPECT_EQ(screen.nav->preferredContentSize(), (Size{160, 204 + NavigationController::kBarHeight}));
        ASSERT_EQ(screen.menu().buttons().size(), 4u);
        // Each button is 50 points high and starts 51 below the one before: 0, 51, 102 and 153.
        // The last ends at 203, which leaves one point of the content height of 204.
        for (std::size_t n = 0; n < 4; ++n) {
            const auto& b = screen.menu().buttons()[n];
            EXPECT_EQ(b->displayedText(), titles[n]);
            EXPECT_DOUBLE_EQ(b->frame().minY(), 51.0 * double(n));
            EXPECT_DOUBLE_EQ(b->frame().height(), 50);
        }
    }
}

// A saved set list already holds the name "New Set List", so New has to move on to "New Set List -
// 1". The set list it makes lives in the manager alone until it is saved.
TEST(FileMenu, NewFillsThePresetSongsUnderAFreeNameWithoutAFile) {
    SetListHome home;
    auto manager = home.makeManager();
    manager->createNewSetListWithTitle("New Set List");
    ASSERT_TRUE(manager->saveRecord());
    MenuScreen screen(*manager);
    screen.menu().onNewButtonTouchUp();
    screen.settle();
    auto& dialog = screen.page<vesk::bramel::BramelFileNewDialogViewController>();
    EXPECT_EQ(dialog.title(), "New");
    EXPECT_EQ(dialog.preferredContentSize(), (Size{380, 109}));
    // The field offers the plain name although a file of that name exists; the suffix appears in
    // the manager's title after OK.
    EXPECT_EQ(dialog.textFieldTitle()->text(), "New Set List");
    // Return does nothing in New.
    EXPECT_FALSE(dialog.shouldReturn(*dialog.textFieldTitle()));
    EXPECT_FALSE(screen.closed());

    // Goes through the button's own action, so the wiring of OK is tested along with its handler.
    dialog.okButton()->sendActions(ControlEvent::TouchUpInside);
    screen.settle();
    EXPECT_EQ(manager->currentSetListTitle(), "New Set List - 1");
    EXPECT_EQ(songTitles(*manager),
              (std::vector<std::string>{"Song 1", "Song 2", "Song 3", "Song 4", "Song 5"}));
    // The one file is that of the set list saved at the start. A second entry would mean that New
    // had written to disk.
    EXPECT_EQ(documentNames(home), (std::vector<std::string>{"New Set List.mdsl"}));
    EXPECT_TRUE(screen.closed());
}

// The passes build on each other. With "Gig.mdsl" on disk the first Save As must use "Gig - 1";
// with both names taken the second must use "Gig - 2". The expected names therefore hold for this
// order of languages.
TEST(FileMenu, SaveAsShowsTheNameUsedAndSaveClosesTheMenu) {
    SetListHome home;
    auto manager = home.makeManager();
    manager->createNewSetListWithTitle("Gig");
    ASSERT_TRUE(manager->saveRecord());
    // The loop variable is a std::string, so the comparisons with == below compare text and not
    // pointers to literals.
    for (const std::string language : {"en-US", "ja-JP"}) {
        ScopedLanguages languages({language});
        MenuScreen screen(*manager);
        screen.menu().onSaveAsButtonTouchUp();
        screen.settle();
        auto& dialog = screen.page<vesk::bramel::BramelFileSaveAsDialogViewController>();
        EXPECT_EQ(dialog.textFieldTitle()->text(), manager->currentSetListTitle());
        const std::string expected = language == "en-US" ? "Gig - 1" : "Gig - 2";
        dialog.onButtonOKTouchUp();
        ASSERT_NE(screen.alert(), nullptr);
        EXPECT_EQ(screen.alert()->title(), language == "ja-JP" ? "保存されました" : "Save completed");
        EXPECT_EQ(screen.alert()->message(), expected);
        EXPECT_TRUE(fs::exists(home.documentsPath(expected + ".mdsl")));
        EXPECT_EQ(screen.alert()->actionButtons().front()->displayedText(), "OK");
        // Answering the alert is what lets the menu go; the check after it expects the whole
        // popover to be closed, not just the dialog.
        screen.alert()->performAction(0);
        screen.settle();
        EXPECT_TRUE(screen.closed());
    }

    MenuScreen screen(*manager);
    // Save writes to the file of the current set list, which after the loop is the last copy.
    // Finding the new song title in "Gig - 2.mdsl" shows that the current set list moved with Save
    // As.
    manager->setSongTitle(manager->currentSongID(), "Changed");
    screen.menu().onSaveButtonTouchUp();
    screen.settle();
    EXPECT_TRUE(screen.closed());
    const std::string saved = orvane::testing::readTextFile(home.documentsPath("Gig - 2.mdsl"));
    EXPECT_NE(saved.find("Changed"), std::string::npos);
}

// Nothing has been saved for "Gig" when the writes fail, so the Documents folder starts empty and
// must still be empty at the end.
TEST(FileMenu, FailedWritesShowWhyAndKeepTheDialogOpen) {
    SetListHome home;
    auto manager = home.makeManager();
    manager->createNewSetListWithTitle("Gig");
    MenuScreen screen(*manager);
    {
        // The inner block limits the lock to the one write attempt, so it has ended before an
        // ASSERT below can leave the test.
        UnwritableFolder lock(home.home / "Documents");
        screen.menu().onSaveButtonTouchUp();
    }
    ASSERT_NE(screen.alert(), nullptr);
    EXPECT_EQ(screen.alert()->title(), "Save Failed");
    screen.alert()->performAction(0);
    screen.settle();
    EXPECT_FALSE(screen.closed());

    screen.menu().onSaveAsButtonTouchUp();
    screen.settle();
    auto& dialog = screen.page<vesk::bramel::BramelFileSaveAsDialogViewController>();
    // A different name from the current title lets the later checks tell the two apart: the alert
    // must speak of "Tour", while the manager must still be at "Gig".
    dialog.textFieldTitle()->setText("Tour");
    {
        UnwritableFolder lock(home.home / "Documents");
        dialog.onButtonOKTouchUp();
    }
    ASSERT_NE(screen.alert(), nullptr);
    EXPECT_EQ(screen.alert()->title(), "Save Failed");
    EXPECT_NE(screen.alert()->message().find("Tour"), std::string::npos);
    screen.alert()->performAction(0);
    screen.settle();
    EXPECT_FALSE(screen.closed());
    // Compares addresses: the same dialog object must still be on top, not a new one pushed in its
    // place.
    EXPECT_EQ(screen.top(), &dialog);
    EXPECT_EQ(manager->currentSetListTitle(), "Gig");
    // The listing takes in every entry, so this also rules out a partial or temporary file left by
    // a failed write.
    EXPECT_TRUE(documentNames(home).empty());
}

// On a pad, Return must be refused and save nothing; on a phone it does the work of OK. Each pass
// types its own name, so the final listing shows which of them wrote a file.
TEST(FileMenu, ReturnInSaveAsActsOnPhonesOnly) {
    SetListHome home;
    auto manager = home.makeManager();
    manager->createNewSetListWithTitle("Gig");
    for (const auto idiom : {UserInterfaceIdiom::Pad, UserInterfaceIdiom::Phone}) {
        ScopedIdiom scoped(idiom);
        MenuScreen screen(*manager);
        screen.menu().onSaveAsButtonTouchUp();
        screen.settle();
        auto& dialog = screen.page<vesk::bramel::BramelFileSaveAsDialogViewController>();
        dialog.textFieldTitle()->setText(idiom == UserInterfaceIdiom::Phone ? "Phone" : "Pad");
        // The alert is checked without settling in between, so on a phone the save and its alert
        // have to happen within this call.
        const bool accepted = dialog.shouldReturn(*dialog.textFieldTitle());
        EXPECT_EQ(accepted, idiom == UserInterfaceIdiom::Phone);
        EXPECT_EQ(screen.alert() != nullptr, idiom == UserInterfaceIdiom::Phone);
    }
    EXPECT_EQ(documentNames(home), (std::vector<std::string>{"Phone.mdsl"}));
}

// The field holds three spaces, not an empty text, so the title must be judged by what remains
// without the blanks. The replacement has to reach both the alert and the file name.
TEST(FileMenu, BlankTitlesBecomeUntitled) {
    SetListHome home;
    auto manager = home.makeManager();
    MenuScreen screen(*manager);
    screen.menu().onSaveAsButtonTouchUp();
    screen.settle();
    auto& dialog = screen.page<vesk::bramel::BramelFileSaveAsDialogViewController>();
    dialog.textFieldTitle()->setText("   ");
    dialog.onButtonOKTouchUp();
    ASSERT_NE(screen.alert(), nullptr);
    EXPECT_EQ(screen.alert()->message(), "Untitled");
    EXPECT_EQ(documentNames(home), (std::vector<std::string>{"Untitled.mdsl"}));
}

TEST(FileMenu, OpenPushesTheEditablePickerAndOpensTheChosenFile) {
    SetListHome home;
    auto manager = home.makeManager();
    manager->createNewSetListWithTitle("Gig");
    ASSERT_TRUE(manager->saveRecord());
    // "Other" becomes current but is never saved, so it has no file and the picker lists one row.
    // Opening "Gig" over it raises no question either: a new set list without edits does not count
    // as unsaved.
    manager->createNewSetListWithTitle("Other");
    MenuScreen screen(*manager);
    screen.menu().onOpenButtonTouchUp();
    screen.settle();
    auto& picker = screen.page<vesk::morv::BramelDocumentPicker>();
    EXPECT_EQ(picker.title(), "Open");
    EXPECT_TRUE(picker.hideFolderButton());
    EXPECT_EQ(picker.navigationItem().rightItem, nullptr);
    EXPECT_TRUE(picker.enableEdit());
    ASSERT_EQ(picker.datasource().count(), 1);
    picker.selectRowAt(0);
    screen.settle();
    EXPECT_EQ(manager->currentSetListTitle(), "Gig");
    EXPECT_TRUE(screen.closed());
}

// A failed open must leave the manager as it was, with both the title and the songs of "Gig"
// unchanged.
TEST(FileMenu, AFileThatIsNoSetListIsNamedInAnAlertAndNothingChanges) {
    SetListHome home;
    auto manager = home.makeManager();
    manager->createNewSetListWithTitle("Gig");
    ASSERT_TRUE(manager->saveRecord());
    {
        // The block closes the stream, so the text is on disk in full before the menu tries to
        // read it.
        std::ofstream out(home.documentsPath("Broken.mdsl"), std::ios::binary);
        // Starts as a property list with a Songs dictionary and breaks off inside the first song's
        // key. It gets past a look at the beginning and fails when parsed.
        out << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Songs</key><dict><key>1";
    }
    MenuScreen screen(*manager);
    screen.menu().onOpenButtonTouchUp();
    screen.settle();
    // Hands the URL to the menu directly, as a choice in the picker would, without having to find
    // the file's row first.
    screen.menu().didSelectedItemUrl(home.documentsPath("Broken.mdsl"));
    screen.settle();
    ASSERT_NE(screen.alert(), nullptr);
    EXPECT_EQ(screen.alert()->title(), BramelFileMenuViewController::kOpenFailedTitle);
    EXPECT_NE(screen.alert()->message().find("\"Broken.mdsl\""), std::string::npos)
        << screen.alert()->message();
    EXPECT_EQ(manager->currentSetListTitle(), "Gig");
    // A set list made through the manager has a single song called "Untitled", unlike the five
    // preset songs of the menu's New.
    EXPECT_EQ(songTitles(*manager), (std::vector<std::string>{"Untitled"}));
    EXPECT_FALSE(screen.closed()) << "the picker stays for another choice";
}

// Each case gets its own home folder and manager, so no file or edit carries over to the next. A
// failed ASSERT leaves the whole test, and the cases after it then do not run.
TEST(FileMenu, OpenAndNewOverUnsavedEditsAskToSaveDiscardOrCancel) {
    // The order matters: the value is used as an index into the list of button titles further
    // down.
    enum class Answer { Save, DontSave, Cancel };
    struct Case {
        const char* what;
        bool open; // else New
        Answer answer;
    };
    const Case cases[] = {
        {"open, save", true, Answer::Save},           {"open, don't save", true, Answer::DontSave},
        {"open, cancel", true, Answer::Cancel},       {"new, save", false, Answer::Save},
        {"new, don't save", false, Answer::DontSave}, {"new, cancel", false, Answer::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetListHome home;
        auto manager = home.makeManager();
        manager->createNewSetListWithTitle("Other");
        ASSERT_TRUE(manager->saveRecord());
        manager->createNewSetListWithTitle("Gig");
        ASSERT_TRUE(manager->saveRecord());
        // Both set lists are on disk by now, so this edit is the one unsaved change and the sole
        // reason for the question.
        manager->setSongTitle(1, "Edited");
        MenuScreen screen(*manager);
        if (c.open) {
            screen.menu().onOpenButtonTouchUp();
            screen.settle();
            screen.menu().didSelectedItemUrl(home.documentsPath("Other.mdsl"));
        } else {
            screen.menu().onNewButtonTouchUp();
            screen.settle();
            // New asks after its dialog's OK, not on entering the page, so the dialog has to be
            // confirmed before an alert can be expected.
            screen.page<vesk::bramel::BramelFileNewDialogViewController>().okButton()->sendActions(
                ControlEvent::TouchUpInside);
        }
        screen.settle();
        AlertController* alert = screen.alert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), BramelFileMenuViewController::kUnsavedTitle);
        EXPECT_NE(alert->message().find("\"Gig\""), std::string::npos) << alert->message();
        EXPECT_EQ(manager->songTitleWithSongID(1), "Edited") << "nothing happens before the answer";
        const std::vector<std::string> answers{"Save", "Don't Save", "Cancel"};
        std::size_t index = 0;
        // Finds the button by its title, so the order of buttons in the alert is free to change. A
        // missing title stops the loop at the end, and the ASSERT below catches it before an
        // action is performed.
        while (index < alert->actions().size() &&
               alert->actions()[index].title != answers[std::size_t(c.answer)])
            ++index;
        ASSERT_LT(index, alert->actions().size());
        alert->performAction(index);
        screen.settle();
        // The file of "Gig" holds the edit only after Save.
        const auto reread = vesk::bramel::BramelSetListRecord::initWithURL(home.documentsPath("Gig.mdsl"));
        const auto* title = reread.getSongInformation(1, vesk::bramel::SongKeySongTitle);
        ASSERT_NE(title, nullptr);
        // The stored value may be of another type, so the pointer is checked before the text is
        // compared. The result must be true for Save and false for the two other answers.
        EXPECT_EQ(title->getIf<std::string>() != nullptr && *title->getIf<std::string>() == "Edited",
                  c.answer == Answer::Save);
        if (c.answer == Answer::Cancel) {
            EXPECT_EQ(manager->currentSetListTitle(), "Gig");
            EXPECT_EQ(manager->songTitleWithSongID(1), "Edited");
            EXPECT_FALSE(screen.closed());
        } else {
            // "New Set List" carries no suffix here because no file of that name exists in this
            // home folder.
            EXPECT_EQ(manager->currentSetListTitle(), c.open ? "Other" : "New Set List");
            EXPECT_TRUE(screen.closed());
        }
    }
}

// ---- Title pane ----

struct TitleScreen {
    // The pane itself is the window's root, so it fills all 1024 by 768 points. The tests pass the
    // home's notification centre, and the label is expected to change without the test calling the
    // pane.
    TitleScreen(BramelSetListDataManager& manager, orvane::platform::foundation::NotificationCenter& center)
        : window(std::make_shared<Window>(Rect(0, 0, 1024, 768))),
          pane(std::make_shared<vesk::bramel::BramelSetListTitleViewController>(manager, center)) {
        window->setRootViewController(pane);
        window->prepareForDisplay();
    }
    UiTestClock clock;
    std::shared_ptr<Window> window;
    std::shared_ptr<vesk::bramel::BramelSetListTitleViewController> pane;
};

TEST(SetListTitle, ShowsTheTitleAndFollowsSavesAndOpens) {
    SetListHome home;
    auto manager = home.makeManager();
    manager->createNewSetListWithTitle("Gig");
    TitleScreen screen(*manager, home.center);
    EXPECT_EQ(screen.pane->labelSetlistTitle().text(), "Gig");
    // The label keeps 16 points free on either side, so it is 992 wide. Its 48 points are centred
    // on the height: 384 - 24 = 360 down to 408.
    EXPECT_EQ(screen.pane->frameLabelSetlistTitle(), (Rect{16, 768.0 / 2 - 24, 1024 - 32, 48}));
    ASSERT_TRUE(manager->saveAsSetListWithTitle("Tour"));
    EXPECT_EQ(screen.pane->labelSetlistTitle().text(), "Tour");
    // This test writes no "Other.mdsl", yet the title must become "Other": it comes from the name
    // in the URL. The label is read at once, without a step of the clock.
    manager->changeCurrentSetListWithURL(home.documentsPath("Other.mdsl"));
    EXPECT_EQ(screen.pane->labelSetlistTitle().text(), "Other");
}

// "Tour" is the current set list, and "Gig" is there to be the taken name in the second half.
TEST(SetListTitle, RenameOnlyWhenTheTextDiffers) {
    SetListHome home;
    auto manager = home.makeManager();
    manager->createNewSetListWithTitle("Gig");
    ASSERT_TRUE(manager->saveRecord());
    manager->createNewSetListWithTitle("Tour");
    ASSERT_TRUE(manager->saveRecord());
    TitleScreen screen(*manager, home.center);

    // Unchanged: no file touched, nothing posted, the popover closes.
    const auto before = fs::last_write_time(home.documentsPath("Tour.mdsl"));
    // Drops the notices from the set-up, so that anything found later was posted by the confirmed
    // but unchanged rename.
    home.posted.clear();
    screen.pane->onSetListTitleTapGesturesRecognized();
    auto popover = screen.pane->renamePopoverVc();
    ASSERT_TRUE(popover);
    screen.clock.advance(0.5);
    EXPECT_EQ(popover->textFieldTitle()->text(), "Tour");
    EXPECT_EQ(popover->popoverPresentation().permittedArrowDirections, ArrowDirection::Left);
    popover->okButton()->sendActions(ControlEvent::TouchUpInside);
    screen.clock.advance(0.5);
    EXPECT_EQ(screen.pane->presentedViewController(), nullptr);
    EXPECT_EQ(documentNames(home), (std::vector<std::string>{"Gig.mdsl", "Tour.mdsl"}));
    EXPECT_EQ(fs::last_write_time(home.documentsPath("Tour.mdsl")), before);
    EXPECT_TRUE(home.posted.empty());
    // Lets go of the test's own reference. The pane must then have nothing left to return, so it
    // may not keep a closed popover alive.
    popover.reset();
    EXPECT_FALSE(screen.pane->renamePopoverVc());

    // Onto a taken name: " - 1", the old file goes, the label follows.
    screen.pane->onSetListTitleTapGesturesRecognized();
    popover = screen.pane->renamePopoverVc();
    ASSERT_TRUE(popover);
    // "Gig.mdsl" exists, so the rename has to settle on "Gig - 1". "Tour.mdsl" must vanish, while
    // "Gig.mdsl" stays beside the renamed file.
    popover->textFieldTitle()->setText("Gig");
    popover->onButtonOKTouchUp();
    screen.clock.advance(0.5);
    EXPECT_EQ(manager->currentSetListTitle(), "Gig - 1");
    EXPECT_EQ(documentNames(home), (std::vector<std::string>{"Gig - 1.mdsl", "Gig.mdsl"}));
    EXPECT_EQ(screen.pane->labelSetlistTitle().text(), "Gig - 1");
}

} // namespace
