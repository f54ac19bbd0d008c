// The program browser: categories and packages on the left, the chosen entry's programs on the right.
#include <algorithm>
#include <cmath>

#include "controls/BramelPalette.h"
#include "core/program/BramelProgramLayerTable.h"
#include "core/program/ProgramQuery.h"
#include "extension/audiounit/OrvaneAUv3Notifications.h"
#include "extension/ui/OrvaneProScreens.h"

namespace orvane::lv2ui {

using namespace orvane::platform::ui;
using vesk::uilayer::BramelProgramLayerTable;
using vesk::uilayer::CategoryTag;
using vesk::uilayer::TotalDescriptor;

namespace {

// cells(n): n rounded up to even; 1..7 fill the four visible rows of two columns.
std::int32_t cellsFor(std::int32_t n) {
    if (n <= 0)
        return 0;
    // An odd count gains one cell so that the last row of two is complete: 9 gives 10, while 3
    // gives 4 and is then raised to 8.
    const std::int32_t even = n + (n % 2);
    return even < 8 ? 8 : even;
}

// Decides which packages get an entry of their own in the category grid. Company 0 gets none and
// companies other than 1 get one for each package. Company 1 is filtered by id: package 7 is
// listed, package 4 is not, and ids from 14 up are.
bool shouldPackageItemized(const vesk::uilayer::PackageDescriptor& p) {
    if (p.CompanyID == 0)
        return false;
    if (p.CompanyID != 1)
        return true;
    static const int ids[] = {0, 2, 5, 6, 7, 8};
    return p.PackageID >= 14 || std::find(std::begin(ids), std::end(ids), p.PackageID) != std::end(ids);
}

} // namespace

// Named, not anonymous: the data source below (a class of the header) keeps a CategoryCell in a
// button's action.
namespace browser_cells {

// A grid cell covered entirely by a button. Presses are handled by the button's action, set in
// Source::cellForItem, and not by the grid's selection callback; the selected state only changes
// the background colour.
class CategoryCell : public CollectionViewCell {
public:
    CategoryCell() : CollectionViewCell("Cell") {
        setBackgroundColor(BramelColor::touchViewColor());
        button = std::make_shared<Button>();
        button->setTitleFont(BramelFont::defaultFontOfSize(15));
        button->setTitleColor(BramelColor::normalLabelColor());
        button->setTitleNumberOfLines(0); // long titles wrap at words
        addSubview(button);
    }
    void layoutSubviews() override {
        CollectionViewCell::layoutSubviews();
        button->setFrame(bounds());
    }
    void setSelected(bool selected) override {
        CollectionViewCell::setSelected(selected);
        setBackgroundColor(selected ? BramelColor::touchViewHiliteColor() : BramelColor::touchViewColor());
    }
    // The entry the cell shows now. It is rewritten each time the cell is reused, and the button's
    // action reads it at the moment of the press.
    CategoryTag tag;
    std::shared_ptr<Button> button;
};

} // namespace browser_cells

namespace {

// The package strip's text shrinks no further than this part of its size.
constexpr double kPackageLabelMinimumScale = 0.7;

// One program in the right-hand grid: a 20 point header with category and provider, the program
// name below it and the package name on a strip at the right edge. Source::cellForItem fills it;
// the cell itself only builds and places its views.
class ProgramCell : public CollectionViewCell {
public:
    ProgramCell() : CollectionViewCell("Cell") {
        header = std::make_shared<View>();
        header->setBackgroundColor(Color::white(1, 0.2f));
        addSubview(header);
        auto mk = [](double size, TextAlignment a) {
            auto l = std::make_shared<Label>();
            l->setFont(BramelFont::defaultFontOfSize(size));
            l->setTextColor(BramelColor::normalLabelColor());
            l->setTextAlignment(a);
            // The labels take no touches themselves, because a program is chosen by selecting the
            // whole cell, which ends in didSelectItem.
            l->setUserInteractionEnabled(false);
            return l;
        };
        programLabel = mk(22, TextAlignment::Center);
        programLabel->setAdjustsFontSizeToFitWidth(true);
        // A long name may shrink from 22 to 8.8 points before it is cut.
        programLabel->setMinimumScaleFactor(0.4);
        categoryLabel = mk(15, TextAlignment::Left);
        providerLabel = mk(15, TextAlignment::Right);
        providerLabel->setAdjustsFontSizeToFitWidth(true);
        packageLabel = std::make_shared<Label>();
        packageLabel->setFont(Font::named("Baskerville", 10));
        packageLabel->setTextColor(BramelColor::normalLabelColor());
        packageLabel->setTextAlignment(TextAlignment::Center);
        packageLabel->setBackgroundColor(BramelColor::backgroundColor());
        packageLabel->setAdjustsFontSizeToFitWidth(true);
        // The strip is 44 points long: a package name of two words takes two lines there rather than a
        // size too small to read.
        packageLabel->setNumberOfLines(2);
        packageLabel->setLineBreakMode(LineBreakMode::WordWrap);
        packageLabel->setMinimumScaleFactor(kPackageLabelMinimumScale);
        packageLabel->setUserInteractionEnabled(false);
        for (auto& l : {programLabel, categoryLabel, providerLabel, packageLabel})
            addSubview(l);
    }
    void layoutSubviews() override {
        CollectionViewCell::layoutSubviews();
        const Rect b = bounds();
        header->setFrame({b.minX(), b.minY(), b.width(), 20});
        // The inset of 20 on the right keeps the centred name clear of the package strip, which is
        // 20 wide; the same inset on the left keeps the name in the middle of the cell.
        programLabel->setFrame({b.minX() + 20, b.minY() + 20, b.width() - 40, b.height() - 20});
        // Category and provider share one frame and stay apart only by their left and right
        // alignment.
        categoryLabel->setFrame({b.minX() + 20, b.minY(), b.width() - 40, 20});
        providerLabel->setFrame({b.minX() + 20, b.minY(), b.width() - 40, 20});
        // A vertical strip at the right edge below the header, its text turned a quarter counter-clockwise.
        packageLabel->setTransform(AffineTransform{});
        // The frame is set while the transform is the identity, with the strip's length as its
        // width: 44 by 20 in a cell 64 high. The rotation then turns it upright, and the centre is
        // set last, 10 points from the right edge, so that the strip fills the outer 20. Setting
        // the frame after the rotation would size the turned box instead.
        packageLabel->setFrame({0, 0, b.height() - 20, 20});
        packageLabel->setTransform(AffineTransform::rotation(-90));
        packageLabel->setCenter({b.maxX() - 10, b.minY() + 20 + (b.height() - 20) / 2});
    }
    std::shared_ptr<View> header;
    std::shared_ptr<Label> programLabel, categoryLabel, providerLabel, packageLabel;
    long cellIndex = 0;
};

} // namespace

// Data source and delegate of both grids, which it tells apart by comparing addresses with the
// owner's categoryTable_. It keeps no data of its own: counts, tags and the current descriptor are
// read from the controller at each call, so a reload is enough to show a change.
class OrvaneAUProgramBrowserViewController::Source : public CollectionViewDataSource,
                                                     public CollectionViewDelegate {
public:
    explicit Source(OrvaneAUProgramBrowserViewController& owner) : b(owner) {}
    long numberOfItems(CollectionView& cv, long) override {
        return &cv == b.categoryTable_.get() ? b.categoryItemCount() : b.programItemCount();
    }
    // Cells are reused, so whatever one row sets must be set or reset for each other row too; a
    // property set in one branch only would show up later in a wrong row.
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& cv, const IndexPath& path) override {
        if (&cv == b.categoryTable_.get()) {
            auto cell =
                std::dynamic_pointer_cast<browser_cells::CategoryCell>(cv.dequeueReusableCell("Cell"));
            if (!cell)
                cell = std::make_shared<browser_cells::CategoryCell>();
            // categoryItemCount can exceed the number of tags, so rows past the end get a filler
            // tag. Its Cate of -1 makes categoryTitle return an empty string.
            const auto& tags = b.categoryTags();
            CategoryTag filler;
            filler.Type = CategoryTag::kTypeCategory;
            filler.Cate = -1;
            cell->tag =
                path.row < static_cast<long>(tags.size()) ? tags[static_cast<std::size_t>(path.row)] : filler;
            const std::string title = b.categoryTitle(cell->tag);
            cell->button->setTitle(title);
            cell->button->setAlpha(cell->tag.IsActive ? 1.0 : 0.5);
            // The empty title alone is enough to switch a filler off; a real entry without
            // programs keeps its title, but is dimmed and cannot be pressed.
            cell->setUserInteractionEnabled(cell->tag.IsActive && !title.empty());
            // A reused cell still carries the action of its former row. Without this, actions
            // would pile up and one press would call selectCategory several times.
            cell->button->removeTarget(nullptr, ControlEvent::AllEvents);
            auto* owner = &b;
            // The cell owns the button and the button owns the action, so a strong pointer here
            // would form a cycle and keep the cell alive for good.
            std::weak_ptr<browser_cells::CategoryCell> weak = cell;
            cell->button->addTarget(
                nullptr,
                [owner, weak](Control&, std::uint32_t) {
                    if (auto c = weak.lock())
                        owner->selectCategory(c->tag);
                },
                ControlEvent::TouchDown);
            return cell;
        }
        auto cell = std::dynamic_pointer_cast<ProgramCell>(cv.dequeueReusableCell("Cell"));
        if (!cell)
            cell = std::make_shared<ProgramCell>();
        cell->cellIndex = path.row;
        cell->setBackgroundColor(BramelColor::touchViewColor());
        OrvaneProRemote* engine = b.engine_;
        const auto* filter = engine != nullptr ? engine->GetBrowserProgramFilter() : nullptr;
        // Without an engine the count is 0, so each row is a filler and the engine pointer is not
        // used further down.
        const std::int32_t n = engine != nullptr ? engine->GetProgramCount(filter) : 0;
        // The grid has padded cell counts, while n is the real number of programs. With 5 programs
        // there are 8 cells, and rows 5 to 7 show only their background and header.
        const bool filler = path.row >= n;
        for (auto& l : {cell->programLabel, cell->categoryLabel, cell->providerLabel, cell->packageLabel})
            l->setHidden(filler);
        if (!filler) {
            const TotalDescriptor d =
                engine->GetProgramDescriptor(filter, static_cast<std::int32_t>(path.row));
            cell->programLabel->setText(d.Program.ProgramName);
            cell->categoryLabel->setText(BramelProgramLayerTable::GetCategoryName(d.Program.CategoryID, 1));
            // Programs with a nonzero PresetType show "User" in place of a company name. The font
            // is set in both branches because a reused cell may still have the condensed face of
            // company 3.
            if (d.Program.PresetType != 0) {
                cell->providerLabel->setText("User");
                cell->providerLabel->setFont(BramelFont::defaultFontOfSize(15));
            } else {
                cell->providerLabel->setText(
                    BramelProgramLayerTable::GetCompanyName(d.Program.Package.CompanyID));
                cell->providerLabel->setFont(d.Program.Package.CompanyID == 3
                                                 ? Font::named("AvenirNextCondensed-Regular", 15)
                                                 : BramelFont::defaultFontOfSize(15));
            }
            const std::string package = BramelProgramLayerTable::GetPackageName(d.Program.Package, 2);
            // The strip is an opaque box, so it has to be hidden when there is no text for it, not
            // just emptied. This overrides the loop above, which has just shown it.
            const bool showPackage = d.Program.PresetType == 0 && !package.empty();
            cell->packageLabel->setText(showPackage ? package : std::string());
            cell->packageLabel->setHidden(!showPackage);
            // The loaded program is recognised by its Macro. The normal colour was set above for
            // each row, so the highlight needs no clearing here.
            if (d.Macro == b.currentDescriptor_.Macro)
                cell->setBackgroundColor(BramelColor::touchViewHiliteColor());
        }
        return cell;
    }
    // Only the program grid acts on a selection; category choices arrive through the cells'
    // buttons.
    void didSelectItem(CollectionView& cv, const IndexPath& path) override {
        if (&cv == b.programTable_.get())
            b.selectProgram(path.row);
    }
    OrvaneAUProgramBrowserViewController& b;
};

OrvaneAUProgramBrowserViewController::OrvaneAUProgramBrowserViewController(OrvaneProRemote* engine)
    : engine_(engine) {}

// Builds the view tree, then the layout hook, the observers and the first contents, in that order.
// source_ has to exist before the grids are made, since each grid takes it as data source and
// delegate.
void OrvaneAUProgramBrowserViewController::loadView() {
    // Fetched before the first reload, because cellForItem compares each program with it to find
    // the row to highlight.
    if (engine_ != nullptr)
        currentDescriptor_ = engine_->GetCurrentProgramDescriptor();
    auto v = std::make_shared<View>(Rect{0, 0, kDesignWidth, kDesignHeight});
    v->setBackgroundColor(Color::white(0, 0.6f));
    setView(v);
    source_ = std::make_shared<Source>(*this);
    // This button fills the whole view and is added before contentView_, so it lies behind the
    // panel and a press beside the panel closes the browser.
    dismissButton_ = std::make_shared<Button>();
    dismissButton_->addTarget(
        this,
        [this](Control&, std::uint32_t) {
            if (delegate_)
                delegate_->dismissProgramBrowser(*this);
        },
        ControlEvent::TouchDown);
    v->addSubview(dismissButton_);
    contentView_ = std::make_shared<View>();
    contentView_->setBackgroundColor(BramelColor::backgroundColor());
    contentView_->layer().setCornerRadius(6);
    v->addSubview(contentView_);
    auto label = [](const std::string& t) {
        auto l = std::make_shared<Label>();
        l->setText(t);
        l->setFont(BramelFont::defaultFontOfSize(20));
        l->setTextColor(BramelColor::normalLabelColor());
        return l;
    };
    categoryLabel_ = label("Category");
    programLabel_ = label("Program");
    contentView_->addSubview(categoryLabel_);
    contentView_->addSubview(programLabel_);
    auto grid = [this](Size item) {
        FlowLayout layout;
        layout.itemSize = item;
        layout.minimumLineSpacing = 1;
        layout.minimumInteritemSpacing = 1;
        auto cv = std::make_shared<CollectionView>(Rect{}, layout);
        cv->setBackgroundColor(Color::clear());
        cv->setDataSource(source_);
        cv->setCollectionDelegate(source_);
        contentView_->addSubview(cv);
        return cv;
    };
    // Item sizes and the frames in the layout hook belong together. Two items of 80 with a gap of
    // 1 make the width of 161, two of 320 make 641, and four rows of 64 with three gaps make the
    // height of 259. Changing one side alone would break the two columns or the four visible rows.
    categoryTable_ = grid({80, 64});
    programTable_ = grid({320, 64});
    closeButton_ = std::make_shared<Button>();
    closeButton_->setBackgroundImage(ArtNamed("Prog_Browser_Close_Button"));
    closeButton_->setBackgroundColor(BramelColor::touchViewColor());
    closeButton_->layer().setCornerRadius(6);
    closeButton_->addTarget(
        this,
        [this](Control&, std::uint32_t) {
            if (delegate_)
                delegate_->dismissProgramBrowser(*this);
        },
        ControlEvent::TouchDown);
    contentView_->addSubview(closeButton_);
    v->setLayoutHooks(
        [this] {
            const Rect b = view()->bounds();
            dismissButton_->setFrame(b);
            // The panel is 920 by 335, so 460 and 167.5 are its halves. Truncating keeps it on
            // whole points.
            const double x = std::trunc(b.midX() - 460);
            // The panel is centred vertically, but its top goes no lower than 160: a view 600 high
            // gives 132, one 700 high gives 160 instead of 182.
            const double y = std::trunc(std::min(b.midY() - 167.5, 160.0));
            contentView_->setFrame({x, y, 920, 335});
            categoryTable_->setFrame({32, 52, 161, 259});
            programTable_->setFrame({247, 52, 641, 259});
            categoryLabel_->setFrame({32, 12, 120, 32});
            programLabel_->setFrame({247, 12, 120, 32});
            closeButton_->setFrame({880, 8, 32, 32});
            // The current category is centred once the grid has its size (centred in an empty frame, the
            // first row would stay cut off at the top).
            if (!isCategoryDisplayed_) {
                // Done in the first layout pass only, so that later passes do not move a grid the
                // user has scrolled.
                isCategoryDisplayed_ = true;
                categoryTable_->layoutNow();
                updateCategoryDisplay_(CollectionScrollPosition::CenteredVertically);
            }
        },
        {});
    // A program change refreshes the descriptor, the category counts and both grids, while a
    // change of the browser state only needs the program grid filled again.
    if (engine_ != nullptr) {
        remoteObservers_ = std::make_unique<NotificationObservers>(engine_->center());
        remoteObservers_->add(OrvaneAUv3ExtensionNotificationProgramDidChange,
                              [this](const auto&) { programDidChange_(); });
        remoteObservers_->add(kBrowserStateDidChange, [this](const auto&) { programTable_->reloadData(); });
    }
    categoryTable_->reloadData();
    programTable_->reloadData();
    // The grids have no size yet, so the entry is selected without scrolling; the first layout
    // pass does the centring.
    updateCategoryDisplay_(CollectionScrollPosition::None);
}

// The current browser state, selected in the category grid.
void OrvaneAUProgramBrowserViewController::updateCategoryDisplay_(CollectionScrollPosition position) {
    // A tag's index in the list is its row in the grid, so the matching index can be selected
    // directly. Without an engine the list stays empty and nothing is selected.
    const auto& tags = categoryTags();
    const CategoryTag state = engine_ != nullptr ? engine_->GetBrowserState() : CategoryTag{};
    for (std::size_t i = 0; i < tags.size(); ++i)
        if (tags[i].IsSameEntry(state))
            categoryTable_->selectItem(IndexPath{0, static_cast<long>(i)}, false, position);
}

// Fills the cached tag list: "All", the codes 1 to 12, "User" as code 13, then the itemized
// packages. Each count is a query to the engine, so the work is done once and repeated only after
// programDidChange_ clears the flag.
void OrvaneAUProgramBrowserViewController::evaluateCategoryList_() {
    if (engine_ == nullptr || isCategoryListEvaluated_)
        return;
    isCategoryListEvaluated_ = true;
    categoryTags_.clear();
    const auto* master = engine_->GetMasterProgramFilter();
    using namespace vesk::uilayer;
    auto add = [this](std::int32_t type, std::int32_t cate, PackageDescriptor p, bool active,
                      std::int32_t n) {
        CategoryTag t;
        t.Type = type;
        t.Cate = cate;
        t.Desc = p;
        t.IsActive = active;
        // The padded cell count is stored, not the number of programs: 9 programs give 10.
        // programItemCount hands it to the grid as it is.
        t.NumberOfItems = cellsFor(n);
        categoryTags_.push_back(t);
    };
    const std::int32_t all = engine_->GetProgramCount(master);
    add(CategoryTag::kTypeCategory, 0, {}, all > 0, all);
    // Category ids for the browser codes 1 to 12: code 8 is id 8, code 9 is id 11 and code 12 is
    // id 9. categoryTitle gets its id from BrowserCategoryToCategoryId, so both mappings have to
    // agree or a title would stand over another category's count.
    static const int ids[] = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 9};
    for (int code = 1; code <= 12; ++code) {
        const std::int32_t n =
            engine_->GetProgramCount(master, CombinedQuery(PresetTypeQuery(0), CategoryQuery(ids[code - 1])));
        add(CategoryTag::kTypeCategory, code, {}, n > 0, n);
    }
    const std::int32_t users = engine_->GetProgramCount(master, PresetTypeQuery(2));
    add(CategoryTag::kTypeCategory, 13, {}, users > 0, users);
    // Packages follow in the engine's order. One that is not registered or has no programs still
    // gets its entry, but an inactive one.
    for (std::int32_t i = 0; i < engine_->NumberOfPackages(); ++i) {
        const PackageDescriptor p = engine_->GetPackageDescriptor(i);
        if (!shouldPackageItemized(p))
            continue;
        const std::int32_t n =
            engine_->GetProgramCount(master, CombinedQuery(PresetTypeQuery(0), PackageQuery(p)));
        add(CategoryTag::kTypePackage, -1, p, n > 0 && engine_->IsPackageRegistered(p), n);
    }
}

// The list is built on first use. The reference is to the cached member, whose contents are
// replaced when the list is evaluated again, so it should not be kept across a program change.
const std::vector<CategoryTag>& OrvaneAUProgramBrowserViewController::categoryTags() {
    evaluateCategoryList_();
    return categoryTags_;
}

// The count is made even to fill the last row: 17 tags give 18 cells. With an engine there are at
// least 14 tags, so the minimum of 10 matters only without one.
long OrvaneAUProgramBrowserViewController::categoryItemCount() {
    const long n = static_cast<long>(categoryTags().size());
    return std::max(10L, n + (n % 2));
}

// The count comes from the tag that matches the browser state, not from a new query. A state
// without a matching tag, or a category without programs, gives an empty grid.
long OrvaneAUProgramBrowserViewController::programItemCount() {
    if (engine_ == nullptr)
        return 0;
    const CategoryTag state = engine_->GetBrowserState();
    for (const CategoryTag& t : categoryTags())
        if (t.IsSameEntry(state))
            return t.NumberOfItems;
    return 0;
}

// An empty result also means that the cell cannot be pressed, since cellForItem enables only cells
// with a title.
std::string OrvaneAUProgramBrowserViewController::categoryTitle(const CategoryTag& tag) const {
    if (tag.Type == CategoryTag::kTypePackage)
        return BramelProgramLayerTable::GetPackageName(tag.Desc, 1);
    if (tag.Type != CategoryTag::kTypeCategory)
        return {};
    if (tag.Cate == 0)
        return "All";
    if (tag.Cate == 13)
        return "User";
    // Fillers have to leave here, before their -1 is passed on as a browser code.
    if (tag.Cate == -1)
        return {};
    return BramelProgramLayerTable::GetCategoryName(vesk::uilayer::BrowserCategoryToCategoryId(tag.Cate), 1);
}

void OrvaneAUProgramBrowserViewController::selectCategory(const CategoryTag& tag) {
    if (!tag.IsActive || engine_ == nullptr)
        return;
    // The state is set before the reload, because programItemCount and the browser filter used by
    // cellForItem both depend on it.
    engine_->SetBrowserState(tag);
    programTable_->reloadData();
    // The new list starts at its top; the old offset belonged to a list of another length.
    programTable_->setContentOffset({0, 0});
    // A tag does not carry its row, so the row is looked up again. The position None leaves the
    // category grid where the user has scrolled it.
    const auto& tags = categoryTags();
    for (std::size_t i = 0; i < tags.size(); ++i)
        if (tags[i].IsSameEntry(tag))
            categoryTable_->selectItem(IndexPath{0, static_cast<long>(i)}, false,
                                       CollectionScrollPosition::None);
}

// The row is an index into the browser filter, the same one cellForItem reads its programs with.
// The highlight does not move here but in programDidChange_, once the engine reports the new
// program.
void OrvaneAUProgramBrowserViewController::selectProgram(long row) {
    if (row < 0 || engine_ == nullptr)
        return;
    engine_->LoadProgram(engine_->GetBrowserProgramFilter(), static_cast<std::int32_t>(row));
}

// The descriptor is replaced before the grids reload, since the cells compare with it. The tag
// list is dropped as well, so that counts and active states are taken anew at the next access.
void OrvaneAUProgramBrowserViewController::programDidChange_() {
    if (engine_ != nullptr)
        currentDescriptor_ = engine_->GetCurrentProgramDescriptor();
    isCategoryListEvaluated_ = false;
    categoryTable_->reloadData();
    programTable_->reloadData();
}

// Gives the row to scroll to, so it always returns a usable start: the program with the same
// Macro, else one matching the current name, else row 0.
long OrvaneAUProgramBrowserViewController::findProgramIndex_() {
    if (engine_ == nullptr)
        return 0;
    const auto* filter = engine_->GetBrowserProgramFilter();
    const auto macro = currentDescriptor_.Macro;
    std::int32_t i =
        engine_->FindProgram(filter, [macro](const TotalDescriptor& d) { return d.Macro == macro; });
    if (i < 0)
        i = engine_->FindProgram(filter,
                                 vesk::uilayer::ProgramNameQuery(currentDescriptor_.Program.ProgramName));
    return std::max(0, i);
}

// Unlike findProgramIndex_, this accepts only the same Macro and gives a negative result when the
// current program is not in the list, matching what cellForItem highlights.
long OrvaneAUProgramBrowserViewController::highlightedRow() {
    if (engine_ == nullptr)
        return -1;
    const auto* filter = engine_->GetBrowserProgramFilter();
    const auto macro = currentDescriptor_.Macro;
    return engine_->FindProgram(filter, [macro](const TotalDescriptor& d) { return d.Macro == macro; });
}

void OrvaneAUProgramBrowserViewController::updateProgramSelection() {
    // The grid places its items by its width: scrolled before it has one, every item would be a row of
    // its own and the current program would land rows beyond its place.
    view()->layoutNow();
    programTable_->layoutNow();
    const long i = findProgramIndex_();
    // An empty grid has no row 0, yet findProgramIndex_ still returns 0; the check keeps that from
    // being scrolled to.
    if (i < programTable_->numberOfItems(0))
        programTable_->scrollToItem(IndexPath{0, i}, CollectionScrollPosition::Top, false);
}

} // namespace orvane::lv2ui
