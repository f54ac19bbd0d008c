/*
 * Writes the current sound into a list held by the program layer, with m_editorMode 1 working on
 * variations and the other modes on programs. A row tap runs selectRow, saveSound, a name check, a
 * confirmation and then store_, while Add goes from the name check straight to writing a new
 * entry. Both paths take names and category from the layer's current descriptor, so changes to it
 * must be set back before the write. Each store, add, delete or move ends in reload so that the
 * table follows the list. m_selectedIndex carries the target row from the tap to the confirmed
 * store.
 */
#include "app/voicing/BramelVoicingEditorSavePopup.h"

#include "app/content/DocumentScreenStyle.h"
#include "app/voicing/KnobNameFile.h"
#include "core/program/BramelProgramLayerTable.h"
#include "core/program/ProgramQuery.h"
#include "platform/ui/AlertController.h"

#include <ctime>
#include <regex>

namespace vesk::voicing {

using namespace orvane::platform::ui;
using vesk::uilayer::BramelProgramLayerTable;
using vesk::uilayer::ProgramNameQuery;
using vesk::uilayer::TotalDescriptor;
using vesk::uilayer::VariationNameQuery;
namespace style = vesk::morv::style;

namespace {

std::shared_ptr<Button> barButton(const std::string& title) {
    auto b = std::make_shared<Button>(Rect(0, 0, 70, 44));
    b->setTitle(title);
    b->setTitleColor(style::tint());
    b->setTitleFont(Font::system(17));
    return b;
}

} // namespace

BramelVoicingEditorSavePopup::BramelVoicingEditorSavePopup() {
    setPreferredContentSize({kWidth, kHeight});
}

std::string BramelVoicingEditorSavePopup::getTitle() const {
    return m_editorMode == 1 ? "Save Variation" : "Save Program";
}

std::string BramelVoicingEditorSavePopup::rowDetail(std::int32_t row) const {
    const auto d = m_programLayer->GetProgramDescriptor(m_filter, row);
    return BramelVoicingEditorPopup::rowDetail(row) + ", (" +
           (m_editorMode == 0 ? d.Program.VariationName : std::string()) + ")";
}

// Rows are matched by name and not by m_selectedIndex, so the mark follows the edited sound's
// name, and two entries sharing that name would both be marked.
bool BramelVoicingEditorSavePopup::rowChecked(std::int32_t row) const {
    const auto d = m_programLayer->GetProgramDescriptor(m_filter, row);
    return m_editorMode == 1 ? d.Program.VariationName == m_programLayer->GetEditVariationName()
                             : d.Program.ProgramName == m_programLayer->GetEditProgramName();
}

void BramelVoicingEditorSavePopup::loadView() {
    BramelVoicingEditorPopup::loadView();
    m_editButton = barButton("Edit");
    m_editButton->addTarget(
        this,
        [this](Control&, std::uint32_t) {
            // The list's editing: swipe a row for Delete, Up and Down.
            m_table->closeSwipe();
        },
        ControlEvent::TouchUpInside);
    m_addButton = barButton("Add");
    m_addButton->addTarget(
        this, [this](Control&, std::uint32_t) { addButtonPushed(); }, ControlEvent::TouchUpInside);
    navigationItem().leftItem = m_editButton;
    navigationItem().rightItem = m_addButton;
}

void BramelVoicingEditorSavePopup::viewWillAppear(bool) {
    if (m_programLayer == nullptr)
        return;
    // The starting selection comes from the name being edited, looked up in the same filter that
    // fills the list. A negative index means that name is not listed, and then nothing is
    // selected.
    m_selectedIndex =
        m_editorMode == 1
            ? m_programLayer->FindProgram(m_filter,
                                          VariationNameQuery(m_programLayer->GetEditVariationName()))
            : m_programLayer->FindProgram(m_filter, ProgramNameQuery(m_programLayer->GetEditProgramName()));
    // The reload comes before the selection so that the index is applied to rows matching the
    // current list.
    reload();
    if (m_selectedIndex >= 0)
        selectAndCentre(m_selectedIndex);
}

// Looks up the current variation name among the variations and accepts it if it is absent or found
// at the row being overwritten. With the name at row 4, storing on row 4 passes and storing on row
// 2 raises the alert. Outside mode 1 it accepts everything, as programs have their own rules in
// saveSound and addButtonPushed.
bool BramelVoicingEditorSavePopup::checkName(std::int32_t row) {
    if (m_editorMode != 1 || m_programLayer == nullptr)
        return true;
    const std::int32_t i = m_programLayer->FindProgram(
        m_programLayer->GetVariationProgramFilter(),
        VariationNameQuery(m_programLayer->GetCurrentProgramDescriptor().Program.VariationName));
    if (i < 0 || i == row)
        return true;
    presentAlert(AlertController::plain("Error", "Each variation should have different name."));
    return false;
}

// The index must be set before saveSound, which checks the name against it and later stores at it.
void BramelVoicingEditorSavePopup::selectRow(std::int32_t row) {
    m_selectedIndex = row;
    saveSound();
}

// Finds the listed variation that bears the current descriptor's variation name and returns the
// list's entry, whose category may differ from the current one. Empty when no entry has that name.
std::optional<TotalDescriptor> BramelVoicingEditorSavePopup::variationInUse_() const {
    const auto* variations = m_programLayer->GetVariationProgramFilter();
    const std::int32_t i = m_programLayer->FindProgram(
        variations, VariationNameQuery(m_programLayer->GetCurrentProgramDescriptor().Program.VariationName));
    if (i < 0)
        return std::nullopt;
    return m_programLayer->GetProgramDescriptor(variations, i);
}

void BramelVoicingEditorSavePopup::copyVariationCategory_(TotalDescriptor& descriptor) const {
    // No variation of that name: the program keeps its own category.
    if (const auto used = variationInUse_())
        descriptor.Program.CategoryID = used->Program.CategoryID;
}

// Returns at once; the action runs later, when OK is tapped. Code that must follow the
// confirmation therefore belongs inside `ok`, and Cancel changes nothing.
void BramelVoicingEditorSavePopup::confirm_(const std::string& title, const std::string& message,
                                            std::function<void()> ok) {
    auto alert = std::make_shared<AlertController>(title, message);
    // The callbacks capture `this`, and the popup may be gone by the time OK is tapped. The weak
    // token is tested first so that a destroyed popup is not touched.
    std::weak_ptr<const void> alive = lifetime();
    alert->addAction({"OK", AlertActionStyle::Default, [alive, ok = std::move(ok)] {
                          if (!alive.expired())
                              ok();
                      }});
    alert->addAction({"Cancel", AlertActionStyle::Cancel, {}});
    presentAlert(alert);
}

void BramelVoicingEditorSavePopup::saveSound() {
    if (m_programLayer == nullptr || !checkName(m_selectedIndex))
        return;
    if (m_editorMode == 1) {
        confirm_("Save Variation", "Sure to overwrite?", [this] { store_(); });
        return;
    }
    const TotalDescriptor current = m_programLayer->GetCurrentProgramDescriptor();
    if (m_programLayer->GetCurrentInstrument() == BramelInstrumentVA) {
        // For this instrument a program name may not end up on two rows. If the current name is at
        // row 3, a tap on row 3 asks to overwrite and a tap on row 5 is refused; a name not yet
        // listed may go over any row.
        const std::int32_t i =
            m_programLayer->FindProgram(m_filter, ProgramNameQuery(current.Program.ProgramName));
        if (i == -1 || i == m_selectedIndex) {
            confirm_("Save Program", "Sure to overwrite?", [this] { store_(); });
        } else {
            presentAlert(AlertController::plain("cannot save the program",
                                                "because there is the same name in the list."));
        }
        return;
    }
    // For the other instruments the program takes over the category of its variation, so the
    // question names that category beforehand. Without a listed variation there is nothing to take
    // over and the plain question is enough.
    const auto used = variationInUse_();
    if (!used) {
        confirm_("Save Program", "Sure to overwrite?", [this] { store_(); });
        return;
    }
    const std::string message = "Sure to overwrite? Also this overwrite this program category as " +
                                BramelProgramLayerTable::GetCategoryName(used->Program.CategoryID, 1) +
                                " because the Variation in use is " + used->Program.VariationName;
    confirm_("Save Program", message, [this] {
        // The descriptor is read again here because the alert has been open since saveSound read
        // it. The new category is set before store_ so that it is in place when the list is
        // updated.
        TotalDescriptor d = m_programLayer->GetCurrentProgramDescriptor();
        copyVariationCategory_(d);
        m_programLayer->SetCurrentProgramDescriptor(d);
        store_();
    });
}

// The list is updated before the file is saved, so that the file save comes after the new entry is
// in the layer.
void BramelVoicingEditorSavePopup::store_() {
    m_programLayer->UpdateProgram(m_filter, m_selectedIndex);
    saveFile_();
    reload();
}

// Does nothing unless file saving is switched on and a file name is set. An installed saver
// replaces the direct backup rather than adding to it.
void BramelVoicingEditorSavePopup::saveFile_() {
    if (!m_saveMacroAsFile || m_macroFileName.empty())
        return;
    if (m_saver) {
        m_saver(m_macroFileName);
    } else {
        m_programLayer->BackupVoicing(m_macroFileName, false);
    }
}

std::string
BramelVoicingEditorSavePopup::uniqueProgramName(const std::string& name,
                                                const std::function<bool(const std::string&)>& taken) {
    // A free name is returned unchanged, including any digits at its end.
    if (!taken(name))
        return name;
    static const std::regex trailingDigits("\\d+$");
    std::smatch match;
    std::string base = name;
    long long counter = 1;
    if (std::regex_search(name, match, trailingDigits)) {
        // The digits are cut off and counting goes on from them: if "Pad7" is taken, the base is
        // "Pad" and the first try is "Pad 8", then "Pad 9" and so on until one is free. The base
        // is cut before the conversion, so a number too long to convert is still dropped and "Pad
        // 1" is tried.
        base = name.substr(0, static_cast<std::size_t>(match.position(0)));
        try {
            counter = std::stoll(match.str(0)) + 1;
        } catch (const std::exception&) {
            counter = 1; // more digits than a number holds: count from 1
        }
    }
    std::string candidate = base + " " + std::to_string(counter);
    while (taken(candidate))
        candidate = base + " " + std::to_string(++counter);
    return candidate;
}

std::string BramelVoicingEditorSavePopup::datedVariationName(const std::string& name,
                                                             std::chrono::system_clock::time_point date) {
    const std::time_t t = std::chrono::system_clock::to_time_t(date);
    std::tm local{};
    localtime_r(&t, &local);
    char suffix[32];
    std::strftime(suffix, sizeof suffix, kDateFormat, &local);
    // The suffix is nine characters: a dash, then seconds, minutes, day and year in local time,
    // such as "-30050924" for 14:05:30 on 9 March 2024. The cut applies to the joined text, so a
    // name longer than 15 characters pushes the end of the suffix out.
    return cutToCharacters(name + suffix, kDatedNameLimit);
}

void BramelVoicingEditorSavePopup::addButtonPushed() {
    // Adding has no row to overwrite, and -1 equals no found index, so in mode 1 an existing
    // variation of the same name blocks the add.
    if (m_programLayer == nullptr || !checkName(-1))
        return;
    std::string message;
    if (m_editorMode == 1) {
        m_programLayer->WriteCurrentProgram();
        saveFile_();
        message = "Variation Added";
    } else {
        TotalDescriptor d = m_programLayer->GetCurrentProgramDescriptor();
        if (m_programLayer->GetCurrentInstrument() == BramelInstrumentVA) {
            const auto* programs = m_programLayer->GetPluginFactoryProgramFilter();
            // Names are tested against the factory program filter rather than m_filter, the filter
            // of the shown list.
            d.Program.ProgramName = uniqueProgramName(d.Program.ProgramName, [&](const std::string& n) {
                return m_programLayer->FindProgram(programs, ProgramNameQuery(n)) >= 0;
            });
            // Must follow the renaming above, since the variation name is built from the new
            // program name.
            d.Program.VariationName =
                datedVariationName(d.Program.ProgramName, m_date.value_or(std::chrono::system_clock::now()));
        } else {
            copyVariationCategory_(d);
        }
        // WriteCurrentProgram takes no descriptor, so the new names or category have to be set as
        // current first.
        m_programLayer->SetCurrentProgramDescriptor(d);
        m_programLayer->WriteCurrentProgram();
        saveFile_();
        message = "Program Added";
    }
    reload();
    presentAlert(AlertController::plain(message, ""));
}

void BramelVoicingEditorSavePopup::deleteRow(std::int32_t row) {
    if (m_programLayer == nullptr)
        return;
    m_programLayer->DeleteProgram(m_filter, row);
    reload();
}

void BramelVoicingEditorSavePopup::moveRow(std::int32_t from, std::int32_t to) {
    if (m_programLayer == nullptr)
        return;
    const std::int32_t count = m_programLayer->GetProgramCount(m_filter);
    // The swipe actions rely on this range check: Up on row 0 asks for row -1 and Down on the last
    // row asks for row `count`, and both end here without a change.
    if (from < 0 || to < 0 || from >= count || to >= count || from == to)
        return;
    m_programLayer->MoveProgram(m_filter, from, to);
    reload();
}

std::vector<ContextualAction> BramelVoicingEditorSavePopup::trailingSwipeActions(TableView&,
                                                                                 const IndexPath&) {
    std::weak_ptr<const void> alive = lifetime();
    // Wraps a row handler with the lifetime test and takes the row from the path passed at the
    // tap. `f` is captured by value because the wrapper outlives this call.
    auto guarded = [this, alive](std::function<void(std::int32_t)> f) {
        return [this, alive, f](const IndexPath& p) {
            if (!alive.expired())
                f(static_cast<std::int32_t>(p.row));
        };
    };
    return {{"Delete", Color::rgb255(255, 59, 48), guarded([this](std::int32_t r) { deleteRow(r); })},
            {"Up", Color::rgb255(142, 142, 147), guarded([this](std::int32_t r) { moveRow(r, r - 1); })},
            {"Down", Color::rgb255(99, 99, 102), guarded([this](std::int32_t r) { moveRow(r, r + 1); })}};
}

std::optional<MenuElement> BramelVoicingEditorSavePopup::contextMenuForRow(TableView&, const IndexPath&,
                                                                           Point) {
    if (m_editorMode != 0)
        return std::nullopt;
    return MenuElement::menu(
        "",
        {MenuElement::action("rename (not implemeted yet)", {}, Image::named("signature")),
         MenuElement::action("delete (not implemeted yet)", {}, Image::named("trash")).withDestructive()});
}

} // namespace vesk::voicing
