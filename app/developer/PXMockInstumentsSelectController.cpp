/*
 * Lists the plug-in names of a factory in a table and turns a picked row into a new plug-in
 * instance for the delegate. The table asks Rows, which asks the controller, and the list is built
 * from the factory at each question rather than stored. The toggle function sets up a picker
 * completely before it is shown. Factory and delegate are plain pointers that must outlive the
 * picker.
 */
#include "app/developer/PXMockInstumentsSelectController.h"

#include "app/developer/DeveloperScreenKit.h"
#include "platform/ui/TableView.h"

namespace vesk::morv {

using namespace orvane::platform::ui;
namespace look = developer::look;

class PXMockInstumentsSelectController::Rows : public TableViewDataSource, public TableViewDelegate {
public:
    explicit Rows(PXMockInstumentsSelectController& owner) : owner_(owner) {}
    long numberOfRows(TableView&, long) override { return static_cast<long>(owner_.names().size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) override {
        return developer::listCell(table, kCellIdentifier, owner_.retrieveCellTitle(path.row));
    }
    void didSelectRow(TableView&, const IndexPath& path) override { owner_.selectRow(path.row); }

private:
    PXMockInstumentsSelectController& owner_;
};

PXMockInstumentsSelectController::PXMockInstumentsSelectController() = default;
PXMockInstumentsSelectController::~PXMockInstumentsSelectController() = default;

// Without a factory the list is empty. The instrument filter changes which row a name has, so a
// table already on screen needs a reload after the filter or the factory changes.
std::vector<std::string> PXMockInstumentsSelectController::names() const {
    std::vector<std::string> listed;
    if (factory_ == nullptr)
        return listed;
    for (const std::string& name : factory_->keys()) {
        if (!instrumentOnly_ || factory_->typeForKey(name) == kPXPindleTypeInstrument)
            listed.push_back(name);
    }
    return listed;
}

// A row outside the list, negative ones included, gives an empty string, which selectRow takes as
// nothing to pick.
std::string PXMockInstumentsSelectController::retrieveCellTitle(long row) const {
    const std::vector<std::string> listed = names();
    return row >= 0 && row < static_cast<long>(listed.size()) ? listed[static_cast<std::size_t>(row)]
                                                              : std::string();
}

// The instance is made only now, and ownership moves to the delegate. If the factory returns null
// the delegate hears nothing; without a delegate the new instance is destroyed here.
void PXMockInstumentsSelectController::selectRow(long row) {
    const std::string name = retrieveCellTitle(row);
    if (name.empty() || factory_ == nullptr)
        return;
    std::unique_ptr<AppPluginComponent> plugin = factory_->create(name);
    if (plugin != nullptr && delegate_ != nullptr)
        delegate_->mockInstrumentsSelectPluginSelected(*this, std::move(plugin));
}

void PXMockInstumentsSelectController::toggle(ViewController& presenter,
                                              std::weak_ptr<ViewController>& remembered,
                                              const std::shared_ptr<View>& anchor, bool instrumentOnly,
                                              PXPindleFactory* factory, vesk::bramel::Engine* engine,
                                              PXMockInstumentsSelectDelegate* delegate) {
    // The maker copies its pointers because the arguments of this call may be gone by the time it
    // runs.
    developer::togglePopover(presenter, remembered, anchor, [=] {
        auto picker = std::make_shared<PXMockInstumentsSelectController>();
        picker->setInstrumentOnly(instrumentOnly);
        picker->setFactory(factory);
        picker->setEngine(engine);
        picker->setDelegate(delegate);
        return picker;
    });
}

void PXMockInstumentsSelectController::loadView() {
    auto root = std::make_shared<View>();
    // Rows must exist before the table that is fed by it, and the reload comes last, once the view
    // is set.
    rows_ = std::make_shared<Rows>(*this);
    table_ = developer::makeListTable(*root, rows_, rows_);
    setView(root);
    table_->reloadData();
}

} // namespace vesk::morv
