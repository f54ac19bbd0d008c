/*
 * Builds an alert's box and routes its actions. Actions are gathered through addAction; loadView
 * then stacks the texts and buttons and reports the total as the preferred content size. A button
 * keeps only an index into m_actions, so the list has to be complete before the view is loaded.
 * Taps and Escape both end in performAction, while the cancel action of a popover runs from the
 * popover's didDismiss.
 */
#include "platform/ui/AlertController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>

namespace orvane::platform::ui {

namespace {

// Centres the alert box of its preferred size.
class AlertPresentation : public PresentationController {
public:
    Rect frameOfPresentedView(const Rect& area, Size size) const override {
        // Rounding down keeps the origin on whole points: a box 270 wide in an area 375 wide that
        // starts at 0 lands at x = 52, not 52.5.
        return {std::floor(area.midX() - size.width / 2), std::floor(area.midY() - size.height / 2),
                size.width, size.height};
    }
};

constexpr double kButtonHeight = 44.0;

} // namespace

AlertController::AlertController(std::string title, std::string message, AlertStyle style)
    : m_message(std::move(message)), m_style(style) {
    setTitle(std::move(title));
    setModalPresentationStyle(style == AlertStyle::ActionSheet ? PresentationStyle::Popover
                                                               : PresentationStyle::Custom);
    setPresentationController(std::make_shared<AlertPresentation>());
}

std::shared_ptr<AlertController> AlertController::plain(const std::string& title,
                                                        const std::string& message) {
    auto a = std::make_shared<AlertController>(title, message);
    // The cancel style lets escapePressed find this action, so Escape closes a plain alert too.
    a->addAction({"OK", AlertActionStyle::Cancel, {}});
    return a;
}

// Partitioning on each add holds the order for any sequence of calls: Cancel, A, B ends as A, B,
// Cancel. An index taken before an add may point at another action after it.
void AlertController::addAction(AlertAction action) {
    m_actions.push_back(std::move(action));
    // The cancel action goes last.
    std::stable_partition(m_actions.begin(), m_actions.end(),
                          [](auto& a) { return a.style != AlertActionStyle::Cancel; });
}

void AlertController::performAction(std::size_t index) {
    if (index >= m_actions.size())
        return;
    // Dismissing may release the last outside reference to this controller, and m_actions with it,
    // so the handler is copied and the controller kept alive until the handler returns.
    // shared_from_this needs a controller owned by a shared_ptr.
    auto handler = m_actions[index].handler;
    auto keep = shared_from_this();
    dismiss();
    if (handler)
        handler();
}

bool AlertController::escapePressed() {
    if (m_style != AlertStyle::Alert)
        return false;
    const auto cancel = std::find_if(m_actions.begin(), m_actions.end(),
                                     [](auto& a) { return a.style == AlertActionStyle::Cancel; });
    if (cancel == m_actions.end())
        return false;
    performAction(static_cast<std::size_t>(cancel - m_actions.begin()));
    return true;
}

void AlertController::loadView() {
    auto v = std::make_shared<View>();
    v->setBackgroundColor(Color::white(0.97, 0.97));
    v->layer().setCornerRadius(13);
    v->setClipsToBounds(true);
    const double w = kWidth;
    // An alert without a title and a message (an action sheet of actions only) starts with its actions.
    const bool header = !title().empty() || !m_message.empty();
    double y = header ? 18 : 0;
    // Each text moves y on to the top of the next piece. When title and message fit their minimum
    // heights, y goes 18, 44, 66 and, after the closing gap, 80; one row of buttons then makes the
    // box 124 high.
    auto addText = [&](const std::string& text, const Font& font, double height) {
        if (text.empty())
            return;
        auto l = std::make_shared<Label>(Rect(16, y, w - 32, height));
        l->setText(text);
        l->setFont(font);
        l->setTextAlignment(TextAlignment::Center);
        l->setNumberOfLines(0);
        l->setLineBreakMode(LineBreakMode::WordWrap);
        const double needed = l->sizeThatFits({w - 32, 1000}).height;
        l->setFrame({16, y, w - 32, std::max(height, needed)});
        v->addSubview(l);
        y += std::max(height, needed) + 4;
    };
    addText(title(), Font::boldSystem(17), 22);
    addText(m_message, Font::system(13), 18);
    if (header)
        y += 14;
    m_buttons.clear();
    if (modalPresentationStyle() == PresentationStyle::Popover) {
        // In a popover the cancel action is a touch outside: it is not listed, and its handler runs
        // when such a touch dismisses the sheet.
        auto cancel = std::find_if(m_actions.begin(), m_actions.end(),
                                   [](auto& a) { return a.style == AlertActionStyle::Cancel; });
        if (cancel != m_actions.end()) {
            auto& pop = popoverPresentation();
            // The old callback is captured before it is replaced, so it still runs, and runs
            // first. The handler is copied because the action is erased next; erasing before the
            // layout keeps the button indexes in step with m_actions.
            pop.didDismiss = [before = pop.didDismiss, handler = cancel->handler] {
                if (before)
                    before();
                if (handler)
                    handler();
            };
            m_actions.erase(cancel);
        }
    }
    const bool column = m_style == AlertStyle::ActionSheet || m_actions.size() > 2;
    // Two actions in a row get 135 each; the empty check avoids dividing by zero.
    const double bw = column || m_actions.empty() ? w : w / static_cast<double>(m_actions.size());
    for (std::size_t i = 0; i < m_actions.size(); ++i) {
        const auto& a = m_actions[i];
        auto b = std::make_shared<Button>(
            column ? Rect(0, y + kButtonHeight * static_cast<double>(i), w, kButtonHeight)
                   : Rect(bw * static_cast<double>(i), y, bw, kButtonHeight));
        b->setTitle(a.title);
        b->setTitleFont(a.style == AlertActionStyle::Cancel ? Font::boldSystem(17) : Font::system(17));
        b->setTitleColor(a.style == AlertActionStyle::Destructive ? Color::rgb255(255, 59, 48)
                                                                  : Color::rgb255(0, 122, 255));
        b->setTitleColor(Color::white(0.6, 1), ControlState::Highlighted);
        b->layer().setBorderWidth(0.5);
        b->layer().setBorderColor(Color::white(0.8, 1));
        b->addTarget(
            this, [this, i](Control&, std::uint32_t) { performAction(i); }, ControlEvent::TouchUpInside);
        v->addSubview(b);
        m_buttons.push_back(b);
    }
    const double height = y + (column ? kButtonHeight * static_cast<double>(m_actions.size())
                                      : (m_actions.empty() ? 0 : kButtonHeight));
    setPreferredContentSize({w, height});
    setView(v);
}

} // namespace orvane::platform::ui
