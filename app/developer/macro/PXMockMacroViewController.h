// The developer macro page: one row per macro of an instance (a live macro row), the program name in
// the title, add, delete and move of macros (both banks kept in step) and the way to each macro's
// parameter assignments and to the overview list. It reloads when the instance reports a macro or
// plug-in parameter update (userInfo "PluginID" = the instance's id). Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/developer/macro/MacroEditor.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Color.h"
#include "platform/ui/ViewController.h"

namespace orvane::platform::ui {
class Button;
class TableView;
class TextField;
} // namespace orvane::platform::ui

namespace vesk::morv {

class PXMockMacroViewController : public orvane::platform::ui::ViewController {
public:
    static constexpr const char* kUntitled = "Untitled";
    static constexpr double kRowHeight = 44.0;

    // `plugin`: the instance's macro-controllable plug-in (not owned; outlives the page). `gate` pauses
    // its rendering around structural edits (MacroEditGate::none() when nothing renders it).
    PXMockMacroViewController(AppPluginControllable* plugin, std::shared_ptr<MacroEditGate> gate);
    ~PXMockMacroViewController() override;

    AppPluginControllable* plugin() const { return editor_->plugin(); }
    const std::shared_ptr<MacroEditor>& editor() const { return editor_; }

    // Notification handlers (the base screen registers the page for BramelEventMacroParameterUpdated
    // and BramelEventPluginParameterUpdated); both reload only for the page's own "PluginID".
    void macroUpdated(const orvane::platform::foundation::Notification& note);
    void pluginParameterUpdated(const orvane::platform::foundation::Notification& note);
    // Registers the two handlers on `centre` (removed again by stopObserving or the destructor).
    void startObserving(orvane::platform::foundation::NotificationCenter& centre);
    void stopObserving();

    // The bar buttons and the table's edits.
    void itemAdded();
    void listButtonPressed();
    void itemRemoved(long row);
    void moveRow(long from, long to);
    // The row's detail button: pushes the macro's assignment screen.
    void accessoryButtonTapped(long row);
    void setEditing(bool editing);
    bool isEditing() const { return editing_; }
    void titleEditingEnded(const std::string& text);

    void reload();
    // How many times the rows were reloaded (tests).
    std::size_t reloadCount() const { return reloads_; }
    orvane::platform::ui::TableView& tableView() const { return *table_; }
    orvane::platform::ui::TextField& titleField() const { return *titleField_; }

    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    class Rows;
    bool isOwnPlugin_(const orvane::platform::foundation::Notification& note) const;

    std::shared_ptr<MacroEditor> editor_;
    std::shared_ptr<Rows> rows_;
    std::shared_ptr<orvane::platform::ui::TableView> table_;
    std::shared_ptr<orvane::platform::ui::TextField> titleField_;
    std::shared_ptr<orvane::platform::ui::View> leftItems_;
    std::shared_ptr<orvane::platform::ui::Button> editButton_;
    orvane::platform::foundation::NotificationCenter* centre_ = nullptr;
    std::vector<orvane::platform::foundation::NotificationCenter::Token> observations_;
    bool editing_ = false;
    std::size_t reloads_ = 0;
};

} // namespace vesk::morv
