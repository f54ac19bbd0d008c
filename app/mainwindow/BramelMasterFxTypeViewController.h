// The list from which the user picks the type of one master effect (modulation: 23 choices, ambience:
// 8): the catalogue's names in catalogue order; a picked row goes to the delegate, which decides what
// happens (the list does not close itself).
#pragma once

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace vesk::morv {
class SampleLibrary;
}

namespace vesk::bramel {

class BramelMasterFxTypeViewController;

class BramelMasterFxTypeViewControllerDelegate {
public:
    virtual ~BramelMasterFxTypeViewControllerDelegate() = default;
    virtual void fxChanged(BramelMasterFxTypeViewController& list) = 0;
};

class BramelMasterFxTypeViewController : public orvane::platform::ui::ViewController,
                                         public orvane::platform::ui::TableViewDataSource,
                                         public orvane::platform::ui::TableViewDelegate {
public:
    static constexpr double kRowHeight = 42;
    static constexpr double kWidth = 200;

    static std::shared_ptr<BramelMasterFxTypeViewController> create();

    // Not owned; may be null (no rows).
    void setLibrary(vesk::morv::SampleLibrary* library);
    vesk::morv::SampleLibrary* library() const { return m_library; }
    void setMode(int mode) { m_mode = mode; }
    int mode() const { return m_mode; }
    // Does not move the selection by itself.
    void setFxIndex(int index) { m_fxIndex = index; }
    int fxIndex() const { return m_fxIndex; }
    void setDelegate(std::weak_ptr<BramelMasterFxTypeViewControllerDelegate> delegate) {
        m_delegate = std::move(delegate);
    }
    const std::shared_ptr<orvane::platform::ui::TableView>& tableView() const { return m_tableView; }
    bool layouted() const { return m_layouted; }

    int retrieveNumberOfEffects() const;
    void updateFxSelection();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    long numberOfRows(orvane::platform::ui::TableView&, long section) override;
    std::shared_ptr<orvane::platform::ui::TableViewCell>
    cellForRow(orvane::platform::ui::TableView&, const orvane::platform::ui::IndexPath&) override;
    void didSelectRow(orvane::platform::ui::TableView&, const orvane::platform::ui::IndexPath&) override;

private:
    vesk::morv::SampleLibrary* m_library = nullptr;
    int m_mode = 0;
    int m_fxIndex = 0;
    bool m_layouted = false;
    std::weak_ptr<BramelMasterFxTypeViewControllerDelegate> m_delegate;
    std::shared_ptr<orvane::platform::ui::TableView> m_tableView;
};

} // namespace vesk::bramel
