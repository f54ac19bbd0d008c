/*
 * Shows the files of the documents folder in a table and lets the user choose one, delete one or
 * import one from elsewhere. A single file list backs the whole screen: the nested adapter feeds
 * the table from it and passes taps and swipes back to the picker. Choosing a row and importing a
 * file both end in the same delegate call with the file's path. Whenever the file list changes,
 * the table has to be reloaded, because rows are matched to files by position alone.
 */
#include "app/content/BramelDocumentPicker.h"

#include "app/content/DocumentScreenStyle.h"
#include "app/content/PopoverSizing.h"
#include "app/hosting/VOApplicationPaths.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageRenderer.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace vesk::morv {

namespace fs = std::filesystem;
using namespace orvane::platform::ui;

// Row numbers are used unchanged as positions in the picker's file list, so any reordering here
// would select or delete the wrong file. It refers back to the picker without owning it, and the
// picker holds it in rows_.
class BramelDocumentPicker::Rows : public TableViewDataSource, public TableViewDelegate {
public:
    explicit Rows(BramelDocumentPicker& owner) : owner_(owner) {}
    long numberOfRows(TableView&, long) override { return owner_.datasource_->count(); }
    std::string titleForHeader(TableView&, long) override { return kHeaderTitle; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) override {
        auto cell = table.dequeueReusableCell(kCellIdentifier);
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, kCellIdentifier);
        // A reused cell still carries another row's content, so every text and colour is set
        // again. That is also why a file without a date gets an empty text instead of being
        // skipped.
        cell->textLabel().setText(owner_.datasource_->fileNameAt(path.row));
        cell->textLabel().setTextColor(style::label());
        const auto date = owner_.datasource_->fileModifiedAt(path.row);
        cell->detailTextLabel().setText(date ? formattedDate(*date, std::chrono::system_clock::now()) : "");
        cell->detailTextLabel().setTextColor(style::secondaryLabel());
        return cell;
    }
    void didSelectRow(TableView&, const IndexPath& path) override { owner_.selectRowAt(path.row); }
    std::vector<ContextualAction> trailingSwipeActions(TableView&, const IndexPath&) override {
        // Checked at each swipe, so a change of enableEdit_ needs no table reload.
        if (!owner_.enableEdit_)
            return {};
        return {{"Delete", Color::rgb255(255, 59, 48),
                 [this](const IndexPath& p) { owner_.commitDeleteAt(p.row); }}};
    }

private:
    BramelDocumentPicker& owner_;
};

BramelDocumentPicker::BramelDocumentPicker(std::vector<std::string> extensions)
    : datasource_(std::make_unique<FileInDocumentsManagedContext>(std::move(extensions))) {
    // Fetching here makes the list usable before the view exists; viewDidLoad() only reloads the
    // table and does not fetch again.
    datasource_->fetch("", FileInDocumentsManagedContext::kSortByName);
}

BramelDocumentPicker::~BramelDocumentPicker() = default;

// Returns the extension without a dot, or an empty string for an unknown type, which
// folderButtonPushed() leaves out of its filter.
std::string BramelDocumentPicker::extensionForDocumentType(const std::string& type) {
    if (type == "public.plain-text")
        return "txt";
    if (type == "com.adobe.pdf")
        return "pdf";
    return {};
}

std::string BramelDocumentPicker::formattedDate(std::chrono::system_clock::time_point date,
                                                std::chrono::system_clock::time_point now) {
    const std::time_t t = std::chrono::system_clock::to_time_t(date);
    const std::time_t n = std::chrono::system_clock::to_time_t(now);
    std::tm day{}, today{};
    localtime_r(&t, &day);
    localtime_r(&n, &today);
    // Days apart by calendar, not by 24-hour steps.
    std::tm a = day, b = today;
    // Both times are moved to noon of their local day, so only the date counts. 23:50 and 00:10
    // the next day are 20 minutes apart, yet become two noons one day apart and give "Yesterday".
    // Setting tm_isdst to -1 lets mktime() work out daylight saving for each day.
    a.tm_hour = b.tm_hour = 12;
    a.tm_min = b.tm_min = a.tm_sec = b.tm_sec = 0;
    a.tm_isdst = b.tm_isdst = -1;
    // Rounding absorbs clock changes: noon to noon may last 23 hours, and 82800 / 86400 = 0.96
    // still rounds to 1. The result is negative for dates in the future; those beyond tomorrow get
    // the full date.
    const long days = std::lround(std::difftime(std::mktime(&b), std::mktime(&a)) / 86400.0);
    if (days == 0)
        return "Today";
    if (days == 1)
        return "Yesterday";
    if (days == -1)
        return "Tomorrow";
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // tm_mon counts from 0, which suits the array, while tm_year counts from 1900: 124 becomes
    // 2024.
    return std::string(months[day.tm_mon]) + " " + std::to_string(day.tm_mday) + ", " +
           std::to_string(day.tm_year + 1900);
}

void BramelDocumentPicker::setHideFolderButton(bool hidden) {
    hideFolderButton_ = hidden;
    applyFolderButton_();
}

void BramelDocumentPicker::applyFolderButton_() {
    if (hideFolderButton_) {
        navigationItem().rightItem.reset();
        return;
    }
    // Keeps an item that is already there, so repeated calls do not build a second button.
    if (navigationItem().rightItem)
        return;
    auto button = std::make_shared<Button>(Rect(0, 0, 44, 44));
    // A folder outline, as the system's organize symbol draws it.
    button->setImage(renderImage({26, 22}, 2.0, [](GraphicsContext& g) {
        Path folder;
        folder.moveTo({2, 4})
            .lineTo({9, 4})
            .lineTo({11, 7})
            .lineTo({24, 7})
            .lineTo({24, 20})
            .lineTo({2, 20})
            .close();
        g.strokePath(folder, style::tint(), 1.8);
        g.drawLine({2, 10}, {24, 10}, style::tint(), 1.2);
    }));
    button->addTarget(
        this, [this](Control&, std::uint32_t) { folderButtonPushed(); }, ControlEvent::TouchUpInside);
    navigationItem().rightItem = button;
}

// The table exists only from here on, which is why the methods that can run earlier test table_
// first.
void BramelDocumentPicker::loadView() {
    auto v = std::make_shared<View>();
    v->setBackgroundColor(style::systemBackground());
    rows_ = std::make_shared<Rows>(*this);
    table_ = std::make_shared<TableView>();
    table_->setBackgroundColor(style::systemBackground());
    table_->setSeparatorColor(style::separator());
    table_->setRowHeight(54);
    table_->setDataSource(rows_);
    table_->setTableDelegate(rows_);
    v->addSubview(table_);
    // The hook captures the view as a raw pointer; a shared pointer stored inside the view's own
    // hook would keep the view alive forever. The preferred size is applied again at each layout,
    // but only if both sides are positive.
    v->setLayoutHooks({}, [this, v = v.get()] {
        table_->setFrame(v->bounds());
        const Size size = preferredContentSize();
        if (size.width > 0 && size.height > 0)
            applyPreferredSize(*this, size);
    });
    setView(v);
}

void BramelDocumentPicker::viewDidLoad() {
    applyFolderButton_();
    table_->reloadData();
}

void BramelDocumentPicker::viewWillAppear(bool) {
    const Size size = preferredContentSize();
    if (size.width > 0 && size.height > 0)
        applyPreferredSize(*this, size);
}

void BramelDocumentPicker::reloadList_() {
    datasource_->fetch("", FileInDocumentsManagedContext::kSortByName);
    if (table_)
        table_->reloadData();
}

void BramelDocumentPicker::selectRowAt(long row) {
    if (row < 0 || row >= datasource_->count())
        return;
    if (table_)
        table_->deselectRow({0, row}, true);
    // Copied into a local before the delegate is called, so the path stays valid even if the
    // delegate's reaction changes the list.
    const fs::path url = datasource_->fileUrlAt(row);
    if (auto d = delegate_.lock())
        d->didSelectedItemUrl(url);
}

void BramelDocumentPicker::commitDeleteAt(long row) {
    if (row < 0 || row >= datasource_->count())
        return;
    // Read before the removal, since the failure message needs the name and the reload on that
    // path may change which file is at this row.
    const std::string name = datasource_->fileObjectAt(row).fileName();
    // On success only the table is reloaded, without a new fetch, so this relies on removeFileAt()
    // having dropped the entry from the list.
    if (datasource_->removeFileAt(row)) {
        if (table_)
            table_->reloadData();
        return;
    }
    // Must be read before reloadList_(), whose file access could overwrite errno.
    const std::string reason = std::strerror(errno);
    // The file stays, and so does its row: show what is on disk now.
    reloadList_();
    alert_("Delete Failed", "\"" + name + "\" could not be deleted: " + reason);
}

void BramelDocumentPicker::folderButtonPushed() {
    // Without a live delegate, or with no type that maps to an extension, the list stays empty and
    // no dialog opens.
    std::vector<std::string> extensions;
    if (auto d = delegate_.lock())
        for (const std::string& type : d->importableDocumentTypes())
            if (std::string e = extensionForDocumentType(type); !e.empty())
                extensions.push_back(e);
    if (extensions.empty())
        return; // nothing could be offered
    // The dialog may outlast the picker, so its callback holds a weak pointer and does nothing
    // once the picker is gone.
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Any folder the user may read, starting at home.
    auto dialog = std::make_shared<FileDialogController>(
        FileDialogMode::Open, fs::path("/"), [weak](const std::optional<fs::path>& picked) {
            auto self = std::static_pointer_cast<BramelDocumentPicker>(weak.lock());
            if (self && picked)
                self->importPickedURLs({*picked});
        });
    dialog->setExtensions(std::move(extensions));
    // If HOME is unset or empty, the dialog keeps its default start folder.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        dialog->setStartFolder(home);
    presentFromTop(*this, dialog);
}

void BramelDocumentPicker::importPickedURLs(const std::vector<fs::path>& urls) {
    if (urls.empty())
        return;
    // Only the first path is imported; any others are ignored.
    const fs::path& picked = urls.front();
    std::error_code ec;
    // With an error code, exists() does not throw; a path that cannot be checked returns false and
    // is treated like a missing one.
    if (!fs::exists(picked, ec))
        return; // gone meanwhile: nothing to do
    std::string error;
    const auto copy =
        importFileIntoDocuments(picked, fs::path(VOApplicationPaths::applicationDocumentsDirectory()), error);
    if (!copy) {
        alert_("Import Failed", error);
        return;
    }
    // The list is refreshed before the delegate hears of the import. The delegate gets the path of
    // the copy in the documents folder, not of the file that was picked.
    reloadList_();
    if (auto d = delegate_.lock())
        d->didSelectedItemUrl(*copy);
}

void BramelDocumentPicker::alert_(const std::string& title, const std::string& message) {
    presentFromTop(*this, AlertController::plain(title, message));
}

} // namespace vesk::morv
