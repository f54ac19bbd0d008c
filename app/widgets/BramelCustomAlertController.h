// The app's alert cards, presented centred over a dimmed screen (CustomPresentationController): the
// plain card shows a title, a self-drawing mark and a message and runs its handler when tapped; the
// settings card shows a list of labelled controls and runs its handler from its "OK" button. Neither
// dismisses itself: the handler does. Main thread only.
#pragma once

#include "app/widgets/CheckMarkView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class BramelCustomAlertController : public orvane::platform::ui::ViewController {
public:
    using Handler = std::function<void()>;
    static constexpr double kMarkSize = 60.0;
    static constexpr double kMarkStrokeWidth = 10.0;
    static constexpr double kMarkSeconds = 0.6;

    // type: 0 check mark, 1 clock, anything else the information mark.
    static std::shared_ptr<BramelCustomAlertController>
    customAlertController(const std::string& title, const std::string& message, long type, Handler handler);
    BramelCustomAlertController();

    static std::string shapeForType(long type);
    void setTitleText(const std::string& title);
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    void processHandler();
    // A tap anywhere on the card.
    virtual void viewTouched();

    const std::string& message() const { return m_message; }
    long type() const { return m_type; }
    orvane::platform::ui::Label& titleLabel() { return *m_titleLabel; }
    orvane::platform::ui::Label& textLabel() { return *m_textLabel; }
    CheckMarkView& imageView() { return *m_imageView; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

protected:
    Handler m_handler;
    std::string m_message;
    long m_type = 0;
    std::shared_ptr<orvane::platform::ui::Label> m_titleLabel;
    std::shared_ptr<orvane::platform::ui::Label> m_textLabel;
    std::shared_ptr<CheckMarkView> m_imageView;
    bool m_showsMark = true;
};

// One row of the settings card: a title and the caller's control shown at the row's end.
struct BramelSettingsAlertItem {
    std::string title;
    std::shared_ptr<orvane::platform::ui::View> component;
};

class BramelCustomSettingsAlertController : public BramelCustomAlertController,
                                            public orvane::platform::ui::TableViewDataSource,
                                            public orvane::platform::ui::TableViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "BramelCustomSettingsAlertController";
    static constexpr double kComponentWidth = 100.0;
    static constexpr double kComponentHeight = 44.0;

    static std::shared_ptr<BramelCustomSettingsAlertController>
    customAlertController(const std::string& title, std::vector<BramelSettingsAlertItem> datasource,
                          Handler handler);

    const std::vector<BramelSettingsAlertItem>& datasource() const { return m_datasource; }
    orvane::platform::ui::TableView& tableView() { return *m_tableView; }
    orvane::platform::ui::Button& okButton() { return *m_okButton; }
    // A tap on the card does nothing: only "OK" runs the handler.
    void viewTouched() override {}

    long numberOfRows(orvane::platform::ui::TableView&, long) override {
        return static_cast<long>(m_datasource.size());
    }
    std::shared_ptr<orvane::platform::ui::TableViewCell>
    cellForRow(orvane::platform::ui::TableView& table, const orvane::platform::ui::IndexPath& path) override;

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

private:
    std::vector<BramelSettingsAlertItem> m_datasource;
    std::shared_ptr<orvane::platform::ui::TableView> m_tableView;
    std::shared_ptr<orvane::platform::ui::Button> m_okButton;
};
