// The common part of the voicing editor's two list popovers: a table of the current instrument's
// programs (editor mode 0) or variations (editor mode 1) of the program layer, chosen once, with the
// rows' names, categories and packages; the Return key; alerts shown over the popover. Main thread only.
#pragma once

#include "app/hosting/BramelProgramLayer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vesk::voicing {

class BramelVoicingEditorPopup : public orvane::platform::ui::ViewController,
                                 public orvane::platform::ui::TableViewDataSource,
                                 public orvane::platform::ui::TableViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr double kTitleFontSize = 16;
    static constexpr double kRowHeight = 54;

    std::int32_t editorMode() const { return m_editorMode; }
    void setEditorMode(std::int32_t mode);
    vesk::uilayer::BramelProgramLayer* programLayer() const { return m_programLayer; }
    void setProgramLayer(vesk::uilayer::BramelProgramLayer* layer);
    const vesk::uilayer::ProgramFilter* filter() const { return m_filter; }
    std::int32_t selectedIndex() const { return m_selectedIndex; }
    orvane::platform::ui::TableView& tableView() { return *m_table; }
    // "Save Program" / "Save Variation", "Load Program" / "Load Variation".
    virtual std::string getTitle() const = 0;
    // The Return key.
    virtual void enterPressed() {}
    // What a row shows: "%d. %s", and the detail line.
    std::string rowTitle(std::int32_t row) const;
    virtual std::string rowDetail(std::int32_t row) const;
    virtual bool rowChecked(std::int32_t row) const = 0;

    long numberOfRows(orvane::platform::ui::TableView&, long) override;
    std::shared_ptr<orvane::platform::ui::TableViewCell>
    cellForRow(orvane::platform::ui::TableView&, const orvane::platform::ui::IndexPath& path) override;

    void loadView() override;

protected:
    void setupFilter();
    void presentAlert(std::shared_ptr<orvane::platform::ui::ViewController> alert);
    void reload();
    // Selects a row and scrolls it to the middle once the list is laid out.
    void selectAndCentre(std::int32_t row);

    std::int32_t m_editorMode = 0;
    vesk::uilayer::BramelProgramLayer* m_programLayer = nullptr;
    vesk::uilayer::ProgramFilter* m_filter = nullptr;
    std::int32_t m_selectedIndex = 0;
    std::shared_ptr<orvane::platform::ui::TableView> m_table;
    std::shared_ptr<orvane::platform::ui::ViewController> m_alert;
    bool m_scrollPending = false;
};

} // namespace vesk::voicing
