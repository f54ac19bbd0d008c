// The CC assignment screen: seven sections (one per instrument and the effects), a row per assignable
// parameter with the control-change number that drives it. Tapping a row learns the next control change
// that arrives (the assignable control layer does the learning; the screen polls it 30 times a second
// while it shows); swiping offers the row's default number or clearing it. The screen edits a copy of
// the stored table and mirrors every change into the control layer at once; the copy is stored when the
// screen goes, and also when the app goes to the background or ends with the screen still open. Main
// thread only.
#pragma once

#include "app/shell/BramelSettingDataManager.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <utility>

namespace orvane::platform::ui {
class Label;
class Timer;
} // namespace orvane::platform::ui

namespace vesk::bramel {

class BramelCCSettingsViewController : public orvane::platform::ui::ViewController {
public:
    using IndexPath = orvane::platform::ui::IndexPath;
    using AssignableLayerSource = BramelSettingDataManager::AssignableLayerSource;
    static constexpr double kPollSeconds = 1.0 / 30.0;
    static constexpr const char* kCellIdentifier = "AppCCCell";

    BramelCCSettingsViewController(BramelSettingDataManager& settings, AssignableLayerSource layer);
    ~BramelCCSettingsViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    static std::string sectionTitle(long section);
    // "No Assign" for a number that is negative as a signed byte, else "CC#" and the number.
    static std::string assignmentText(int cc);

    long numberOfRows(long section) const;
    std::string rowName(const IndexPath& path) const;
    // The working copy's number of a row; -1 for a row that is not there.
    int rowValue(const IndexPath& path) const;
    int getDefaultCC(long section, long row) const;
    bool isLearnTarget(const IndexPath& path) const;
    bool midiLearnMode() const { return m_midiLearnMode; }
    std::pair<int, int> midiLearnTarget() const { return m_midiLearnTarget; }
    const SettingDictionary& datasource() const { return m_datasource; }

    void configureCell(orvane::platform::ui::TableViewCell& cell, const IndexPath& path) const;
    void didSelectRow(const IndexPath& path);
    std::vector<orvane::platform::ui::ContextualAction> trailingSwipeActions(const IndexPath& path);
    void setCCAction(const IndexPath& path, int value);
    void setDefaultCCAction(const IndexPath& path);
    void clearCCAction(const IndexPath& path);
    void enterMidiLearnMode(const IndexPath& path);
    void exitMidiLearnMode();
    // The poll: takes a number the control layer learnt for the target row.
    void updateValue();
    // Stores the working copy as the CC table.
    void storeTable();

    orvane::platform::ui::TableView& tableView() const { return *m_tableView; }
    orvane::platform::ui::Label& promptLabel() const { return *m_prompt; }

private:
    class Source;
    vesk::uilayer::BramelAssignableControlLayer* retrieveAssignableLayer() const;
    void setValue_(const IndexPath& path, int value);
    orvane::platform::ui::Rect safeArea_() const;

    BramelSettingDataManager& m_settings;
    AssignableLayerSource m_layer;
    SettingDictionary m_datasource;
    std::pair<int, int> m_midiLearnTarget{0, -1};
    bool m_midiLearnMode = false;
    std::shared_ptr<orvane::platform::ui::TableView> m_tableView;
    std::shared_ptr<orvane::platform::ui::Label> m_prompt;
    std::shared_ptr<Source> m_source;
    std::shared_ptr<orvane::platform::ui::Timer> m_timerToObserveCCSetting;
    orvane::platform::ui::NotificationObservers m_appObservers;
};

} // namespace vesk::bramel
