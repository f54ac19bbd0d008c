// The scale chooser: five one-column lists (scale type, key, octave position, octave range, scale
// steps) side by side, and a chord-mode switch in the navigation bar. It keeps no state of its own:
// a touch calls the scale host's setter, and every host notification reloads and reselects all lists.
// Without a host nothing is selected and the switch shows off. Main thread only.
#pragma once

#include "platform/ui/MainQueue.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

namespace orvane::platform::ui {
class Label;
class Switch;
} // namespace orvane::platform::ui

namespace vesk::zx9app::scale {
class ScaleHost;
}

namespace orvane::app::widgets {

// The title over one list.
class ScaleParamTableHeaderView : public platform::ui::View {
public:
    explicit ScaleParamTableHeaderView(const platform::ui::Rect& frame = {});
    ~ScaleParamTableHeaderView() override;
    const std::shared_ptr<platform::ui::Label>& title() const { return m_title; }
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::ui::Label> m_title;
};

class ZX9ScaleChooserViewController : public platform::ui::ViewController,
                                      public platform::ui::TableViewDataSource,
                                      public platform::ui::TableViewDelegate {
public:
    static constexpr double scaleTableWidth = 114;
    static constexpr double keyTableWidth = 69;
    static constexpr double tableViewInterval = 1;
    static constexpr double kRowHeight = 28;
    static constexpr double kHeaderHeight = 20;
    static constexpr platform::ui::Size kPreferredSize{
        scaleTableWidth + 4 * (keyTableWidth + tableViewInterval), 540};

    ZX9ScaleChooserViewController();
    ~ZX9ScaleChooserViewController() override;

    void setScale(vesk::zx9app::scale::ScaleHost* scale);
    vesk::zx9app::scale::ScaleHost* scale() const { return m_scale; }
    bool layouted() const { return m_layouted; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

    void setUpOutlets();
    void tearDownOutlets();
    void layoutTableViews();
    void reloadAllTableViews();
    void selectAllRows(platform::ui::ScrollPosition position);
    void chordButtonPushed();
    void updateChordButton();
    void scaleParamDidChange();
    void modeDidChange() { updateChordButton(); }
    void addObserver();
    void removeObserver();

    const std::shared_ptr<platform::ui::TableView>& typeTableView() const { return m_type; }
    const std::shared_ptr<platform::ui::TableView>& keyTableView() const { return m_key; }
    const std::shared_ptr<platform::ui::TableView>& octPositionTableView() const { return m_position; }
    const std::shared_ptr<platform::ui::TableView>& octRangeTableView() const { return m_range; }
    const std::shared_ptr<platform::ui::TableView>& numStepsTableView() const { return m_steps; }
    const std::shared_ptr<platform::ui::Label>& chordSwitchLabel() const { return m_chordLabel; }
    const std::shared_ptr<platform::ui::Switch>& chordSwitch() const { return m_chordSwitch; }

    // Lists.
    long numberOfRows(platform::ui::TableView& table, long section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                            const platform::ui::IndexPath& path) override;
    void didSelectRow(platform::ui::TableView& table, const platform::ui::IndexPath& path) override;
    // The text of row `row` of `table`.
    std::string rowText(const platform::ui::TableView& table, long row) const;

private:
    enum class List { Type, Key, Position, Range, Steps, None };
    List listOf_(const platform::ui::TableView& table) const;
    // The host's row in a list, or -1.
    long selectedRow_(List list) const;
    void buildChordSwitchItem_();

    vesk::zx9app::scale::ScaleHost* m_scale = nullptr;
    bool m_layouted = false;
    std::shared_ptr<platform::ui::TableView> m_type, m_key, m_position, m_range, m_steps;
    std::shared_ptr<ScaleParamTableHeaderView> m_headers[5];
    std::shared_ptr<platform::ui::Label> m_chordLabel;
    std::shared_ptr<platform::ui::Switch> m_chordSwitch;
    platform::ui::NotificationObservers m_observers;
};

} // namespace orvane::app::widgets
