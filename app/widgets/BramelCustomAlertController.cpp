/*
 * Builds the two alert cards and lays out their contents. A factory function stores the texts,
 * handler and rows before viewDidLoad runs; viewDidLoad then creates the remaining subviews from
 * them, viewWillLayoutSubviews places them and viewDidAppear starts drawing the mark. The settings
 * card runs the plain card's setup first, then turns off the mark's layout and animation through
 * the shared flag m_showsMark. A tap on the plain card and the "OK" button of the settings card
 * both end in processHandler.
 */
#include "app/widgets/BramelCustomAlertController.h"

#include "app/widgets/CustomPresentationController.h"
#include "platform/ui/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TableViewCell.h"

#include <algorithm>

using namespace orvane::platform::ui;

namespace {

const Color kCardColor = Color::white(1); // the system background
constexpr double kCardCornerRadius = 6.0;
constexpr double kTitleFontSize = 18.0;
constexpr double kMessageFontSize = 14.0;
constexpr double kMargin = 10.0;
constexpr double kTitleHeight = 70.0;
constexpr double kMarkBottomGap = 70.0; // from the card's bottom edge to the mark's top
// The settings card on a phone.
constexpr double kPhoneMargin = 4.0;
constexpr double kPhoneTitleHeight = 34.0;
constexpr Size kPhoneOkSize{40, 30};
// The 40-point button width plus kPhoneMargin, so 4 points stay free at the card's right edge.
constexpr double kPhoneOkRightGap = 44.0;
constexpr double kPadOkHeight = 44.0;
// Measured from the card's bottom to the button's top: 64 less the 44-point height leaves 20
// points below the button.
constexpr double kPadOkBottomGap = 64.0;
constexpr double kComponentBorderWidth = 1.0;
constexpr double kComponentCornerRadius = 3.0;

std::shared_ptr<Label> cardLabel(const Font& font) {
    auto l = std::make_shared<Label>();
    l->setFont(font);
    l->setTextColor(Color::white(0));
    l->setNumberOfLines(0);
    l->setAdjustsFontSizeToFitWidth(true);
    l->setTextAlignment(TextAlignment::Center);
    return l;
}

// A table cell that shows a caller's control at the row's end (the kit's cells have no accessory).
class SettingsRowCell : public TableViewCell {
public:
    SettingsRowCell()
        : TableViewCell(TableViewCellStyle::Default, BramelCustomSettingsAlertController::kCellIdentifier) {}
    // Swaps the control this cell shows. The old one is removed only while it is still this cell's
    // child: cells are reused across rows, so it may by now sit in another cell, and removing it
    // there would empty that row. A null view just clears the cell.
    void setAccessory(std::shared_ptr<View> view) {
        if (m_accessory && m_accessory != view && m_accessory->superview() == this)
            m_accessory->removeFromSuperview();
        m_accessory = std::move(view);
        if (m_accessory)
            addSubview(m_accessory);
        setNeedsLayout();
    }
    // The base layout runs first so that it cannot overwrite the content frame narrowed here. The
    // control keeps its own size: in a cell of 320 by 60, one of 100 by 44 lands at x 212, y 8,
    // and content starting at x 0 is cut to a width of 212. The floor of zero covers a cell too
    // narrow for its control.
    void layoutSubviews() override {
        TableViewCell::layoutSubviews();
        if (!m_accessory)
            return;
        const Rect b = bounds();
        const Rect f = m_accessory->frame();
        m_accessory->setFrame({b.maxX() - f.width() - 8, b.midY() - f.height() / 2, f.width(), f.height()});
        Rect content = contentView().frame();
        content.size.width = std::max(0.0, m_accessory->frame().minX() - content.minX());
        contentView().setFrame(content);
    }

private:
    std::shared_ptr<View> m_accessory;
};

} // namespace

// The plain card.

std::shared_ptr<BramelCustomAlertController>
BramelCustomAlertController::customAlertController(const std::string& title, const std::string& message,
                                                   long type, Handler handler) {
    auto alert = std::make_shared<BramelCustomAlertController>();
    alert->setTitleText(title);
    alert->m_message = message;
    alert->m_type = type;
    alert->m_handler = std::move(handler);
    return alert;
}

// The labels are made here and not in viewDidLoad because the factory calls setTitleText, which
// writes to m_titleLabel, before the view is loaded. m_imageView stays null until viewDidLoad.
BramelCustomAlertController::BramelCustomAlertController() {
    setModalPresentationStyle(PresentationStyle::Custom);
    setPresentationController(std::make_shared<CustomPresentationController>());
    m_titleLabel = cardLabel(Font::boldSystem(kTitleFontSize));
    m_textLabel = cardLabel(Font::system(kMessageFontSize));
}

// The names must match the ones CheckMarkView compares against. "CheckMark" matches neither of its
// tests and so reaches its default branch, the tick.
std::string BramelCustomAlertController::shapeForType(long type) {
    if (type == 0)
        return "CheckMark";
    if (type == 1)
        return "TimeOver";
    return "InfoMark";
}

void BramelCustomAlertController::setTitleText(const std::string& title) {
    setTitle(title);
    m_titleLabel->setText(title);
}

// An empty handler is skipped, since calling an empty std::function throws.
void BramelCustomAlertController::processHandler() {
    if (m_handler)
        m_handler();
}

void BramelCustomAlertController::viewTouched() {
    processHandler();
}

void BramelCustomAlertController::viewDidLoad() {
    auto& root = view();
    root->setBackgroundColor(kCardColor);
    root->layer().setCornerRadius(kCardCornerRadius);
    root->setClipsToBounds(true);
    // The tap closure holds a raw this, so it tests the weak lifetime token before using it.
    std::weak_ptr<const void> life = lifetime();
    root->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([this, life](GestureRecognizer& g) {
        if (!life.expired() && g.state() == GestureState::Ended)
            viewTouched();
    }));
    // setAnimated comes last because it builds the animated layer from the shape, colour and
    // stroke width held at that moment. The clear initial colour hides the layer that is drawn in
    // full from the start, so the mark appears only when viewDidAppear animates it.
    m_imageView = std::make_shared<CheckMarkView>(Rect(0, 0, kMarkSize, kMarkSize));
    m_imageView->setStrokeWidth(kMarkStrokeWidth);
    m_imageView->setInitialLayerColor(Color::clear());
    m_imageView->setShape(shapeForType(m_type));
    m_imageView->setAnimated(true);
    m_textLabel->setText(m_message);
    root->addSubview(m_imageView);
    root->addSubview(m_titleLabel);
    root->addSubview(m_textLabel);
    orvane::app::widgets::runWillLayoutWithView(*this);
}

void BramelCustomAlertController::viewDidAppear(bool) {
    if (m_showsMark && m_imageView)
        m_imageView->animateWithDuration(kMarkSeconds);
}

// The message gets the height left between title and mark. On a 300 by 300 card the mark sits at x
// 120, y 230, the title fills y 10 to 80, and the message starts at 90 with height 230 - 10 - 80 =
// 140. On a very short card the height stops at zero.
void BramelCustomAlertController::viewWillLayoutSubviews() {
    if (!m_showsMark)
        return;
    const Rect b = view()->bounds();
    m_imageView->setFrame({b.midX() - kMarkSize / 2, b.maxY() - kMarkBottomGap, kMarkSize, kMarkSize});
    m_titleLabel->setFrame({b.minX() + kMargin, b.minY() + kMargin, b.width() - 2 * kMargin, kTitleHeight});
    const double top = m_titleLabel->frame().maxY();
    m_textLabel->setFrame({b.minX() + kMargin, top + kMargin, b.width() - 2 * kMargin,
                           std::max(0.0, m_imageView->frame().minY() - kMargin - top)});
}

// The settings card.

std::shared_ptr<BramelCustomSettingsAlertController>
BramelCustomSettingsAlertController::customAlertController(const std::string& title,
                                                           std::vector<BramelSettingsAlertItem> datasource,
                                                           Handler handler) {
    auto alert = std::make_shared<BramelCustomSettingsAlertController>();
    alert->setTitleText(title);
    alert->m_datasource = std::move(datasource);
    alert->m_handler = std::move(handler);
    return alert;
}

void BramelCustomSettingsAlertController::viewDidLoad() {
    // Must come first: it creates m_imageView, which is hidden further down.
    BramelCustomAlertController::viewDidLoad();
    // shared_from_this needs the card to be owned by a shared_ptr, as the factory makes it. The
    // table gets weak pointers because the card owns the table, and strong ones would form a
    // cycle.
    auto self = std::static_pointer_cast<BramelCustomSettingsAlertController>(shared_from_this());
    m_tableView = std::make_shared<TableView>();
    m_tableView->setDataSource(std::weak_ptr<TableViewDataSource>(self));
    m_tableView->setTableDelegate(std::weak_ptr<TableViewDelegate>(self));
    m_okButton = std::make_shared<Button>();
    m_okButton->setTitle("OK");
    m_okButton->setTitleColor(Color::rgb255(0, 122, 255));
    m_okButton->setTitleColor(Color::rgb255(0, 122, 255, 0.3), ControlState::Highlighted);
    m_okButton->addTarget(
        this, [this](Control&, std::uint32_t) { processHandler(); }, ControlEvent::TouchUpInside);
    view()->addSubview(m_tableView);
    view()->addSubview(m_okButton);
    // The mark and the message stay in the card but show nothing and take no part in layout.
    m_showsMark = false;
    m_imageView->setHidden(true);
    m_textLabel->setHidden(true);
}

void BramelCustomSettingsAlertController::viewWillLayoutSubviews() {
    BramelCustomAlertController::viewWillLayoutSubviews();
    const Rect b = view()->bounds();
    // On a phone the button shares the top row with the title to save height. On a card 280 wide
    // it spans x 236 to 276, and the title ends at y 38, so the table starts at 42.
    if (Device::isPhone()) {
        m_titleLabel->setFrame({b.minX() + kPhoneMargin, b.minY() + kPhoneMargin,
                                b.width() - 2 * kPhoneMargin, kPhoneTitleHeight});
        m_okButton->setFrame(
            {b.maxX() - kPhoneOkRightGap, b.minY() + kPhoneMargin, kPhoneOkSize.width, kPhoneOkSize.height});
        const double top = m_titleLabel->frame().maxY();
        m_tableView->setFrame({b.minX() + kPhoneMargin, top + kPhoneMargin, b.width() - 2 * kPhoneMargin,
                               std::max(0.0, b.maxY() - 2 * kPhoneMargin - m_okButton->frame().maxY())});
        return;
    }
    // Elsewhere the button spans the bottom and the table fills the middle. On a 300 by 400 card
    // the button is at y 336 and the table runs from 90 with height 336 - 20 - 80 = 236, ending 10
    // points above it.
    m_titleLabel->setFrame({b.minX() + kMargin, b.minY() + kMargin, b.width() - 2 * kMargin, kTitleHeight});
    m_okButton->setFrame(
        {b.minX() + kMargin, b.maxY() - kPadOkBottomGap, b.width() - 2 * kMargin, kPadOkHeight});
    const double top = m_titleLabel->frame().maxY();
    m_tableView->setFrame({b.minX() + kMargin, top + kMargin, b.width() - 2 * kMargin,
                           std::max(0.0, m_okButton->frame().minY() - 2 * kMargin - top)});
}

std::shared_ptr<TableViewCell> BramelCustomSettingsAlertController::cellForRow(TableView& table,
                                                                               const IndexPath& path) {
    // The cast gives null both when there is no cell to reuse and when the cell is of another
    // class; a new one is made in either case.
    auto reused = std::dynamic_pointer_cast<SettingsRowCell>(table.dequeueReusableCell(kCellIdentifier));
    auto cell = reused ? reused : std::make_shared<SettingsRowCell>();
    // A row out of range still returns a cell, so the table gets no null and the index below stays
    // in bounds.
    if (path.row < 0 || path.row >= static_cast<long>(m_datasource.size()))
        return cell;
    const auto& item = m_datasource[static_cast<std::size_t>(path.row)];
    // The frame is set before setAccessory because the cell's layout takes the control's size from
    // it. For a row without a component, the null passed on removes the control left by the row
    // the cell showed before.
    if (item.component) {
        item.component->layer().setBorderWidth(kComponentBorderWidth);
        item.component->layer().setCornerRadius(kComponentCornerRadius);
        item.component->setFrame({0, 0, kComponentWidth, kComponentHeight});
    }
    cell->textLabel().setText(item.title);
    cell->textLabel().setTextColor(Color::white(0)); // the system label colour on the light card
    cell->setBackgroundColor(kCardColor);
    cell->setAccessory(item.component);
    return cell;
}
