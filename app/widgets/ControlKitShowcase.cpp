/*
 * Builds a gallery panel of controls with sample values and registers three screens that show the
 * alert cards and the item picker. The panel is laid out by fixed coordinates, and each control's
 * handlers turn its events into text lines for the caller's callback. Those handlers keep raw
 * pointers to views, so they depend on the view tree to keep the views alive. The screens put off
 * part of their work: the presenting screen makes its card once it has appeared, and the picker
 * screen sizes its picker whenever its view is laid out.
 */
#include "app/widgets/ControlKitShowcase.h"

#include "app/widgets/BRMLHorizontalLevelMeter.h"
#include "app/widgets/BRMLHorizontalVelocityMeter.h"
#include "app/widgets/BramelCustomAlertController.h"
#include "app/widgets/BramelFlickableControl.h"
#include "app/widgets/BramelSlideValueStepper.h"
#include "app/widgets/BramelTouchableSlider.h"
#include "app/widgets/CheckMarkView.h"
#include "app/widgets/IZTCollectionViewController.h"
#include "app/widgets/OVSlider.h"
#include "app/widgets/PXTempoButtonSlider.h"
#include "app/widgets/PXToggleButton.h"
#include "app/widgets/RangeSlider.h"
#include "app/widgets/TipsViewButton.h"
#include "app/widgets/UISliderWithTextValue.h"
#include "controls/BramelPalette.h"
#include "platform/ui/Device.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageRenderer.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"

#include <cstdio>

namespace orvane::app::widgets {

using namespace platform::ui;

namespace {

std::shared_ptr<Label> caption(const std::string& text, Rect frame) {
    auto l = std::make_shared<Label>(frame);
    l->setText(text);
    l->setFont(BramelFont::defaultFontOfSize(12));
    l->setTextColor(BramelColor::normalLabelColor());
    l->setTextAlignment(TextAlignment::Center);
    // Some captions lie on top of a control, such as the stepper's number, so they must let
    // touches through to it.
    l->setUserInteractionEnabled(false);
    return l;
}

// Keeps a view controller alive with its view in a panel (the picker's collection view holds its
// controller weakly).
class ControllerHost : public View {
public:
    // No container drives this controller, so its appearance callbacks are run by hand. The frame
    // has to be set first, because the picker lays out its grid and scrolls to the current item in
    // viewDidAppear, using the size it has then.
    ControllerHost(std::shared_ptr<ViewController> controller, const Rect& frame)
        : View(frame), m_controller(std::move(controller)) {
        m_controller->view()->setFrame(bounds());
        addSubview(m_controller->view());
        m_controller->viewWillAppear(false);
        m_controller->viewDidAppear(false);
    }
    void layoutSubviews() override {
        m_controller->view()->setFrame(bounds());
        // The picker works out its cell size from its width in this step, so it must follow the
        // new frame.
        m_controller->viewWillLayoutSubviews();
    }

private:
    std::shared_ptr<ViewController> m_controller;
};

// The corner radius is half the height, so the ends are half circles: a 40 x 6 bar gets radius 3,
// and a 30 x 30 one gets radius 15 and becomes a round thumb.
Image roundedBar(Size size, const Color& color) {
    return renderImage(size, Device::scale(), [size, color](GraphicsContext& g) {
        g.fillPath(Path().addRoundedRect({0, 0, size.width, size.height}, size.height / 2), color);
    });
}

// Gives 17 items: "Omni" with value 0, then "Ch 1" to "Ch 16" with values 1 to 16. Each value
// therefore equals its row.
std::vector<IZTCollectionItem> channelItems() {
    std::vector<IZTCollectionItem> items{{"Omni", 0}};
    for (long c = 1; c <= 16; ++c)
        items.push_back({"Ch " + std::to_string(c), c});
    return items;
}

// Meters with sample levels, on a view of their own.
std::shared_ptr<View> meterStrip(const Rect& frame) {
    auto v = std::make_shared<View>(frame);
    v->setBackgroundColor(Color::white(0, 0.3));
    auto left = BRMLHorizontalLevelMeter::make();
    auto right = BRMLHorizontalLevelMeter::make();
    auto velocity = BRMLHorizontalVelocityMeter::make();
    // The bars are 6 points high and start 8 apart, which leaves gaps of 2. The last one ends at
    // 24, inside the panel's strip of 26.
    left->setFrame({0, 2, frame.width(), 6});
    right->setFrame({0, 10, frame.width(), 6});
    velocity->setFrame({0, 18, frame.width(), 6});
    for (auto& m : {left, right})
        m->setMeterColor(BramelColor::touchViewHiliteColor());
    velocity->setMeterColor(BramelColor::splitPart1KeyColor());
    left->setGain(0.5f, 1.0 / 30);
    right->setGain(0.3f, 1.0 / 30);
    velocity->setVelocity(100, 1.0 / 30);
    v->layer().addSublayer(left);
    v->layer().addSublayer(right);
    v->layer().addSublayer(velocity);
    return v;
}

} // namespace

void addControlKitPanel(View& root, Point origin, const std::function<void(const std::string&)>& onEvent) {
    auto panel = std::make_shared<View>(Rect(origin, kControlKitPanelSize));
    root.addSubview(panel);
    // Copies the callback, because the handlers run long after this function has returned and its
    // reference parameter is gone. The test matters because calling an empty std::function throws.
    auto say = [onEvent](const std::string& line) {
        if (onEvent)
            onEvent(line);
    };
    // Makes a handler that reads the control when the event arrives, not when the handler is
    // built. A split point moved to 61 gives the line "split value-changed 61".
    auto report = [say](const std::string& name, std::function<std::string()> value) {
        return [say, name, value](Control&, std::uint32_t e) {
            // Compares the whole event value, not single bits, so a combination of events would
            // read "other". The handlers added below listen for value changes and touch-ups, so
            // "touch-down" appears only if a mask is widened.
            const char* kind = e == ControlEvent::ValueChanged    ? "value-changed"
                               : e == ControlEvent::TouchDown     ? "touch-down"
                               : e == ControlEvent::TouchUpInside ? "touch-up-inside"
                                                                  : "other";
            say(name + " " + kind + " " + value());
        };
    };
    const std::uint32_t mask = ControlEvent::ValueChanged | ControlEvent::TouchUpInside;

    auto split = std::make_shared<OVSlider>(Rect(50, 20, 300, 44));
    split->setFormatter(std::make_shared<KeyKnobValueFormatter>());
    // The slider creates its value label on the first call to valueLabel(), so this line makes the
    // number visible as well as setting its font.
    split->valueLabel().setFont(BramelFont::defaultFontOfSize(14));
    split->setSliderBackgroundColor(BramelColor::splitPart1KeyColor());
    split->setSliderColor(BramelColor::splitPart2KeyColor());
    split->setLowerValue(60);
    for (int marker : {36, 48, 72})
        split->addInput(marker);
    // The handler belongs to the control it reads, so it captures a raw pointer. A shared_ptr here
    // would make the control own itself and never be freed.
    split->addTarget(nullptr, report("split", [s = split.get()] { return std::to_string(s->lowerValue()); }),
                     mask);
    panel->addSubview(split);
    panel->addSubview(caption("OVSlider (split point)", {50, 66, 300, 16}));

    panel->addSubview(meterStrip({50, 92, 300, 26}));
    panel->addSubview(caption("Level and velocity meters", {50, 120, 300, 16}));

    auto toggle = std::make_shared<PXToggleButton>(Rect(30, 146, 60, 40));
    toggle->label().setText("HOLD");
    toggle->addTarget(
        nullptr, report("toggle-button", [t = toggle.get()] { return std::string(t->on() ? "1" : "0"); }),
        mask);
    panel->addSubview(toggle);
    auto stepper = std::make_shared<BramelSlideValueStepper>(Rect(110, 144, 160, 44));
    stepper->setKeyColor(Color::rgb255(10, 179, 199));
    stepper->setValue(64);
    stepper->addTarget(nullptr, report("stepper", [s = stepper.get()] { return std::to_string(s->value()); }),
                       mask);
    panel->addSubview(stepper);
    // Centred on the stepper: both have their middle at x 190, y 166. The text repeats the value
    // set above, since the handler below rewrites it only when the value changes.
    auto stepperValue = caption("64", {170, 158, 40, 16});
    panel->addSubview(stepperValue);
    stepper->addTarget(
        stepperValue.get(),
        [l = stepperValue.get()](Control& c, std::uint32_t) {
            // The cast is unchecked and holds because this handler is attached to the stepper
            // alone.
            l->setText(std::to_string(static_cast<BramelSlideValueStepper&>(c).value()));
        },
        ControlEvent::ValueChanged);
    auto tempo = std::make_shared<PXTempoButtonSlider>(Rect(290, 144, 80, 44), 40, 240);
    tempo->setValue(120);
    tempo->setBackgroundColor(Color::white(1, 0.08));
    auto tempoValue = caption("120", tempo->frame());
    // Added before the tempo control and with the same frame, so the number lies beneath the
    // control and shows through its faint background.
    panel->addSubview(tempoValue);
    panel->addSubview(tempo);
    tempo->addTarget(
        tempoValue.get(),
        [l = tempoValue.get()](Control& c, std::uint32_t) {
            l->setText(std::to_string(static_cast<PXTempoButtonSlider&>(c).value()));
        },
        ControlEvent::ValueChanged);
    tempo->addTarget(nullptr, report("tempo", [t = tempo.get()] { return std::to_string(t->value()); }),
                     mask);
    panel->addSubview(caption("Toggle, stepper, tempo", {50, 190, 300, 16}));

    auto range = std::make_shared<RangeSlider>(Rect(50, 212, 300, 30));
    range->setTrackImage(roundedBar({40, 6}, Color::white(1, 0.25)));
    range->setInRangeTrackImage(roundedBar({40, 6}, BramelColor::splitPart2KeyColor()));
    range->setMinThumbImage(roundedBar({30, 30}, Color::white(0.9)));
    range->setMaxThumbImage(roundedBar({30, 30}, Color::white(0.9)));
    // The sample range from 0.2 to 0.7 is 0.5 long, well above this minimum of 0.2, so both thumbs
    // have room to move towards each other.
    range->setMinimumRangeLength(0.2);
    range->setMin(0.2);
    range->setMax(0.7);
    range->addTarget(nullptr,
                     report("range",
                            [r = range.get()] {
                                // Two values between 0 and 1 take 11 characters, as in "0.200
                                // 0.700". A longer result would be cut off by snprintf, not
                                // written past the buffer.
                                char b[48];
                                std::snprintf(b, sizeof b, "%.3f %.3f", r->min(), r->max());
                                return std::string(b);
                            }),
                     mask);
    panel->addSubview(range);
    panel->addSubview(caption("RangeSlider", {50, 244, 300, 16}));

    auto touchable = std::make_shared<BramelTouchableSlider>(Rect(30, 268, 160, 31));
    touchable->setSliderColor(BramelColor::touchViewHiliteColor());
    touchable->setValue(0.4f);
    touchable->addTarget(nullptr,
                         report("touchable", [t = touchable.get()] { return std::to_string(t->value()); }),
                         ControlEvent::ValueChanged);
    panel->addSubview(touchable);
    auto program = caption("Program 1", {220, 264, 150, 40});
    program->setFont(BramelFont::defaultFontOfSize(18));
    program->setBackgroundColor(Color::white(1, 0.06));
    panel->addSubview(program);
    // Has the label's frame and is added after it, so it lies on top and takes the touches while
    // the label shows the result.
    auto flick = std::make_shared<BramelFlickableControl>(program->frame());
    // The count must live on after this function returns, so it is shared and kept by the
    // handler's closure.
    auto programNumber = std::make_shared<int>(1);
    flick->addTarget(
        program.get(),
        [l = program.get(), programNumber, say](Control& c, std::uint32_t e) {
            if (e == ControlEvent::ValueChanged) {
                *programNumber += static_cast<int>(static_cast<BramelFlickableControl&>(c).direction());
                l->setText("Program " + std::to_string(*programNumber));
            }
            say(std::string("flick ") +
                (e == ControlEvent::ValueChanged ? "value-changed " : "touch-up-inside ") +
                std::to_string(*programNumber));
        },
        ControlEvent::ValueChanged | ControlEvent::TouchUpInside);
    panel->addSubview(flick);
    panel->addSubview(caption("Touchable slider, flick area", {50, 306, 300, 16}));

    auto row = std::make_shared<UISliderWithTextValue>();
    row->setFrame({20, 326, 360, 36});
    row->label().setText("Level");
    row->label().setTextColor(BramelColor::normalLabelColor());
    // With no instance attached, the text and the slider are set separately here and have to be
    // given the same value by hand.
    row->textField().setText("0.50");
    row->slider().setValue(0.5f);
    panel->addSubview(row);
    panel->addSubview(caption("Parameter row (no instance attached)", {50, 362, 300, 16}));

    auto tip = std::make_shared<TipsViewButton>(Rect(20, 384, 250, 70));
    tip->setArrowDirection(3);
    tip->setDescription("Flick to change");
    tip->setNote("Tap to close");
    tip->setHidden(false);
    // The bubble has no value of its own, so a constant fills the third field and the line keeps
    // the "name event value" form.
    tip->addTarget(nullptr, report("tip", [] { return std::string("0"); }), ControlEvent::TouchUpInside);
    panel->addSubview(tip);
    // setAnimated is not called, so the view shows just its static mark, in the colour that
    // belongs to the tick.
    auto mark = std::make_shared<CheckMarkView>(Rect(300, 388, 60, 60));
    mark->setStrokeWidth(10);
    mark->setInitialLayerColor(CheckMarkView::colorForShape("CheckMark"));
    panel->addSubview(mark);

    auto picker = std::make_shared<IZTCollectionViewController>(channelItems(), 1);
    // Must come before the host is made: the host's constructor runs viewDidAppear, which looks up
    // this value and marks its item, here "Ch 1".
    picker->setValue(1);
    panel->addSubview(std::make_shared<ControllerHost>(picker, Rect(50, 462, 300, 104)));
    panel->addSubview(caption("Tip bubble, check mark, item picker", {50, 568, 300, 16}));
}

namespace {

// A screen that shows what it presents once it is on the window (the alert's mark fully drawn).
class PresentingScreen : public ViewController {
public:
    // Takes a factory instead of a finished card, so the card is built when the screen has
    // appeared.
    explicit PresentingScreen(std::function<std::shared_ptr<ViewController>()> make)
        : m_make(std::move(make)) {}
    void viewDidLoad() override {
        view()->setBackgroundColor(BramelColor::backgroundColor());
        auto heading = caption("Control kit", {20, 20, 300, 20});
        heading->setTextAlignment(TextAlignment::Left);
        view()->addSubview(heading);
    }
    void viewDidAppear(bool) override {
        // This callback can run more than once; without the test, a second card would be presented
        // over the first.
        if (presentedViewController() != nullptr)
            return;
        auto shown = m_make();
        present(shown);
        // For the card with a mark, dropping the animation leaves the layer at its final state, so
        // a capture doesn't catch it half drawn. The cast gives null for an unrelated controller
        // and the layer pointer is null without a self-drawing mark; both cases are skipped.
        if (auto* alert = dynamic_cast<BramelCustomAlertController*>(shown.get()))
            if (auto* layer = alert->imageView().animatedLayer())
                layer->removeAllAnimations();
    }

private:
    std::function<std::shared_ptr<ViewController>()> m_make;
};

// The picker as a popover's content, centred on the screen.
class PickerScreen : public ViewController {
public:
    void viewDidLoad() override {
        view()->setBackgroundColor(BramelColor::backgroundColor());
        m_picker = std::make_shared<IZTCollectionViewController>(channelItems(), 1);
        // Marks "Ch 10" when the picker appears.
        m_picker->setValue(10);
        addChild(m_picker);
        view()->addSubview(m_picker->view());
        // Centres the picker in the safe area at no more than 320 x 220. A safe area 390 wide
        // starting at 0 gives w = 320 and x = 195 - 160 = 35; one 300 wide is filled from side to
        // side. The cell size is worked out again after the frame is set, since it depends on the
        // width.
        view()->setLayoutHooks({}, [this] {
            const Rect safe = view()->safeAreaRect();
            const double w = std::min(320.0, safe.width()), h = std::min(220.0, safe.height());
            m_picker->view()->setFrame({safe.midX() - w / 2, safe.midY() - h / 2, w, h});
            m_picker->viewWillLayoutSubviews();
        });
    }
    // Passed on because the picker selects and scrolls to its current item in this callback.
    void viewDidAppear(bool animated) override { m_picker->viewDidAppear(animated); }

private:
    std::shared_ptr<IZTCollectionViewController> m_picker;
};

} // namespace

// Each entry pairs a name with a factory, so registering builds no screen. For the two cards there
// is a second factory inside, which the presenting screen calls when it appears.
void registerControlKitScreens(ScreenRegistry& registry) {
    registry.add({"alert-card", [](const ScreenEnvironment&) {
                      return std::make_shared<PresentingScreen>([] {
                          return BramelCustomAlertController::customAlertController(
                              "Saved", "The set list \"Live\" was saved.", 0, [] {});
                      });
                  }});
    registry.add({"settings-alert-card", [](const ScreenEnvironment&) {
                      return std::make_shared<PresentingScreen>([] {
                          // One switch is turned on and the other is left as created, so the card
                          // has a row that was set explicitly.
                          auto stretch = std::make_shared<Switch>();
                          stretch->setOn(true);
                          return BramelCustomSettingsAlertController::customAlertController(
                              "Voicing",
                              {{"Stretch tuning", stretch}, {"Key off noise", std::make_shared<Switch>()}},
                              [] {});
                      });
                  }});
    registry.add({"item-picker", [](const ScreenEnvironment&) { return std::make_shared<PickerScreen>(); }});
}

} // namespace orvane::app::widgets
