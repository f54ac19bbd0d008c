/*
 * Assembles a window of sample controls and turns what happens to them into lines of text for one
 * callback. Most controls share handlers made by a small factory inside buildGallery, which finds
 * out a control's type at run time to read its value. The program list reports through the object
 * that also supplies its rows, and through a hover recognizer. The control kit panel receives the
 * callback directly. A null callback is allowed for the handlers made here: they test it before
 * use, so the gallery can be built just to be drawn.
 */
#include "tools/gallery/Gallery.h"

#include "app/widgets/ControlKitShowcase.h"
#include "controls/BramelObliqueSlider.h"
#include "controls/BramelPalette.h"
#include "controls/BramelSlideValueButton.h"
#include "controls/PXHovastoKnob.h"
#include "controls/PXSlider.h"
#include "controls/PXSliderButton.h"
#include "controls/PXToggleLeds.h"
#include "controls/PXToggleSwitch.h"
#include "controls/TooltipView.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

#include <cstdio>

namespace orvane::tools::gallery {

using namespace platform::ui;

namespace {

std::shared_ptr<Label> caption(const std::string& text, Rect frame) {
    auto l = std::make_shared<Label>(frame);
    l->setText(text);
    l->setFont(BramelFont::defaultFontOfSize(12));
    l->setTextColor(BramelColor::normalLabelColor());
    l->setTextAlignment(TextAlignment::Center);
    return l;
}

// Fixed decimals keep event lines in one form whatever the control: 0.5 becomes "0.5000" and 52
// becomes "52.0000". snprintf cuts text longer than the buffer, so a huge value is shortened and
// doesn't overrun it.
std::string number(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.4f", static_cast<double>(v));
    return b;
}

// A list of sample programs that reports where it scrolled and which row was chosen.
class ProgramRows : public TableViewDataSource, public TableViewDelegate {
public:
    explicit ProgramRows(std::function<void(const std::string&)> onEvent) : m_onEvent(std::move(onEvent)) {}
    // With the row height of 26 set in buildGallery, 100 rows are 2600 high in a list of 130, so
    // five show at a time and the rest need scrolling.
    long numberOfRows(TableView&, long) override { return 100; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) override {
        // The key must equal the one given to a new cell below, or no cell would be found again. A
        // reused cell still carries its former row's text, so both labels are filled in on each
        // call.
        auto cell = table.dequeueReusableCell("program");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "program");
        cell->textLabel().setText("Program " + std::to_string(path.row + 1));
        cell->textLabel().setFont(BramelFont::defaultFontOfSize(14));
        // The detail text repeats every three rows: row 0 is Piano, 1 Organ, 2 Synth, 3 Piano
        // again.
        cell->detailTextLabel().setText(path.row % 3 == 0 ? "Piano" : path.row % 3 == 1 ? "Organ" : "Synth");
        cell->detailTextLabel().setFont(BramelFont::defaultFontOfSize(12));
        return cell;
    }
    // Reports the zero-based row, one less than the number in the title: choosing "Program 5"
    // gives "list selected 4".
    void didSelectRow(TableView&, const IndexPath& path) override {
        if (m_onEvent)
            m_onEvent("list selected " + std::to_string(path.row));
    }
    void scrollViewDidScroll(ScrollView& s) override {
        if (m_onEvent)
            m_onEvent("list scrolled " + number(static_cast<float>(s.contentOffset().y)));
    }

private:
    std::function<void(const std::string&)> m_onEvent;
};

} // namespace

Gallery buildGallery(const std::function<void(const std::string&)>& onEvent) {
    Gallery g;
    // The shared controls on the left, the app's own control kit on the right.
    const double width = 640 + app::widgets::kControlKitPanelSize.width;
    g.window = std::make_shared<Window>(Rect(0, 0, width, 590));
    auto root = std::make_shared<View>(Rect(0, 0, width, 590));
    root->setBackgroundColor(BramelColor::backgroundColor());
    // The picture has a view of its own so that the alpha of 0.6 is set on it and not on the root,
    // which holds the controls. It is added before them to lie underneath, and the root's
    // background colour shows through it.
    auto background = std::make_shared<View>(Rect(0, 0, width, 590));
    background->layer().setContents(Image::named("panel_background"));
    background->setAlpha(0.6);
    root->addSubview(background);
    g.window->addSubview(root);

    // Makes one handler per control. The handler keeps copies of the callback and the name,
    // because it runs long after buildGallery has returned.
    auto report = [onEvent](const std::string& name) {
        return [onEvent, name](Control& c, std::uint32_t event) {
            if (!onEvent)
                return;
            // The comparison is for equality, so it expects a single event per call even though
            // handlers are registered with a mask of several. Whatever matches none of the first
            // four is reported as "touch-cancel"; an event kind added to the mask needs its own
            // branch here.
            const char* kind = event == ControlEvent::ValueChanged     ? "value-changed"
                               : event == ControlEvent::TouchDown      ? "touch-down"
                               : event == ControlEvent::TouchUpInside  ? "touch-up-inside"
                               : event == ControlEvent::EditingChanged ? "editing-changed"
                                                                       : "touch-cancel";
            // These tests are separate and not an else chain: an object that fits several types
            // takes the value from the last match. A control that fits none reports 0.0000, so a
            // new kind of control needs a test of its own.
            float v = 0;
            if (auto* vc = dynamic_cast<VYControl*>(&c))
                v = vc->value();
            if (auto* sv = dynamic_cast<BramelSlideValueButton*>(&c))
                v = static_cast<float>(sv->value());
            if (auto* sw = dynamic_cast<Switch*>(&c))
                v = sw->isOn() ? 1.0f : 0.0f;
            if (auto* sl = dynamic_cast<Slider*>(&c))
                v = sl->value();
            if (auto* sg = dynamic_cast<SegmentedControl*>(&c))
                v = static_cast<float>(sg->selectedSegmentIndex());
            // A text field has no number to report, so its text ends the line instead. The text
            // may contain spaces; a reader should take everything after the second word as the
            // value.
            if (auto* tf = dynamic_cast<TextField*>(&c)) {
                onEvent(name + " " + kind + " " + tf->text());
                return;
            }
            onEvent(name + " " + kind + " " + number(v));
        };
    };
    const std::uint32_t mask = ControlEvent::ValueChanged | ControlEvent::TouchDown |
                               ControlEvent::TouchUpInside | ControlEvent::TouchCancel |
                               ControlEvent::EditingChanged;

    auto knob = std::make_shared<PXSliderButton>(Rect(40, 40, 96, 96));
    knob->setAnimatingImages(Image::named("knob_strip"));
    knob->setValue(0.5f);
    knob->addTarget(nullptr, report("knob"), mask);
    root->addSubview(knob);
    root->addSubview(caption("PXSliderButton", {20, 140, 136, 16}));
    g.knob = knob;

    auto tooltip = std::make_shared<TooltipView>(root);
    // A second handler beside the reporting one, for value changes only. It captures a plain
    // pointer and so doesn't own the tooltip; the weak pointer passed last gives the knob a way to
    // tell that the tooltip is gone.
    knob->addTarget(
        tooltip.get(),
        [tooltip = tooltip.get()](Control& c, std::uint32_t) {
            // The static cast holds because this handler is attached to the PXSliderButton alone;
            // reusing it on another type of control would be undefined behaviour.
            auto& k = static_cast<PXSliderButton&>(c);
            // The frame is worked out anew from the knob at each change, before the text is set.
            tooltip->setFrame(tooltip->convertFrame(k).integral());
            tooltip->setValueDisplay(std::to_string(k.intValue()), "Cutoff");
        },
        ControlEvent::ValueChanged, std::weak_ptr<const void>(tooltip));

    auto vector = std::make_shared<PXHovastoKnob>(Rect(190, 40, 96, 96));
    vector->setHoleRadius(22);
    vector->setValue(0.7f);
    vector->addTarget(nullptr, report("vector"), mask);
    root->addSubview(vector);
    root->addSubview(caption("PXHovastoKnob", {170, 140, 136, 16}));

    auto oblique = std::make_shared<BramelObliqueSlider>(Rect(340, 30, 40, 96));
    oblique->setImageResolution(64);
    oblique->setImages(Image::named("oblique_slider_strip"));
    oblique->setValue(0.3f);
    oblique->addTarget(nullptr, report("oblique"), mask);
    root->addSubview(oblique);
    root->addSubview(caption("Oblique", {310, 140, 100, 16}));

    auto fader = std::make_shared<PXSlider>(Rect(420, 60, 180, 44), Image::named("fader_thumb"));
    fader->setValue(0.25f);
    fader->addTarget(nullptr, report("fader"), mask);
    root->addSubview(fader);
    root->addSubview(caption("PXSlider", {440, 140, 140, 16}));

    auto toggle = std::make_shared<PXToggleSwitch>(Rect(60, 190, 40, 64));
    toggle->setToggleImages({Image::named("toggle_switch_off"), Image::named("toggle_switch_on")});
    toggle->addTarget(nullptr, report("toggle"), mask);
    root->addSubview(toggle);
    auto ledRow = std::make_shared<PXToggleSwitchLeds>();
    std::vector<std::shared_ptr<Control>> leds;
    for (int i = 0; i < 2; ++i) {
        // The LEDs form a column to the right of the switch, at y 200 and 228, both within the
        // switch's height of 190 to 254.
        auto led = std::make_shared<Button>(Rect(110, 200 + 28.0 * i, 16, 16));
        led->setImage(Image::named("led_off"));
        led->setImage(Image::named("led_on"), ControlState::Selected);
        // The LEDs are buttons only for their two pictures, chosen by the selected state; with
        // interaction off they don't take part in input, and they get no reporting handler.
        led->setUserInteractionEnabled(false);
        root->addSubview(led);
        leds.push_back(led);
    }
    ledRow->setButton(toggle);
    ledRow->setLeds(leds);
    root->addSubview(caption("Switch + LEDs", {30, 270, 136, 16}));

    auto titled = std::make_shared<PXToggleSwitch>(Rect(190, 200, 110, 44));
    // Text titles in place of pictures, and three of them where the switch above has two images.
    titled->setToggleStrings({"SOFT", "HARD", "MUTE"});
    titled->addTarget(nullptr, report("titled"), mask);
    root->addSubview(titled);
    root->addSubview(caption("Titled switch", {180, 270, 136, 16}));

    auto field = std::make_shared<BramelSlideValueButton>(Rect(340, 200, 240, 44));
    field->setMinValue(4200);
    field->setResolution(401);
    field->setIncButtonRate(10);
    field->setFormatter(std::make_shared<MasterTuneKnobValueFormatter>());
    field->valueLabel().setFont(BramelFont::defaultMediumFontOfSize(18));
    field->setButtonBackgroundColor(Color::white(1, 0.08));
    // Set once the minimum and resolution are in place. 4400 lies 200 above the minimum, the
    // middle of 401 positions if each is one unit: 4200 to 4600.
    field->setValue(4400);
    field->addTarget(nullptr, report("field"), mask);
    root->addSubview(field);
    root->addSubview(caption("Master tune", {390, 270, 140, 16}));

    // The screen kit's own controls.
    auto onOff = std::make_shared<Switch>(Rect(40, 380, 51, 31));
    onOff->addTarget(nullptr, report("switch"), mask);
    root->addSubview(onOff);
    root->addSubview(caption("Switch", {15, 416, 100, 16}));
    auto slider = std::make_shared<Slider>(Rect(120, 380, 150, 31));
    slider->setValue(0.5f);
    slider->setMinimumTrackTintColor(Color::rgb255(255, 150, 60));
    slider->addTarget(nullptr, report("slider"), mask);
    root->addSubview(slider);
    root->addSubview(caption("Slider", {145, 416, 100, 16}));
    auto segments = std::make_shared<SegmentedControl>(std::vector<std::string>{"Soft", "Mid", "Hard"},
                                                       Rect(290, 380, 170, 30));
    // The index counts from zero and is reported as a float: choosing "Mid" gives the value
    // 1.0000.
    segments->setSelectedSegmentIndex(0);
    segments->addTarget(nullptr, report("segments"), mask);
    root->addSubview(segments);
    root->addSubview(caption("Segments", {325, 416, 100, 16}));
    auto text = std::make_shared<TextField>(Rect(480, 380, 140, 30));
    text->setPlaceholder("Name");
    text->setFont(Font::system(15));
    text->addTarget(nullptr, report("text"), mask);
    root->addSubview(text);
    root->addSubview(caption("Text field", {500, 416, 100, 16}));

    auto list = std::make_shared<TableView>(Rect(20, 450, 600, 130));
    // One object is both data source and delegate, so the rows shown and the events about them
    // come from the same place.
    auto rows = std::make_shared<ProgramRows>(onEvent);
    list->setDataSource(rows);
    list->setTableDelegate(rows);
    list->setRowHeight(26);
    list->setBackgroundColor(Color::white(0, 0.25));
    list->layer().setBorderWidth(1);
    list->layer().setBorderColor(Color::white(1, 0.15));
    // The pointer resting over the list (no button held) is reported as a hover.
    list->addGestureRecognizer(std::make_shared<HoverGestureRecognizer>([onEvent](GestureRecognizer& hover) {
        // Only the start and end of a hover are reported; pointer moves in between give no line.
        if (onEvent && hover.state() == GestureState::Began)
            onEvent("list hover began");
        if (onEvent && hover.state() == GestureState::Ended)
            onEvent("list hover ended");
    }));
    root->addSubview(list);

    // The panel starts at x 640, where the width computed above reserves room for it. Its controls
    // aren't entered in g.controls.
    app::widgets::addControlKitPanel(*root, {640, 0}, onEvent);

    // The local pointers end with this function; these copies keep the objects in existence while
    // the knob, the switch and the list still work with them.
    g.tooltips = tooltip;
    g.ledRow = ledRow;
    g.listSource = rows;
    // The names must match those passed to report, since a test pairs a control's place with its
    // events by name. The knob has to stay first: the gallery program prints the places in reverse
    // and promises "ready knob" as its last line.
    g.controls = {{"knob", knob},     {"vector", vector},     {"oblique", oblique}, {"fader", fader},
                  {"toggle", toggle}, {"titled", titled},     {"field", field},     {"switch", onOff},
                  {"slider", slider}, {"segments", segments}, {"text", text},       {"list", list}};
    return g;
}

} // namespace orvane::tools::gallery
