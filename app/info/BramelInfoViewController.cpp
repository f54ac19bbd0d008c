/*
 * Builds a screen with a fixed product header above a table of links, and opens the chosen pages
 * in a full-screen viewer. The view is built first, then viewDidLoad connects the table to this
 * controller and fetches the content. setContent filters that content into m_content, which the
 * table callbacks then read by section and row. Header buttons and link rows meet in
 * presentWebView, while a tips row is reported to the delegate on a later main loop turn.
 */
#include "app/info/BramelInfoViewController.h"

#include "app/hosting/OrvaneCloudResource.h"
#include "app/info/AboutTableHeaderView.h"
#include "app/info/BramelHelpWebViewController.h"
#include "app/info/BramelPopoverRootView.h"
#include "app/info/InfoColors.h"
#include "core/container/OrvaneLocalizedMessage.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Timer.h"

#include <cstdio>

namespace vesk::bramel {

using namespace orvane::platform::ui;
using orvane::platform::foundation::Bundle;
using uilayer::InformationCellContent;

namespace {

// The screen's layout, in points.
constexpr Size kPreferredSize{350, 600};
// As wide as the preferred size, so a narrower screen scrolls the header sideways instead of
// squeezing it.
constexpr Size kHeaderContentSize{350, 110};
constexpr double kHeaderHeight = 110;
constexpr Rect kIconFrame{48, 15, 80, 80};
constexpr double kLabelX = 175, kLabelWidth = 150, kLabelHeight = 24;
// The lowest label frame ends at 44 + 24 = 68, just above the buttons at 73. Those end at 95,
// level with the bottom of the icon at 15 + 80.
constexpr double kNameY = 10, kSubtitleY = 28, kVersionY = 44;
constexpr double kNameFontSize = 16, kSmallFontSize = 12;
constexpr double kButtonY = 73, kButtonWidth = 80, kButtonHeight = 22, kButtonGap = 4;
constexpr double kButtonFontSize = 9, kButtonCornerRadius = 4, kButtonBorderWidth = 1;
constexpr double kRowHeight = 60, kSectionHeaderHeight = 34;
constexpr double kIconCornerRadius = 8;
constexpr double kIconRowTextSize = 15, kIconRowDetailSize = 12, kLinkRowTextSize = 16;

// Texts.
constexpr const char* kMaker = "VESK";
constexpr const char* kSubtitle = "Mobile Sound Orvane";
constexpr const char* kManualTitle = "Orvane";
constexpr const char* kTitleEnglish = "Information"; // "info_title"
constexpr const char* kTitleJapanese = "情報";
constexpr std::uint32_t kProductPageMessage = 6, kPolicyMessage = 7, kPolicyAddressMessage = 8;

// Row types and their cells.
constexpr const char* kIconLink = "iconlink";
constexpr const char* kLink = "link";
constexpr const char* kManual = "manual";
constexpr const char* kTips = "tips";
// These are reuse identifiers, and manual rows share the cell of plain links.
constexpr const char* kIconLinkCell = "AboutAppCell2";
constexpr const char* kLinkCell = "AboutAppCell3";
constexpr const char* kTipsCell = "AboutAppCell4";
constexpr const char* kIconArchive = "info-icon";
constexpr const char* kIconArchiveExtension = "zip";

std::string infoText(const char* key, const std::string& fallback = {}) {
    const auto value = Bundle::infoDictionaryValue(key);
    // A missing key and a value that is not a string are treated alike, and both give the
    // fallback.
    if (const std::string* text = value ? value->getIf<std::string>() : nullptr)
        return *text;
    return fallback;
}

// Has to agree with the types handled in cellForRow and didSelectRow. A type added there but not
// here never reaches the table, as setContent drops its rows.
bool isKnownType(const std::string& type) {
    return type == kIconLink || type == kLink || type == kManual || type == kTips;
}

// Labels share their left edge and width, so only the height on the screen and the font size vary.
std::shared_ptr<Label> headerLabel(double y, double fontSize) {
    auto label = std::make_shared<Label>(Rect{kLabelX, y, kLabelWidth, kLabelHeight});
    label->setFont(Font::system(fontSize));
    label->setTextAlignment(TextAlignment::Left);
    label->setTextColor(info::kLabel);
    return label;
}

std::shared_ptr<Button> pageButton(double x, const std::string& title) {
    auto button = std::make_shared<Button>(Rect{x, kButtonY, kButtonWidth, kButtonHeight});
    button->setTitle(title);
    button->setTitleFont(Font::system(kButtonFontSize));
    button->setTitleColor(info::kTint);
    button->layer().setCornerRadius(kButtonCornerRadius);
    button->layer().setBorderWidth(kButtonBorderWidth);
    button->layer().setBorderColor(info::kTint);
    return button;
}

// The icon of a row from the icon archive; an empty image for a stem that could leave its folder.
Image rowIcon(const std::string& stem) {
    // Refuses any stem with a slash or two dots in a row, so "a..b" is turned down as well as
    // "../a". A stem such as "star" becomes "star.png" in the archive.
    if (stem.empty() || stem.find('/') != std::string::npos || stem.find("..") != std::string::npos)
        return {};
    return Image::fromFile(vesk::morv::OrvaneCloudResource::getCompressedResourceFilePath(
        kIconArchive, kIconArchiveExtension, stem + ".png"));
}

} // namespace

BramelInfoViewController::BramelInfoViewController() {
    setPreferredContentSize(kPreferredSize);
    setTitle(isPreferredLanguageJapanese() ? kTitleJapanese : kTitleEnglish);
}

BramelInfoViewController::~BramelInfoViewController() {
    // Cancels tips callbacks still waiting on the main queue.
    for (auto& timer : m_pending)
        timer->invalidate();
    // The table exists only if the view was loaded. It is detached here because the view tree may
    // hold it a little longer than this controller lives.
    if (m_table) {
        m_table->setDataSource({});
        m_table->setTableDelegate({});
    }
}

bool BramelInfoViewController::isPreferredLanguageJapanese() {
    return OrvaneLocalizedMessage::isPreferredLanguageJapanese();
}

std::string BramelInfoViewController::productNameString() {
    // The display name wins, and the plain bundle name is used only when there is none.
    return std::string(kMaker) + " " + infoText("CFBundleDisplayName", infoText("CFBundleName"));
}

std::string BramelInfoViewController::versionString() {
    // With "1.2" and "34" in the bundle this reads "Version 1.2 (34)".
    return "Version " + infoText("CFBundleShortVersionString") + " (" + infoText("CFBundleVersion") + ")";
}

std::string BramelInfoViewController::productPageAddress() {
    // An entry in the bundle's info dictionary overrides the built-in address, and makerHostName
    // works the same way.
    return infoText(kProductPageKey, kDefaultProductPage);
}
std::string BramelInfoViewController::makerHostName() {
    return infoText(kMakerHostKey, kDefaultMakerHost);
}

void BramelInfoViewController::setContent(const uilayer::InformationTableContent& content) {
    // Rows of a type the screen has no cell for are left out.
    m_content = content;
    // Filtering the stored copy keeps the table's row numbers equal to the indices in m_content.
    // Sections are left alone, so one that loses all its rows still has its header.
    for (auto& rows : m_content.Contents)
        std::erase_if(rows, [](const InformationCellContent& row) { return !isKnownType(row.Type); });
    // Content may be set before the view exists. It then simply waits in m_content.
    if (m_table)
        m_table->reloadData();
}

void BramelInfoViewController::reloadInformation() {
    setContent(vesk::morv::OrvaneInformationDecoder::retrieve());
}

void BramelInfoViewController::loadView() {
    auto root = std::make_shared<BramelPopoverRootView>();
    root->setBackgroundColor(info::kSystemBackground);
    // Must come before the layout hook can run, because the hook uses m_header without a check.
    buildHeader_(*root);
    m_table = std::make_shared<TableView>();
    m_table->setRowHeight(kRowHeight);
    m_table->setSectionHeaderHeight(kSectionHeaderHeight);
    root->addSubview(m_table);
    // The header takes the top of the safe area, the table the rest.
    root->setLayoutHooks({}, [this] {
        // For a safe area 600 high the header gets 110 and the table 490. Below 110 the table's
        // height is held at zero instead of turning negative.
        const Rect safe = view()->safeAreaRect();
        m_header->setFrame({safe.minX(), safe.minY(), safe.width(), kHeaderHeight});
        m_table->setFrame({safe.minX(), safe.minY() + kHeaderHeight, safe.width(),
                           std::max(0.0, safe.height() - kHeaderHeight)});
    });
    setView(root);
}

void BramelInfoViewController::buildHeader_(View& root) {
    m_header = std::make_shared<ScrollView>();
    m_header->setContentSize(kHeaderContentSize);
    m_header->setScrollEnabled(true);
    m_icon = std::make_shared<ImageView>(Image::named("AboutIcon_Pro"), kIconFrame);
    m_icon->setContentMode(ContentMode::ScaleAspectFit);
    m_icon->setClipsToBounds(true);
    m_header->addSubview(m_icon);
    m_name = headerLabel(kNameY, kNameFontSize);
    m_name->setText(productNameString());
    // A long product name is shrunk to the label's 150 points rather than cut off.
    m_name->setAdjustsFontSizeToFitWidth(true);
    m_subtitle = headerLabel(kSubtitleY, kSmallFontSize);
    m_subtitle->setText(kSubtitle);
    // Replaces the primary colour that headerLabel has set.
    m_subtitle->setTextColor(info::kSecondaryLabel);
    m_subtitle->setAdjustsFontSizeToFitWidth(true);
    m_version = headerLabel(kVersionY, kSmallFontSize);
    m_version->setText(versionString());
    for (auto& label : {m_name, m_subtitle, m_version})
        m_header->addSubview(label);
    m_productButton = pageButton(kLabelX, std::string(OrvaneLocalizedMessage::getText(kProductPageMessage)));
    // The second button starts at 175 + 80 + 4 = 259 and ends at 339, inside the 350 points of the
    // header's content.
    m_policyButton = pageButton(kLabelX + kButtonWidth + kButtonGap,
                                std::string(OrvaneLocalizedMessage::getText(kPolicyMessage)));
    // The address and title are looked up at the tap, not when the button is built.
    m_productButton->addTarget(
        this, [this](Control&, std::uint32_t) { presentWebView(productPageAddress(), makerHostName()); },
        ControlEvent::TouchUpInside);
    m_policyButton->addTarget(
        this,
        [this](Control&, std::uint32_t) {
            presentWebView(std::string(OrvaneLocalizedMessage::getText(kPolicyAddressMessage)),
                           makerHostName());
        },
        ControlEvent::TouchUpInside);
    m_header->addSubview(m_productButton);
    m_header->addSubview(m_policyButton);
    root.addSubview(m_header);
}

void BramelInfoViewController::viewDidLoad() {
    // shared_from_this works only once a shared pointer owns the controller, so this cannot move
    // to the constructor.
    auto self = std::static_pointer_cast<BramelInfoViewController>(shared_from_this());
    // Weak references, because the controller owns the table and strong ones would keep both alive
    // for good.
    m_table->setDataSource(std::weak_ptr<TableViewDataSource>(self));
    m_table->setTableDelegate(std::weak_ptr<TableViewDelegate>(self));
    // Follows the two connections above, so that the reload it causes finds its data source.
    reloadInformation();
}

// Sections are counted from one list and rows from another, so each callback checks its index
// against the list it reads.
long BramelInfoViewController::numberOfSections(TableView&) {
    return long(m_content.Sections.size());
}

long BramelInfoViewController::numberOfRows(TableView&, long section) {
    // A section without an entry in Contents has no rows, but keeps its header.
    if (section < 0 || std::size_t(section) >= m_content.Contents.size())
        return 0;
    return long(m_content.Contents[std::size_t(section)].size());
}

// Points into m_content, so the result is valid only until the next setContent. Callers use it at
// once and do not store it. Any index out of range gives null.
const InformationCellContent* BramelInfoViewController::record_(const IndexPath& path) const {
    if (path.section < 0 || std::size_t(path.section) >= m_content.Contents.size())
        return nullptr;
    const auto& rows = m_content.Contents[std::size_t(path.section)];
    if (path.row < 0 || std::size_t(path.row) >= rows.size())
        return nullptr;
    return &rows[std::size_t(path.row)];
}

std::shared_ptr<TableViewCell> BramelInfoViewController::cellForRow(TableView& table, const IndexPath& path) {
    const InformationCellContent* row = record_(path);
    if (row == nullptr)
        return nullptr;
    const bool iconLink = row->Type == kIconLink;
    // Cells of different styles need different identifiers, or a link row could be handed a reused
    // subtitle cell.
    const std::string identifier = iconLink ? kIconLinkCell : row->Type == kTips ? kTipsCell : kLinkCell;
    auto cell = table.dequeueReusableCell(identifier);
    if (!cell)
        cell = std::make_shared<TableViewCell>(
            iconLink ? TableViewCellStyle::Subtitle : TableViewCellStyle::Default, identifier);
    cell->setSelectionStyle(TableViewCellSelectionStyle::Default);
    Label& text = cell->textLabel();
    // A reused cell still carries its former row's values, so text, fonts and colours are set
    // every time and not just on creation.
    text.setText(row->Text);
    text.setBackgroundColor(Color::clear());
    if (iconLink) {
        text.setFont(Font::system(kIconRowTextSize));
        text.setTextColor(info::kLabel);
        text.setTextAlignment(TextAlignment::Left);
        Label& detail = cell->detailTextLabel();
        detail.setText(row->Detail);
        detail.setFont(Font::system(kIconRowDetailSize));
        detail.setTextColor(info::kDetailText);
        detail.setBackgroundColor(Color::clear());
        // The icon sits at the cell's left; the texts move right of it.
        std::shared_ptr<ImageView> icon;
        // Looks for the image view left by an earlier use of the cell. Without this, each reuse
        // would lay another icon over the last.
        for (auto& sub : cell->contentView().subviews())
            if (auto image = std::dynamic_pointer_cast<ImageView>(sub))
                icon = image;
        if (!icon) {
            icon = std::make_shared<ImageView>();
            icon->setClipsToBounds(true);
            icon->layer().setCornerRadius(kIconCornerRadius);
            icon->setContentMode(ContentMode::ScaleAspectFit);
            cell->contentView().addSubview(icon);
        }
        // Set even when the row has no icon, so that the previous row's picture does not stay
        // behind.
        icon->setImage(rowIcon(row->Icon));
    } else {
        text.setFont(Font::system(kLinkRowTextSize));
        text.setTextColor(info::kLinkText);
        text.setTextAlignment(TextAlignment::Center);
    }
    // The cell stores this hook, so a strong pointer to the cell inside it would be a cycle that
    // never frees the cell.
    cell->setLayoutHooks({}, [weak = std::weak_ptr<TableViewCell>(cell)] {
        auto c = weak.lock();
        if (!c)
            return;
        for (auto& sub : c->contentView().subviews()) {
            auto icon = std::dynamic_pointer_cast<ImageView>(sub);
            // Cells without an image view among these subviews leave the loop unchanged and keep
            // their ordinary layout.
            if (!icon)
                continue;
            // In a cell 350 by 60 the icon is 60 - 16 = 44 on a side, so the texts start at 12 +
            // 44 + 12 = 68 and are 350 - 68 - 8 = 274 wide. With an empty image they start at 15
            // and are 327 wide.
            const double side = c->bounds().height() - 16;
            icon->setFrame({12, 8, side, side});
            const double textX = icon->image().isNull() ? 15 : 12 + side + 12;
            const double width = std::max(0.0, c->bounds().width() - textX - 8);
            Label& text = c->textLabel();
            Label& detail = c->detailTextLabel();
            // Only the horizontal position and width change. The vertical placement stays as it
            // was.
            text.setFrame({textX, text.frame().minY(), width, text.frame().height()});
            detail.setFrame({textX, detail.frame().minY(), width, detail.frame().height()});
        }
    });
    return cell;
}

std::string BramelInfoViewController::titleForHeader(TableView&, long section) {
    if (section < 0 || std::size_t(section) >= m_content.Sections.size())
        return {};
    // Every section has its header, a section without a title too.
    const std::string& text = m_content.Sections[std::size_t(section)].Text;
    // A single space stands in for a missing title so that the answer is not empty, while
    // viewForHeader passes the title on unchanged.
    return text.empty() ? " " : text;
}

std::shared_ptr<View> BramelInfoViewController::viewForHeader(TableView&, long section) {
    if (section < 0 || std::size_t(section) >= m_content.Sections.size())
        return nullptr;
    auto header = std::make_shared<AboutTableHeaderView>();
    header->setHeaderLabel(m_content.Sections[std::size_t(section)].Text);
    return header;
}

void BramelInfoViewController::didSelectRow(TableView& table, const IndexPath& path) {
    // Done before the lookup, so the row loses its highlight even if it turns out to have no
    // record.
    table.deselectRow(path, true);
    const InformationCellContent* row = record_(path);
    if (row == nullptr)
        return;
    if (row->Type == kIconLink || row->Type == kLink) {
        // The row's Browse text becomes the title of the viewer.
        presentWebView(row->Link, row->Browse);
    } else if (row->Type == kManual) {
        presentWebView(row->Link, kManualTitle);
    } else if (row->Type == kTips) {
        // The delegate may dismiss this screen: it is told once the touch has been handled.
        std::weak_ptr<ViewController> weak = weak_from_this();
        // The handle is kept for the destructor to invalidate. The callback holds only weak
        // pointers, so it does nothing if the screen or its delegate has gone by then.
        m_pending.push_back(MainQueue::async([weak] {
            auto self = std::static_pointer_cast<BramelInfoViewController>(weak.lock());
            if (!self)
                return;
            if (auto delegate = self->m_delegate.lock())
                delegate->tipsCellSelected(*self);
        }));
    }
}

void BramelInfoViewController::presentWebView(const std::string& address, const std::string& title) {
    openWebView(std::make_shared<BramelHelpWebViewController>(address, title));
}

// Adds the closing button on the right of the bar, leaving the left side to the viewer's own open
// button.
void BramelInfoViewController::openWebView(std::shared_ptr<BramelHelpWebViewController> viewer) {
    auto done = std::make_shared<Button>();
    done->setTitle("Done");
    done->setTitleColor(info::kTint);
    // The viewer's navigation item holds the button and the button holds the callback, so a strong
    // pointer here would keep the viewer alive for ever.
    std::weak_ptr<ViewController> weakViewer = viewer;
    done->addTarget(
        nullptr,
        [weakViewer](Control&, std::uint32_t) {
            if (auto v = weakViewer.lock()) {
                // What was presented is the navigation controller around the viewer, so the
                // dismissal goes to the controller that presented the viewer's parent. Without a
                // parent or a presenter the tap does nothing.
                if (auto* presenter = v->parent() ? v->parent()->presentingViewController() : nullptr)
                    presenter->dismiss(true);
            }
        },
        ControlEvent::TouchUpInside);
    viewer->navigationItem().rightItem = done;
    auto navigation = std::make_shared<NavigationController>(viewer);
    navigation->setModalPresentationStyle(PresentationStyle::FullScreen);
    // The viewer covers the screen: nothing beneath shows through its bar.
    navigation->view()->setBackgroundColor(info::kSystemBackground);
    present(navigation, true);
}

} // namespace vesk::bramel
