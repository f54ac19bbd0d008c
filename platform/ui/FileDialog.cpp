/*
 * Runs a file dialog confined to one root folder. The folder is read into a flat list of strings
 * whose form tells what a row is: "..", a name ending in a slash, or a file. Taps arrive from the
 * table by row index and either change the folder and rebuild the list, or select a file.
 * Confirming, cancelling and a second tap on a file in Open mode meet in one finishing step, which
 * reports a result at most once.
 */
#include "platform/ui/FileDialog.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cctype>

namespace orvane::platform::ui {

namespace fs = std::filesystem;

// Feeds the table from the owner's entries. Row numbers are indexes into m_entries without any
// offset, so the table must be reloaded whenever that list changes, as reload_() does.
class FileDialogController::Rows : public TableViewDataSource, public TableViewDelegate {
public:
    explicit Rows(FileDialogController& owner) : m_owner(owner) {}
    long numberOfRows(TableView&, long) override { return static_cast<long>(m_owner.m_entries.size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) override {
        auto cell = table.dequeueReusableCell("entry");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "entry");
        cell->textLabel().setText(m_owner.m_entries[static_cast<std::size_t>(path.row)]);
        cell->textLabel().setTextColor(Color::white(0.1, 1));
        return cell;
    }
    void didSelectRow(TableView&, const IndexPath& path) override {
        m_owner.activateEntry(static_cast<std::size_t>(path.row));
    }

private:
    FileDialogController& m_owner;
};

FileDialogController::FileDialogController(FileDialogMode mode, fs::path root, Completion completion)
    : m_mode(mode), m_completion(std::move(completion)) {
    std::error_code ec;
    // Resolves links and dots, so that later comparisons of path text against the root are
    // meaningful. If that fails, the path is used as given.
    m_root = fs::weakly_canonical(root, ec);
    if (ec)
        m_root = root;
    m_folder = m_root;
    setTitle(mode == FileDialogMode::Open ? "Open" : mode == FileDialogMode::Save ? "Save" : "Choose Folder");
    setModalPresentationStyle(PresentationStyle::FormSheet);
    setPreferredContentSize({540, 540});
}

void FileDialogController::setStartFolder(const fs::path& folder) {
    std::error_code ec;
    const fs::path f = fs::weakly_canonical(folder, ec);
    if (ec || !fs::is_directory(f, ec))
        return;
    // Only inside the root.
    const auto rel = f.lexically_relative(m_root);
    // With root /data/songs, /data/songs/a gives "a" and the root itself gives ".", both accepted;
    // /data gives ".." and is refused. An empty result means no relative path exists.
    if (rel.empty() || *rel.begin() == "..")
        return;
    m_folder = f;
    if (isViewLoaded())
        reload_();
}

// The length limit counts bytes, not characters. The unsigned cast matters where char is signed:
// bytes of UTF-8 letters would otherwise be negative and be refused as control bytes.
bool FileDialogController::isPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 255)
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return c == '/' || c == '\0' || static_cast<unsigned char>(c) < 0x20; });
}

// Compares without the dot and in lower case: "Take.MID" becomes "mid" and matches an extension
// given as "Mid". Extensions must therefore be set without a dot. Folder picking accepts no file,
// so its list holds folders only.
bool FileDialogController::accepts_(const fs::path& file) const {
    if (m_mode == FileDialogMode::PickFolder)
        return false;
    if (m_extensions.empty())
        return true;
    std::string ext = file.extension().string();
    if (!ext.empty())
        ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(m_extensions.begin(), m_extensions.end(), [&](std::string e) {
        std::transform(e.begin(), e.end(), e.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return e == ext;
    });
}

// Rebuilds the list for m_folder and drops the selection, since the old index would point at
// another row. The widgets are null until loadView() has made them, hence the tests.
void FileDialogController::reload_() {
    std::vector<std::string> folders, files;
    std::error_code ec;
    for (fs::directory_iterator it(m_folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue; // hidden entries
        // A separate error code keeps one unreadable entry from ending the whole listing.
        std::error_code e2;
        if (it->is_directory(e2))
            folders.push_back(name + "/");
        else if (it->is_regular_file(e2) && accepts_(it->path()))
            files.push_back(name);
    }
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    m_entries.clear();
    // The root gets no ".." row, which is what keeps going up from leaving it.
    if (m_folder != m_root)
        m_entries.push_back("..");
    m_entries.insert(m_entries.end(), folders.begin(), folders.end());
    m_entries.insert(m_entries.end(), files.begin(), files.end());
    m_selectedFile.reset();
    updateConfirm_();
    if (m_path)
        m_path->setText(m_folder == m_root ? "/" : "/" + m_folder.lexically_relative(m_root).string());
    if (m_table) {
        m_table->reloadData();
        m_table->setContentOffset({0, 0});
    }
}

void FileDialogController::activateEntry(std::size_t index) {
    if (index >= m_entries.size() || m_finished)
        return;
    // This reference dies when reload_() clears the list, so no branch may use it after that call.
    const std::string& e = m_entries[index];
    if (e == "..") {
        // After entering a linked folder m_folder is the resolved target, so up leads to the
        // target's parent, not to the folder that held the link.
        m_folder = m_folder.parent_path();
        reload_();
    } else if (!e.empty() && e.back() == '/') {
        // A link may point anywhere: the folder must still lie inside the root.
        std::error_code ec;
        const fs::path next = fs::weakly_canonical(m_folder / e.substr(0, e.size() - 1), ec);
        const auto rel = next.lexically_relative(m_root);
        if (ec || rel.empty() || *rel.begin() == "..")
            return;
        m_folder = next;
        reload_();
    } else {
        // A tap chooses the file and leaves the dialog where it is, so the user's next click (on Open)
        // still lands on the dialog; a second tap on the chosen file (a double click) opens it.
        const bool again = m_selectedFile == index;
        m_selectedFile = index;
        if (m_mode == FileDialogMode::Save && m_name)
            m_name->setText(e);
        updateConfirm_();
        // Last: opening may end the dialog's life.
        if (m_mode == FileDialogMode::Open && again)
            confirm();
    }
}

// Only Open waits for a selection. In Save the button stays enabled and confirm() turns down a bad
// name.
void FileDialogController::updateConfirm_() {
    if (m_confirm)
        m_confirm->setEnabled(m_mode != FileDialogMode::Open || m_selectedFile.has_value());
}

// Returns false and leaves the dialog open when there is nothing valid to return, or when it has
// already finished.
bool FileDialogController::confirm() {
    if (m_finished)
        return false;
    switch (m_mode) {
    case FileDialogMode::Open:
        if (!m_selectedFile)
            return false;
        finish_(m_folder / m_entries[*m_selectedFile]);
        return true;
    case FileDialogMode::Save: {
        // Before the view is loaded there is no field, and the suggested name is used instead.
        const std::string name = m_name ? m_name->text() : m_suggested;
        if (!isPlainFileName(name))
            return false;
        finish_(m_folder / name);
        return true;
    }
    case FileDialogMode::PickFolder:
        finish_(m_folder);
        return true;
    }
    return false;
}

void FileDialogController::cancel() {
    finish_(std::nullopt);
}

// Ends the dialog once; an empty result means cancelled. The controller must be owned by a
// shared_ptr, because shared_from_this() is called here.
void FileDialogController::finish_(const std::optional<fs::path>& result) {
    if (m_finished)
        return;
    // Set before dismissing and calling out, so a confirm() or cancel() made from either returns
    // without a second completion.
    m_finished = true;
    // Dismissing may release the last other owner; this reference keeps the object alive until the
    // function returns.
    auto keep = shared_from_this();
    auto completion = m_completion;
    if (presentingViewController())
        dismiss();
    if (completion)
        completion(result);
}

void FileDialogController::loadView() {
    auto v = std::make_shared<View>();
    v->setBackgroundColor(Color::white(0.96, 1));
    v->layer().setCornerRadius(10);
    v->setClipsToBounds(true);
    auto heading = std::make_shared<Label>();
    heading->setText(title());
    heading->setFont(Font::boldSystem(17));
    heading->setTextAlignment(TextAlignment::Center);
    heading->setTextColor(Color::white(0.1, 1));
    v->addSubview(heading);
    m_path = std::make_shared<Label>();
    m_path->setFont(Font::system(13));
    m_path->setTextColor(Color::white(0.4, 1));
    // Cutting at the head keeps the deepest folder names visible in a long path.
    m_path->setLineBreakMode(LineBreakMode::TruncateHead);
    v->addSubview(m_path);
    m_rows = std::make_shared<Rows>(*this);
    m_table = std::make_shared<TableView>();
    m_table->setDataSource(m_rows);
    m_table->setTableDelegate(m_rows);
    m_table->setBackgroundColor(Color::white(1, 1));
    v->addSubview(m_table);
    // The field exists in Save mode only, so the other methods and the layout test m_name for
    // null.
    if (m_mode == FileDialogMode::Save) {
        m_name = std::make_shared<TextField>();
        m_name->setText(m_suggested);
        m_name->setPlaceholder("Name");
        v->addSubview(m_name);
    }
    m_cancel = std::make_shared<Button>();
    m_cancel->setTitle("Cancel");
    m_cancel->setTitleColor(Color::rgb255(0, 122, 255));
    // Passing the controller as target ties the action to its lifetime, so the captured pointer is
    // not used after the controller is gone.
    m_cancel->addTarget(
        this, [this](Control&, std::uint32_t) { cancel(); }, ControlEvent::TouchUpInside);
    v->addSubview(m_cancel);
    m_confirm = std::make_shared<Button>();
    m_confirm->setTitle(m_mode == FileDialogMode::Open   ? "Open"
                        : m_mode == FileDialogMode::Save ? "Save"
                                                         : "Choose");
    m_confirm->setTitleColor(Color::rgb255(0, 122, 255));
    m_confirm->setTitleFont(Font::boldSystem(17));
    m_confirm->addTarget(
        this, [this](Control&, std::uint32_t) { confirm(); }, ControlEvent::TouchUpInside);
    v->addSubview(m_confirm);
    // The hook captures the view as a raw pointer: a shared one, stored in the view itself, would
    // keep the view alive for good.
    v->setLayoutHooks({}, [this, heading, v = v.get()] {
        const Rect b = v->bounds();
        heading->setFrame({100, 8, b.width() - 200, 30});
        m_cancel->setFrame({8, 8, 90, 30});
        m_confirm->setFrame({b.width() - 98, 8, 90, 30});
        m_path->setFrame({16, 42, b.width() - 32, 20});
        // Room for the name field. At a height of 540 the table is 540 - 68 - 52 = 420 high and
        // ends at 488; the field runs from 496 to 530.
        const double bottom = m_name ? 52 : 0;
        m_table->setFrame({0, 68, b.width(), b.height() - 68 - bottom});
        if (m_name)
            m_name->setFrame({16, b.height() - 44, b.width() - 32, 34});
    });
    setView(v);
    // Must come last: it fills the path label and the table and sets the confirm button's state,
    // so they have to exist.
    reload_();
}

} // namespace orvane::platform::ui
