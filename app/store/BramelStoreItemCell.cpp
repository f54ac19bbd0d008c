/*
 * Builds the card's views once and afterwards only updates them: the flag comes in through
 * setDiscontinued, the button's state through setCommand, and a tap goes out through the delegate.
 * StoreItemCommandFor turns four facts about a package into the command that setCommand shows.
 * Frames are set in layoutSubviews, which places the rows from the top and the strips from the
 * bottom, then hands the room between them to placeBox_. That last step reads label texts and
 * frames set before it, so it has to stay last, and a changed text moves the box only at the next
 * layout.
 */
#include "app/store/BramelStoreItemCell.h"

#include "app/store/BramelShopItemViewController.h"
#include "controls/BramelPalette.h"
#include "core/container/OrvaneLocalizedMessage.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"

#include <algorithm>
#include <vector>

namespace vesk::morv {

namespace ui = orvane::platform::ui;

namespace {

constexpr std::uint32_t kMessageInstalled = 26, kMessageDownload = 28, kMessageDiscontinued = 29;
const ui::Color kBottomGrey = ui::Color::white(0.04);

// The card's layout (points): margins of the inner area, rows and strips from its top and bottom.
constexpr double kSideMargin = 20, kPadTopMargin = 20, kPhoneTopMargin = 10, kBottomMargin = 5;
constexpr double kRowHeight = 30, kBadgeWidth = 50, kBadgeHeight = 24;
constexpr double kBottomStrip = 64, kButtonHeight = 32, kButtonPadding = 10;
constexpr double kPadDemoHeight = 80, kPhoneDemoHeight = 60;
constexpr double kPadDescriptionHeight = 180, kPhoneDescriptionHeight = 104;
constexpr double kPadContentsHeight = 60, kPadContentsAbove = 78, kPadSizeGap = 2, kPhoneGap = 10;
// The least room between the turning box and the texts beside it.
constexpr double kTextClearance = 8;

// The widest line of a label's text in its font.
double textWidth(const ui::Label& label) {
    double widest = 0;
    std::size_t start = 0;
    const std::string& text = label.text();
    // The test is <= and not <, so a text ending in a newline gets its empty last line measured
    // too; find and substr both accept a start equal to the size. An empty text skips the loop and
    // gives 0, which placeBox_ takes as "nothing to avoid".
    while (start <= text.size() && !text.empty()) {
        const std::size_t end = text.find('\n', start);
        widest = std::max(widest, label.font()
                                      .measure(text.substr(start, end == std::string::npos ? std::string::npos
                                                                                           : end - start))
                                      .width);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return widest;
}

std::string text(std::uint32_t id) {
    return std::string(OrvaneLocalizedMessage::getText(id));
}

std::shared_ptr<ui::Label> makeLabel(const ui::Font& font, ui::TextAlignment alignment) {
    auto label = std::make_shared<ui::Label>();
    label->setFont(font);
    label->setTextColor(BramelColor::normalLabelColor());
    label->setTextAlignment(alignment);
    return label;
}

} // namespace

// The first matching case wins, so the order is the rule: discontinued beats essential, and
// essential beats a missing download. Only a package that has sound data not yet installed gets an
// enabled button: (false, false, true, false) gives message 28, enabled, while the same flags with
// essential set give message 26, disabled. A package without sound data counts as installed.
StoreItemCommand StoreItemCommandFor(bool discontinued, bool essential, bool hasSoundData,
                                     bool soundDataInstalled) {
    if (discontinued)
        return {kMessageDiscontinued, false};
    if (essential)
        return {kMessageInstalled, false};
    if (hasSoundData && !soundDataInstalled)
        return {kMessageDownload, true};
    return {kMessageInstalled, false};
}

BramelStoreItemCell::BramelStoreItemCell() : ui::CollectionViewCell(kReuseIdentifier) {
    const bool phone = ui::Device::isPhone();
    setBackgroundColor(ui::Color::clear());
    gradient_ = ui::GradientLayer::make();
    gradient_->setColors({BramelColor::backgroundColor(), kBottomGrey});
    gradient_->setCornerRadius(6);
    // Index 0 keeps the gradient behind the content. Its frame is not set here but in each layout
    // pass, because the bounds are not known yet.
    layer().insertSublayer(gradient_, 0);

    packageImage_ = std::make_shared<BramelShopItemViewController>();
    demoSongView_ = std::make_shared<BramelDemoSongViewController>();
    companyLabel_ = makeLabel(BramelFont::defaultMediumFontOfSize(24), ui::TextAlignment::Left);
    companyLabel_->setTextColor(ui::Color::white(1.0));
    companyLabel_->setAdjustsFontSizeToFitWidth(true);
    companyLabel_->setMinimumScaleFactor(0.5);
    titleLabel_ = makeLabel(ui::Font::named("HelveticaNeue-CondensedBold", 26), ui::TextAlignment::Left);
    titleLabel_->setTextColor(ui::Color::white(1.0));
    titleLabel_->setAdjustsFontSizeToFitWidth(true);
    titleLabel_->setMinimumScaleFactor(0.5);
    latestItemLabel_ =
        makeLabel(ui::Font::named("HelveticaNeue-CondensedBold", 16), ui::TextAlignment::Center);
    latestItemLabel_->setTextColor(ui::Color::white(1.0));
    // The badge's text is fixed, and it starts hidden; whoever fills the card shows it through
    // latestItemLabel().
    latestItemLabel_->setText("NEW");
    latestItemLabel_->setBackgroundColor(ui::Color::clear());
    latestItemLabel_->layer().setBorderColor(ui::Color::white(1.0));
    latestItemLabel_->layer().setBorderWidth(1);
    latestItemLabel_->layer().setCornerRadius(4);
    latestItemLabel_->setHidden(true);
    contentsLabel_ = makeLabel(BramelFont::defaultFontOfSize(phone ? 16 : 18),
                               phone ? ui::TextAlignment::Left : ui::TextAlignment::Right);
    // Zero lines means no limit. A phone stacks the contents in a tall column left of the box,
    // while elsewhere they are right-aligned and held to two lines. placeBox_ reads this alignment
    // to learn which side of the box the text occupies, so changing it also moves the box.
    contentsLabel_->setNumberOfLines(phone ? 0 : 2);
    contentsLabel_->setLineBreakMode(ui::LineBreakMode::WordWrap);
    fileSizeLabel_ = makeLabel(BramelFont::defaultFontOfSize(phone ? 16 : 18), ui::TextAlignment::Right);
    descView_ = makeLabel(BramelFont::defaultFontOfSize(16), ui::TextAlignment::Left);
    descView_->setNumberOfLines(0);
    descView_->setLineBreakMode(ui::LineBreakMode::WordWrap);
    descView_->setUserInteractionEnabled(false);

    downloadButton_ = std::make_shared<ui::Button>();
    downloadButton_->setTitleFont(ui::Font::system(18));
    downloadButton_->setBackgroundColor(BramelColor::touchViewColor());
    downloadButton_->layer().setCornerRadius(10);
    downloadButton_->setTitleColor(BramelColor::touchLabelColor());
    downloadButton_->setTitleColor(BramelColor::touchLabelHiliteColor(), ui::ControlState::Highlighted);
    // The delegate is looked up at the time of the tap, so it may be set, replaced or cleared
    // after construction; without one a tap does nothing. It is a plain pointer that the card does
    // not own, so it must be cleared or outlive the card.
    downloadButton_->addTarget(
        this,
        [this](ui::Control&, std::uint32_t) {
            if (delegate_ != nullptr)
                delegate_->didDownloadButtonPushed(*this);
        },
        ui::ControlEvent::TouchUpInside);

    for (const std::shared_ptr<ui::View>& v : std::vector<std::shared_ptr<ui::View>>{
             packageImage_->view(), demoSongView_->view(), companyLabel_, titleLabel_, latestItemLabel_,
             descView_, contentsLabel_, fileSizeLabel_, downloadButton_}) {
        contentView().addSubview(v);
    }
    // The demo song controller is driven by hand, as the card only adds its view: it is told of
    // its appearance here and of its disappearance in the destructor.
    demoSongView_->viewWillAppear(false);
    demoSongView_->viewDidAppear(false);
}

BramelStoreItemCell::~BramelStoreItemCell() {
    demoSongView_->viewDidDisappear(false);
    packageImage_->viewDidDisappear(false);
}

void BramelStoreItemCell::setDiscontinued(bool discontinued) {
    if (discontinued != discontinued_) {
        discontinued_ = discontinued;
        // The flag changes the height of the description, so a new layout is needed, but only on a
        // real change. The look below is applied in either case, which also resets the alpha of
        // labels altered through their accessors.
        setNeedsLayout();
    }
    applyDiscontinued_();
}

// Covers both directions, so a card reused for an available package gets full alpha, its demo
// songs and its enabled box back. The badge and the button are left alone; the button's state
// belongs to setCommand.
void BramelStoreItemCell::applyDiscontinued_() {
    const double alpha = discontinued_ ? kTextAlphaDiscontinued : 1.0;
    for (auto* label : {titleLabel_.get(), companyLabel_.get(), descView_.get(), contentsLabel_.get(),
                        fileSizeLabel_.get()})
        label->setAlpha(alpha);
    demoSongView_->view()->setHidden(discontinued_);
    demoSongView_->view()->setUserInteractionEnabled(!discontinued_);
    packageImage_->setEnabled(!discontinued_);
}

void BramelStoreItemCell::setCommand(const StoreItemCommand& command) {
    ui::View::performWithoutAnimation([&] {
        downloadButton_->setTitle(text(command.messageId));
        downloadButton_->setEnabled(command.enabled);
        downloadButton_->setBackgroundColor(ui::Color::clear());
        downloadButton_->setTitleColor(BramelColor::touchLabelColor());
        downloadButton_->setTitleColor(BramelColor::touchLabelColor().withAlpha(0.7),
                                       ui::ControlState::Highlighted);
        // The disabled title has the same colour as the normal one, so "Installed" and
        // "Discontinued" stay as readable as "Download".
        downloadButton_->setTitleColor(BramelColor::touchLabelColor(), ui::ControlState::Disabled);
        // The button's width follows its title, so the title must be set before this layout.
        // Forcing the layout inside the block keeps the change of width from being animated later.
        setNeedsLayout();
        layoutIfNeeded();
    });
}

void BramelStoreItemCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const bool phone = ui::Device::isPhone();
    const ui::Rect b = bounds();
    gradient_->setFrame(b);
    const double top = phone ? kPhoneTopMargin : kPadTopMargin;
    const ui::Rect inner{b.minX() + kSideMargin, b.minY() + top, b.width() - 2 * kSideMargin,
                         b.height() - top - kBottomMargin};
    // The largest square that fits the inner area is only the upper limit for the box; placeBox_
    // cuts it down.
    const double side = std::min(inner.width(), inner.height());
    companyLabel_->setFrame({inner.minX(), inner.minY(), inner.width(), kRowHeight});
    // On a phone the title takes the company's row instead of the one below it, and all that is
    // measured from the title's bottom edge moves up by 30 points.
    titleLabel_->setFrame(
        {inner.minX(), phone ? inner.minY() : inner.minY() + kRowHeight, inner.width(), kRowHeight});
    latestItemLabel_->setFrame({inner.maxX() - kBadgeWidth, inner.minY() + (kRowHeight - kBadgeHeight) / 2,
                                kBadgeWidth, kBadgeHeight});
    // The command sits right-aligned in the lower half of the bottom strip.
    const double stripTop = inner.maxY() - kBottomStrip;
    // The measuring font has to match the title font given in the constructor, or the title no
    // longer fits its padding. An empty title gives width 0 rather than a bare 20 points of
    // padding.
    const std::string title = downloadButton_->currentTitle();
    const double buttonWidth =
        title.empty() ? 0.0 : ui::Font::system(18).measure(title).width + 2 * kButtonPadding;
    downloadButton_->setFrame(
        {inner.maxX() - buttonWidth, stripTop + kBottomStrip - kButtonHeight, buttonWidth, kButtonHeight});
    const double demoHeight = phone ? kPhoneDemoHeight : kPadDemoHeight;
    // The strips are stacked upwards. On a phone card 400 points high the inner area ends at 395,
    // so the bottom strip starts at 331, the demo songs at 271 and the description at 167. If
    // discontinued, the description runs from 167 to 331, 164 points instead of 104.
    const ui::Rect demo{inner.minX(), stripTop - demoHeight, inner.width(), demoHeight};
    demoSongView_->view()->setFrame(demo);
    const double descHeight = phone ? kPhoneDescriptionHeight : kPadDescriptionHeight;
    ui::Rect desc{inner.minX(), demo.minY() - descHeight, inner.width(), descHeight};
    // A discontinued card has no demo songs: its description reaches down over their strip.
    if (discontinued_)
        desc.size.height = demo.maxY() - desc.minY();
    descView_->setFrame(desc);
    if (phone) {
        const double textTop = titleLabel_->frame().maxY() + kPhoneGap;
        // Contents and size start at the same height on a phone, one left-aligned and one
        // right-aligned, with the box between them. The height is held at 0 or more for cards too
        // low to leave room above the description.
        contentsLabel_->setFrame(
            {inner.minX(), textTop, inner.width(), std::max(0.0, desc.minY() - kPhoneGap - textTop)});
        fileSizeLabel_->setFrame({inner.minX(), textTop, inner.width(), kRowHeight});
    } else {
        fileSizeLabel_->setFrame(
            {inner.minX(), desc.minY() - kPadSizeGap - kRowHeight, inner.width(), kRowHeight});
        contentsLabel_->setFrame(
            {inner.minX(), desc.minY() - kPadContentsAbove, inner.width(), kPadContentsHeight});
    }
    placeBox_(inner, side);
}

// The box stands centred at the inner top, made smaller where the turning, rising box would reach over
// the title above it or the description below it (and moved down between them), then moved aside (or,
// where even that leaves too little room, made smaller still) so that it never passes under the
// contents and size texts beside it.
void BramelStoreItemCell::placeBox_(const ui::Rect& inner, double side) {
    const StorePackageBoxSize& size = packageImage_->packageBoxSize();
    const double top = titleLabel_->frame().maxY(), bottom = descView_->frame().minY() - kTextClearance;
    // The reach is taken for a side of 1 and multiplied by the side afterwards, so the largest
    // side that fits is a plain division. With 119 points between title and description and a
    // reach of 0.8 above and 0.6 below, the side is at most 119 / 1.4 = 85.
    const PackageBoxView::VerticalReach perPoint = PackageBoxView::verticalReach(size, 1.0);
    if (perPoint.above + perPoint.below > 0)
        side = std::clamp((bottom - top) / (perPoint.above + perPoint.below), 0.0, side);
    double leftEnd = inner.minX(), rightStart = inner.maxX();
    for (const ui::Label* label : {contentsLabel_.get(), fileSizeLabel_.get()}) {
        // A wrapped text can measure wider than its label, so the width is capped at the frame's.
        // Empty texts take no room and leave the inner edge as the limit.
        const double width = std::min(textWidth(*label), label->frame().width());
        if (width <= 0)
            continue;
        if (label->textAlignment() == ui::TextAlignment::Right) {
            rightStart = std::min(rightStart, label->frame().maxX() - width);
        } else {
            leftEnd = std::max(leftEnd, label->frame().minX() + width);
        }
    }
    const double reachPerPoint = side > 0 ? PackageBoxView::horizontalReach(size, side) / side : 0;
    double centre = inner.midX();
    const double low = leftEnd + kTextClearance + reachPerPoint * side,
                 high = rightStart - kTextClearance - reachPerPoint * side;
    // The centre stays in the middle if it can and otherwise moves just far enough. With texts
    // ending at 120 and starting at 300, a side of 85 and a reach of 0.6 per point, the centre may
    // lie between 179 and 241, so a middle of 160 becomes 179.
    if (low <= high) {
        centre = std::clamp(centre, low, high);
    } else if (reachPerPoint > 0) {
        // No centre fits, so the side is derived from the gap: texts at 160 and 250 leave (90 -
        // 16) / 2 = 37 points each way, and at 0.6 per point the side becomes about 62. This only
        // ever shrinks the box, so the vertical limit found above still holds.
        side = std::max(0.0, (rightStart - leftEnd - 2 * kTextClearance) / 2) / reachPerPoint;
        centre = (leftEnd + rightStart) / 2;
    }
    // Computed after the last change of the side, so a box made smaller moves up again towards the
    // inner top. The outer max gives the title's edge the last word over the description's.
    const double middle = std::max(top + perPoint.above * side,
                                   std::min(inner.minY() + side / 2, bottom - perPoint.below * side));
    packageImage_->view()->setFrame({centre - side / 2, middle - side / 2, side, side});
}

} // namespace vesk::morv
