// The document picker, the name dialog and the content loader in a window on the stepped clock: what
// they list, what they hand their delegates, and what a failed import or delete shows.
#include "app/content/BramelDocumentPicker.h"
#include "app/content/MakeNameViewController.h"
#include "app/content/PXMockPindleContentLoaderViewController.h"
#include "platform/foundation/FoundationConstants.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/app/content/DocumentsTestSupport.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace orvane::platform::ui;
using orvane::testing::readTextFile;
using orvane::testing::TemporaryDirectory;
using orvane::testing::UiTestClock;
using orvane::testing::writeTextFile;
using vesk::morv::BramelDocumentPicker;
using vesk::morv::FileInDocumentsManagedContext;
using vesk::morv::MakeNameViewController;
using vesk::morv::PXMockPindleContentLoaderViewController;

// home is declared before env because members are built in declaration order and env's value is
// computed from home's path; swapped, the initializer would read an object that does not exist
// yet. The folder itself is created in the constructor body, so a test starts with an empty
// Documents folder.
struct Documents {
    Documents() : env(orvane::platform::foundation::kEnvDocumentsDir, (home / "Documents").string()) {
        fs::create_directories(home / "Documents");
    }
    fs::path operator/(const std::string& name) const { return home / "Documents" / name; }
    // The default-made {} is the end iterator. The walk is not recursive, so a folder inside
    // Documents counts as one entry whatever it holds.
    long count() const { return std::distance(fs::directory_iterator(home / "Documents"), {}); }
    TemporaryDirectory home;
    orvane::testing::ScopedEnvironment env;
};

// A window showing `root` inside a navigation controller.
struct Screen {
    // The clock is the first member, so it is built before the controller and the window and
    // destroyed after them. A test therefore keeps the Screen alive for as long as it looks at the
    // screen's views.
    explicit Screen(std::shared_ptr<ViewController> root)
        : nav(std::make_shared<NavigationController>(root)),
          window(std::make_shared<Window>(Rect(0, 0, 1024, 768))) {
        window->setRootViewController(nav);
        window->prepareForDisplay();
    }
    // The cast gives null both when nothing is presented and when the presented controller is of
    // another kind, such as the file dialog. Null here means "no alert", not "nothing on top".
    AlertController* alert() const { return dynamic_cast<AlertController*>(nav->presentedViewController()); }
    UiTestClock clock;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<Window> window;
};

// Stands in for the owner of the picker: it keeps the handed-over paths in order, so a test can
// check both what was reported and that nothing was. The types list is what the folder button asks
// for before it opens the dialog.
struct PickerAnswers : vesk::morv::BramelDocumentPickerDelegate {
    std::vector<fs::path> chosen;
    std::vector<std::string> types{"com.adobe.pdf"};
    void didSelectedItemUrl(const fs::path& url) override { chosen.push_back(url); }
    std::vector<std::string> importableDocumentTypes() override { return types; }
};

using orvane::testsupport::UnwritableFolder;

// Reads what the table displays rather than its data source. Each row is scrolled to and laid out
// first, since a row outside the visible area may have no cell. A row that still has none is left
// out, so a comparison with the expected list fails on its length.
std::vector<std::string> rowTexts(TableView& table) {
    std::vector<std::string> texts;
    for (long row = 0; row < table.numberOfRows(0); ++row) {
        table.scrollToRow({0, row}, ScrollPosition::None, false);
        table.layoutSubviews();
        if (auto cell = table.cellForRow({0, row}))
            texts.push_back(cell->textLabel().text());
    }
    return texts;
}

// Swipes the row to the left as a finger does; true when it offers actions.
bool swipeOffersActions(Screen& screen, TableView& table, long row) {
    // The driver works on the window, so the row's rectangle is converted from table coordinates
    // before any point is taken from it.
    orvane::testing::TouchDriver touch(*screen.window, screen.clock);
    const Rect r = table.convertRect(table.rectForRow({0, row}), nullptr);
    const double y = r.midY();
    touch.down({r.maxX() - 20, y});
    // The finger starts 20 points from the right edge and moves in eight steps of 25, which is 200
    // points. The last move is at maxX - 220, exactly where the finger is lifted, so the release
    // adds no jump.
    for (int i = 1; i <= 8; ++i)
        touch.move({r.maxX() - 20 - 25.0 * i, y});
    touch.up({r.maxX() - 220, y});
    // Time stands still on the stepped clock, so the half second in which the row settles has to
    // be given by hand before the table is asked about it.
    screen.clock.advance(0.5);
    return table.swipedRow().has_value() && !table.swipeActionButtons().empty();
}

// The three files cover the filter: "a.txt" matches, "B.TXT" matches although its extension is in
// capitals, and "a.pdf" is left out. The rest of the test works on the two rows that remain.
TEST(DocumentPicker, ListsItsExtensionsByNameAndDeletesOnlyWhenEditing) {
    Documents docs;
    writeTextFile(docs / "a.txt", "a");
    writeTextFile(docs / "B.TXT", "b");
    writeTextFile(docs / "a.pdf", "p");
    auto picker = std::make_shared<BramelDocumentPicker>(std::vector<std::string>{"txt"});
    auto answers = std::make_shared<PickerAnswers>();
    picker->setDelegate(answers);
    Screen screen(picker);
    TableView& table = picker->tableView();
    // Capitals sort before small letters here, as 'B' is 0x42 and 'a' is 0x61, so "B" is row 0.
    // The swipe and the delete below rely on that order.
    EXPECT_EQ(rowTexts(table), (std::vector<std::string>{"B", "a"}));
    ASSERT_TRUE(picker->existsFilesInDocument());
    auto cell = table.cellForRow({0, 0});
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->detailTextLabel().text().empty());

    // Without editing a swipe offers nothing.
    EXPECT_FALSE(swipeOffersActions(screen, table, 0));
    picker->setEnableEdit(true);
    ASSERT_TRUE(swipeOffersActions(screen, table, 0));
    // The button is fired through its control event, the way a touch would do it, so the wiring
    // from the action to the delete is tested along with the delete.
    table.swipeActionButtons().front()->sendActions(ControlEvent::TouchUpInside);
    screen.clock.advance(0.5);
    EXPECT_FALSE(fs::exists(docs / "B.TXT"));
    EXPECT_EQ(rowTexts(table), (std::vector<std::string>{"a"}));

    // A tap hands the file over and leaves no selection.
    picker->selectRowAt(0);
    EXPECT_EQ(answers->chosen, (std::vector<fs::path>{docs / "a.txt"}));
    EXPECT_FALSE(table.indexPathForSelectedRow().has_value());
}

TEST(DocumentPicker, HeaderShowsWhenEmptyAndTheFolderButtonFollowsItsFlag) {
    Documents docs;
    auto hidden = std::make_shared<BramelDocumentPicker>(std::vector<std::string>{"mdsl"});
    // The flag is set before the Screen loads the view here, while the second picker below changes
    // it with the view already on screen. Both orders have to give the same button state.
    hidden->setHideFolderButton(true);
    Screen screen(hidden);
    EXPECT_FALSE(hidden->existsFilesInDocument());
    EXPECT_EQ(hidden->tableView().numberOfSections(), 1);
    // With no file to list, the table still has its one section, and a header of some height is
    // what the user sees instead of rows.
    EXPECT_GT(hidden->tableView().rectForHeader(0).height(), 0);
    EXPECT_EQ(hidden->navigationItem().rightItem, nullptr);

    auto shown = std::make_shared<BramelDocumentPicker>(std::vector<std::string>{"pdf"});
    Screen other(shown);
    ASSERT_NE(shown->navigationItem().rightItem, nullptr);
    shown->setHideFolderButton(true);
    EXPECT_EQ(shown->navigationItem().rightItem, nullptr);
    shown->setHideFolderButton(false);
    EXPECT_NE(shown->navigationItem().rightItem, nullptr);

    // The folder button opens the file dialog for the delegate's types, at home; it goes up from there
    // to the top of the file system, and into another folder.
    auto answers = std::make_shared<PickerAnswers>();
    shown->setDelegate(answers);
    TemporaryDirectory elsewhere;
    writeTextFile(elsewhere / "score.pdf", "score");
    // The dialog takes its first folder from HOME, so the variable must be set before the button
    // is pushed. Without it the walk would begin in the home folder of whoever runs the tests.
    const orvane::testing::ScopedEnvironment home("HOME", (docs.home / "Documents").string());
    shown->folderButtonPushed();
    auto* dialog = dynamic_cast<FileDialogController*>(other.nav->presentedViewController());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->currentFolder(), fs::canonical(docs.home / "Documents"));
    // Entry 0 is ".." as long as there is a parent, so activating it climbs one level each time.
    // At "/" the entry is missing and the loop ends.
    while (!dialog->entries().empty() && dialog->entries().front() == "..")
        dialog->activateEntry(0);
    EXPECT_EQ(dialog->currentFolder(), fs::path("/"));
    // The path is made canonical because the dialog reports canonical folders and a temporary path
    // may run through symbolic links. relative_path() drops the leading "/", leaving one component
    // per level to open. Folder entries end in "/", hence the suffix in the search.
    for (const fs::path& part : fs::canonical(elsewhere.path()).relative_path()) {
        const auto& entries = dialog->entries();
        const auto at = std::find(entries.begin(), entries.end(), part.string() + "/");
        ASSERT_NE(at, entries.end()) << part << " in " << dialog->currentFolder();
        // The index is worked out before the call, as entries refers to the dialog's own list and
        // opening a folder replaces what is listed.
        dialog->activateEntry(std::size_t(at - entries.begin()));
    }
    EXPECT_EQ(dialog->currentFolder(), fs::canonical(elsewhere.path()));
    EXPECT_EQ(dialog->entries().back(), "score.pdf");
    // Activating a file entry picks it without leaving the folder, and confirm() then hands it
    // over. The content is compared rather than the path, because the delegate gets the file under
    // the name the import gave it.
    dialog->activateEntry(dialog->entries().size() - 1);
    EXPECT_TRUE(dialog->confirm());
    ASSERT_EQ(answers->chosen.size(), 1u);
    EXPECT_EQ(readTextFile(answers->chosen.front()), "score");
    EXPECT_EQ(BramelDocumentPicker::extensionForDocumentType("public.plain-text"), "txt");
    EXPECT_EQ(BramelDocumentPicker::extensionForDocumentType("com.adobe.pdf"), "pdf");
}

// Two names are already taken, "score.pdf" and "score 1.pdf", so the free name is found by
// counting up to "score 2.pdf". The existing files are read again afterwards to show that neither
// was overwritten.
TEST(DocumentPicker, ImportTakesAFreeNameAndReportsTheCopy) {
    Documents docs;
    TemporaryDirectory outside;
    writeTextFile(outside / "score.pdf", "new");
    writeTextFile(outside / "other.pdf", "other");
    writeTextFile(docs / "score.pdf", "first");
    writeTextFile(docs / "score 1.pdf", "second");
    auto picker = std::make_shared<BramelDocumentPicker>(std::vector<std::string>{"pdf"});
    auto answers = std::make_shared<PickerAnswers>();
    picker->setDelegate(answers);
    Screen screen(picker);

    // Only the first of several picks counts.
    picker->importPickedURLs({outside / "score.pdf", outside / "other.pdf"});
    EXPECT_EQ(answers->chosen, (std::vector<fs::path>{docs / "score 2.pdf"}));
    EXPECT_EQ(readTextFile(docs / "score 2.pdf"), "new");
    EXPECT_EQ(readTextFile(docs / "score.pdf"), "first");
    EXPECT_EQ(readTextFile(docs / "score 1.pdf"), "second");
    EXPECT_FALSE(fs::exists(docs / "other.pdf"));
    // The full file names are compared, extension included: in "score 1.pdf" the sixth character
    // is a space (0x20), in "score.pdf" it is a dot (0x2E). That is why the plain "score" comes
    // last, although it is the shortest text.
    EXPECT_EQ(rowTexts(picker->tableView()), (std::vector<std::string>{"score 1", "score 2", "score"}));

    // Gone before the import: nothing at all.
    picker->importPickedURLs({outside / "gone.pdf"});
    EXPECT_EQ(answers->chosen.size(), 1u);
    EXPECT_EQ(screen.alert(), nullptr);
}

TEST(DocumentPicker, ImportIntoReadOnlyDocumentsAlertsAndReportsNothing) {
    Documents docs;
    TemporaryDirectory outside;
    writeTextFile(outside / "score.pdf", "new");
    auto picker = std::make_shared<BramelDocumentPicker>(std::vector<std::string>{"pdf"});
    auto answers = std::make_shared<PickerAnswers>();
    picker->setDelegate(answers);
    Screen screen(picker);
    {
        // The inner block restores the folder's rights and the file size limit before anything is
        // checked, so the limit covers the import and nothing else.
        UnwritableFolder lock(docs.home / "Documents");
        picker->importPickedURLs({outside / "score.pdf"});
    }
    EXPECT_TRUE(answers->chosen.empty());
    // For the superuser the read-only mode does not stop a file from being created, only its
    // growth fails. A count of 0 therefore also shows that no empty file is left behind by the
    // broken copy.
    EXPECT_EQ(docs.count(), 0);
    ASSERT_NE(screen.alert(), nullptr);
    EXPECT_EQ(screen.alert()->title(), "Import Failed");
}

TEST(DocumentPicker, FailedDeleteAlertsAndShowsWhatIsOnDisk) {
    Documents docs;
    writeTextFile(docs / "a.txt", "a");
    writeTextFile(docs / "b.txt", "b");
    auto picker = std::make_shared<BramelDocumentPicker>(std::vector<std::string>{"txt"});
    picker->setEnableEdit(true);
    Screen screen(picker);
    // The row's file became a folder meanwhile: it cannot be deleted as a file.
    fs::remove(docs / "a.txt");
    // The subfolder makes "a.txt" a folder with content, which a plain remove refuses. An empty
    // folder could be removed like a file and the failure would not happen.
    fs::create_directories(docs / "a.txt" / "inside");
    picker->commitDeleteAt(0);
    EXPECT_TRUE(fs::is_directory(docs / "a.txt"));
    ASSERT_NE(screen.alert(), nullptr);
    EXPECT_EQ(screen.alert()->title(), "Delete Failed");
    // The picker lists the folder anew after the failure, and a folder named "a.txt" is not a
    // file, so its row goes although the delete did not work. The content loader behaves
    // differently, as its own delete test shows.
    EXPECT_EQ(rowTexts(picker->tableView()), (std::vector<std::string>{"b"}));
}

struct NameAnswers : vesk::morv::MakeNameViewControllerDelegate {
    std::vector<std::string> names;
    int cancels = 0;
    void makeNameViewNamedAs(MakeNameViewController&, const std::string& name) override {
        names.push_back(name);
    }
    void makeNameViewCancelButtonPushed(MakeNameViewController&) override { ++cancels; }
};

TEST(NameDialog, AnswersCutTheExtensionOnlyWhenAsked) {
    struct Case {
        const char* typed;
        bool ignore;
        const char* answer;
    };
    // The cut starts at the last dot, so "demo.mix 2" gives "demo" even with a space in the
    // extension. In "a.b/c" the dot stands before the slash and belongs to a folder part, so
    // nothing is cut.
    for (const Case& c :
         {Case{"song.wav", true, "song"}, Case{"demo.mix 2", true, "demo"}, Case{"song", true, "song"},
          Case{"song.wav", false, "song.wav"}, Case{"", true, ""}, Case{"a.b/c", true, "a.b/c"}}) {
        EXPECT_EQ(MakeNameViewController::answerFor(c.typed, c.ignore), c.answer) << c.typed;
    }
}

TEST(NameDialog, SaveAndDoneAnswerAndTheDialogStays) {
    // This way of creating the dialog turns the cutting on: the field shows "song.wav" in full
    // while the delegate gets "song".
    auto dialog = MakeNameViewController::initWithInitialName("song.wav");
    auto answers = std::make_shared<NameAnswers>();
    dialog->setDelegate(answers);
    Screen screen(dialog);
    EXPECT_EQ(screen.nav->barTitle(), "Save As");
    ASSERT_NE(dialog->nameField(), nullptr);
    EXPECT_EQ(dialog->nameField()->text(), "song.wav");
    EXPECT_TRUE(dialog->nameField()->isFirstResponder());

    dialog->saveButton()->sendActions(ControlEvent::TouchUpInside);
    // The key goes to the window, which passes it to the focused field. Return counts as a second
    // save, hence two equal names in the list.
    screen.window->dispatchKey({KeyInput::Key::Return, {}});
    EXPECT_EQ(answers->names, (std::vector<std::string>{"song", "song"}));
    EXPECT_EQ(dialog->nameField()->text(), "song.wav"); // no line break typed
    // The dialog does not close itself after an answer; leaving the screen is up to the delegate.
    EXPECT_EQ(screen.nav->topViewController(), dialog.get());

    dialog->nameField()->setText("");
    // An empty name is passed on like any other, so a delegate has to be ready to get one.
    dialog->saveButtonPushed();
    EXPECT_EQ(answers->names.back(), "");
    dialog->cancelButtonPushed();
    EXPECT_EQ(answers->cancels, 1);

    // Created plain, the extension stays and a title may be set.
    auto plain = std::make_shared<MakeNameViewController>();
    plain->setTitleString("Export");
    plain->setDelegate(answers);
    Screen second(plain);
    EXPECT_EQ(second.nav->barTitle(), "Export");
    plain->nameField()->setText("song.wav");
    plain->saveButtonPushed();
    EXPECT_EQ(answers->names.back(), "song.wav");
}

struct LoaderAnswers : vesk::morv::PXMockPindleContentLoaderDelegate {
    std::vector<std::string> paths;
    void loadViewFileSelected(PXMockPindleContentLoaderViewController&, const std::string& path) override {
        paths.push_back(path);
    }
};

TEST(ContentLoader, AsksBeforeLoadingAndOkReadsTheSelectedRow) {
    Documents docs;
    writeTextFile(docs / "a.prog", "a");
    writeTextFile(docs / "b.prog", "b");
    auto list = std::make_shared<FileInDocumentsManagedContext>(std::vector<std::string>{"prog"});
    list->fetch("", FileInDocumentsManagedContext::kSortByName);
    auto loader = std::make_shared<PXMockPindleContentLoaderViewController>();
    auto answers = std::make_shared<LoaderAnswers>();
    loader->setDatasource(list);
    loader->setDelegate(answers);
    Screen screen(loader);
    EXPECT_EQ(screen.nav->barTitle(), "Load File");
    EXPECT_EQ(rowTexts(loader->tableView()), (std::vector<std::string>{"a", "b"}));

    loader->selectRowAt(1);
    ASSERT_NE(screen.alert(), nullptr);
    EXPECT_EQ(screen.alert()->title(), "Import");
    EXPECT_EQ(screen.alert()->message(), "Sure to import this file?");
    screen.alert()->performAction(1); // Cancel
    screen.clock.advance(0.5);
    EXPECT_EQ(screen.alert(), nullptr);
    // Cancel leaves the row selected, unlike the document picker, which clears the selection after
    // a tap.
    EXPECT_EQ(loader->tableView().indexPathForSelectedRow(), (IndexPath{0, 1}));
    EXPECT_TRUE(answers->paths.empty());

    // Asked again for another row; OK reads the row selected at that moment.
    loader->selectRowAt(0);
    ASSERT_NE(screen.alert(), nullptr);
    // The alert was raised for row 0, then the selection moves to row 1 while it is still open. OK
    // reports "b.prog", which shows that the row is looked up when the button is pressed and not
    // remembered from the tap.
    loader->tableView().selectRow(IndexPath{0, 1}, false, ScrollPosition::None);
    screen.alert()->performAction(0);
    EXPECT_EQ(answers->paths, (std::vector<std::string>{(docs / "b.prog").string()}));
}

TEST(ContentLoader, DeletesRowsAndKeepsOnesThatCannotGo) {
    Documents docs;
    writeTextFile(docs / "a.prog", "a");
    writeTextFile(docs / "b.prog", "b");
    writeTextFile(docs / "c.prog", "c");
    auto list = std::make_shared<FileInDocumentsManagedContext>(std::vector<std::string>{"prog"});
    list->fetch("", FileInDocumentsManagedContext::kSortByName);
    auto loader = std::make_shared<PXMockPindleContentLoaderViewController>();
    loader->setDatasource(list);
    Screen screen(loader);
    loader->commitDeleteAt(1);
    EXPECT_FALSE(fs::exists(docs / "b.prog"));
    EXPECT_EQ(rowTexts(loader->tableView()), (std::vector<std::string>{"a", "c"}));

    fs::remove(docs / "a.prog");
    fs::create_directories(docs / "a.prog" / "inside");
    loader->commitDeleteAt(0);
    ASSERT_NE(screen.alert(), nullptr);
    // The row "a" stays after the failed delete, because the loader keeps its list as it was
    // instead of reading the folder again.
    EXPECT_EQ(rowTexts(loader->tableView()), (std::vector<std::string>{"a", "c"}));
    // 1714564800 seconds are 19844 days and 43200 seconds after the epoch, which is noon on 1 May
    // 2024 in UTC. The expected text carries +0000, so the result must not depend on the machine's
    // time zone.
    EXPECT_EQ(PXMockPindleContentLoaderViewController::dateDescription(
                  std::chrono::system_clock::time_point(std::chrono::seconds(1714564800))),
              "2024-05-01 12:00:00 +0000");
}

} // namespace
