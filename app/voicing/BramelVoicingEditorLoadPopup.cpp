/*
 * Opens on the program or variation in use and loads another one into the program layer for
 * editing. viewWillAppear looks the current name up through the filter and marks its row. A tap
 * goes through selectRow, the alert and loadRow, while Return goes from the table's selection
 * straight to the load. Both ways update m_selectedIndex, which rowChecked reads, before they
 * reload the rows.
 */
#include "app/voicing/BramelVoicingEditorLoadPopup.h"

#include "core/program/ProgramQuery.h"
#include "platform/ui/AlertController.h"

namespace vesk::voicing {

using namespace orvane::platform::ui;
using vesk::uilayer::ProgramNameQuery;
using vesk::uilayer::VariationNameQuery;

std::string BramelVoicingEditorLoadPopup::getTitle() const {
    return m_editorMode == 1 ? "Load Variation" : "Load Program";
}

void BramelVoicingEditorLoadPopup::viewWillAppear(bool) {
    setPreferredContentSize({kWidth, kHeight});
    if (m_programLayer == nullptr)
        return;
    const auto current = m_programLayer->GetCurrentProgramDescriptor();
    const std::int32_t found =
        m_editorMode == 1
            ? m_programLayer->FindProgram(m_filter, VariationNameQuery(current.Program.VariationName))
            : m_programLayer->FindProgram(m_filter, ProgramNameQuery(current.Program.ProgramName));
    // A name that isn't found puts the check mark on row 0, but that row is neither selected nor
    // scrolled to.
    m_selectedIndex = found < 0 ? 0 : found;
    reload();
    if (found >= 0)
        selectAndCentre(found);
    view()->becomeFirstResponder();
}

void BramelVoicingEditorLoadPopup::selectRow(std::int32_t row) {
    auto alert = std::make_shared<AlertController>(getTitle(), "Sure to discard changes?");
    std::weak_ptr<const void> alive = lifetime();
    // The alert may outlive the popover, so the token is tested before this is touched.
    alert->addAction({"OK", AlertActionStyle::Default, [this, alive, row] {
                          if (!alive.expired())
                              loadRow(row);
                      }});
    alert->addAction({"Cancel", AlertActionStyle::Cancel, {}});
    presentAlert(alert);
}

void BramelVoicingEditorLoadPopup::loadRow(std::int32_t row) {
    if (m_programLayer == nullptr)
        return;
    m_selectedIndex = row;
    m_programLayer->LoadProgramForEditing(m_filter, row);
    reload();
}

void BramelVoicingEditorLoadPopup::enterPressed() {
    if (m_programLayer == nullptr || !m_table)
        return;
    const auto selected = m_table->indexPathForSelectedRow();
    m_selectedIndex = selected ? static_cast<std::int32_t>(selected->row) : 0;
    m_programLayer->LoadProgramForEditing(m_filter, m_selectedIndex);
    reload();
    // Selected again after the reload, because the next Return reads the table's selection and
    // takes row 0 when there is none.
    m_table->selectRow(IndexPath{0, m_selectedIndex}, false, ScrollPosition::None);
}

} // namespace vesk::voicing
