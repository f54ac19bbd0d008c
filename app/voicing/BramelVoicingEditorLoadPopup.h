// The voicing editor's load popover: makes a listed program (with its sound) or variation (as the
// current name) current, after a confirmation, or at once with the Return key. Main thread only.
#pragma once

#include "app/voicing/BramelVoicingEditorPopup.h"

namespace vesk::voicing {

class BramelVoicingEditorLoadPopup final : public BramelVoicingEditorPopup {
public:
    static constexpr double kWidth = 500, kHeight = 400;

    std::string getTitle() const override;
    bool rowChecked(std::int32_t row) const override { return row == m_selectedIndex; }
    void enterPressed() override;
    // A tap on row r: the confirmation, then the load.
    void selectRow(std::int32_t row);
    void loadRow(std::int32_t row);

    void didSelectRow(orvane::platform::ui::TableView&,
                      const orvane::platform::ui::IndexPath& path) override {
        selectRow(static_cast<std::int32_t>(path.row));
    }
    void viewWillAppear(bool animated) override;
};

} // namespace vesk::voicing
