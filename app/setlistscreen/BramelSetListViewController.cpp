/*
 * Builds the panes of the set-list page, lays them out and opens and closes the overlays above
 * them. setupOutlets_ makes the panes and tips once, when the view loads; from then on each layout
 * pass rescales the base view and sets the pane frames from its bounds. An overlay is built from
 * the manager's and the context's present values, handed to openOverlay_ to drop in, and later
 * given to detachViewController_ to fade out. Each overlay's member is emptied before its fade
 * starts, so a null member means closed. The tips' state lives in showTips_, which can be set
 * before the view exists.
 */
#include "app/setlistscreen/BramelSetListViewController.h"

#include "app/engine/Engine.h"
#include "app/setlists/BramelScoreViewerViewController.h"
#include "app/setlists/BramelSetListTitleViewController.h"
#include "app/setlists/BramelSongNotesViewController.h"
#include "app/setlists/SetListAppBinding.h"
#include "app/shell/BramelSettingDataManager.h"
#include "app/widgets/BramelUISettings.h"
#include "controls/BramelPalette.h"
#include "core/container/OrvaneLocalizedMessage.h"
#include "platform/ui/AffineTransform.h"
#include "platform/ui/Device.h"

#include <algorithm>

namespace vesk::bramel {

using namespace orvane::platform::ui;
using orvane::platform::foundation::NotificationCenter;

namespace {

// Where one tip goes, for each device kind. Origins and sizes are in the base view's own
// coordinates, so the page's scale applies to them too. `message` is the number handed to
// OrvaneLocalizedMessage.
struct TipPlace {
    Point padOrigin, phoneOrigin;
    Size padSize, phoneSize;
    int padArrow, phoneArrow;
    int message;
};
// Song list, song player, score viewer.
constexpr std::array<TipPlace, 3> kTips{{
    {{586, 116}, {302, 110}, {400, 70}, {400, 70}, 4, 4, 33},
    {{302, 498}, {165, 290}, {420, 70}, {430, 70}, 6, 0, 34},
    {{102, 334}, {102, 334}, {340, 54}, {0, 0}, 8, 8, 35},
}};

} // namespace

// Stores its arguments and makes no view. The manager and the centre are kept by reference and
// must outlive the page. The device kind is read here once, and layout and pane creation both
// follow it, so they agree on which panes exist.
BramelSetListViewController::BramelSetListViewController(BramelSetListDataManager& manager,
                                                         NotificationCenter& center, BramelAppContext context,
                                                         PaneFactory songPlayer)
    : manager_(manager), center_(center), context_(std::move(context)),
      makeSongPlayer_(std::move(songPlayer)), isiPhone_(Device::isPhone()) {}

BramelSetListViewController::~BramelSetListViewController() = default;

// ---- Layout ---------------------------------------------------------------------------------------------

Rect BramelSetListViewController::safeAreaBounds() const {
    auto& v = const_cast<BramelSetListViewController*>(this)->view();
    const Rect b = v->bounds();
    const EdgeInsets i = v->safeAreaInsets();
    // Insets shrink the rectangle from each side: a 1024 x 768 view at the origin with a top inset
    // of 20 gives {0, 20, 1024, 748}.
    return {b.minX() + i.left, b.minY() + i.top, b.width() - i.left - i.right, b.height() - i.top - i.bottom};
}

// Fits the design size into the safe area by the smaller of the two ratios, so neither direction
// overflows. On a pad with a safe area of 1024 x 748 the ratios are 1 and about 1.06, and the
// scale is 1. The frame is set after the transform, and layoutPanes_ works from the bounds that
// result, so this must run before it.
void BramelSetListViewController::updateBaseView() {
    const Rect safe = safeAreaBounds();
    const Size design = isiPhone_ ? Size{736, 378} : Size{1024, 705};
    double s = std::min(safe.width() / design.width, safe.height() / design.height);
    // An empty safe area, or insets larger than the view, gives zero or less. The test is written
    // as a negation so that NaN takes the fallback as well.
    if (!(s > 0))
        s = 1;
    baseView_->setTransform(AffineTransform::scale(s, s));
    baseView_->setFrame(safe);
}

// Sets the pane frames from the base view's bounds. The base view, title, volume and song list
// must exist by now; the notes, score and song player are tested for null. Overlays and tips are
// not moved here.
void BramelSetListViewController::layoutPanes_() {
    const Rect b = baseView_->bounds();
    const double W = b.width(), H = b.height(), X0 = b.minX(), Y0 = b.minY(), m = kOuterMargin;
    // A row's share of the height less a margin above and below: 378 / 6 - 10 = 53 on a phone,
    // 70.5 - 10 = 60.5 on a pad of 705.
    const double rowHeight = isiPhone_ ? H / 6 - 2 * m : 0.1 * H - 2 * m;
    const Rect title{X0 + m, Y0 + m, W / 2 - 2 * m, rowHeight};
    title_->view()->setFrame(title);
    const Rect volume{X0 + m, title.maxY() + m, W / 2 - 2 * m, rowHeight};
    volume_->view()->setFrame(volume);
    Rect player;
    if (isiPhone_) {
        // On a phone the player fills the left column below the volume. With 736 x 378 the volume
        // ends at 116, so the player starts at 121, is 252 high and ends at 373, one margin above
        // the bottom.
        player = {X0 + m, volume.maxY() + m, W / 2 - 2 * m, (Y0 + H) - volume.maxY() - 2 * m};
    } else {
        // On a pad the player spans the full width in the bottom fifth, and the notes and score
        // share the left column above it. With 1024 x 705 the player starts at 569, the notes run
        // from 136 to 267, and the score from 272 to 564, one margin above the player.
        player = {X0 + m, (Y0 + H - 0.2 * H) + m, W - 2 * m, 0.2 * H - 2 * m};
        const Rect notes{X0 + m, volume.maxY() + m, W / 2 - 2 * m, 0.2 * H - 2 * m};
        if (comment_)
            comment_->view()->setFrame(notes);
        if (score_)
            score_->view()->setFrame(
                {X0 + m, notes.maxY() + m, W / 2 - 2 * m, player.minY() - notes.maxY() - 2 * m});
    }
    if (songPlayer_)
        songPlayer_->view()->setFrame(player);
    // The list stops above the full-width player on a pad but reaches the bottom on a phone, where
    // the player stays in the left column. With the pad numbers above it ends at 564, level with
    // the score.
    const double listBottom = isiPhone_ ? Y0 + H : player.minY();
    songList_->view()->setFrame(
        {title.maxX() + m, Y0 + m, (X0 + W) - title.maxX() - 2 * m, listBottom - Y0 - 2 * m});
}

// The base view is rescaled first because the pane frames derive from its bounds. The gradient
// takes the whole view, so it also fills the strips outside the safe area.
void BramelSetListViewController::viewWillLayoutSubviews() {
    updateBaseView();
    gradientLayer_->setFrame(view()->bounds());
    layoutPanes_();
    // A page made after the window appeared hears of no appearance: it tells its panes itself.
    if (!appeared_ && window() != nullptr) {
        // viewWillAppear sets appeared_, and once it has, later layout passes skip this branch.
        beginAppearance_(true);
        endAppearance_(true);
    }
}

// ---- Lifecycle ------------------------------------------------------------------------------------------

void BramelSetListViewController::viewDidLoad() {
    setupOutlets_();
}

void BramelSetListViewController::setupOutlets_() {
    view()->setBackgroundColor(Color::rgb255(0, 0, 0));
    // The hook captures `this` and sends the view's layout passes to viewWillLayoutSubviews.
    view()->setLayoutHooks([this] { viewWillLayoutSubviews(); }, {});
    gradientLayer_ = GradientLayer::make();
    gradientLayer_->setColors({Color::rgb255(10, 10, 10, 1.0), BramelColor::backgroundColorWithAlpha(1.0)});
    view()->layer().addSublayer(gradientLayer_);
    baseView_ = std::make_shared<View>(safeAreaBounds());
    view()->addSubview(baseView_);
    updateBaseView();

    // Makes a pane a child controller and puts its view on the base view, clipped so that its
    // content follows the rounded corners. Panes placed later lie above earlier ones.
    auto place = [this](const std::shared_ptr<ViewController>& pane) {
        addChild(pane);
        pane->view()->layer().setCornerRadius(kCornerRadius);
        pane->view()->setClipsToBounds(true);
        baseView_->addSubview(pane->view());
    };
    title_ = std::make_shared<BramelSetListTitleViewController>(manager_, center_);
    place(title_);
    volume_ = std::make_shared<BramelProgramVolumeViewController>(manager_, center_);
    place(volume_);
    // The phone page has no notes or score pane, so comment_ and score_ stay null there and their
    // accessors return null.
    if (!isiPhone_) {
        comment_ = std::make_shared<BramelCommentViewController>(manager_, center_);
        place(comment_);
        score_ = std::make_shared<BramelScoreViewerViewController>(manager_, center_);
        place(score_);
    }
    // The factory may be empty or return null; a bare controller then fills the player's place.
    songPlayer_ = makeSongPlayer_ ? makeSongPlayer_() : nullptr;
    if (!songPlayer_)
        songPlayer_ = std::make_shared<ViewController>();
    place(songPlayer_);
    songList_ = std::make_shared<BramelSongListViewController>(manager_, center_);
    // shared_from_this needs the page to be held by a shared_ptr already, so this cannot move into
    // the constructor. The overlays' delegates have the same need.
    songList_->setDelegate(
        std::dynamic_pointer_cast<BramelSongListViewControllerDelegate>(shared_from_this()));
    place(songList_);
    layoutPanes_();

    const Rect b = baseView_->bounds();
    // Tips are added after the panes and so lie over them. They are placed once, from the bounds
    // at load time; on a pad whose bounds start at zero the first one sits at (586, 116), 400 x
    // 70.
    for (std::size_t i = 0; i < kTips.size(); ++i) {
        const TipPlace& t = kTips[i];
        const Point origin = isiPhone_ ? t.phoneOrigin : t.padOrigin;
        const Size size = isiPhone_ ? t.phoneSize : t.padSize;
        auto tip = std::make_shared<TipsViewButton>(
            Rect(b.minX() + origin.x, b.minY() + origin.y, size.width, size.height));
        tip->setArrowDirection(isiPhone_ ? t.phoneArrow : t.padArrow);
        tip->setDescription(std::string(OrvaneLocalizedMessage::getText(t.message)));
        // Takes up flags that presentSetlistTips set before the view was loaded.
        tip->setShowTips(showTips_[i]);
        // The handler holds a plain pointer: a shared one would make the tip own itself through
        // its own handler and never be freed.
        TipsViewButton* raw = tip.get();
        tip->addTarget(
            this, [this, raw](Control&, std::uint32_t) { tipsViewTouched(*raw); }, ControlEvent::TouchDown);
        baseView_->addSubview(tip);
        tips_[i] = tip;
    }
}

void BramelSetListViewController::viewWillAppear(bool) {
    appeared_ = true;
}

void BramelSetListViewController::viewDidDisappear(bool) {
    appeared_ = false;
}

// ---- Tips -----------------------------------------------------------------------------------------------

void BramelSetListViewController::refreshTips(bool animated) {
    // The tips are made together in setupOutlets_, so the first one stands for the others.
    if (!tips_[0])
        return;
    for (std::size_t i = 0; i < tips_.size(); ++i)
        tips_[i]->setShowTips(showTips_[i]);
    for (std::size_t i = 0; i < tips_.size(); ++i) {
        if (!showTips_[i])
            continue;
        if (animated)
            tips_[i]->setShowTips(true);
        else
            tips_[i]->setVisible(true);
    }
}

// The flags are set before the loaded test, so a page that has no view yet shows its tips when
// setupOutlets_ runs. On a loaded page the tips also come in front of an overlay that is already
// open.
void BramelSetListViewController::presentSetlistTips() {
    showTips_ = {true, true, true};
    if (!isViewLoaded())
        return;
    refreshTips(false);
    for (auto& tip : tips_)
        baseView_->bringSubviewToFront(*tip);
}

// Finds the tip by address and clears its flag alone, so the other tips stay as they were.
void BramelSetListViewController::tipsViewTouched(TipsViewButton& tip) {
    for (std::size_t i = 0; i < tips_.size(); ++i)
        if (tips_[i].get() == &tip)
            showTips_[i] = false;
    refreshTips(true);
}

// ---- Overlays -------------------------------------------------------------------------------------------

vesk::uilayer::BramelProgramLayer* BramelSetListViewController::programLayerOf_(int layer) const {
    // Layer 1 is the second layer and any other number the first. The layer behind the manager's
    // adapter is preferred; when the manager has none, or one of another type, the context's layer
    // is used. The result can be null.
    auto* played = layer == 1 ? manager_.secondProgramLayer() : manager_.firstProgramLayer();
    if (auto* adapter = dynamic_cast<ProgramLayerSetListAdapter*>(played))
        return &adapter->layer();
    return context_.programLayers[layer == 1 ? 1 : 0];
}

// Closes an overlay without a fade; null is accepted. The view is taken out between the two
// appearance calls, so the overlay hears that it disappears. A view that was never loaded is not
// loaded just to be removed.
void BramelSetListViewController::removeAtOnce_(const std::shared_ptr<ViewController>& overlay) {
    if (!overlay)
        return;
    if (overlay->isViewLoaded()) {
        overlay->beginAppearance_(false);
        overlay->view()->removeFromSuperview();
        overlay->endAppearance_(false);
    }
    overlay->removeFromParent();
}

// Fades the overlay out and then removes it, or removes it at once when the duration is not
// positive or it has no view. Callers have emptied their member already, so a new overlay of the
// same kind can open while this one still fades.
void BramelSetListViewController::detachViewController_(std::shared_ptr<ViewController> overlay,
                                                        double duration) {
    if (!overlay)
        return;
    if (duration <= 0 || !overlay->isViewLoaded()) {
        removeAtOnce_(overlay);
        return;
    }
    // The fading pane is held here, not by its own animation, so that it goes with the screen.
    fading_.push_back(overlay);
    // The completion holds the pane weakly, so that fading_ remains its owner.
    std::weak_ptr<ViewController> weak = overlay;
    View::animate(
        duration, [&] { overlay->view()->setAlpha(0); },
        [this, weak, alive = lifetime()](bool) {
            auto faded = weak.lock();
            // The page may be gone when the animation ends, so its lifetime is tested before any
            // member is touched.
            if (alive.expired() || !faded)
                return;
            removeAtOnce_(faded);
            std::erase(fading_, faded);
        });
}

// Starts the overlay transparent and 32 units above its place, then animates both alpha and frame
// to the final state. The starting values are set without animation so that an animation already
// in progress does not pick them up.
void BramelSetListViewController::openOverlay_(const std::shared_ptr<ViewController>& overlay) {
    const Rect target = baseView_->bounds();
    View::performWithoutAnimation([&] {
        overlay->view()->setAlpha(0);
        overlay->view()->setFrame(target.offsetBy(0, -kDropDistance));
    });
    addChild(overlay);
    overlay->beginAppearance_(true);
    baseView_->addSubview(overlay->view());
    overlay->endAppearance_(true);
    View::animate(BramelUISettings::fadeInDuration(), [&] {
        overlay->view()->setAlpha(1);
        overlay->view()->setFrame(target);
    });
}

void BramelSetListViewController::showProgramBrowserViewForLayer(int layer) {
    // A browser that shows goes at once; the new one fades in.
    removeAtOnce_(std::exchange(browser_, nullptr));
    const int index = layer == 1 ? 1 : 0;
    // Without an engine the browser gets a null sequencer.
    auto* sequencer = context_.engine != nullptr ? &context_.engine->GetSequencerHost() : nullptr;
    browser_ = std::make_shared<BramelProgramBrowserViewController>(sequencer, center_);
    browser_->setDelegate(
        std::dynamic_pointer_cast<BramelProgramBrowserViewControllerDelegate>(shared_from_this()));
    const auto uis = index == 1 ? manager_.secondLayerUI() : manager_.firstLayerUI();
    // The organ's layer comes from the user interfaces of the same keyboard layer; with no organ
    // entry the browser is given null.
    const auto organ = uis.find(BramelInstrumentOrgan);
    browser_->setOrganLayer(organ != uis.end() ? organ->second : nullptr);
    browser_->setProgramLayer(programLayerOf_(index));
    browser_->setTrackKeys({index == 1 ? manager_.secondLayerTrackKeys() : manager_.firstLayerTrackKeys()});
    openOverlay_(browser_);
}

void BramelSetListViewController::showVelocityView() {
    removeAtOnce_(std::exchange(velocity_, nullptr));
    // The context's settings win over the shared ones, so a page can be run on settings of its
    // own.
    BramelSettingDataManager& settings =
        context_.settings != nullptr ? *context_.settings : BramelSettingDataManager::sharedManager();
    velocity_ = std::make_shared<BramelVelocityViewController>(settings, context_.engine, center_);
    velocity_->setDelegate(
        std::dynamic_pointer_cast<BramelVelocityViewControllerDelegate>(shared_from_this()));
    velocity_->setFirstProgramLayer(programLayerOf_(0));
    velocity_->setSecondProgramLayer(programLayerOf_(1));
    velocity_->setFirstLayerTrackKeys(manager_.firstLayerTrackKeys());
    velocity_->setSecondLayerTrackKeys(manager_.secondLayerTrackKeys());
    openOverlay_(velocity_);
}

void BramelSetListViewController::showLayerEditorView() {
    removeAtOnce_(std::exchange(layerEditor_, nullptr));
    layerEditor_ = std::make_shared<BramelLayerEditorController>(manager_, center_);
    layerEditor_->setDelegate(
        std::dynamic_pointer_cast<BramelLayerEditorControllerDelegate>(shared_from_this()));
    // A null layer is not wrapped, and the editor's setter for it is then not called.
    if (auto* first = programLayerOf_(0))
        layerEditor_->setFirstProgramLayer(MakeProgramScreenLayer(first));
    if (auto* second = programLayerOf_(1))
        layerEditor_->setSecondProgramLayer(MakeProgramScreenLayer(second));
    layerEditor_->setFirstLayerTrackKeys(manager_.firstLayerTrackKeys());
    layerEditor_->setSecondLayerTrackKeys(manager_.secondLayerTrackKeys());
    openOverlay_(layerEditor_);
}

void BramelSetListViewController::hideProgramBrowserView() {
    // The exchange empties browser_ before the fade begins, so the page counts the browser as
    // closed at once. A call with no browser open passes null and does nothing.
    detachViewController_(std::exchange(browser_, nullptr), BramelUISettings::fadeOutDuration());
}

void BramelSetListViewController::hideVelocityView() {
    detachViewController_(std::exchange(velocity_, nullptr), BramelUISettings::fadeOutDuration());
}

void BramelSetListViewController::hideLayerEditorView() {
    detachViewController_(std::exchange(layerEditor_, nullptr), BramelUISettings::fadeOutDuration());
}

// Works as a toggle: a second call closes the view. Otherwise the browser and the editor start
// fading out while the velocity view comes in.
void BramelSetListViewController::presentVelocityView() {
    if (velocity_) {
        hideVelocityView();
        return;
    }
    hideProgramBrowserView();
    hideLayerEditorView();
    showVelocityView();
}

// The same toggle for the layer editor, closing the other two overlays first.
void BramelSetListViewController::presentLayerEditor(BramelSongListViewController&) {
    if (layerEditor_) {
        hideLayerEditorView();
        return;
    }
    hideProgramBrowserView();
    hideVelocityView();
    showLayerEditorView();
}

// The editor stays open below, since the browser is added to the base view after it.
void BramelSetListViewController::layerEditorProgramBrowserRequested(BramelLayerEditorController&,
                                                                     int layer) {
    showProgramBrowserViewForLayer(layer);
}

void BramelSetListViewController::layerEditorViewBackgroundTouched(BramelLayerEditorController&) {
    hideLayerEditorView();
}

// Closes the browser alone, so a layer editor it was opened from is still there afterwards.
void BramelSetListViewController::programBrowserBackgroundTouched(BramelProgramBrowserViewController&) {
    hideProgramBrowserView();
}

void BramelSetListViewController::programBrowserCloseButtonTouched(BramelProgramBrowserViewController&) {
    hideProgramBrowserView();
}

void BramelSetListViewController::velocityViewBackgroundTouched(BramelVelocityViewController&) {
    hideVelocityView();
}

} // namespace vesk::bramel
