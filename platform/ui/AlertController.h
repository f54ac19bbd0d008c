// Alerts: a box with a title, a message and a row (or, with three or more, a column) of action
// buttons over the dimmed screen. An action sheet lists its actions in a popover from the source its
// presenter gives (at the bottom of the window when none is given); there a touch outside stands for
// its cancel action, which is not listed. Tapping an action dismisses the alert, then runs the action's
// handler. A plain alert has one "OK".
#pragma once

#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane::platform::ui {

class Button;
class Label;

enum class AlertActionStyle { Default, Cancel, Destructive };
enum class AlertStyle { Alert, ActionSheet };

struct AlertAction {
    std::string title;
    AlertActionStyle style = AlertActionStyle::Default;
    std::function<void()> handler;
};

class AlertController : public ViewController {
public:
    AlertController(std::string title, std::string message, AlertStyle style = AlertStyle::Alert);
    // An alert with one "OK" action that only dismisses it.
    static std::shared_ptr<AlertController> plain(const std::string& title, const std::string& message);

    void addAction(AlertAction action);
    const std::vector<AlertAction>& actions() const { return m_actions; }
    const std::string& message() const { return m_message; }
    AlertStyle preferredStyle() const { return m_style; }
    // The action buttons, in the order shown (a cancel action last).
    const std::vector<std::shared_ptr<Button>>& actionButtons() const { return m_buttons; }
    // Runs the action at `index` as a tap on its button would.
    void performAction(std::size_t index);

    void loadView() override;
    // Escape stands for the cancel action of an alert that has one.
    bool escapePressed() override;

    static constexpr double kWidth = 270.0;

private:
    std::string m_message;
    AlertStyle m_style;
    std::vector<AlertAction> m_actions;
    std::vector<std::shared_ptr<Button>> m_buttons;
};

} // namespace orvane::platform::ui
