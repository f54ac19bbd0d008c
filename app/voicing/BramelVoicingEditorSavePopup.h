// The voicing editor's save popover: stores the sound being edited over a listed program or variation
// or adds it as a new one (with the name rules of each), deletes and reorders entries, and, opened from
// the Save button, saves the program file after every store. Main thread only.
#pragma once

#include "app/voicing/BramelVoicingEditorPopup.h"
#include "platform/ui/Button.h"

#include <chrono>
#include <functional>
#include <optional>

namespace vesk::voicing {

class BramelVoicingEditorSavePopup final : public BramelVoicingEditorPopup {
public:
    static constexpr double kWidth = 500, kHeight = 400;
    // A variation name made from a program name and the date is cut to this many characters.
    static constexpr std::size_t kDatedNameLimit = 24;
    static constexpr const char* kDateFormat = "-%S%M%d%y";

    BramelVoicingEditorSavePopup();

    bool saveMacroAsFile() const { return m_saveMacroAsFile; }
    void setSaveMacroAsFile(bool on) { m_saveMacroAsFile = on; }
    const std::string& macroFileName() const { return m_macroFileName; }
    void setMacroFileName(const std::string& name) { m_macroFileName = name; }
    // Saves the program file (name); the screen's own save, so its failures are shown.
    void setFileSaver(std::function<void(const std::string&)> saver) { m_saver = std::move(saver); }
    // The date the "Add" of a synthesizer program uses (now when unset).
    void setDate(std::optional<std::chrono::system_clock::time_point> date) { m_date = date; }

    std::string getTitle() const override;
    std::string rowDetail(std::int32_t row) const override;
    bool rowChecked(std::int32_t row) const override;

    // The name rule for variations: accepted, or the "Error" alert and false.
    bool checkName(std::int32_t row);
    // A tap on row r.
    void selectRow(std::int32_t row);
    void saveSound();
    void addButtonPushed();
    void deleteRow(std::int32_t row);
    void moveRow(std::int32_t from, std::int32_t to);

    // The name the synthesizer's Add gives program name `name` among `taken` (a name is taken when the
    // predicate says so).
    static std::string uniqueProgramName(const std::string& name,
                                         const std::function<bool(const std::string&)>& taken);
    // `name` followed by the date as "-ssmmddyy", cut to 24 characters (whole UTF-8 characters).
    static std::string datedVariationName(const std::string& name,
                                          std::chrono::system_clock::time_point date);

    std::vector<orvane::platform::ui::ContextualAction>
    trailingSwipeActions(orvane::platform::ui::TableView&, const orvane::platform::ui::IndexPath&) override;
    std::optional<orvane::platform::ui::MenuElement> contextMenuForRow(orvane::platform::ui::TableView&,
                                                                       const orvane::platform::ui::IndexPath&,
                                                                       orvane::platform::ui::Point) override;
    void didSelectRow(orvane::platform::ui::TableView&,
                      const orvane::platform::ui::IndexPath& path) override {
        selectRow(static_cast<std::int32_t>(path.row));
    }

    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    void store_();
    void saveFile_();
    void copyVariationCategory_(vesk::uilayer::TotalDescriptor& descriptor) const;
    std::optional<vesk::uilayer::TotalDescriptor> variationInUse_() const;
    void confirm_(const std::string& title, const std::string& message, std::function<void()> ok);

    bool m_saveMacroAsFile = false;
    std::string m_macroFileName;
    std::function<void(const std::string&)> m_saver;
    std::optional<std::chrono::system_clock::time_point> m_date;
    std::shared_ptr<orvane::platform::ui::Button> m_addButton, m_editButton;
};

} // namespace vesk::voicing
