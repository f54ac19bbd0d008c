/*
 * Shows a two-grid program browser, category tiles beside the programs of the chosen category, and
 * plays short MIDI phrases to audition the current program. Both grids draw on one Source, which
 * reads the controller; the chosen category is kept in the program layer, whose filter then
 * decides what the program grid counts, draws, loads and deletes. Tile counts are cached behind
 * m_isCategoryListEvaluated, so that flag has to be cleared before a reload that should show new
 * counts. An audition loads its phrase, waits on a timer, holds a fast organ rotary speed and
 * starts the sequencer; stopping cancels the timer and gives the speed back.
 */
#include "app/browser/BramelProgramBrowserViewController.h"

#include "app/engine/BramelEventNotifier.h"
#include "controls/BramelPalette.h"
#include "core/program/BramelProgramLayerTable.h"
#include "core/program/ProgramList.h"
#include "core/program/ProgramQuery.h"
#include "platform/dispatch/HostClock.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Control.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace vesk::bramel {

using namespace orvane::platform::ui;
using vesk::uilayer::BramelProgramLayerTable;
using vesk::uilayer::CategoryTag;
using vesk::uilayer::PackageDescriptor;
using vesk::uilayer::TotalDescriptor;

namespace {

constexpr std::int32_t kUserPresetType = 2;
constexpr std::int32_t kUserBank = 1;
constexpr std::int32_t kOrganCategory = 3;
constexpr std::int32_t kRotaryKnob = 1;
// The comparison is strict: a speed of 0.9 is lowered to the held value, while 0.75 itself is left
// alone.
constexpr float kRotaryHeldAbove = 0.75f;
constexpr float kRotaryHeldValue = 0.5f;
// Phrases are numbered from 0 in the code and from 1 in button titles and file names.
constexpr std::int32_t kPhraseCount = 3;
// MIDI controller 64 is the sustain pedal, the one controller that audition phrases take over from
// their files.
constexpr std::uint8_t kDamper = 64;

// Both minimums are even, so taking them in BrowserRowCount cannot break the full pairs that the
// two-column grid needs.
std::int32_t minimumRows(bool isiPhone) {
    return isiPhone ? 8 : 10;
}

// The -1 gives an empty title in BrowserCategoryTitle, which in turn makes updateVisual switch off
// touches for the tile.
CategoryTag blankTag() {
    CategoryTag t;
    t.Type = CategoryTag::kTypeCategory;
    t.Cate = -1;
    return t;
}

// The same stored user program: instrument, bank, kind and name (its number shifts when an earlier one
// of its bank is deleted).
bool sameUserProgram(const TotalDescriptor& a, const TotalDescriptor& b) {
    return a.Macro.Instrument == b.Macro.Instrument && a.Macro.Index.bank == b.Macro.Index.bank &&
           a.Program.PresetType == b.Program.PresetType && a.Program.ProgramName == b.Program.ProgramName;
}

// Touches are switched off so that a label lying over a button or a cell does not swallow them.
std::shared_ptr<Label> makeTextLabel(double size, TextAlignment alignment) {
    auto l = std::make_shared<Label>();
    l->setFont(BramelFont::defaultFontOfSize(size));
    l->setTextColor(BramelColor::normalLabelColor());
    l->setTextAlignment(alignment);
    l->setBackgroundColor(Color::clear());
    l->setUserInteractionEnabled(false);
    return l;
}

} // namespace

// ---- Counting and naming --------------------------------------------------------------------------

std::int32_t BrowserRowCount(std::int32_t programs, bool isiPhone) {
    // Zero stays zero instead of being raised to the minimum: EvaluateCategoryList reads a count
    // of 0 as a category that cannot be chosen.
    if (programs <= 0)
        return 0;
    // Counts are rounded up to full pairs and then to the minimum: 11 programs give 12 items,
    // while 3 give 4 and then 8 on the phone or 10 elsewhere. The surplus items are drawn as blank
    // cells, so this number must not be used as a count of programs.
    const std::int32_t even = programs + (programs % 2);
    return std::max(even, minimumRows(isiPhone));
}

std::int32_t BrowserUserRowCount(std::int32_t userPrograms, bool isiPhone) {
    // One row is added for the save entry before rounding. With 10 user programs that makes 11 and
    // then 12 items; with none it still makes the minimum, so the user tile stays selectable and a
    // first program can be saved.
    return BrowserRowCount(std::max(0, userPrograms) + 1, isiPhone);
}

// Decides which packages get a tile of their own. Company 0 gets none and companies other than 1
// get one for each package; for company 1 the package must be listed or have an ID above 13, so 5
// and 14 are shown and 9 is not.
bool ShouldPackageItemized(const PackageDescriptor& package) {
    if (package.CompanyID == 0)
        return false;
    if (package.CompanyID != 1)
        return true;
    static constexpr std::int32_t kTiled[] = {0, 2, 5, 6, 7, 8};
    return package.PackageID > 13 ||
           std::find(std::begin(kTiled), std::end(kTiled), package.PackageID) != std::end(kTiled);
}

// An empty result stands for a tile without an entry. The package type is tested first because
// package tags also carry a category of -1, which would otherwise come out blank.
std::string BrowserCategoryTitle(const CategoryTag& tag) {
    if (tag.Type == CategoryTag::kTypePackage)
        return BramelProgramLayerTable::GetPackageName(tag.Desc, 1);
    if (tag.Type != CategoryTag::kTypeCategory)
        return {};
    if (tag.Cate == -1)
        return {};
    if (tag.Cate == vesk::uilayer::kBrowserAllPrograms)
        return "All";
    if (tag.Cate == vesk::uilayer::kBrowserUserPrograms)
        return "User";
    return BramelProgramLayerTable::GetCategoryName(vesk::uilayer::BrowserCategoryToCategoryId(tag.Cate), 1);
}

// Builds the tiles in display order: all programs, categories 1 to 12, user programs, then the
// packages that pass ShouldPackageItemized. A tag's position in the vector is its row in the
// category grid, so a change of order here moves the tiles.
std::vector<CategoryTag> EvaluateCategoryList(const vesk::uilayer::BramelProgramLayer& layer, bool isiPhone) {
    using namespace vesk::uilayer;
    std::vector<CategoryTag> tags;
    const ProgramFilter* master = layer.GetMasterProgramFilter();
    auto add = [&](std::int32_t type, std::int32_t cate, PackageDescriptor package, std::int32_t items,
                   bool registered) {
        CategoryTag t;
        t.Type = type;
        t.Cate = cate;
        t.Desc = package;
        t.NumberOfItems = items;
        // Both conditions are needed: an unregistered package keeps its tile even when it has
        // programs, but the tile is dimmed and categoryCellSelectCategory ignores it.
        t.IsActive = items > 0 && registered;
        tags.push_back(t);
    };
    add(CategoryTag::kTypeCategory, kBrowserAllPrograms, {},
        BrowserRowCount(layer.GetProgramCount(master), isiPhone), true);
    // The category counts take preset type 0 alone, so user programs do not add to them; those are
    // counted for the user tile below.
    for (std::int32_t cate = 1; cate <= 12; ++cate) {
        const std::int32_t n = layer.GetProgramCount(
            master, CombinedQuery(PresetTypeQuery(0), CategoryQuery(BrowserCategoryToCategoryId(cate))));
        add(CategoryTag::kTypeCategory, cate, {}, BrowserRowCount(n, isiPhone), true);
    }
    const std::int32_t users = layer.GetProgramCount(master, PresetTypeQuery(kUserPresetType));
    add(CategoryTag::kTypeCategory, kBrowserUserPrograms, {}, BrowserUserRowCount(users, isiPhone), true);
    for (std::int32_t i = 0; i < layer.NumberOfPackages(); ++i) {
        const PackageDescriptor package = layer.GetPackageDescriptor(i);
        if (!ShouldPackageItemized(package))
            continue;
        const std::int32_t n =
            layer.GetProgramCount(master, CombinedQuery(PresetTypeQuery(0), PackageQuery(package)));
        add(CategoryTag::kTypePackage, -1, package, BrowserRowCount(n, isiPhone),
            layer.IsPackageRegistered(package));
    }
    return tags;
}

// ---- Audition phrases -----------------------------------------------------------------------------

std::filesystem::path AuditionPhrasePath(std::int32_t categoryId, std::int32_t index) {
    // The name is fetched with 0 here and with 1 for the titles on screen. The result of this call
    // is part of a file name, so the two are not interchangeable.
    const std::string shortName = BramelProgramLayerTable::GetCategoryName(categoryId, 0);
    char name[64];
    // The index counts from 0 and the files from 1, so index 0 asks for a name ending in
    // "-phrase1.mid". A name of more than 63 characters is cut by snprintf and does not overrun
    // the buffer.
    std::snprintf(name, sizeof name, "%s-phrase%d.mid", shortName.c_str(), static_cast<int>(index + 1));
    return orvane::platform::foundation::Paths::bundleResourceDirectory() / "midi" / name;
}

// Merges the tracks of a file into one phrase and removes the silence before it. The shift is the
// earliest note start, or the first damper change if that comes sooner: with a note at 480 and a
// damper at 240 it is 240, so the note moves to 240 and the damper to 0. With the damper at 960
// the shift is 480, and the damper lands on 480.
AuditionPhrase MakeAuditionPhrase(const std::vector<MidiFileTrack>& tracks) {
    std::int32_t firstNote = INT32_MAX, firstDamper = INT32_MAX;
    for (const MidiFileTrack& track : tracks) {
        if (!track.notes.empty()) {
            std::int32_t start = INT32_MAX;
            // The minimum is searched for instead of taking the first note, so the notes need not
            // be sorted by start.
            for (const MidiFileNote& n : track.notes)
                start = std::min(start, n.start);
            firstNote = std::min(firstNote, start);
        }
        for (const MidiFileControl& c : track.controls) {
            if (c.controller != kDamper)
                continue;
            firstDamper = std::min(firstDamper, c.tick);
            break; // the track's first damper change
        }
    }
    // A file without notes is not shifted, and its damper changes keep their ticks. The sentinel
    // must not reach the subtraction below, hence the replacement by 0.
    std::int32_t offset = firstNote == INT32_MAX ? 0 : firstNote;
    if (firstDamper != INT32_MAX)
        offset = std::min(offset, firstDamper);
    AuditionPhrase phrase;
    // Track and channel of the notes are dropped here, and the 7-bit mask keeps note and velocity
    // inside the positive range of int8_t.
    for (const MidiFileTrack& track : tracks)
        for (const MidiFileNote& n : track.notes)
            phrase.notes.push_back({std::max(0, n.start - offset), n.length,
                                    static_cast<std::int8_t>(n.note & 0x7F),
                                    static_cast<std::int8_t>(n.velocity & 0x7F)});
    // The phrase opens with the damper released on the first MIDI channel, ahead of the file's own
    // changes, so a pedal left down by whatever played before does not carry into it.
    phrase.events.push_back({0, {0xB0, kDamper, 0}});
    // The damper changes keep their channel in the low four bits of the status byte. The clamp to
    // 0 matters when a track lists a later tick first: the shift was taken from the first damper
    // entry, so an earlier one could otherwise turn negative.
    for (const MidiFileTrack& track : tracks)
        for (const MidiFileControl& c : track.controls)
            if (c.controller == kDamper)
                phrase.events.push_back(
                    {std::max(0, c.tick - offset),
                     {static_cast<std::uint8_t>(0xB0 | (c.channel & 0x0F)), kDamper, c.value}});
    return phrase;
}

// ---- Cells ----------------------------------------------------------------------------------------

void BramelProgramBrowserCategoryCell::initializeCell() {
    // Source calls this each time it hands out a cell, reused or new; the flag keeps the subviews
    // from being added twice. isiPhone must be set beforehand, because the font sizes are chosen
    // here once.
    if (isInitialized)
        return;
    isInitialized = true;
    setBackgroundColor(BramelColor::touchViewColor());
    m_selectedBackground = std::make_shared<View>();
    m_selectedBackground->setBackgroundColor(BramelColor::touchViewHiliteColor());
    m_selectedBackground->setUserInteractionEnabled(false);
    m_selectedBackground->setHidden(true);
    // The order of adding is the stacking order: highlight at the bottom, then the button, then
    // the title label. Highlight and label ignore touches, so the button receives them.
    addSubview(m_selectedBackground);
    button = std::make_shared<Button>();
    button->setBackgroundColor(Color::clear());
    button->setTitle("");
    button->setTitleFont(BramelFont::defaultFontOfSize(isiPhone ? 14 : 17));
    // The title is drawn by a label over the button, word-wrapped ("Strings/Choir" on two lines).
    button->setTitleColor(Color::clear());
    addSubview(button);
    m_titleLabel = makeTextLabel(isiPhone ? 14 : 17, TextAlignment::Center);
    m_titleLabel->setNumberOfLines(0);
    m_titleLabel->setLineBreakMode(LineBreakMode::WordWrap);
    m_titleLabel->setAdjustsFontSizeToFitWidth(true);
    m_titleLabel->setMinimumScaleFactor(0.6);
    addSubview(m_titleLabel);
    // The tag is read when the touch comes, not when the handler is made, so a reused cell reports
    // the category it shows at that moment.
    button->addTarget(
        this,
        [this](Control&, std::uint32_t) {
            if (auto d = delegate.lock())
                d->categoryCellSelectCategory(*this, category);
        },
        ControlEvent::TouchUpInside);
}

void BramelProgramBrowserCategoryCell::updateVisual() {
    const std::string title = BrowserCategoryTitle(category);
    button->setTitle(title);
    // Dimming is only visual. The touch on an inactive tile still reaches the delegate, which
    // turns it down.
    button->setAlpha(category.IsActive ? 1.0 : 0.5);
    // Two-part names break after their slash.
    const std::size_t slash = title.find('/');
    // The slash stays on the first line: "Strings/Choir" becomes "Strings/" above "Choir". A title
    // without a slash is passed on unchanged and wraps between words if it has to.
    m_titleLabel->setText(
        slash == std::string::npos ? title : title.substr(0, slash + 1) + "\n" + title.substr(slash + 1));
    m_titleLabel->setAlpha(button->alpha());
    // Filler tiles have an empty title and take no touches. The value is set on each update, so a
    // reused filler cell becomes touchable again once it gets a real category.
    setUserInteractionEnabled(!title.empty());
}

// The highlight follows the grid's own selection, not the tag. The null check covers a call that
// comes before initializeCell has made the view.
void BramelProgramBrowserCategoryCell::setSelected(bool selected) {
    CollectionViewCell::setSelected(selected);
    if (m_selectedBackground)
        m_selectedBackground->setHidden(!selected);
}

void BramelProgramBrowserCategoryCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    if (m_selectedBackground)
        m_selectedBackground->setFrame(bounds());
    if (button)
        button->setFrame(bounds());
    if (m_titleLabel)
        m_titleLabel->setFrame(bounds().insetBy(2, 2));
}

// Builds the parts for the three states of a cell, a program, the save entry or a blank;
// fillProgramCell_ decides later which of them are visible. The frames are fixed and fit the
// grid's item sizes, 240 by 63 on the phone and 300 by 79 otherwise, so both places have to change
// together.
void BramelProgramBrowserCell::initializeCell() {
    if (isInitialized)
        return;
    isInitialized = true;
    const bool phone = isiPhone;
    headerStrip = std::make_shared<View>(phone ? Rect(0, 0, 240, 20) : Rect(0, 0, 300, 20));
    headerStrip->setBackgroundColor(Color::white(1, 0.2));
    headerStrip->setUserInteractionEnabled(false);
    addSubview(headerStrip);
    programLabel = makeTextLabel(phone ? 18 : 24, TextAlignment::Center);
    programLabel->setFrame(phone ? Rect(18, 20, 204, 44) : Rect(20, 20, 260, 60));
    programLabel->setAdjustsFontSizeToFitWidth(true);
    programLabel->setMinimumScaleFactor(0.3);
    categoryLabel = makeTextLabel(phone ? 14 : 16, TextAlignment::Left);
    categoryLabel->setFrame(phone ? Rect(20, 0, 120, 20) : Rect(30, 0, 150, 20));
    providerLabel = makeTextLabel(phone ? 14 : 16, TextAlignment::Right);
    providerLabel->setFrame(phone ? Rect(100, 0, 120, 20) : Rect(120, 0, 150, 20));
    providerLabel->setAdjustsFontSizeToFitWidth(true);
    providerLabel->setMinimumScaleFactor(0.5);
    packageLabel = makeTextLabel(phone ? 8 : 12, TextAlignment::Center);
    packageLabel->setFont(Font::named("Baskerville", phone ? 8 : 12));
    packageLabel->setBackgroundColor(BramelColor::backgroundColor());
    // These numbers describe the label before it is turned, as the transform is set afterwards. On
    // the phone it is 41 by 18 around the centre (231, 41.5), near the right edge and below the
    // header strip.
    packageLabel->setFrame(phone ? Rect(210.5, 32.5, 41, 18) : Rect(260.5, 39.5, 59, 20));
    packageLabel->setAdjustsFontSizeToFitWidth(true);
    packageLabel->setMinimumScaleFactor(0.5);
    packageLabel->setTransform(AffineTransform::rotation(-90));
    for (auto& l : {programLabel, categoryLabel, providerLabel, packageLabel})
        addSubview(l);
    addButton = std::make_shared<Button>(phone ? Rect(4, 20, 240, 44) : Rect(0, 20, 300, 60));
    addButton->setTitle("Save Program...");
    addButton->setTitleFont(BramelFont::defaultFontOfSize(phone ? 20 : 24));
    addButton->setTitleColor(BramelColor::touchLabelColor());
    addButton->setBackgroundColor(Color::clear());
    addButton->addTarget(
        this, [this](Control&, std::uint32_t) { addButtonPushed(); }, ControlEvent::TouchDown);
    addSubview(addButton);
    addTextBox = std::make_shared<TextField>(phone ? Rect(6, 26, 228, 32) : Rect(6, 26, 288, 48));
    addTextBox->setFont(BramelFont::defaultFontOfSize(phone ? 20 : 24));
    addTextBox->setTextColor(BramelColor::normalLabelColor());
    addTextBox->setTextAlignment(TextAlignment::Center);
    // The name field stays hidden until addButtonPushed swaps it with the button at the same
    // place.
    addTextBox->setHidden(true);
    addTextBox->setUserInteractionEnabled(false);
    // shared_from_this needs a cell that is already owned by a shared_ptr, so this method cannot
    // be called from a constructor. Source creates the cell with make_shared first.
    addTextBox->setDelegate(std::static_pointer_cast<BramelProgramBrowserCell>(shared_from_this()));
    addSubview(addTextBox);
}

// Turns the save entry into a name field. The field is shown and enabled before it takes the
// focus, and the row is scrolled to the top first. From here the return key leads through
// shouldReturn to didEndEditing, which hands the name to the delegate.
void BramelProgramBrowserCell::addButtonPushed() {
    addButton->setHidden(true);
    addTextBox->setHidden(false);
    addTextBox->setUserInteractionEnabled(true);
    if (auto d = delegate.lock())
        d->scrollToCell(*this);
    addTextBox->becomeFirstResponder();
}

bool BramelProgramBrowserCell::shouldReturn(TextField& field) {
    // Giving up the focus ends the editing, and the saving is done there, so nothing is saved here
    // and the name is not handed over twice.
    field.resignFirstResponder();
    return false;
}

// Empty text is passed on as well. saveUserProgramNamed then stores nothing but still reloads the
// grid, and that reload brings the save button back in place of the field.
void BramelProgramBrowserCell::didEndEditing(TextField& field) {
    // Reloading the grid may reuse this cell: the delegate gets a copy of the text.
    const std::string text = field.text();
    if (auto d = delegate.lock())
        d->saveUserProgram(*this, text);
}

// ---- Data source of both grids --------------------------------------------------------------------

class BramelProgramBrowserViewController::Source final : public CollectionViewDataSource,
                                                         public CollectionViewDelegate {
public:
    // The controller is held by plain reference, so a Source must not be used after the controller
    // that made it is gone.
    explicit Source(BramelProgramBrowserViewController& owner) : m_owner(owner) {}

    // The section is ignored, and a view that is not the category grid is taken to be the program
    // grid.
    long numberOfItems(CollectionView& view, long) override {
        return &view == m_owner.m_categoryTable.get() ? m_owner.categoryItemCount()
                                                      : m_owner.programItemCount();
    }

    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& view, const IndexPath& path) override {
        // The controller must itself be owned by a shared_ptr when cells are requested. The cells
        // get weak pointers to it, so a cell does not keep the browser alive.
        auto self = std::static_pointer_cast<BramelProgramBrowserViewController>(m_owner.shared_from_this());
        if (&view == m_owner.m_categoryTable.get()) {
            auto cell =
                std::dynamic_pointer_cast<BramelProgramBrowserCategoryCell>(view.dequeueReusableCell("Cell"));
            if (!cell)
                cell = std::make_shared<BramelProgramBrowserCategoryCell>();
            const auto& tags = m_owner.categoryTags();
            cell->isiPhone = m_owner.m_isiPhone;
            cell->initializeCell();
            cell->delegate = std::weak_ptr<BramelProgramBrowserCategoryCellDelegate>(self);
            // Rows beyond the tag list are filler from the rounding in categoryItemCount. With 15
            // tags the grid has 16 items, and row 15 gets the blank tag.
            cell->category = path.row >= 0 && path.row < static_cast<long>(tags.size())
                                 ? tags[static_cast<std::size_t>(path.row)]
                                 : blankTag();
            cell->programLayer = m_owner.m_programLayer;
            cell->updateVisual();
            return cell;
        }
        auto cell = std::dynamic_pointer_cast<BramelProgramBrowserCell>(view.dequeueReusableCell("Cell"));
        if (!cell)
            cell = std::make_shared<BramelProgramBrowserCell>();
        cell->isiPhone = m_owner.m_isiPhone;
        cell->initializeCell();
        // The plain background is restored before filling, because fillProgramCell_ sets a colour
        // for the current program alone and a reused cell may still carry the highlight.
        cell->setBackgroundColor(BramelColor::touchViewColor());
        cell->delegate = std::weak_ptr<BramelProgramBrowserCellDelegate>(self);
        fillProgramCell_(*cell, path.row);
        // scrollToCell uses this row later, when the cell itself is all the delegate is given.
        cell->cellIndex = path.row;
        return cell;
    }

    void didSelectItem(CollectionView& view, const IndexPath& path) override {
        // Category tiles are left out because their own button reports the touch through
        // categoryCellSelectCategory.
        if (&view == m_owner.m_programTable.get() && path.row >= 0)
            m_owner.programSelected(path.row);
    }

    std::optional<MenuElement> contextMenuForItem(CollectionView& view, const IndexPath& path,
                                                  Point) override {
        if (&view != m_owner.m_programTable.get())
            return std::nullopt;
        return m_owner.deleteMenuForRow(path.row);
    }

private:
    // Sets up one of three kinds of row, judged against the true program count and not the rounded
    // item count. With 10 user programs the grid has 12 items: rows 0 to 9 show programs, row 10
    // is the save entry and row 11 stays blank. Other categories have no save entry, and their
    // surplus rows are all blank.
    void fillProgramCell_(BramelProgramBrowserCell& cell, long row) {
        auto* layer = m_owner.m_programLayer;
        const auto* filter = layer != nullptr ? layer->GetBrowserProgramFilter() : nullptr;
        const long n = layer != nullptr ? layer->GetProgramCount(filter) : 0;
        const bool inside = row >= 0 && row < n;
        for (auto& l : {cell.programLabel, cell.categoryLabel, cell.providerLabel})
            l->setHidden(!inside);
        // The name field is put back to its resting state on each fill, so a half-typed name is
        // lost when its cell is filled again. programChanged therefore avoids a reload while a
        // name is being typed.
        cell.addTextBox->setHidden(true);
        cell.addTextBox->setUserInteractionEnabled(false);
        cell.addTextBox->setText("");
        if (!inside) {
            cell.packageLabel->setHidden(true);
            const bool userEntry = layer != nullptr && layer->GetBrowserState().IsSameEntry(userTag_());
            cell.addButton->setHidden(!(userEntry && row == n));
            return;
        }
        cell.addButton->setHidden(true);
        const TotalDescriptor d = layer->GetProgramDescriptor(filter, static_cast<std::int32_t>(row));
        const double size = m_owner.m_isiPhone ? 14 : 16;
        cell.programLabel->setText(d.Program.ProgramName);
        cell.categoryLabel->setText(BramelProgramLayerTable::GetCategoryName(d.Program.CategoryID, 1));
        // Both branches set text and font, since a reused cell keeps the font of the program it
        // showed last.
        if (d.Program.PresetType != 0) {
            cell.providerLabel->setText("User");
            cell.providerLabel->setFont(BramelFont::defaultFontOfSize(size));
        } else {
            cell.providerLabel->setText(BramelProgramLayerTable::GetCompanyName(d.Program.Package.CompanyID));
            cell.providerLabel->setFont(d.Program.Package.CompanyID == 3
                                            ? Font::named("AvenirNextCondensed-Regular", size)
                                            : BramelFont::defaultFontOfSize(size));
        }
        const std::string package = BramelProgramLayerTable::GetPackageName(d.Program.Package, 2);
        // The package label belongs to programs of preset type 0 with a package name; it is hidden
        // in other cases so that its opaque background does not show as an empty patch.
        const bool showPackage = d.Program.PresetType == 0 && !package.empty();
        cell.packageLabel->setText(showPackage ? package : std::string());
        cell.packageLabel->setHidden(!showPackage);
        const TotalDescriptor current = layer->GetCurrentProgramDescriptor();
        // The highlight compares the whole Macro and not the row, so the current program is lit in
        // whichever category lists it.
        if (d.Macro == current.Macro)
            cell.setBackgroundColor(BramelColor::touchViewHiliteColor());
    }

    static CategoryTag userTag_() {
        CategoryTag t;
        t.Type = CategoryTag::kTypeCategory;
        t.Cate = vesk::uilayer::kBrowserUserPrograms;
        return t;
    }

    BramelProgramBrowserViewController& m_owner;
};

// The root view: a clear control whose touch-down outside the panel tells the delegate, and which says
// when it comes into and leaves a view tree (the browser is shown as a child of the owner's view).
class BramelProgramBrowserViewController::RootView final : public Control {
public:
    // Called with true when the root has a superview after the move and with false when it has
    // none; loadView connects it to appeared_.
    std::function<void(bool)> onSuperviewChanged;
    void didMoveToSuperview() override {
        if (onSuperviewChanged)
            onSuperviewChanged(superview() != nullptr);
    }
};

// ---- The browser ----------------------------------------------------------------------------------

BramelProgramBrowserViewController::BramelProgramBrowserViewController(
    SequencerHost* sequencer, orvane::platform::foundation::NotificationCenter& center)
    : m_sequencer(sequencer), m_center(center), m_isiPhone(Device::isPhone()) {}

BramelProgramBrowserViewController::~BramelProgramBrowserViewController() {
    // A start still scheduled never runs once the browser is gone.
    cancelPendingStart_();
}

// The layer is kept as a plain pointer and is not owned, so it has to outlive its use here. The
// tile list is recounted at once for a new layer, but the grids are not reloaded;
// updateCategoryDisplay and reloadBrowser do that.
void BramelProgramBrowserViewController::setProgramLayer(vesk::uilayer::BramelProgramLayer* layer) {
    m_programLayer = layer;
    m_isCategoryListEvaluated = false;
    if (layer != nullptr)
        evaluateCategoryList_();
}

std::uint64_t BramelProgramBrowserViewController::hostNow_() const {
    // A clock that was set takes the place of the platform's. Its values go to StartSong and
    // StopSong in the same way, so it has to count in nanoseconds too.
    return m_hostClock ? m_hostClock() : orvane::platform::dispatch::HostClock::nowNanoseconds();
}

void BramelProgramBrowserViewController::loadView() {
    // The binder runs before the view is built, so what it sets on the controller is already there
    // when the panel is set up.
    if (m_binder)
        m_binder(*this);
    auto root = std::make_shared<RootView>();
    root->setBackgroundColor(Color::clear());
    root->addTarget(
        this, [this](Control&, std::uint32_t) { backgroundViewTouched(); }, ControlEvent::TouchDown);
    // The view is owned by the controller, so a strong pointer in its callbacks would make a cycle
    // that keeps both alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    root->onSuperviewChanged = [weak](bool onScreen) {
        if (auto self = weak.lock())
            static_cast<BramelProgramBrowserViewController&>(*self).appeared_(onScreen);
    };
    // Shown as a child of another screen's view, the panel follows the root view's size.
    root->setLayoutHooks(
        [weak] {
            if (auto self = weak.lock())
                self->viewWillLayoutSubviews();
        },
        {});
    setView(root);
}

void BramelProgramBrowserViewController::viewDidLoad() {
    // setupOutlets_ appends its buttons, so the list must be empty first. updateAuditionUI takes
    // the position in the list as the phrase number, and leftovers from an earlier load would
    // shift it.
    m_auditionButtons.clear();
    m_isPlaying = false;
    m_isPlayingOrgan = false;
    setupOutlets_();
}

// Centres the panel across the view at a fixed distance from the top. A phone view 844 points wide
// gives x = (844 - 672) / 2 = 86 and y = 16. Truncation keeps the origin on whole points, and
// before the view is loaded an empty rectangle stands in for its bounds.
Rect BramelProgramBrowserViewController::contentFrame() {
    const Rect b = isViewLoaded() ? view()->bounds() : Rect();
    const Size size = m_isiPhone ? Size{672, 346} : Size{896, 480};
    const double top = m_isiPhone ? 16 : 32;
    return Rect(std::trunc(b.minX() + (b.width() - size.width) / 2), std::trunc(b.minY() + top), size.width,
                size.height);
}

void BramelProgramBrowserViewController::setupOutlets_() {
    const bool phone = m_isiPhone;
    // The source has to exist before the grids are made, because the grid helper below hands it to
    // them.
    m_source = std::make_shared<Source>(*this);
    m_contentView = std::make_shared<View>(contentFrame());
    m_contentView->setBackgroundColor(BramelColor::sheetBackgroundColor());
    m_contentView->layer().setCornerRadius(6);
    view()->addSubview(m_contentView);

    auto title = [&](const std::string& text, Rect frame) {
        auto l = makeTextLabel(24, TextAlignment::Left);
        l->setText(text);
        l->setFrame(frame);
        m_contentView->addSubview(l);
        return l;
    };
    m_categoryTitle = title("Category", phone ? Rect(16, 21, 127, 32) : Rect(32, 16, 160, 32));
    m_programTitle = title("Program", phone ? Rect(175, 21, 113, 32) : Rect(263, 16, 160, 32));

    // The frame widths leave room for exactly two columns: 63 + 1 + 63 = 127 and 240 + 1 + 240 =
    // 481 on the phone, 79 + 1 + 79 = 159 and 300 + 1 + 300 = 601 otherwise. A wider item or gap
    // would no longer fit twice, and the rounding to even counts relies on pairs.
    auto grid = [&](Rect frame, Size item) {
        FlowLayout layout;
        layout.itemSize = item;
        layout.minimumLineSpacing = 1;
        layout.minimumInteritemSpacing = 1;
        layout.scrollDirection = ScrollDirection::Vertical;
        auto cv = std::make_shared<CollectionView>(frame, layout);
        cv->setBackgroundColor(Color::clear());
        cv->setDataSource(m_source);
        cv->setCollectionDelegate(m_source);
        m_contentView->addSubview(cv);
        return cv;
    };
    m_categoryTable =
        phone ? grid(Rect(16, 74, 127, 255), Size{63, 63}) : grid(Rect(32, 64, 159, 399), Size{79, 79});
    m_programTable =
        phone ? grid(Rect(175, 74, 481, 255), Size{240, 63}) : grid(Rect(263, 64, 601, 400), Size{300, 79});

    // The buttons fill the space between the program title and the close button. On the phone the
    // last one starts at 512 and ends at 608, with the close button at 624; a fourth would run
    // into it. Each handler captures its own i by value.
    for (int i = 0; i < kPhraseCount; ++i) {
        auto b = std::make_shared<Button>(phone ? Rect(288 + 112 * i, 21, 96, 32)
                                                : Rect(436 + 128 * i, 16, 112, 32));
        char text[32];
        std::snprintf(text, sizeof text, "Phrase %d", i + 1);
        b->setTitle(text);
        b->setTag(i);
        b->setBackgroundColor(BramelColor::touchViewColor());
        b->layer().setCornerRadius(6);
        b->setTitleFont(BramelFont::defaultFontOfSize(18));
        b->setTitleColor(BramelColor::normalLabelColor());
        b->addTarget(
            this, [this, i](Control&, std::uint32_t) { auditionButtonTouched(i); }, ControlEvent::TouchDown);
        m_contentView->addSubview(b);
        m_auditionButtons.push_back(b);
    }
    m_closeButton = std::make_shared<Button>(phone ? Rect(624, 21, 32, 32) : Rect(832, 16, 32, 32));
    m_closeButton->setBackgroundImage(Image::named("Prog_Browser_Close_Button"));
    m_closeButton->setBackgroundColor(BramelColor::touchViewColor());
    m_closeButton->layer().setCornerRadius(6);
    m_closeButton->addTarget(
        this, [this](Control&, std::uint32_t) { closeButtonTouched(); }, ControlEvent::TouchDown);
    m_contentView->addSubview(m_closeButton);
    // Comes last because it reloads both grids and selects the tile of the layer's current
    // category, so the grids must already be in place.
    updateCategoryDisplay();
}

void BramelProgramBrowserViewController::viewWillLayoutSubviews() {
    if (m_contentView)
        m_contentView->setFrame(contentFrame());
}

// Passes the attaching and detaching of the root view on to the appearance methods. A host may
// also call those directly; the comparison with m_onScreen stops a second report of the same state
// from running them again.
void BramelProgramBrowserViewController::appeared_(bool onScreen) {
    if (onScreen == m_onScreen)
        return;
    if (onScreen) {
        viewWillAppear(false);
        viewDidAppear(false);
    } else {
        viewDidDisappear(false);
    }
}

void BramelProgramBrowserViewController::viewWillAppear(bool) {
    if (m_onScreen)
        return;
    m_onScreen = true;
    // The observers live only while the browser is shown. Their callbacks capture this, so they
    // must not outlast the controller; viewDidDisappear drops them.
    m_observers = std::make_unique<NotificationObservers>(m_center);
    m_observers->add(BramelEventMacroProgramChanged, [this](const auto&) { programChanged(); });
    m_observers->add(BramelEventAudioOrvaneStart, [this](const auto&) { audioOrvaneStart(); });
    m_observers->add(BramelEventSeqPlayingStateChanged, [this](const auto&) { playingStateChanged(); });
    // viewDidDisappear takes the delegate away from the program grid, so it is put back for a
    // second showing.
    if (m_programTable)
        m_programTable->setCollectionDelegate(m_source);
}

void BramelProgramBrowserViewController::viewDidAppear(bool) {
    updateProgramSelection(false);
}

void BramelProgramBrowserViewController::viewDidDisappear(bool) {
    if (!m_onScreen)
        return;
    m_onScreen = false;
    // The observers go before the phrase is stopped. Otherwise a playing-state event raised by
    // that stop could reach playingStateChanged, which would start the phrase again.
    m_observers.reset();
    if (m_programTable)
        m_programTable->setCollectionDelegate({});
    stopPhrase_();
    // The song is cleared only if an audition loaded one; opening and closing the browser without
    // touching a phrase leaves the sequencer's song alone.
    if (m_sequenceLoaded) {
        if (m_sequencer != nullptr)
            m_sequencer->ClearSong();
        m_sequenceLoaded = false;
    }
}

// Used when the browser leaves the screen. Unlike endAudition it sends a stop only if a phrase is
// active, and it does not redraw the buttons.
void BramelProgramBrowserViewController::stopPhrase_() {
    // A start still scheduled is cancelled with the phrase.
    cancelPendingStart_();
    if (m_isPlaying && m_sequencer != nullptr)
        m_sequencer->StopSong(hostNow_());
    m_isPlaying = false;
    m_isPlayingOrgan = false;
    m_phraseStarted = false;
    restoreRotarySpeed();
}

// ---- Categories and programs ----------------------------------------------------------------------

void BramelProgramBrowserViewController::evaluateCategoryList_() {
    // Without a layer the flag stays clear, so the list is built on the first call after a layer
    // has been set.
    if (m_isCategoryListEvaluated || m_programLayer == nullptr)
        return;
    m_isCategoryListEvaluated = true;
    m_categoryTags = EvaluateCategoryList(*m_programLayer, m_isiPhone);
}

const std::vector<CategoryTag>& BramelProgramBrowserViewController::categoryTags() {
    evaluateCategoryList_();
    return m_categoryTags;
}

long BramelProgramBrowserViewController::categoryItemCount() {
    const long n = static_cast<long>(categoryTags().size());
    // Fills the grid up to full pairs and at least ten tiles: 15 tags give 16 items, and 3 would
    // give 10.
    return std::max(10L, n + (n % 2));
}

// Finds the row of a tile, or -1 if the entry has none. Callers have to allow for that, because
// the layer's state can name a package without a tile.
long BramelProgramBrowserViewController::categoryIndex(const CategoryTag& tag) {
    const auto& tags = categoryTags();
    for (std::size_t i = 0; i < tags.size(); ++i)
        if (tags[i].IsSameEntry(tag))
            return static_cast<long>(i);
    return -1;
}

long BramelProgramBrowserViewController::programItemCount() {
    evaluateCategoryList_();
    if (m_programLayer == nullptr)
        return 0;
    const CategoryTag state = m_programLayer->GetBrowserState();
    const long i = categoryIndex(state);
    // The item count comes from the cached tile, not from a fresh query. After saving or deleting,
    // the cache must be marked stale before the grid is reloaded, as reloadBrowser does.
    if (i >= 0)
        return m_categoryTags[static_cast<std::size_t>(i)].NumberOfItems;
    // A selection without tile (a package that lost its own): that filter's entries, rounded as usual.
    return BrowserRowCount(m_programLayer->GetProgramCount(m_programLayer->GetBrowserProgramFilter()),
                           m_isiPhone);
}

void BramelProgramBrowserViewController::categoryCellSelectCategory(BramelProgramBrowserCategoryCell&,
                                                                    const CategoryTag& tag) {
    if (!tag.IsActive)
        return;
    categorySelected(tag);
    const long i = categoryIndex(tag);
    // The tile's button took the touch, so the grid's selection has to be set here by hand. It
    // needs no scrolling, as the tile was just touched.
    if (i >= 0 && m_categoryTable)
        m_categoryTable->selectItem(IndexPath{0, i}, false, CollectionScrollPosition::None);
}

void BramelProgramBrowserViewController::categorySelected(const CategoryTag& tag) {
    if (m_programLayer == nullptr)
        return;
    // The state must change before the reload, because item count and cells are read through the
    // layer's current filter. The offset is reset afterwards, so the new category starts at its
    // top.
    m_programLayer->SetBrowserState(tag);
    if (m_programTable) {
        m_programTable->reloadData();
        m_programTable->setContentOffset({0, 0}, false);
    }
}

void BramelProgramBrowserViewController::programSelected(long row) {
    if (row < 0)
        return;
    // The flag is copied because endAudition clears it, and it is needed again below to decide
    // whether the phrase goes on with the new program.
    const bool wasPlaying = m_isPlaying;
    // The audition ends before the new program is loaded. restoreRotarySpeed gives the speed back
    // only while the program it came from is current; after the load that program would be left
    // out and its captured speed dropped.
    if (wasPlaying)
        endAudition();
    if (m_programLayer != nullptr) {
        m_programLayer->LoadProgram(m_programLayer->GetBrowserProgramFilter(),
                                    static_cast<std::int32_t>(row));
        if (wasPlaying)
            startAudition(currentCategory_(), m_auditionIndex);
    }
    updateAuditionUI();
    m_isCategoryListEvaluated = false;
    if (m_programTable)
        m_programTable->reloadData();
}

void BramelProgramBrowserViewController::updateCategoryDisplay() {
    evaluateCategoryList_();
    if (!m_categoryTable)
        return;
    // Reloading comes before selecting, so the selection is applied to the tiles as they now
    // stand.
    m_categoryTable->reloadData();
    if (m_programTable)
        m_programTable->reloadData();
    if (m_programLayer == nullptr)
        return;
    // A selection without tile selects none.
    const long i = categoryIndex(m_programLayer->GetBrowserState());
    m_categoryTable->selectItem(i >= 0 ? std::optional<IndexPath>(IndexPath{0, i}) : std::nullopt, false,
                                CollectionScrollPosition::CenteredVertically);
}

long BramelProgramBrowserViewController::findProgramIndex() const {
    if (m_programLayer == nullptr)
        return 0;
    const std::string name = m_programLayer->GetCurrentProgramDescriptor().Program.ProgramName;
    const std::int32_t i = m_programLayer->FindProgram(m_programLayer->GetBrowserProgramFilter(),
                                                       vesk::uilayer::ProgramNameQuery(name));
    // A program that the current category does not contain gives a negative index, which becomes
    // row 0, so the grid opens at its top.
    return std::max<std::int32_t>(0, i);
}

void BramelProgramBrowserViewController::updateProgramSelection(bool animated) {
    if (!m_programTable)
        return;
    const long row = findProgramIndex();
    // With an empty grid row 0 is not below the item count 0, and no scroll to a missing item is
    // asked for.
    if (row < m_programTable->numberOfItems(0))
        m_programTable->scrollToItem(IndexPath{0, row}, CollectionScrollPosition::CenteredVertically,
                                     animated);
}

void BramelProgramBrowserViewController::reloadBrowser() {
    m_isCategoryListEvaluated = false;
    if (m_categoryTable) {
        // The selected tile is noted before the reload and selected again by its position, without
        // scrolling the category grid.
        const auto selected = m_categoryTable->selectedItem();
        m_categoryTable->reloadData();
        if (selected)
            m_categoryTable->selectItem(selected, false, CollectionScrollPosition::None);
    }
    if (m_programTable)
        m_programTable->reloadData();
}

void BramelProgramBrowserViewController::scrollToCell(BramelProgramBrowserCell& cell) {
    if (m_programTable)
        m_programTable->scrollToItem(IndexPath{0, cell.cellIndex}, CollectionScrollPosition::Top, true);
}

void BramelProgramBrowserViewController::saveUserProgram(BramelProgramBrowserCell&, const std::string& name) {
    saveUserProgramNamed(name);
}

// Stores the current sound under the given name and refreshes the grids. Empty text counts as a
// cancelled entry: nothing is stored, but the reload still puts the save button back.
void BramelProgramBrowserViewController::saveUserProgramNamed(const std::string& text) {
    if (!text.empty() && m_programLayer != nullptr) {
        // While a phrase holds the organ's rotary speed, the program keeps the speed the musician set.
        const bool held =
            m_isPlaying && m_rotaryCaptured && organIsCurrent_() &&
            m_programLayer->GetCurrentProgramDescriptor().Program.ProgramName == m_rotaryProgramName;
        float holding = 0.0f;
        // The musician's speed is in place only for the save. With a speed of 0.9 held at 0.5, the
        // knob goes to 0.9, the program is stored with it, and the knob returns to 0.5 so that the
        // phrase plays on unchanged. The value to return to is read from the knob, as it may have
        // been moved since the hold began.
        if (held) {
            holding = m_organLayer->GetParameter(kRotaryKnob);
            m_organLayer->SetParameter(kRotaryKnob, m_rotarySpeed);
        }
        std::string name = text;
        m_programLayer->SaveUserProgram(name);
        if (held) {
            m_organLayer->SetParameter(kRotaryKnob, holding);
            // The sound goes on under the saved program's name: that is the program to give it back to.
            const std::string now = m_programLayer->GetCurrentProgramDescriptor().Program.ProgramName;
            if (!now.empty())
                m_rotaryProgramName = now;
        }
    }
    reloadBrowser();
    if (!text.empty())
        updateProgramSelection(true);
}

// Offers a menu for stored user programs alone; the save entry, blank rows and other programs get
// none. The row is checked against the true program count, since the grid holds more items than
// programs.
std::optional<MenuElement> BramelProgramBrowserViewController::deleteMenuForRow(long row) {
    if (m_programLayer == nullptr)
        return std::nullopt;
    const auto* filter = m_programLayer->GetBrowserProgramFilter();
    if (row < 0 || row >= m_programLayer->GetProgramCount(filter))
        return std::nullopt;
    const TotalDescriptor program =
        m_programLayer->GetProgramDescriptor(filter, static_cast<std::int32_t>(row));
    if (program.Program.PresetType != kUserPresetType)
        return std::nullopt;
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The action keeps the program's description and not its row, because the list may change
    // while the menu is open. The weak pointer makes the action do nothing once the browser is
    // gone.
    return MenuElement::action("Delete", [weak, program] {
        if (auto self = weak.lock())
            static_cast<BramelProgramBrowserViewController&>(*self).deleteUserProgram(program);
    });
}

// Looks the program up afresh in the category shown now. If it stood in row 4 when the menu opened
// and an earlier one has gone since, it is found in row 3; if it is no longer listed, the index is
// negative and nothing is deleted.
void BramelProgramBrowserViewController::deleteUserProgram(const TotalDescriptor& program) {
    if (m_programLayer == nullptr)
        return;
    if (program.Macro.Index.bank != kUserBank || program.Program.PresetType != kUserPresetType)
        return;
    const auto* filter = m_programLayer->GetBrowserProgramFilter();
    const std::int32_t index = m_programLayer->FindProgram(
        filter, [&program](const TotalDescriptor& d) { return sameUserProgram(d, program); });
    if (index < 0)
        return;
    m_programLayer->DeleteProgram(filter, index);
    reloadBrowser();
}

// ---- Audition -------------------------------------------------------------------------------------

std::int32_t BramelProgramBrowserViewController::currentCategory_() const {
    return m_programLayer != nullptr ? m_programLayer->GetCurrentProgramDescriptor().Program.CategoryID : 0;
}

// A true result also guarantees that both layer pointers are set, and callers dereference them on
// the strength of it without a check of their own.
bool BramelProgramBrowserViewController::organIsCurrent_() const {
    return m_organLayer != nullptr && m_programLayer != nullptr &&
           m_programLayer->GetCurrentInstrument() == BramelInstrumentOrgan;
}

void BramelProgramBrowserViewController::auditionButtonTouched(int tag) {
    // A touch on the phrase that is playing stops it, and a touch on another one replaces it. The
    // index keeps its value after an audition ends, so it says nothing without m_isPlaying.
    if (m_isPlaying && tag == m_auditionIndex) {
        endAudition();
        return;
    }
    startAudition(currentCategory_(), tag);
}

void BramelProgramBrowserViewController::cancelPendingStart_() {
    // Raising the number covers a callback that is already on its way when the timer is
    // invalidated. A start armed with 4 finds 5 in phraseStartFired_ and returns.
    ++m_startGeneration;
    if (m_startTimer)
        m_startTimer->invalidate();
    m_startTimer.reset();
}

// Replaces whatever audition is running or waiting; the repeat and the change of category come
// through here too. A captured rotary speed is kept, so a repeat does not take the held value for
// the musician's own. If the phrase file is missing, no start is scheduled and no button lights
// up.
void BramelProgramBrowserViewController::startAudition(std::int32_t category, std::int32_t index) {
    cancelPendingStart_();
    m_auditionCategory = category;
    m_auditionIndex = index;
    const std::filesystem::path path = AuditionPhrasePath(category, index);
    // The overload with an error code does not throw; a missing file simply gives false.
    std::error_code error;
    const bool exists = std::filesystem::is_regular_file(path, error);
    loadPhraseSMF(path);
    m_sequenceLoaded = true;
    m_isPlaying = exists;
    m_isPlayingOrgan = exists && category == kOrganCategory;
    m_phraseStarted = false;
    if (exists) {
        // Copied after cancelPendingStart_ has raised the number, so it marks this start and no
        // earlier one.
        const std::uint64_t generation = m_startGeneration;
        std::weak_ptr<ViewController> weak = weak_from_this();
        m_startTimer = MainQueue::after(kPhraseStartDelaySeconds, [weak, generation] {
            if (auto self = weak.lock())
                static_cast<BramelProgramBrowserViewController&>(*self).phraseStartFired_(generation);
        });
    }
    updateAuditionUI();
}

void BramelProgramBrowserViewController::phraseStartFired_(std::uint64_t generation) {
    // A start whose audition ended, or was replaced, meanwhile does nothing.
    if (generation != m_startGeneration || !m_isPlaying)
        return;
    m_startTimer.reset();
    // The speed is lowered before the song starts, so the first notes already sound with it.
    // m_phraseStarted is set after StartSong, so an event raised during the call is not taken for
    // the end of the phrase.
    captureRotarySpeed();
    if (m_sequencer != nullptr)
        m_sequencer->StartSong(hostNow_());
    m_phraseStarted = true;
}

void BramelProgramBrowserViewController::loadPhraseSMF(const std::filesystem::path& path) {
    const AuditionPhrase phrase = MakeAuditionPhrase(readStandardMidiFile(path.string()));
    if (m_sequencer == nullptr)
        return;
    // The old song is stopped and cleared before loading, so its notes do not mix with the new
    // phrase.
    m_sequencer->StopSong(hostNow_());
    m_sequencer->ClearSong();
    // Each track in the key maps receives the same notes and damper changes.
    for (const TrackKeyMap& keys : m_trackKeys)
        for (const auto& [type, track] : keys) { // ascending instrument type
            m_sequencer->LoadSongNotes(track, phrase.notes);
            m_sequencer->LoadSongControllers(track, phrase.events);
        }
    m_sequencer->SetSongFollowsLayers(false);
}

// Ends an audition in whatever stage it is, waiting or sounding, and puts the buttons back to
// their plain colour. The stop is sent to the sequencer even when no phrase is active.
void BramelProgramBrowserViewController::endAudition() {
    cancelPendingStart_();
    if (m_sequencer != nullptr)
        m_sequencer->StopSong(hostNow_());
    m_isPlaying = false;
    m_isPlayingOrgan = false;
    m_phraseStarted = false;
    restoreRotarySpeed();
    updateAuditionUI();
}

void BramelProgramBrowserViewController::updateAuditionUI() {
    for (std::size_t i = 0; i < m_auditionButtons.size(); ++i) {
        auto& b = m_auditionButtons[i];
        b->layer().removeAllAnimations();
        std::error_code error;
        // A button is lit from the touch on, while the start is still pending, as m_isPlaying is
        // set before the timer fires.
        const bool lit = m_isPlaying && m_auditionIndex == static_cast<std::int32_t>(i) &&
                         std::filesystem::is_regular_file(
                             AuditionPhrasePath(m_auditionCategory, static_cast<std::int32_t>(i)), error);
        b->setBackgroundColor(lit ? BramelColor::touchViewHiliteColor() : BramelColor::touchViewColor());
    }
}

void BramelProgramBrowserViewController::captureRotarySpeed() {
    if (!organIsCurrent_())
        return;
    const std::string name = m_programLayer->GetCurrentProgramDescriptor().Program.ProgramName;
    // On a repeat the knob may still stand at the held value. Reading it again would record 0.5 as
    // the musician's speed and lose the original 0.9, so the first reading is kept.
    if (m_rotaryCaptured && name == m_rotaryProgramName) {
        // Taken once per program; a repeat only holds it again when the program came back fast.
        if (m_organLayer->GetParameter(kRotaryKnob) > kRotaryHeldAbove)
            m_organLayer->SetParameter(kRotaryKnob, kRotaryHeldValue);
        return;
    }
    m_rotaryProgramName = name;
    m_rotaryCaptured = true;
    // The speed is recorded even when it is low enough to stay: 0.6 is captured and left at 0.6,
    // while 0.9 is captured and lowered to 0.5.
    m_rotarySpeed = m_organLayer->GetParameter(kRotaryKnob);
    if (m_rotarySpeed > kRotaryHeldAbove)
        m_organLayer->SetParameter(kRotaryKnob, kRotaryHeldValue);
}

void BramelProgramBrowserViewController::restoreRotarySpeed() {
    if (!m_rotaryCaptured)
        return;
    // The capture is given up before the checks below, so it is used at most once; if another
    // program is current, the stored speed is simply dropped.
    m_rotaryCaptured = false;
    if (!organIsCurrent_())
        return;
    // Only the program the speed was taken from gets it back: another one that came in meanwhile (by
    // MIDI or the set list) keeps its own.
    if (m_programLayer->GetCurrentProgramDescriptor().Program.ProgramName != m_rotaryProgramName)
        return;
    m_organLayer->SetParameter(kRotaryKnob, m_rotarySpeed);
}

// ---- Notifications and touches --------------------------------------------------------------------

bool BramelProgramBrowserViewController::namingUserProgram_() const {
    // Goes through the visible cells alone and needs an existing program grid, which
    // programChanged checks before calling.
    for (const IndexPath& path : m_programTable->indexPathsForVisibleItems()) {
        const auto cell =
            std::dynamic_pointer_cast<BramelProgramBrowserCell>(m_programTable->cellForItem(path));
        if (cell && cell->addTextBox && cell->addTextBox->isEditing())
            return true;
    }
    return false;
}

void BramelProgramBrowserViewController::programChanged() {
    // A program that came by MIDI, the set list or the program step is lit in the grid (not while a
    // name is being typed into the save row, which a reload would clear).
    if (m_programTable && !namingUserProgram_())
        m_programTable->reloadData();
    if (!m_isPlaying || m_programLayer == nullptr)
        return;
    const std::int32_t category = currentCategory_();
    // Phrases belong to categories, so a new category needs another file and a fresh start with
    // the same phrase number. Within one category the phrase plays on without a break.
    if (category != m_auditionCategory) {
        startAudition(category, m_auditionIndex);
        return;
    }
    // The program whose speed is held came in again (saved under a new name meanwhile, it plays its
    // stored speed): it stays held while the phrase plays.
    if (m_phraseStarted && m_rotaryCaptured && organIsCurrent_() &&
        m_organLayer->GetParameter(kRotaryKnob) > kRotaryHeldAbove &&
        m_programLayer->GetCurrentProgramDescriptor().Program.ProgramName == m_rotaryProgramName)
        m_organLayer->SetParameter(kRotaryKnob, kRotaryHeldValue);
}

void BramelProgramBrowserViewController::audioOrvaneStart() {
    // A start that is still waiting is cancelled as well, so it cannot fire after the audio start
    // event.
    endAudition();
}

void BramelProgramBrowserViewController::playingStateChanged() {
    // The phrase repeats once it has played through (not while its start is still to come).
    if (!m_isPlaying || !m_phraseStarted || m_sequencer == nullptr)
        return;
    // The event does not say in which direction the state changed, so the sequencer is asked. The
    // repeat goes through the full start again, with the file read anew and the start delay before
    // the next round.
    if (!m_sequencer->IsSongPlaying())
        startAudition(m_auditionCategory, m_auditionIndex);
}

void BramelProgramBrowserViewController::backgroundViewTouched() {
    if (auto d = m_delegate.lock())
        d->programBrowserBackgroundTouched(*this);
}

// The browser does not remove itself; that is left to the delegate. Once the root view has lost
// its superview, appeared_ leads to viewDidDisappear, which stops the phrase and drops the
// observers.
void BramelProgramBrowserViewController::closeButtonTouched() {
    if (auto d = m_delegate.lock())
        d->programBrowserCloseButtonTouched(*this);
}

} // namespace vesk::bramel
