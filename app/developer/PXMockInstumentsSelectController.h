// The instance picker of the developer host: the plug-in names the factory knows (only instruments, or
// all), one row each; picking a row makes a new instance of that plug-in and hands it to the delegate.
// The picker never closes itself. Main thread only.
#pragma once

#include "app/hosting/PXPindleFactory.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace orvane::platform::ui {
class TableView;
struct IndexPath;
} // namespace orvane::platform::ui

namespace vesk::bramel {
class Engine;
}

namespace vesk::morv {

class PXMockInstumentsSelectController;

class PXMockInstumentsSelectDelegate {
public:
    virtual ~PXMockInstumentsSelectDelegate() = default;
    virtual void mockInstrumentsSelectPluginSelected(PXMockInstumentsSelectController& picker,
                                                     std::unique_ptr<AppPluginComponent> plugin) = 0;
};

class PXMockInstumentsSelectController : public orvane::platform::ui::ViewController {
public:
    static constexpr const char* kCellIdentifier = "Cell";

    PXMockInstumentsSelectController();
    ~PXMockInstumentsSelectController() override;

    bool instrumentOnly() const { return instrumentOnly_; }
    void setInstrumentOnly(bool only) { instrumentOnly_ = only; }
    void setFactory(PXPindleFactory* factory) { factory_ = factory; }
    void setEngine(vesk::bramel::Engine* engine) { engine_ = engine; }
    void setDelegate(PXMockInstumentsSelectDelegate* delegate) { delegate_ = delegate; }

    // The listed names: the factory's keys (sorted without regard to case), instruments only when asked.
    std::vector<std::string> names() const;
    std::string retrieveCellTitle(long row) const;
    // Picking row `row`: a new instance of that plug-in goes to the delegate.
    void selectRow(long row);
    orvane::platform::ui::TableView& tableView() const { return *table_; }

    void loadView() override;

    // Opens a picker as a popover of `presenter` anchored to `anchor`, or closes the one `remembered`
    // still shows.
    static void toggle(orvane::platform::ui::ViewController& presenter,
                       std::weak_ptr<orvane::platform::ui::ViewController>& remembered,
                       const std::shared_ptr<orvane::platform::ui::View>& anchor, bool instrumentOnly,
                       PXPindleFactory* factory, vesk::bramel::Engine* engine,
                       PXMockInstumentsSelectDelegate* delegate);

private:
    class Rows;
    bool instrumentOnly_ = true;
    PXPindleFactory* factory_ = nullptr;
    vesk::bramel::Engine* engine_ = nullptr;
    PXMockInstumentsSelectDelegate* delegate_ = nullptr;
    std::shared_ptr<Rows> rows_;
    std::shared_ptr<orvane::platform::ui::TableView> table_;
};

} // namespace vesk::morv
