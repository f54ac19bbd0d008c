/*
 * Builds the strip from tables keyed by instrument type and merges the notes of two pads through
 * one array of 128 flags. setUpKeyboard creates any pad that is lacking, then shows one and hides
 * the other by the scale host's chord mode. The chord button only changes the host; the strip
 * follows when the chord-mode notification arrives, which it hears between viewWillAppear and
 * viewDidDisappear. Pad callbacks run through noteTrigger to the panel's delegate, and
 * allNoteOffNow ends what still sounds before a mode change, on disappearing and on destruction.
 */
#include "app/widgets/ZX9MiniKeyboardViewController.h"

#include "app/widgets/ScaleHost.h"
#include "app/widgets/TransparentView.h"
#include "app/widgets/ZX9ScaleChooserViewController.h"
#include "platform/ui/Image.h"

namespace orvane::app::widgets {

using namespace platform::ui;
using namespace vesk::zx9app::scale;

namespace {

struct ButtonArt {
    Image up, down; // normal, and highlighted (scale button) or selected (chord button)
};

// The scale and chord buttons' pictures by instrument type (type 4's chord button wears the scale
// button's pictures; type 5 has no chord button).
ButtonArt scaleButtonArt(int type) {
    switch (type) {
    case 0:
    case 1:
    case 3:
        return {Image::named("AP_Flat_ScaleButton_Up"), Image::named("AP_Flat_ScaleButton_Down")};
    case 2:
        return {Image::named("Clav_Flat_ScaleButton_Up"), Image::named("Clav_Flat_ScaleButton_Down")};
    case 4:
        return {Image::named("Multi_Flat_ScaleButton_Up"), Image::named("Multi_Flat_ScaleButton_Down")};
    case 5:
        return {Image::named("VA_Flat_Button_Scale"), Image::named("VA_Flat_Button_Scale_Down")};
    // An unknown type gets default-made images rather than a failure, in step with geometry(),
    // which gives it empty button frames.
    default:
        return {};
    }
}

ButtonArt chordButtonArt(int type) {
    switch (type) {
    case 0:
    case 1:
    case 3:
        return {Image::named("AP_Flat_ChordButton_Off"), Image::named("AP_Flat_ChordButton_On")};
    case 2:
        return {Image::named("Clav_Flat_ChordButton_Off"), Image::named("Clav_Flat_ChordButton_On")};
    case 4:
        return scaleButtonArt(4);
    default:
        return {};
    }
}

// Where both buttons wear one caption-less picture (type 4), the buttons carry their captions as titles,
// in the look the other strips' pictures print theirs.
bool captionsAsTitles(int type) {
    return type == 4;
}
constexpr const char* kScaleCaption = "SCALE";
constexpr const char* kChordCaption = "CHORD";
constexpr double kCaptionPointSize = 8;

void setCaption(Button& button, const char* caption) {
    button.setTitle(caption);
    button.setTitleFont(Font::named("HelveticaNeue-Bold", kCaptionPointSize));
    button.setTitleColor(Color::rgb255(226, 226, 230));
}

// The buttons have fixed places in the root view, while the pad is given by its distances from the
// edges, so only the pad grows with the panel.
struct StripGeometry {
    Rect scaleButton, chordButton;
    EdgeInsets padInsets; // top, left, bottom, right
};

StripGeometry geometry(int type) {
    switch (type) {
    case 0:
        return {{28, 289, 47, 20}, {28, 257, 47, 20}, {254, 80, 20.5, 24}};
    case 1:
        return {{25, 300, 50, 20}, {25, 268, 50, 20}, {263, 85, 12, 24}};
    case 2:
        return {{35, 295, 27, 27}, {35, 267, 27, 27}, {262.5, 81, 12, 21}};
    case 3:
        return {{28, 294, 48, 20}, {28, 265, 48, 20}, {261, 83, 16, 25}};
    case 4:
        return {{25, 295, 45, 21}, {25, 264, 45, 21}, {262, 75, 12, 37}};
    case 5:
        // The empty chord rectangle goes with modeButtonFrameHidden(), which hides that button for
        // type 5.
        return {{22, 289, 62.666668, 32}, {}, {272, 86, 6, 34}};
    default:
        return {};
    }
}

} // namespace

ZX9MiniKeyboardViewController::ZX9MiniKeyboardViewController() = default;

ZX9MiniKeyboardViewController::~ZX9MiniKeyboardViewController() {
    allNoteOffNow();
    // The callbacks capture a bare this, so they have to be gone before the object is.
    m_observers.removeAll();
}

// Pads that exist take the new host directly, null included. The same pointer again changes
// nothing.
void ZX9MiniKeyboardViewController::setScale(ScaleHost* scale) {
    if (scale == m_scale)
        return;
    m_scale = scale;
    if (m_keyboardPad)
        m_keyboardPad->setScale(scale);
    if (m_chordPad)
        m_chordPad->setScale(scale);
    // Pads are lacking here when the view loaded while no host was set, because setUpKeyboard
    // returns early without one.
    if (isViewLoaded() && (!m_keyboardPad || !m_chordPad))
        setUpKeyboard();
}

void ZX9MiniKeyboardViewController::loadView() {
    auto v = std::make_shared<TransparentView>();
    v->setBackgroundColor(Color::clear());
    setView(v);
}

void ZX9MiniKeyboardViewController::viewDidLoad() {
    setupOutlets();
    // The buttons are created without frames; this hook places them and fits the pads whenever the
    // root view is laid out.
    view()->setLayoutHooks([this] { viewWillLayoutSubviews(); }, {});
}

// The pictures and captions are chosen once from the instrument type, whereas the frames are
// looked up at each layout. The type therefore has to be set before the view loads, or pictures
// and geometry would belong to different types.
void ZX9MiniKeyboardViewController::setupOutlets() {
    view()->setBackgroundColor(Color::clear());
    m_scaleButton = std::make_shared<Button>();
    const ButtonArt scaleArt = scaleButtonArt(m_instrumentType);
    m_scaleButton->setBackgroundImage(scaleArt.up, ControlState::Normal);
    m_scaleButton->setBackgroundImage(scaleArt.down, ControlState::Highlighted);
    m_scaleButton->addTarget(
        this, [this](Control&, std::uint32_t) { scaleButtonPushed(); }, ControlEvent::TouchDown);
    view()->addSubview(m_scaleButton);
    m_modeButton = std::make_shared<Button>();
    const ButtonArt chordArt = chordButtonArt(m_instrumentType);
    m_modeButton->setBackgroundImage(chordArt.up, ControlState::Normal);
    m_modeButton->setBackgroundImage(chordArt.down, ControlState::Selected);
    m_modeButton->addTarget(
        this, [this](Control&, std::uint32_t) { modeButtonPushed(); }, ControlEvent::TouchDown);
    view()->addSubview(m_modeButton);
    if (captionsAsTitles(m_instrumentType)) {
        setCaption(*m_scaleButton, kScaleCaption);
        setCaption(*m_modeButton, kChordCaption);
    }
    setUpKeyboard();
}

// Can be called repeatedly: from view loading, from a late setScale and from each chord-mode
// change. A pad is made on the first call that finds both a host and a loaded view; later calls
// only switch which one shows.
void ZX9MiniKeyboardViewController::setUpKeyboard() {
    if (!m_scale || !isViewLoaded())
        return;
    // Null when no shared_ptr owns the controller. The pads then get no delegate and their notes
    // do not reach noteTrigger.
    auto self = std::dynamic_pointer_cast<ZX9MiniKeyboardViewController>(weak_from_this().lock());
    const bool chordMode = m_scale->chordMode();
    if (m_modeButton)
        m_modeButton->setSelected(chordMode);
    if (!m_chordPad) {
        m_chordPad = std::make_shared<ZX9ScaledChordPad>(keyboardViewFrame());
        m_chordPad->setInstrumentType(m_instrumentType);
        m_chordPad->setScale(m_scale);
        // The pointer handed over shares the controller's reference count but points to its
        // delegate base, so no second owner is created.
        if (self)
            m_chordPad->setDelegate(std::shared_ptr<ZX9ScaledChordPadDelegate>(self, self.get()));
        view()->addSubview(m_chordPad);
    }
    // Visibility and touch handling switch together and are the opposite of the keyboard pad's
    // below, so just one pad is played at a time.
    m_chordPad->setHidden(!chordMode);
    m_chordPad->setUserInteractionEnabled(chordMode);
    if (!m_keyboardPad) {
        m_keyboardPad = std::make_shared<ZX9ScaledKeyboardPad>(keyboardViewFrame());
        m_keyboardPad->setInstrumentType(m_instrumentType);
        m_keyboardPad->setScale(m_scale);
        if (self)
            m_keyboardPad->setDelegate(std::shared_ptr<ZX9ScaledKeyboardPadDelegate>(self, self.get()));
        m_keyboardPad->setBackgroundColor(Color::clear());
        view()->addSubview(m_keyboardPad);
    }
    m_keyboardPad->setHidden(chordMode);
    m_keyboardPad->setUserInteractionEnabled(!chordMode);
}

void ZX9MiniKeyboardViewController::viewWillLayoutSubviews() {
    if (m_scaleButton)
        m_scaleButton->setFrame(scaleButtonFrame());
    if (m_modeButton) {
        m_modeButton->setFrame(modeButtonFrame());
        m_modeButton->setHidden(modeButtonFrameHidden());
    }
    // The hidden pad is fitted too, so a later mode change needs no layout of its own. Either
    // pointer is null until a host has been set.
    for (ZX9ScaledPad* pad :
         {static_cast<ZX9ScaledPad*>(m_keyboardPad.get()), static_cast<ZX9ScaledPad*>(m_chordPad.get())}) {
        if (!pad)
            continue;
        pad->setFrame(keyboardViewFrame());
        pad->reloadKeyboardAnimated(false);
    }
}

// Example for type 0 in a view of 1024 by 400: the pad starts at x 80, y 254 and is 1024 - 80 - 24
// = 920 wide and 400 - 254 - 20.5 = 125.5 high.
Rect ZX9MiniKeyboardViewController::keyboardViewFrame() const {
    const Rect b =
        isViewLoaded() ? const_cast<ZX9MiniKeyboardViewController*>(this)->view()->bounds() : Rect{};
    return b.inset(geometry(m_instrumentType).padInsets);
}

Rect ZX9MiniKeyboardViewController::scaleButtonFrame() const {
    return geometry(m_instrumentType).scaleButton;
}

Rect ZX9MiniKeyboardViewController::modeButtonFrame() const {
    return geometry(m_instrumentType).chordButton;
}

void ZX9MiniKeyboardViewController::viewWillAppear(bool) {
    addObserver();
}

// Held notes end as the transition begins. If a finger lifts afterwards, noteTrigger finds the
// flag already cleared and sends no second note-off.
void ZX9MiniKeyboardViewController::viewWillDisappear(bool) {
    allNoteOffNow();
}

void ZX9MiniKeyboardViewController::viewDidDisappear(bool) {
    removeObserver();
}

void ZX9MiniKeyboardViewController::addObserver() {
    // Clearing first keeps a repeated viewWillAppear from registering the callbacks twice.
    m_observers.removeAll();
    auto reload = [this](const auto&) {
        if (m_keyboardPad)
            m_keyboardPad->reloadKeyboardAnimated(true);
        if (m_chordPad)
            m_chordPad->reloadKeyboardAnimated(true);
    };
    for (const char* name : {kScaleScaleChangedNotification, kScaleKeyChangedNotification,
                             kScaleScaleStepChangedNotification, kScaleOctRangeChangedNotification})
        m_observers.add(name, reload);
    m_observers.add(kScaleOctPositionChangedNotification, [this](const auto&) {
        if (m_keyboardPad)
            m_keyboardPad->updateDisplay();
        if (m_chordPad)
            m_chordPad->updateDisplay();
    });
    m_observers.add(kScaleChordModeChangedNotification, [this](const auto&) { modeDidChange(); });
}

void ZX9MiniKeyboardViewController::removeObserver() {
    m_observers.removeAll();
}

// The notes go off before the pads are swapped: the pad being played is about to be hidden and
// stop taking touches, so ending its notes must not depend on it.
void ZX9MiniKeyboardViewController::modeDidChange() {
    allNoteOffNow();
    setUpKeyboard();
}

// Does not touch the button's selected state. That follows through modeDidChange and
// setUpKeyboard, so the button shows the host's mode even when something else changed it.
void ZX9MiniKeyboardViewController::modeButtonPushed() {
    if (m_scale)
        m_scale->SetChordMode(!m_scale->chordMode());
}

void ZX9MiniKeyboardViewController::scaleButtonPushed() {
    auto chooser = std::make_shared<ZX9ScaleChooserViewController>();
    chooser->setScale(m_scale);
    auto nav = std::make_shared<NavigationController>(chooser);
    nav->setModalPresentationStyle(PresentationStyle::Popover);
    nav->setPreferredContentSize(ZX9ScaleChooserViewController::kPreferredSize);
    auto& popover = nav->popoverPresentation();
    // The arrow points down at the scale button, so the popover stands above it.
    popover.permittedArrowDirections = ArrowDirection::Down;
    popover.sourceView = m_scaleButton;
    popover.sourceRect = m_scaleButton ? m_scaleButton->bounds() : Rect{};
    // Touches on the pads pass through while the popover is open, so a scale can be tried out as
    // it is chosen. Both pads are listed because the chooser's chord switch can change which one
    // is showing.
    popover.passthroughViews.clear();
    if (m_chordPad)
        popover.passthroughViews.push_back(m_chordPad);
    if (m_keyboardPad)
        popover.passthroughViews.push_back(m_keyboardPad);
    present(nav, true);
}

// Flags are updated even when the delegate is gone, and before it is called, so a call back into
// this object already sees the new state. Example: on 60, on 60, off 60, off 60 reaches the
// delegate as one note-on and one note-off; the first release ends the note.
void ZX9MiniKeyboardViewController::noteTrigger(std::uint8_t note, std::uint8_t velocity,
                                                std::uint64_t timeStamp) {
    // The mask keeps the index within the 128 flags.
    const std::size_t n = note & 127u;
    auto d = m_delegate.lock();
    if (velocity != 0) {
        if (m_noteFlags[n])
            return;
        m_noteFlags[n] = 1;
        if (d)
            d->triggerNoteOn(isViewLoaded() ? view().get() : nullptr, static_cast<int>(n), velocity,
                             timeStamp);
    } else {
        // A note-off for a note that is not on is dropped, for example after allNoteOffNow has
        // ended it.
        if (m_noteFlags[n] != 1)
            return;
        m_noteFlags[n] = 0;
        if (d)
            d->triggerNoteOff(isViewLoaded() ? view().get() : nullptr, static_cast<int>(n), timeStamp);
    }
}

// Every note ended here carries the same time stamp, taken once before the loop, so a held chord
// of 60, 64 and 67 stops at one moment. With nothing held the delegate is not called.
void ZX9MiniKeyboardViewController::allNoteOffNow() {
    const std::uint64_t t = ZX9ScaledPad::hostNow();
    auto d = m_delegate.lock();
    View* sender = isViewLoaded() ? view().get() : nullptr;
    for (std::size_t n = 0; n < 128; ++n) {
        if (!m_noteFlags[n])
            continue;
        m_noteFlags[n] = 0;
        if (d)
            d->triggerNoteOff(sender, static_cast<int>(n), t);
    }
}

// The velocity should lie within 1..127: noteTrigger reads 0 as a note-off, and the mask turns 128
// into 0 as well.
void ZX9MiniKeyboardViewController::scaledKeyboardNoteOn(ZX9ScaledKeyboardPad&, int note, int velocity,
                                                         std::uint64_t t) {
    noteTrigger(static_cast<std::uint8_t>(note & 127), static_cast<std::uint8_t>(velocity & 127), t);
}

void ZX9MiniKeyboardViewController::scaledKeyboardNoteOff(ZX9ScaledKeyboardPad&, int note, std::uint64_t t) {
    noteTrigger(static_cast<std::uint8_t>(note & 127), 0, t);
}

// Shares the flags with the keyboard pad, so a note common to two overlapping chords is switched
// on once.
void ZX9MiniKeyboardViewController::scaledChordPadNoteOn(ZX9ScaledChordPad&, int note, int velocity,
                                                         std::uint64_t t) {
    noteTrigger(static_cast<std::uint8_t>(note & 127), static_cast<std::uint8_t>(velocity & 127), t);
}

void ZX9MiniKeyboardViewController::scaledChordPadNoteOff(ZX9ScaledChordPad&, int note, std::uint64_t t) {
    noteTrigger(static_cast<std::uint8_t>(note & 127), 0, t);
}

} // namespace orvane::app::widgets
