/*
 * Builds a simple panel for one instrument, in a flat or a 3D form. loadView creates the views for
 * the chosen form, so just one of m_mini and m_keyboard is ever set, and viewWillLayoutSubviews
 * places them whenever the root view is laid out. The delegate and the scale host may arrive
 * before or after loading: they are stored, and passed to the mini keyboard as soon as it exists.
 * The getters load the view first, so callers need not do so.
 */
#include "app/panels/BramelStandInPanel.h"

#include "app/widgets/Bramel3DKeyboardView.h"
#include "app/widgets/ZX9MiniKeyboardViewController.h"
#include "controls/BramelPalette.h"
#include "core/program/BramelInstrumentType.h"
#include "platform/ui/Device.h"

#include <algorithm>
#include <array>

using namespace orvane::platform::ui;
namespace geo = Bramel3DKeyboardGeometry;

namespace vesk::bramel {

namespace {

// The perspective keyboard of each instrument.
constexpr std::array<int, kBramelInstrumentCount> sm_keyboardTypes{0, 1, 2, 4, 5, 6};
// The face and the lettering of each instrument's stand-in.
struct Face {
    Color face;
    Color text;
};
// Indexed by instrument type, in the same order as sm_keyboardTypes; a new instrument needs an
// entry in both.
const std::array<Face, kBramelInstrumentCount> sm_faces{{
    {Color::rgb255(24, 20, 16), Color::rgb255(217, 176, 106)},
    {Color::rgb255(196, 197, 200), Color::rgb255(40, 40, 40)},
    {Color::rgb255(150, 88, 42), Color::rgb255(30, 30, 30)},
    {Color::rgb255(60, 36, 20), Color::rgb255(230, 231, 225)},
    {Color::rgb255(16, 22, 28), Color::rgb255(81, 205, 255)},
    {Color::rgb255(46, 48, 54), Color::rgb255(220, 220, 220)},
}};
constexpr double kButtonW = 64;
constexpr double kButtonH = 32;

// Only styles the button. No action is attached here; the panel's getters hand the buttons out for
// that.
std::shared_ptr<Button> makeOctaveButton(const char* title, const Face& face) {
    auto button = std::make_shared<Button>();
    button->setTitle(title);
    button->setTitleColor(face.text);
    button->setTitleFont(BramelFont::defaultFontOfSize(14));
    button->layer().setBorderColor(face.text);
    button->layer().setBorderWidth(1);
    button->layer().setCornerRadius(5);
    return button;
}

} // namespace

// The type must lie in 0 to kBramelInstrumentCount - 1, because loadView uses it as an index
// without a check.
BramelStandInPanel::BramelStandInPanel(int instrumentType, bool flat)
    : m_type(instrumentType), m_flat(flat) {}

BramelStandInPanel::~BramelStandInPanel() = default;

void BramelStandInPanel::setKeyboardDelegate(std::weak_ptr<Bramel3DKeyboardViewDelegate> delegate) {
    // Copied before the move below, so the member stays valid for a mini keyboard that loadView
    // makes later.
    m_keyboardDelegate = delegate;
    if (m_mini)
        m_mini->setDelegate(std::move(delegate));
}

void BramelStandInPanel::setScaleHost(vesk::zx9app::scale::ScaleHost* host) {
    // Kept as a raw pointer that the panel does not own; loadView hands it to a mini keyboard made
    // later.
    m_scaleHost = host;
    if (m_mini)
        m_mini->setScale(host);
}

std::shared_ptr<Bramel3DKeyboardView> BramelStandInPanel::keyboard() {
    // Called for its effect of loading the view, which creates m_keyboard. The result is still
    // null in the flat form.
    view();
    return m_keyboard;
}

std::shared_ptr<Button> BramelStandInPanel::octave3dButton() {
    // Null in the flat form, which has no combined button.
    view();
    return m_octave3d;
}

std::shared_ptr<Button> BramelStandInPanel::octaveDownButton() {
    view();
    return m_octaveDown;
}

std::shared_ptr<Button> BramelStandInPanel::octaveUpButton() {
    view();
    return m_octaveUp;
}

void BramelStandInPanel::loadView() {
    const Face& face = sm_faces[static_cast<std::size_t>(m_type)];
    auto root = std::make_shared<View>();
    root->setBackgroundColor(face.face);
    root->setClipsToBounds(true);
    setView(root);
    // The layout code uses the keyboard and buttons without null checks, so they must all be built
    // before the root's first layout.
    root->setLayoutHooks([this] { viewWillLayoutSubviews(); }, {});

    m_nameLabel = std::make_shared<Label>();
    m_nameLabel->setText(kBramelInstrumentDisplayNames[m_type]);
    m_nameLabel->setTextColor(face.text);
    m_nameLabel->setFont(BramelFont::defaultMediumFontOfSize(m_flat ? 28 : 44));
    root->addSubview(m_nameLabel);

    if (m_flat) {
        m_mini = std::make_shared<orvane::app::widgets::ZX9MiniKeyboardViewController>();
        // Applies what the setters stored before the view was loaded.
        m_mini->setDelegate(m_keyboardDelegate);
        m_mini->setInstrumentType(m_type);
        m_mini->setScale(m_scaleHost);
        addChild(m_mini);
        root->addSubview(m_mini->view());
    } else {
        m_keyboard = std::make_shared<Bramel3DKeyboardView>();
        // Keyboard types are not instrument types: instruments 0 to 2 map to themselves, but 3, 4
        // and 5 map to 4, 5 and 6.
        m_keyboard->setKeyboardType(sm_keyboardTypes[static_cast<std::size_t>(m_type)]);
        const auto& t = geo::sm_types[static_cast<std::size_t>(m_keyboard->keyboardType())];
        // Full, unscaled size; the layout later shrinks it by a transform.
        m_keyboard->setFrame(Rect(0, 0, t.viewWidth, t.viewHeight));
        root->addSubview(m_keyboard);
    }
    m_octaveDown = makeOctaveButton("Oct -", face);
    m_octaveUp = makeOctaveButton("Oct +", face);
    root->addSubview(m_octaveDown);
    root->addSubview(m_octaveUp);
    if (!m_flat) {
        // On phones one button covers the two steps and opens the octave popover.
        m_octave3d = makeOctaveButton("Octave", face);
        m_octave3d->setBackgroundColor(face.face);
        m_octave3d->setHidden(!Device::isPhone());
        // Added after the two step buttons so that it lies on top of them, with the face colour
        // hiding them.
        root->addSubview(m_octave3d);
    }
}

void BramelStandInPanel::viewWillLayoutSubviews() {
    const Rect b = view()->bounds();
    if (m_flat) {
        m_mini->view()->setFrame(b);
        // Top right: the program section takes the top left.
        m_nameLabel->setTextAlignment(TextAlignment::Right);
        // Starting 322 from the right edge with a width of 300 leaves a margin of 22, the same as
        // the buttons have on the left.
        m_nameLabel->setFrame(Rect(b.maxX() - 322, 12, 300, 34));
        m_octaveDown->setFrame(Rect(22, 54, kButtonW, kButtonH));
        m_octaveUp->setFrame(Rect(22 + kButtonW + 8, 54, kButtonW, kButtonH));
        return;
    }
    // The bounds keep the unscaled size under a transform, so repeated layouts do not shrink the
    // keyboard further. It is never enlarged: a 1000 wide keyboard in an 800 wide panel gets 0.8,
    // in a 1200 wide one 1.0.
    const Rect k = m_keyboard->bounds();
    const double scale = std::min(1.0, b.width() / k.width());
    m_keyboard->setTransform(AffineTransform::scale(scale, scale));
    // Places the scaled bottom edge on the panel's bottom: at a height of 300 and a scale of 0.8
    // the centre sits 120 above it.
    m_keyboard->setCenter({b.midX(), b.maxY() - k.height() * scale / 2});
    // Leaves a gap of 10 between buttons and keyboard. In the same example the buttons start 240 +
    // 32 + 10 = 282 above the bottom, and the name ends 10 above them.
    const double top = b.maxY() - k.height() * scale - kButtonH - 10;
    m_nameLabel->setFrame(Rect(b.minX() + 24, top - 60, 400, 50));
    m_octaveDown->setFrame(Rect(b.minX() + 24, top, kButtonW, kButtonH));
    m_octaveUp->setFrame(Rect(b.minX() + 24 + kButtonW + 8, top, kButtonW, kButtonH));
    // Spans both step buttons and their gap, 64 + 8 + 64 = 136, so neither shows beside it.
    m_octave3d->setFrame(Rect(b.minX() + 24, top, 2 * kButtonW + 8, kButtonH));
}

} // namespace vesk::bramel
