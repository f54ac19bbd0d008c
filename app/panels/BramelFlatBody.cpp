/*
 * Scales a fixed 736 x 378 design into whatever room the root view leaves inside its safe area.
 * build() must run first because addMiniKeyboard() places the keyboard on the base view it
 * creates; layout() then derives the body's place from BodyFrame() and fits floor and shade to the
 * root's current bounds. The keyboard is a child controller of the panel as well as a subview of
 * the body, so releaseKeyboard() undoes both ties.
 */
#include "app/panels/BramelFlatBody.h"

#include "app/widgets/ZX9MiniKeyboardViewController.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"

#include <algorithm>
#include <cmath>

using namespace orvane::platform::ui;

namespace vesk::bramel {

Rect BramelFlatBody::BodyFrame(const Rect& bounds, const EdgeInsets& insets) {
    const Rect safe = bounds.inset(insets);
    // The smaller ratio wins so that the body fits both ways. A 1472 x 1000 view without insets
    // gives min(2, 2.65) = 2, hence a 1472 x 756 body at (0, 244). Only the origin is cut to whole
    // points, not the size.
    const double s = std::min(safe.width() / kWidth, safe.height() / kHeight);
    return Rect(std::trunc(safe.midX() - kWidth / 2 * s), std::trunc(safe.maxY() - kHeight * s), kWidth * s,
                kHeight * s);
}

BramelFlatBody::~BramelFlatBody() {
    releaseKeyboard();
}

void BramelFlatBody::build(View& root, const std::string& background) {
    root.setBackgroundColor(Color::clear());
    m_floorLayer = Layer::make();
    m_floorLayer->setContents(Image::named("WoodFloor2D2"));
    root.layer().addSublayer(m_floorLayer);
    m_shadowLayer = GradientLayer::make();
    m_shadowLayer->setColors(
        {Color::white(0, 1), Color::white(0, 0.2), Color::white(0, 0), Color::white(0, 0)});
    m_shadowLayer->setLocations({0, 0.5, 0.9, 1});
    root.layer().addSublayer(m_shadowLayer);
    m_baseView = std::make_shared<View>(Rect(0, 0, kWidth, kHeight));
    m_baseView->setBackgroundColor(Color::clear());
    if (!background.empty())
        m_baseView->layer().setContents(Image::named(background));
    m_baseView->layer().setShadow(Color::white(0, 1), 1, Size{0, 0}, 8);
    root.addSubview(m_baseView);
}

void BramelFlatBody::addMiniKeyboard(ViewController& owner,
                                     std::weak_ptr<Bramel3DKeyboardViewDelegate> delegate, int instrumentType,
                                     vesk::zx9app::scale::ScaleHost* scaleHost) {
    m_keyboard = std::make_shared<orvane::app::widgets::ZX9MiniKeyboardViewController>();
    m_keyboard->setDelegate(std::move(delegate));
    m_keyboard->setInstrumentType(instrumentType);
    m_keyboard->setScale(scaleHost);
    owner.addChild(m_keyboard);
    m_keyboard->view()->setFrame(m_baseView->bounds());
    m_baseView->addSubview(m_keyboard->view());
}

void BramelFlatBody::layout(View& root) {
    // build() makes the floor and shade before the body, so this one check covers all three.
    if (!m_baseView)
        return;
    const Rect frame = BodyFrame(root.bounds(), root.safeAreaInsets());
    const double s = frame.width() / kWidth;
    // The bounds stay at design size and the transform alone scales, so subviews keep their 736 x
    // 378 coordinates on any screen.
    m_baseView->setTransform(AffineTransform());
    m_baseView->setBounds(Rect(0, 0, kWidth, kHeight));
    m_baseView->setTransform(AffineTransform::scale(s, s));
    m_baseView->setCenter({frame.midX(), frame.midY()});
    const Rect b = root.bounds();
    m_floorLayer->setFrame(b);
    // The shade ends at the body's top edge but is at least 10 points high, even if the body
    // starts at the very top.
    m_shadowLayer->setFrame(
        Rect(b.minX(), b.minY(), b.width(), std::max(kMinimumShade, frame.minY() - b.minY())));
    if (m_keyboard && m_keyboard->isViewLoaded())
        m_keyboard->view()->setFrame(m_baseView->bounds());
}

// Clearing the pointer makes a second call do nothing, so an owner may call this before the
// destructor does.
void BramelFlatBody::releaseKeyboard() {
    if (!m_keyboard)
        return;
    if (m_keyboard->isViewLoaded())
        m_keyboard->view()->removeFromSuperview();
    m_keyboard->removeFromParent();
    m_keyboard.reset();
}

} // namespace vesk::bramel
