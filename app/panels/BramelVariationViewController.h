// The popover list of the variations of the instrument current in one keyboard layer: one row per
// entry of the layer's variation filter, the loaded variation marked and centred when the list first
// has a size; a tap loads that entry and leaves the list open. Main thread only.
#pragma once

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>

namespace vesk::uilayer {
class BramelProgramLayer;
class ProgramFilter;
} // namespace vesk::uilayer

namespace vesk::bramel {

class BramelVariationViewController : public orvane::platform::ui::ViewController,
                                      public orvane::platform::ui::TableViewDataSource,
                                      public orvane::platform::ui::TableViewDelegate {
public:
    static constexpr double kWidth = 280;
    static constexpr int kVisibleRows = 8;

    BramelVariationViewController();
    ~BramelVariationViewController() override;

    // Binds the list to a layer; the first non-null layer's variation filter is kept for the list's life.
    void setProgramLayer(vesk::uilayer::BramelProgramLayer* layer);
    vesk::uilayer::BramelProgramLayer* programLayer() const { return m_programLayer; }
    const vesk::uilayer::ProgramFilter* filter() const { return m_filter; }
    void setFilter(const vesk::uilayer::ProgramFilter* filter) { m_filter = filter; }
    const std::shared_ptr<orvane::platform::ui::TableView>& variationTableView() const { return m_tableView; }
    std::int64_t variationIndex() const { return m_variationIndex; }
    void setVariationIndex(std::int64_t index) { m_variationIndex = index; }
    bool layouted() const { return m_layouted; }
    void setLayouted(bool layouted) { m_layouted = layouted; }

    // The row of the loaded variation: its first entry in the filter, 0 when none matches.
    std::int64_t findVariationIndex() const;
    void updateVariationSelection();
    static double retrieveTableViewRowHeight() { return 42; }
    static orvane::platform::ui::Color retrieveBackgroundColor();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    long numberOfRows(orvane::platform::ui::TableView&, long section) override;
    std::shared_ptr<orvane::platform::ui::TableViewCell>
    cellForRow(orvane::platform::ui::TableView&, const orvane::platform::ui::IndexPath&) override;
    void didSelectRow(orvane::platform::ui::TableView&, const orvane::platform::ui::IndexPath&) override;

private:
    int rowCount_() const;

    vesk::uilayer::BramelProgramLayer* m_programLayer = nullptr;
    const vesk::uilayer::ProgramFilter* m_filter = nullptr;
    std::shared_ptr<orvane::platform::ui::TableView> m_tableView;
    std::int64_t m_variationIndex = 0;
    bool m_layouted = false;
};

} // namespace vesk::bramel
