/*
 * Builds and runs the main window's header bar: icon buttons on the left, velocity and output
 * meters in the middle, then the 2D/3D toggle and three page buttons on the right. Every frame is
 * computed from the safe area, the interval and the page number, so one layout pass can run for
 * the view's own layout or inside the page-change animation. Presses are passed to a weakly held
 * delegate, while the page and the flat state are kept here. A repeating timer, started when the
 * view appears and stopped when it disappears, reads velocity and peaks from the engine into the
 * meters. Callbacks that can outlive the controller test its lifetime token before touching it.
 */
#include "app/mainwindow/BramelHeaderViewController.h"

#include "app/engine/Engine.h"
#include "app/engine/HostedPlugin.h"
#include "app/widgets/BRMLHorizontalLevelMeter.h"
#include "app/widgets/BRMLHorizontalVelocityMeter.h"
#include "controls/BramelPalette.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clock.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageRenderer.h"
#include "platform/ui/MainQueue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vesk::bramel {

using orvane::platform::ui::Button;
using orvane::platform::ui::Color;
namespace ControlEvent = orvane::platform::ui::ControlEvent;
using orvane::platform::ui::ControlState;
using orvane::platform::ui::Device;
using orvane::platform::ui::Image;
using orvane::platform::ui::Label;
using orvane::platform::ui::Rect;
using orvane::platform::ui::Size;
using orvane::platform::ui::View;

namespace {

// Has to agree with the 25 x 25 picture that iconImage() draws, or the buttons would scale their
// marks.
constexpr double kIconSize = 25.0;
constexpr double kPageButtonWidth = 58.0;
// One point more than the width, which leaves a one-point gap between neighbouring page buttons.
constexpr double kPageButtonStep = 59.0;
constexpr double kMaxMeterWidth = 120.0;
constexpr double kMeterHeight = 14.0;
// The last slot taken by an icon, which is where the meters may begin. It must stay equal to
// playerSlot() + 1 on a phone, 5 + 1 = 6; kLastPadSlot is the same for other devices, 3 + 1 = 4.
constexpr int kLastPhoneSlot = 6;
// Height over width of the 2D/3D toggle's picture.
constexpr double kToggleAspect = 0.5;
constexpr int kLastPadSlot = 4;
// Tags of the page buttons, in creation order.
constexpr int kPageTags[3] = {2, 1, 0};
// Indexed by tag, not by creation order: tag 0 is "Set List" although its button is created last.
constexpr const char* kPageTitles[3] = {"Set List", "Orvane", "Store"};

// The header's background: the palette's background at the top, a near-black grey at the bottom.
class BramelHeaderView final : public View {
public:
    bool drawsContent() const override { return true; }
    // Paints the whole bounds whatever part is asked for, because each band's colour depends on
    // its place in the full height.
    void draw(orvane::platform::ui::GraphicsContext& context, const Rect& rect) override {
        (void)rect;
        const Color top = BramelColor::backgroundColorWithAlpha(1.0);
        const Color bottom{10.0 / 255.0, 10.0 / 255.0, 10.0 / 255.0, 1.0};
        const Rect b = bounds();
        // About one band per point of height. The minimum of 1 keeps the divisions below valid
        // when the view has no height yet.
        const int bands = std::max(1, int(b.size.height));
        for (int i = 0; i < bands; ++i) {
            // Dividing by bands - 1 makes the last band reach the bottom colour exactly: with 44
            // bands, t runs from 0/43 to 43/43. A single band would divide zero by zero, so it
            // takes the top colour.
            const double t = bands == 1 ? 0.0 : double(i) / double(bands - 1);
            const Color c{top.red + (bottom.red - top.red) * t, top.green + (bottom.green - top.green) * t,
                          top.blue + (bottom.blue - top.blue) * t, 1.0};
            // Each band is half a point taller than its share, so it overlaps the next one and no
            // seam shows where edges fall between pixels.
            context.fillRect(Rect(b.minX(), b.minY() + b.size.height * i / bands, b.size.width,
                                  b.size.height / bands + 0.5),
                             c);
        }
    }
};

// The header's pictures, drawn here at the screen's scale: the icon buttons (a ring with a short mark)
// and the 2D/3D toggle (a rounded tile with its mode).
Image drawnImage(Size size,
                 const std::function<void(orvane::platform::ui::GraphicsContext&, const Rect&)>& draw) {
    return orvane::platform::ui::renderImage(size, orvane::platform::ui::mainScreenScale(),
                                             [&](orvane::platform::ui::GraphicsContext& context) {
                                                 draw(context, Rect(0, 0, size.width, size.height));
                                             });
}

void drawCentredText(orvane::platform::ui::GraphicsContext& context, const std::string& text, const Rect& r,
                     double fontSize, const Color& color) {
    context.drawText(text, r, BramelFont::defaultMediumFontOfSize(fontSize), color,
                     orvane::platform::ui::TextAlignment::Center);
}

Image iconImage(const std::string& mark) {
    return drawnImage({25, 25}, [&](orvane::platform::ui::GraphicsContext& context, const Rect& r) {
        const Color grey = BramelColor::normalLabelColor();
        orvane::platform::ui::Path ring;
        // The inset of 1 leaves room for the outer half of the 1.5-point stroke, 0.75, which would
        // otherwise be cut off at the picture's edge.
        ring.addEllipse(Rect(1, 1, r.size.width - 2, r.size.height - 2));
        context.strokePath(ring, grey, 1.5);
        // Marks longer than one character, such as "FX", get the smaller font so that they fit
        // inside the ring.
        drawCentredText(context, mark, Rect(0, 6, r.size.width, 13), mark.size() > 1 ? 8 : 10, grey);
    });
}

// The 58 x 29 size follows from kPageButtonWidth and kToggleAspect (58 * 0.5 = 29), the same
// numbers that flatButtonFrame() uses. Change them together or the picture is stretched.
Image toggleImage(bool flat) {
    return drawnImage({58, 29}, [&](orvane::platform::ui::GraphicsContext& context, const Rect& r) {
        orvane::platform::ui::Path tile;
        tile.addRoundedRect(Rect(2, 4, r.size.width - 4, r.size.height - 8), 4);
        context.fillPath(tile, flat ? BramelColor::buttonTintColor() : BramelColor::touchViewColor());
        drawCentredText(context, flat ? "2D" : "3D", Rect(0, 8, r.size.width, 13), 11, Color{1, 1, 1, 1});
    });
}

// A frame shrunk to 1 x 1 at the centre of `r`.
Rect dot(const Rect& r) {
    return Rect(r.midX() - 0.5, r.midY() - 0.5, 1, 1);
}

// Hides a view by shrinking it to its centre and fading it out. Since only the frame and alpha
// change, a call inside an animation makes the view grow or shrink in place. Interaction is
// switched along with them.
void show(View& view, const Rect& frame, bool visible) {
    view.setFrame(visible ? frame : dot(frame));
    view.setAlpha(visible ? 1.0 : 0.0);
    view.setUserInteractionEnabled(visible);
}

} // namespace

// Turns a battery reading into the label's text and the number of the icon to show. A level of
// 0.55 gives "55%" and bucket 60.
BatteryDisplay BatteryDisplayFor(const orvane::platform::ui::BatteryStatus& status) {
    BatteryDisplay display;
    // Stays at 1.0 when the state is unknown or the level is negative, so "N/A" is shown together
    // with the full icon, bucket 100.
    double level = 1.0;
    if (status.state == orvane::platform::ui::BatteryState::Unknown || status.level < 0) {
        display.text = "N/A";
    } else {
        level = std::clamp(status.level, 0.0, 1.0);
        char text[16];
        std::snprintf(text, sizeof text, "%.0f%%", level * 100.0);
        display.text = text;
        // A full battery counts as charging too; the unknown case leaves the flag at its default.
        display.charging = status.state == orvane::platform::ui::BatteryState::Charging ||
                           status.state == orvane::platform::ui::BatteryState::Full;
    }
    display.bucket = 0;
    // Rounds the level up to the next ten by taking the highest bucket whose lower bound lies
    // strictly below it. Exactly 0.9 therefore gives 90, not 100, and 0.004 gives 10 although its
    // text reads "0%". Only a level of zero matches nothing and keeps bucket 0.
    for (int bucket = 100; bucket >= 10; bucket -= 10) {
        if (level > double(bucket - 10) / 100.0) {
            display.bucket = bucket;
            break;
        }
    }
    return display;
}

BramelHeaderViewController::BramelHeaderViewController(Engine* engine)
    : m_engine(engine), m_isiPhone(Device::isPhone()) {}

// Cancels the meter timer and both delayed steps of the toggle, so that none of them stays queued
// for a controller that is gone.
BramelHeaderViewController::~BramelHeaderViewController() {
    stopTimer_();
    if (m_flatNotify)
        m_flatNotify->invalidate();
    if (m_flatReenable)
        m_flatReenable->invalidate();
}

void BramelHeaderViewController::loadView() {
    setView(std::make_shared<BramelHeaderView>());
}

// Makes one icon button, adds it to the view and ties its touch-down to the given member function.
// The button has no frame until layoutForPage_() places it.
std::shared_ptr<Button>
BramelHeaderViewController::makeIconButton_(const std::string& mark,
                                            void (BramelHeaderViewController::*pushed)(Button&)) {
    auto button = std::make_shared<Button>();
    button->setImage(iconImage(mark));
    button->setBackgroundColor(Color{0, 0, 0, 0});
    button->addTarget(
        this,
        [this, pushed](orvane::platform::ui::Control& sender, std::uint32_t) {
            (this->*pushed)(static_cast<Button&>(sender));
        },
        ControlEvent::TouchDown);
    view()->addSubview(button);
    return button;
}

// Creates the controls once, without positions. layoutForPage_() uses all of them unchecked except
// m_masterFXButton, relying on the phone flag for the battery views, so a control made conditional
// here needs a matching test there.
void BramelHeaderViewController::viewDidLoad() {
    View& root = *view();
    root.setBackgroundColor(Color{0, 0, 0, 0});
    // The header lays its controls out whenever its view is laid out (it is a child, not a window's root).
    std::weak_ptr<const void> alive = lifetime();
    root.setLayoutHooks(
        [this, alive] {
            if (!alive.expired())
                viewWillLayoutSubviews();
        },
        {});
    if (m_isiPhone) {
        m_batteryIcon = std::make_shared<orvane::platform::ui::ImageView>();
        root.addSubview(m_batteryIcon);
        m_batteryLabel = std::make_shared<Label>();
        m_batteryLabel->setFont(BramelFont::defaultFontOfSize(9));
        m_batteryLabel->setTextAlignment(orvane::platform::ui::TextAlignment::Center);
        m_batteryLabel->setTextColor(BramelColor::normalLabelColor());
        m_batteryLabel->setAdjustsFontSizeToFitWidth(true);
        root.addSubview(m_batteryLabel);
        // Has to come after the label and icon are made: updateBatteryLevel() returns at once
        // without a label.
        updateBatteryLevel();
    }
    m_settingsButton = makeIconButton_("S", &BramelHeaderViewController::settingsPushed_);
    m_infoButton = makeIconButton_("i", &BramelHeaderViewController::infoPushed_);
    m_velocityButton = makeIconButton_("V", &BramelHeaderViewController::velocityPushed_);
    m_fileButton = makeIconButton_("F", &BramelHeaderViewController::filePushed_);
    m_playerButton = makeIconButton_("P", &BramelHeaderViewController::playerPushed_);
    m_recordingButton = makeIconButton_("R", &BramelHeaderViewController::recordingPushed_);
    if (m_isiPhone) {
        m_masterFXButton = makeIconButton_("FX", &BramelHeaderViewController::masterFXPushed_);
    }
    auto makeLabel = [&](const char* text) {
        auto label = std::make_shared<Label>();
        label->setText(text);
        label->setFont(BramelFont::defaultFontOfSize(10));
        label->setTextColor(BramelColor::normalLabelColor());
        root.addSubview(label);
        return label;
    };
    m_velocityLabel = makeLabel("Velocity");
    m_levelLabel = makeLabel("Output");
    m_velocityMeter = BRMLHorizontalVelocityMeter::make();
    m_velocityMeter->setMeterColor(BramelColor::touchViewColor());
    m_velocityMeter->setBackgroundColor(BramelColor::backgroundColor());
    // The meters are layers, not views, which is why the layout fades them with setOpacity() while
    // the labels use setAlpha().
    root.layer().addSublayer(m_velocityMeter);
    m_levelMeterL = BRMLHorizontalLevelMeter::make();
    m_levelMeterR = BRMLHorizontalLevelMeter::make();
    for (const auto& meter : {m_levelMeterL, m_levelMeterR}) {
        meter->setMeterColor(BramelColor::touchViewHiliteColor());
        meter->setBackgroundColor(BramelColor::backgroundColor());
        root.layer().addSublayer(meter);
    }
    for (int i = 0; i < 3; ++i) {
        auto button = std::make_shared<Button>();
        button->setTag(kPageTags[i]);
        button->setTitle(kPageTitles[kPageTags[i]]);
        button->setTitleFont(BramelFont::defaultFontOfSize(14));
        // Both states share one title colour, so the tile behind the title is the only sign of the
        // selected page.
        for (auto state : {ControlState::Normal, ControlState::Selected}) {
            button->setTitleColor(BramelColor::normalLabelColor(), state);
        }
        // The selected page sits on a tile of the tint colour.
        button->setBackgroundImage(drawnImage({kPageButtonWidth, 30},
                                              [](auto& context, const Rect& r) {
                                                  orvane::platform::ui::Path tile;
                                                  tile.addRoundedRect(
                                                      Rect(1, 3, r.size.width - 2, r.size.height - 6), 4);
                                                  context.fillPath(tile, BramelColor::buttonTintColor());
                                              }),
                                   ControlState::Selected);
        button->addTarget(
            this,
            [this](orvane::platform::ui::Control& sender, std::uint32_t) {
                pageButtonPushed_(static_cast<Button&>(sender));
            },
            ControlEvent::TouchDown);
        root.addSubview(button);
        // Stored by tag, so that the layout and the selection code can use the page number as the
        // index.
        m_pageButtons[std::size_t(kPageTags[i])] = button;
    }
    m_flatButton = std::make_shared<Button>();
    m_flatButton->addTarget(
        this,
        [this](orvane::platform::ui::Control& sender, std::uint32_t) {
            flatButtonPushed_(static_cast<Button&>(sender));
        },
        ControlEvent::TouchDown);
    root.addSubview(m_flatButton);
    // Marks the starting page and gives the toggle its first picture; until this call it has none.
    refreshPageButtonState_();
}

// The battery reading is refreshed on each appearance, not just at load, since it may have changed
// while the header was away.
void BramelHeaderViewController::viewWillAppear(bool) {
    updateBatteryLevel();
    startTimer_();
}

void BramelHeaderViewController::viewDidDisappear(bool) {
    stopTimer_();
}

void BramelHeaderViewController::viewWillLayoutSubviews() {
    layoutForPage_(m_pageType);
}

// ---- Geometry ---------------------------------------------------------------------------------------------

Rect BramelHeaderViewController::safeArea() const {
    // The cast lets the const geometry methods reach the view through the non-const accessor.
    auto* self = const_cast<BramelHeaderViewController*>(this);
    return self->view()->safeAreaRect();
}

bool BramelHeaderViewController::useSmallSizeUI() const {
    return m_isiPhone && safeArea().size.width <= 568.0;
}

// Slots run from the left edge of the safe area, each one icon plus one interval wide. Where the
// safe area starts at the screen's edge there is no inset to keep the icons off it, so 8 points
// are added.
Rect BramelHeaderViewController::iconButtonFrame(int slot) const {
    const Rect s = safeArea();
    const double x = s.minX() + slot * (interval() + kIconSize) + (s.minX() <= 0 ? 8.0 : 0.0);
    return Rect(x, std::round(s.midY() - kIconSize / 2), kIconSize, kIconSize);
}

Rect BramelHeaderViewController::pageButtonFrame(int tag) const {
    // An unknown tag gets an empty frame. Valid ones are laid out from the right: tag 2 ends at
    // the safe area's right edge, and tag 0 starts 58 + 2 * 59 = 176 points left of it.
    if (tag < 0 || tag > 2)
        return Rect();
    const Rect s = safeArea();
    return Rect(s.maxX() - kPageButtonWidth - (2 - tag) * kPageButtonStep, s.minY(), kPageButtonWidth,
                s.size.height);
}

Rect BramelHeaderViewController::flatButtonFrame() const {
    const double h = kPageButtonWidth * kToggleAspect;
    const Rect s = safeArea();
    return Rect(pageButtonFrame(0).minX() - interval() - kPageButtonWidth, s.midY() - h / 2, kPageButtonWidth,
                h);
}

// On a phone the battery takes slot 0 and the master FX button one more, giving slot 5; elsewhere
// it is 3. There the file button has slot 3 as well, which works because the file button shows on
// page 0 and the player on page 1.
int BramelHeaderViewController::playerSlot() const {
    return (m_isiPhone ? 1 : 0) + 3 + (m_isiPhone ? 1 : 0);
}

// The free stretch between the last icon slot and the toggle. It uses the last slot even on pages
// where that icon is hidden, so the meters do not move between pages 0 and 1. The width stops at
// zero when the two sides meet.
Rect BramelHeaderViewController::meterArea() const {
    const Rect lastIcon = iconButtonFrame(m_isiPhone ? kLastPhoneSlot : kLastPadSlot);
    const double start = lastIcon.maxX() + interval();
    const double end =
        std::min({flatButtonFrame().minX(), pageButtonFrame(0).minX(), safeArea().maxX()}) - interval();
    return Rect(start, safeArea().minY(), std::max(0.0, end - start), safeArea().size.height);
}

// Two meters of equal width share the area with one interval between them: an area of 210 with an
// interval of 10 gives 100 each. The cap is 120, and an area narrower than the interval gives a
// negative result, which callers must allow for.
double BramelHeaderViewController::meterWidth() const {
    return std::min(std::trunc((meterArea().size.width - interval()) * 0.5), kMaxMeterWidth);
}

// ---- Layout -----------------------------------------------------------------------------------------------

void BramelHeaderViewController::layoutForPage_(int page) {
    // The geometry needs the view and its controls, so a page change before loading only records
    // the page; the first layout applies it.
    if (!isViewLoaded())
        return;
    const Rect settingsSlot = iconButtonFrame(m_isiPhone ? 1 : 0);
    const int base = m_isiPhone ? 1 : 0;
    auto place = [&](Button& button, int slot, bool shownOnPage) {
        // On page 2 all icons collapse onto the settings slot and fade out, instead of each
        // shrinking in its own place.
        if (page == 2) {
            button.setFrame(settingsSlot);
            button.setAlpha(0);
            button.setUserInteractionEnabled(false);
        } else {
            show(button, iconButtonFrame(slot), shownOnPage);
        }
    };
    if (m_isiPhone) {
        const Rect slot0 = iconButtonFrame(0);
        // The percentage covers the bottom 10 points of the slot, and the icon is raised by 5 to
        // make room for it.
        m_batteryLabel->setFrame(Rect(slot0.minX(), slot0.maxY() - 10, slot0.size.width, 10));
        m_batteryIcon->setFrame(Rect(slot0.minX(), slot0.minY() - 5, slot0.size.width, slot0.size.height));
    }
    place(*m_settingsButton, base, true);
    place(*m_infoButton, base + 1, true);
    place(*m_velocityButton, base + 2, true);
    place(*m_fileButton, base + 3, page == 0);
    // Exists on phones only. It shares its slot with the file button, and the page decides which
    // of the two shows.
    if (m_masterFXButton)
        place(*m_masterFXButton, base + 3, page == 1);
    place(*m_playerButton, playerSlot(), page == 1);
    place(*m_recordingButton, playerSlot() + 1, page == 1);

    const double width = meterWidth();
    // Below 30 points the meters and their labels are hidden. This also covers a negative width,
    // which is clamped to zero where the frames are built.
    const bool metersAvailable = width >= 30.0;
    const Rect area = meterArea();
    const Rect s = safeArea();
    const double gap = interval();
    const auto velocityFit = m_velocityLabel->sizeThatFits({width, 20});
    const Rect velocityLabel(area.minX(), s.midY() - 18, velocityFit.width, 20);
    // Moved up 4 points into the label's box to close the gap under its text. With a middle of 22,
    // the label spans 4 to 24 and the meter 20 to 34.
    const Rect velocityMeter(area.minX(), velocityLabel.maxY() - 4, std::max(0.0, width), kMeterHeight);
    const auto levelFit = m_levelLabel->sizeThatFits({width, 20});
    const Rect levelLabel(velocityMeter.maxX() + gap, s.midY() - 18, levelFit.width, 20);
    // Left and right split the velocity meter's height: half is 7, so each bar is 5 high, starting
    // 1 and 8 points below the velocity meter's top.
    const double half = std::trunc(kMeterHeight * 0.5);
    const double meterOpacity = page != 2 && metersAvailable ? 1.0 : 0.0;
    m_velocityLabel->setFrame(velocityLabel);
    m_levelLabel->setFrame(levelLabel);
    m_velocityLabel->setAlpha(meterOpacity);
    m_levelLabel->setAlpha(meterOpacity);
    m_velocityMeter->setFrame(velocityMeter);
    m_levelMeterL->setFrame(
        Rect(levelLabel.minX(), velocityMeter.minY() + 1, velocityMeter.size.width, half - 2));
    m_levelMeterR->setFrame(
        Rect(levelLabel.minX(), velocityMeter.minY() + half + 1, velocityMeter.size.width, half - 2));
    m_velocityMeter->setOpacity(meterOpacity);
    m_levelMeterL->setOpacity(meterOpacity);
    m_levelMeterR->setOpacity(meterOpacity);

    for (int tag = 0; tag < 3; ++tag)
        show(*m_pageButtons[std::size_t(tag)], pageButtonFrame(tag), true);
    const Rect flat = flatButtonFrame();
    // The toggle does not go through show(), which would also set its interaction and so end the
    // pause that flatButtonPushed_() puts on it. It shrinks away on page 0 but keeps its full
    // frame on page 2 and only fades.
    if (page == 0) {
        m_flatButton->setFrame(dot(flat));
        m_flatButton->setAlpha(0);
    } else {
        m_flatButton->setFrame(flat);
        m_flatButton->setAlpha(page == 1 ? 1.0 : 0.0);
    }
}

void BramelHeaderViewController::refreshPageButtonState_() {
    for (int tag = 0; tag < 3; ++tag) {
        // The buttons are tested because setPageType() may run before viewDidLoad() has made them.
        if (m_pageButtons[std::size_t(tag)])
            m_pageButtons[std::size_t(tag)]->setSelected(tag == m_pageType);
    }
    if (m_flatButton)
        m_flatButton->setBackgroundImage(toggleImage(m_isFlat));
}

// ---- State ------------------------------------------------------------------------------------------------

void BramelHeaderViewController::setPageType(int pageType) {
    // Changes the page silently: the selection is updated, but the delegate is not told and
    // nothing is laid out. resetPageType() adds both.
    if (pageType == m_pageType)
        return;
    m_pageType = pageType;
    refreshPageButtonState_();
}

void BramelHeaderViewController::resetPageType(int pageType) {
    if (pageType == m_pageType)
        return;
    // The page is stored before the delegate hears of it, so a delegate that asks for the same
    // page again is stopped by the test above rather than looping.
    setPageType(pageType);
    if (auto delegate = m_delegate.lock())
        delegate->headerPageChanged(pageType);
    if (!isViewLoaded())
        return;
    std::weak_ptr<const void> alive = lifetime();
    View::animateWithSpring(0.5, 0, 0.8, [this, alive] {
        // Reads the member instead of the argument, so a page changed again by the delegate is the
        // one laid out.
        if (!alive.expired())
            layoutForPage_(m_pageType);
    });
}

void BramelHeaderViewController::setIsFlat(bool flat) {
    if (flat == m_isFlat)
        return;
    // Does not notify the delegate; only a press of the toggle does. Before the view loads,
    // storing the value is enough, as viewDidLoad() draws the picture from it.
    m_isFlat = flat;
    if (isViewLoaded())
        refreshPageButtonState_();
}

void BramelHeaderViewController::pageButtonPushed_(Button& sender) {
    // Page changes by touch are ignored until the first program layer is set.
    if (m_firstProgramLayer == nullptr)
        return;
    resetPageType(int(sender.tag()));
}

// The picture flips at once, but the delegate is told only after kFlatNotifyDelay, and the toggle
// accepts touches again kFlatReenableDelay after that. Being disabled meanwhile, it cannot start a
// second sequence that would replace the pending handles.
void BramelHeaderViewController::flatButtonPushed_(Button& sender) {
    setIsFlat(!m_isFlat);
    sender.setUserInteractionEnabled(false);
    const bool flat = m_isFlat;
    std::weak_ptr<const void> alive = lifetime();
    m_flatNotify = orvane::platform::ui::MainQueue::after(kFlatNotifyDelay, [this, alive, flat] {
        if (alive.expired())
            return;
        if (auto delegate = m_delegate.lock())
            delegate->headerFlatStateChanged(flat);
        m_flatReenable = orvane::platform::ui::MainQueue::after(kFlatReenableDelay, [this, alive] {
            if (!alive.expired() && m_flatButton)
                m_flatButton->setUserInteractionEnabled(true);
        });
    });
}

// This and the six handlers after it only forward the press with its button; without a living
// delegate, nothing happens.
void BramelHeaderViewController::settingsPushed_(Button& b) {
    if (auto d = m_delegate.lock())
        d->headerSettingsButtonPushed(b);
}
void BramelHeaderViewController::infoPushed_(Button& b) {
    if (auto d = m_delegate.lock())
        d->headerInfoButtonPushed(b);
}
void BramelHeaderViewController::velocityPushed_(Button& b) {
    if (auto d = m_delegate.lock())
        d->headerVelocityButtonPushed(b);
}
void BramelHeaderViewController::filePushed_(Button& b) {
    if (auto d = m_delegate.lock())
        d->headerFileButtonPushed(b);
}
void BramelHeaderViewController::playerPushed_(Button& b) {
    if (auto d = m_delegate.lock())
        d->headerPlayerButtonPushed(b);
}
void BramelHeaderViewController::recordingPushed_(Button& b) {
    if (auto d = m_delegate.lock())
        d->headerRecordingButtonPushed(b);
}
void BramelHeaderViewController::masterFXPushed_(Button& b) {
    if (auto d = m_delegate.lock())
        d->headerMasterFXButtonPushed(b);
}

// ---- Meters and battery -----------------------------------------------------------------------------------

float BramelHeaderViewController::levelGain() const {
    if (m_engine == nullptr)
        return 1.0f;
    // The sum is in decibels and becomes a linear factor, 10^(sum / 20): 0 gives 1, 20 gives 10
    // and -6 gives about 0.5.
    const float sum = m_engine->GetProgramVolume() + m_engine->GetLevelMeterRange();
    return std::pow(10.0f, float(double(sum) * 0.05));
}

void BramelHeaderViewController::readAndClearPeaks_(float& left, float& right) const {
    // -1 marks "no reading" and stays if any step below fails. Callers test for a negative value,
    // since zero is a real reading: silence.
    left = right = -1.0f;
    if (m_engine == nullptr)
        return;
    Track* master = m_engine->GetMasterTrack();
    if (master == nullptr)
        return;
    const int id = master->GetLastEffectPluginId();
    if (id < 0)
        return;
    // The master channel strip reads and clears its held peaks (TakePeakLevel) through getStatus.
    auto* hosted = dynamic_cast<HostedPlugin*>(master->GetPluginById(id));
    if (hosted == nullptr || !hosted->component().plugin || !hosted->component().plugin->generator)
        return;
    left = hosted->component().plugin->generator->getStatus(0);
    right = hosted->component().plugin->generator->getStatus(1);
}

void BramelHeaderViewController::updateMeters(double dt) {
    if (m_engine == nullptr)
        return;
    const int velocity = m_trackKey.empty() ? 0 : m_engine->GetSequencerHost().GetTrackVelocity(m_trackKey);
    // A negative velocity is raised to zero first; converted to unsigned it would become a huge
    // number.
    m_velocityMeter->setVelocity(unsigned(std::max(0, velocity)), dt);
    float left = 0, right = 0;
    readAndClearPeaks_(left, right);
    if (left < 0)
        return; // no master channel strip: the meters keep their state
    const float gain = levelGain();
    m_levelMeterL->setGain(left * gain, dt);
    m_levelMeterR->setGain(right * gain, dt);
}

void BramelHeaderViewController::startTimer_() {
    // Dropping an earlier timer first means repeated appearances cannot leave two running, which
    // would split the peaks between them.
    stopTimer_();
    float left = 0, right = 0;
    // The values are thrown away: the call is made to clear peaks held while the header was not
    // shown, so that the first tick does not display an old one.
    readAndClearPeaks_(left, right);
    // Without a fresh start time, the first dt would span the whole time the timer was stopped.
    m_lastTimeForLevelUpdate = orvane::platform::ui::uiClock().now();
    std::weak_ptr<const void> alive = lifetime();
    m_timer = orvane::platform::ui::Timer::schedule(
        kMeterInterval, true, [this, alive](orvane::platform::ui::Timer&) {
            if (alive.expired())
                return;
            // The layer's clock is monotonic: a step of the wall clock cannot make dt negative.
            const double now = orvane::platform::ui::uiClock().now();
            const double dt = std::max(0.0, now - m_lastTimeForLevelUpdate);
            m_lastTimeForLevelUpdate = now;
            updateMeters(dt);
        });
}

// Also sets the meters back, so no old level is left standing. It may run before the view has
// loaded, from the destructor for example, hence the tests on each meter.
void BramelHeaderViewController::stopTimer_() {
    if (m_timer) {
        m_timer->invalidate();
        m_timer.reset();
    }
    if (m_velocityMeter)
        m_velocityMeter->reset();
    if (m_levelMeterL)
        m_levelMeterL->reset();
    if (m_levelMeterR)
        m_levelMeterR->reset();
}

void BramelHeaderViewController::updateBatteryLevel() {
    if (!m_isiPhone || !m_batteryLabel)
        return;
    const BatteryDisplay display = BatteryDisplayFor(Device::battery());
    m_batteryLabel->setText(display.text);
    m_batteryLabel->setTextColor(BramelColor::normalLabelColor());
    // The bucket picks the picture by name: 60 loads "header_battery_60". The names needed are 0
    // and every ten up to 100.
    const std::string icon = "header_battery_" + std::to_string(display.bucket);
    m_batteryIcon->setImage(Image::named(icon));
}

} // namespace vesk::bramel
