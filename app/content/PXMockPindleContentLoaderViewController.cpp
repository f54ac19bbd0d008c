/*
 * Shows a list of stored files in a table and turns a tap or a swipe into an import or a deletion.
 * An inner adapter feeds the table from the controller's list and hands row events back by index.
 * A tap selects the row and raises an alert; the alert's OK reads the table's selection again and
 * passes that file's path to the delegate, so the selection carries the choice between the two
 * steps. Set the list before the view loads, because setting it later does not reload the table.
 */
#include "app/content/PXMockPindleContentLoaderViewController.h"

#include "app/content/DocumentScreenStyle.h"
#include "app/content/PopoverSizing.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace vesk::morv {

using namespace orvane::platform::ui;

class PXMockPindleContentLoaderViewController::Rows : public TableViewDataSource, public TableViewDelegate {
public:
    // The controller creates this object and keeps it in rows_, so the plain reference back to it
    // makes no ownership cycle.
    explicit Rows(PXMockPindleContentLoaderViewController& owner) : owner_(owner) {}
    long numberOfRows(TableView&, long) override {
        // Without a list the table has no rows, which is why cellForRow can use the list without a
        // null check.
        return owner_.datasource_ ? owner_.datasource_->count() : 0;
    }
    std::string titleForHeader(TableView&, long) override { return kHeaderTitle; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) override {
        auto cell = table.dequeueReusableCell(kCellIdentifier);
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, kCellIdentifier);
        cell->textLabel().setText(owner_.datasource_->fileNameAt(path.row));
        cell->textLabel().setTextColor(style::label());
        const auto date = owner_.datasource_->fileModifiedAt(path.row);
        // An empty text is set when there is no date, because a reused cell would otherwise keep
        // the date of the row it showed before.
        cell->detailTextLabel().setText(date ? dateDescription(*date) : "");
        cell->detailTextLabel().setTextColor(style::secondaryLabel());
        return cell;
    }
    void didSelectRow(TableView&, const IndexPath& path) override { owner_.selectRowAt(path.row); }
    std::vector<ContextualAction> trailingSwipeActions(TableView&, const IndexPath&) override {
        return {{"Delete", Color::rgb255(255, 59, 48),
                 [this](const IndexPath& p) { owner_.commitDeleteAt(p.row); }}};
    }

private:
    PXMockPindleContentLoaderViewController& owner_;
};

PXMockPindleContentLoaderViewController::PXMockPindleContentLoaderViewController() {
    setTitle(kTitle);
    setModalPresentationStyle(PresentationStyle::FormSheet);
}

PXMockPindleContentLoaderViewController::~PXMockPindleContentLoaderViewController() = default;

std::string
PXMockPindleContentLoaderViewController::dateDescription(std::chrono::system_clock::time_point date) {
    const std::time_t t = std::chrono::system_clock::to_time_t(date);
    std::tm utc{};
    gmtime_r(&t, &utc);
    // The result has 25 characters plus the terminating NUL, so 40 bytes are enough; the epoch
    // itself gives "1970-01-01 00:00:00 +0000".
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
    return text;
}

void PXMockPindleContentLoaderViewController::loadView() {
    auto v = std::make_shared<View>();
    v->setBackgroundColor(style::systemBackground());
    rows_ = std::make_shared<Rows>(*this);
    table_ = std::make_shared<TableView>();
    table_->setBackgroundColor(style::systemBackground());
    table_->setSeparatorColor(style::separator());
    table_->setDataSource(rows_);
    table_->setTableDelegate(rows_);
    v->addSubview(table_);
    // The hook takes the raw view pointer, since a shared one stored inside the view's own hook
    // would keep the view alive for good.
    v->setLayoutHooks({}, [this, v = v.get()] { table_->setFrame(v->safeAreaRect()); });
    setView(v);
    auto cancel = std::make_shared<Button>(Rect(0, 0, 70, 44));
    cancel->setTitle("Cancel");
    cancel->setTitleColor(style::tint());
    cancel->setTitleFont(Font::system(17));
    cancel->addTarget(
        this, [this](Control&, std::uint32_t) { cancelButtonPushed(); }, ControlEvent::TouchUpInside);
    navigationItem().leftItem = cancel;
    navigationItem().title = kTitle;
    table_->reloadData();
}

void PXMockPindleContentLoaderViewController::cancelButtonPushed() {
    // Climbs to the outermost parent, so that a container around the dialog is dismissed together
    // with it.
    ViewController* top = this;
    while (top->parent() != nullptr)
        top = top->parent();
    top->dismiss(true);
}

void PXMockPindleContentLoaderViewController::selectRowAt(long row) {
    if (!datasource_ || row < 0 || row >= datasource_->count())
        return;
    // The row stays selected while the alert shows.
    table_->selectRow(IndexPath{0, row}, false, ScrollPosition::None);
    auto alert = std::make_shared<AlertController>("Import", "Sure to import this file?");
    // The alert holds the dialog weakly: if the dialog is gone when OK is tapped, the action does
    // nothing.
    std::weak_ptr<ViewController> weak = weak_from_this();
    alert->addAction(
        {"OK", AlertActionStyle::Default, [weak] {
             if (auto self = std::static_pointer_cast<PXMockPindleContentLoaderViewController>(weak.lock()))
                 self->confirmImport();
         }});
    alert->addAction({"Cancel", AlertActionStyle::Cancel, {}});
    presentFromTop(*this, alert);
}

void PXMockPindleContentLoaderViewController::confirmImport() {
    if (!datasource_ || !table_)
        return;
    // The row is looked up and range-checked again, because the selection or the list may have
    // changed while the alert was open.
    const auto selected = table_->indexPathForSelectedRow();
    if (!selected || selected->row < 0 || selected->row >= datasource_->count())
        return;
    const std::string path = datasource_->fileUrlAt(selected->row).string();
    // With no living delegate the choice is dropped and the dialog stays open, as closing it is
    // the delegate's part.
    if (auto d = delegate_.lock())
        d->loadViewFileSelected(*this, path);
}

void PXMockPindleContentLoaderViewController::commitDeleteAt(long row) {
    if (!datasource_ || row < 0 || row >= datasource_->count())
        return;
    const std::string name = datasource_->fileObjectAt(row).fileName();
    if (datasource_->removeFileAt(row)) {
        table_->reloadData();
        return;
    }
    // errno is turned into text at once, before the reload and the alert make further calls that
    // may overwrite it.
    const std::string reason = std::strerror(errno);
    // The file stays, and so does its row (the list is the opener's: it is not read again here).
    table_->reloadData();
    presentFromTop(
        *this, AlertController::plain("Delete Failed", "\"" + name + "\" could not be deleted: " + reason));
}

} // namespace vesk::morv
