/*
 * Builds the tables, bar buttons, row actions and check cells that the developer macro screens put
 * together. The free functions keep no state: callers pass in the data source, delegate and
 * callbacks, and the buttons and actions hold copies of those callbacks until the user taps.
 * CheckCell keeps its state in its mark's hidden flag.
 */
#include "app/developer/macro/DeveloperTableKit.h"

#include "platform/ui/Label.h"

using namespace orvane::platform::ui;

namespace vesk::morv::devtable {

namespace {

// One bar slot; barButtonPair splits it into two halves of 40 points.
constexpr double kSlotWidth = 80;
constexpr double kSlotHeight = 44;
constexpr double kCheckWidth = 30;
const Color kTint = Color::rgb255(0, 122, 255);
const Color kMoveColour = Color::rgb255(142, 142, 147);

} // namespace

std::shared_ptr<TableView> makeTable(const Rect& frame, const std::shared_ptr<TableViewDataSource>& source,
                                     const std::shared_ptr<TableViewDelegate>& delegate, double rowHeight,
                                     bool selectable) {
    auto table = std::make_shared<TableView>(frame);
    table->setRowHeight(rowHeight);
    table->setBackgroundColor(Color::white(1));
    table->setAllowsSelection(selectable);
    // Source and delegate are set before reloadData, so the first load already has rows to ask
    // for.
    table->setDataSource(source);
    table->setTableDelegate(delegate);
    table->reloadData();
    return table;
}

// The action must not be empty, since calling an empty std::function on a tap throws
// std::bad_function_call.
std::shared_ptr<Button> barButton(const std::string& title, std::function<void()> action) {
    auto button = std::make_shared<Button>(Rect{0, 0, kSlotWidth, kSlotHeight});
    button->setTitle(title);
    button->setTitleColor(kTint);
    button->addTarget(
        nullptr, [action = std::move(action)](Control&, std::uint32_t) { action(); },
        ControlEvent::TouchUpInside);
    return button;
}

// The outer button is only a container without title or target; taps are handled by the two inside
// it. Their own frames are replaced, and neither may be null.
std::shared_ptr<Button> barButtonPair(std::shared_ptr<Button> first, std::shared_ptr<Button> second) {
    auto slot = std::make_shared<Button>(Rect{0, 0, kSlotWidth, kSlotHeight});
    const double half = kSlotWidth / 2;
    first->setFrame({0, 0, half, kSlotHeight});
    second->setFrame({half, 0, half, kSlotHeight});
    slot->addSubview(first);
    slot->addSubview(second);
    return slot;
}

// Steps down by half a point: from 17 to 12 it tries 17, 16.5 and so on. The smallest size is
// applied without measuring, so very long text can still overflow there. A field no wider than the
// padding has no room to fit into and keeps the largest size.
void shrinkToFit(TextField& field, double largest, double smallest) {
    constexpr double kTextPadding = 16; // the rounded border's insets on both sides
    const double room = field.bounds().width() - kTextPadding;
    double size = largest;
    while (size > smallest && room > 0 && Font::system(size).measure(field.text()).width > room) {
        size -= 0.5;
    }
    field.setFont(Font::system(size));
}

// The row and row count decide which actions exist, while the callbacks use the path passed at the
// tap. Of three rows, row 0 gets Delete and Down, row 1 all three, row 2 Delete and Up; a single
// row gets Delete only.
std::vector<ContextualAction> editActions(long row, long rows, std::function<void(long)> remove,
                                          std::function<void(long, long)> move) {
    std::vector<ContextualAction> actions;
    actions.push_back(
        {"Delete", Color::rgb255(255, 59, 48), [remove](const IndexPath& path) { remove(path.row); }});
    if (row > 0) {
        actions.push_back(
            {"Up", kMoveColour, [move](const IndexPath& path) { move(path.row, path.row - 1); }});
    }
    if (row + 1 < rows) {
        actions.push_back(
            {"Down", kMoveColour, [move](const IndexPath& path) { move(path.row, path.row + 1); }});
    }
    return actions;
}

CheckCell::CheckCell(std::string reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, std::move(reuseIdentifier)) {
    mark_ = std::make_shared<Label>();
    mark_->setText("\u2713");
    mark_->setTextColor(kTint);
    mark_->setTextAlignment(TextAlignment::Center);
    mark_->setHidden(true);
    addSubview(mark_);
}

// The hidden flag is the only record of the state, and isChecked reads it back.
void CheckCell::setChecked(bool checked) {
    mark_->setHidden(!checked);
}

bool CheckCell::isChecked() const {
    return !mark_->isHidden();
}

// The base class lays out its own content first; then the mark takes the right 30 points, at x =
// 290 in a cell 320 wide, and is raised above the other subviews.
void CheckCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    mark_->setFrame({bounds().width() - kCheckWidth, 0, kCheckWidth, bounds().height()});
    bringSubviewToFront(*mark_);
}

} // namespace vesk::morv::devtable
