/*
 * Shows the keyboard's range as text between two step buttons and asks a delegate to move it. The
 * position is not stored here: it is read from the scale host whenever it is needed, and a button
 * sends the clamped neighbour to the delegate. The label is then written again from the host, so
 * it shows what the delegate really did.
 */
#include "app/mainwindow/BramelOctaveViewController.h"

#include "app/widgets/ScaleHost.h"
#include "controls/BramelPalette.h"
#include "controls/BramelTouchPanel.h"

#include <algorithm>

using namespace orvane::platform::ui;

namespace vesk::bramel {

namespace {

constexpr int kDefaultOctave = 4;

std::shared_ptr<Button> makeStepButton(const char* title) {
    auto button = std::make_shared<Button>();
    button->setTitle(title);
    button->setTitleFont(BramelFont::defaultFontOfSize(20));
    button->setTitleColor(BramelColor::normalLabelColor());
    button->setBackgroundColor(Color::clear());
    return button;
}

} // namespace

BramelOctaveViewController::BramelOctaveViewController() {
    setPreferredContentSize(Size{100, 70});
}

int BramelOctaveViewController::clampOctaveValue(int value) {
    return std::clamp(value, 0, 7);
}

int BramelOctaveViewController::retrieveOctavePosition() const {
    // Without a host the position is 4, which the label shows as "C3 - 6".
    return m_scaleHost ? clampOctaveValue(m_scaleHost->octavePosition()) : kDefaultOctave;
}

void BramelOctaveViewController::loadView() {
    setView(std::make_shared<BramelPopoverRootView>());
}

void BramelOctaveViewController::viewDidLoad() {
    view()->setLayoutHooks([this] { viewWillLayoutSubviews(); }, {});
    view()->setBackgroundColor(BramelColor::backgroundColor());
    m_octaveLabel = std::make_shared<Label>();
    m_octaveLabel->setFont(BramelFont::defaultFontOfSize(18));
    m_octaveLabel->setTextAlignment(TextAlignment::Center);
    m_octaveLabel->setTextColor(BramelColor::normalLabelColor());
    m_octaveDownButton = makeStepButton("\u25C2");
    m_octaveUpButton = makeStepButton("\u25B8");
    m_octaveDownButton->addTarget(
        this, [this](Control&, std::uint32_t) { octaveDownButtonPushed(); }, ControlEvent::TouchUpInside);
    m_octaveUpButton->addTarget(
        this, [this](Control&, std::uint32_t) { octaveUpButtonPushed(); }, ControlEvent::TouchUpInside);
    view()->addSubview(m_octaveLabel);
    view()->addSubview(m_octaveDownButton);
    view()->addSubview(m_octaveUpButton);
    updateOctaveLabel();
}

void BramelOctaveViewController::viewWillLayoutSubviews() {
    const Rect c = view()->safeAreaRect().inset(EdgeInsets{5, 12, 5, 12});
    m_octaveLabel->setFrame(Rect(c.minX(), c.minY(), c.width(), 20));
    // The buttons' row hangs 5 points below the label, one button at either side of the inset
    // area.
    const double y = m_octaveLabel->frame().maxY() + 5;
    m_octaveDownButton->setFrame(Rect(c.minX(), y, 30, 30));
    m_octaveUpButton->setFrame(Rect(c.maxX() - 30, y, 30, 30));
}

void BramelOctaveViewController::updateOctaveLabel() {
    if (!m_octaveLabel)
        return;
    const int p = retrieveOctavePosition();
    // The text spans three octaves up from the position's C: position 4 gives "C3 - 6", position 0
    // gives "C-1 - 2".
    m_octaveLabel->setText("C" + std::to_string(p - 1) + " - " + std::to_string(p + 2));
}

void BramelOctaveViewController::octaveDownButtonPushed() {
    // The delegate must have applied the change when it returns, because the label is read from
    // the host right after. At position 0 the clamp sends 0 again; with no delegate nothing moves
    // and the label stays.
    if (auto d = m_delegate.lock())
        d->octaveChanged(clampOctaveValue(retrieveOctavePosition() - 1));
    updateOctaveLabel();
}

void BramelOctaveViewController::octaveUpButtonPushed() {
    if (auto d = m_delegate.lock())
        d->octaveChanged(clampOctaveValue(retrieveOctavePosition() + 1));
    updateOctaveLabel();
}

} // namespace vesk::bramel
