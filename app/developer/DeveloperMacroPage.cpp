#include "app/developer/DeveloperMacroPage.h"

#include "app/developer/DeveloperScreenKit.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <cstring>

namespace vesk::morv {

using namespace orvane::platform::ui;
namespace look = developer::look;

namespace {

// The macro controls of an instance, one row each ("index : name"), until the macro editor's page
// takes its place.
class MacroListPage : public ViewController, public TableViewDataSource {
public:
    explicit MacroListPage(AppPluginControllable* plugin) : plugin_(plugin) { setTitle("Macro"); }
    long numberOfRows(TableView&, long) override {
        return plugin_ != nullptr ? static_cast<long>(plugin_->macroController->getNumControls()) : 0;
    }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) override {
        const auto& header = plugin_->macroController->getControl(static_cast<std::size_t>(path.row)).header();
        const char* name = reinterpret_cast<const char*>(header.data());
        return developer::listCell(table, "Cell", std::to_string(path.row) + " : " + std::string(name, strnlen(name, 16)));
    }
    void loadView() override {
        auto root = std::make_shared<View>();
        root->setBackgroundColor(look::background());
        table_ = std::make_shared<TableView>();
        table_->setBackgroundColor(look::background());
        table_->setSeparatorColor(look::separator());
        table_->setDataSource(std::static_pointer_cast<MacroListPage>(shared_from_this()));
        root->addSubview(table_);
        root->setLayoutHooks({}, [this, r = root.get()] { table_->setFrame(r->bounds()); });
        setView(root);
        table_->reloadData();
    }
    void reload() {
        if (table_) table_->reloadData();
    }

private:
    AppPluginControllable* plugin_;
    std::shared_ptr<TableView> table_;
};

class KeyboardPage : public ViewController {
public:
    KeyboardPage() { setTitle("Keyboard"); }
    void loadView() override {
        auto root = std::make_shared<View>();
        root->setBackgroundColor(look::background());
        setView(root);
    }
};

} // namespace

DeveloperMacroPage makeDeveloperMacroPage(AppPluginComponent* plugin, const DeveloperHostContext&) {
    auto page = std::make_shared<MacroListPage>(plugin != nullptr ? plugin->plugin.get() : nullptr);
    std::weak_ptr<MacroListPage> weak = page;
    auto reload = [weak](const orvane::platform::foundation::Notification&) {
        if (auto p = weak.lock()) p->reload();
    };
    return {page, reload, reload};
}

std::shared_ptr<ViewController> makeDeveloperKeyboard(AppPluginComponent*, const DeveloperHostContext&) {
    return std::make_shared<KeyboardPage>();
}

} // namespace vesk::morv
