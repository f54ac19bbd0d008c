// The principal controller, the main screen with its header and floor, the program section, the
// placeholder panels and the debug overlay.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "controls/BramelPalette.h"
#include "core/program/BramelProgramLayerTable.h"
#include "core/program/ProgramQuery.h"
#include "extension/audiounit/OrvaneAUv3Notifications.h"
#include "extension/ui/OrvaneProPanels.h"
#include "extension/ui/OrvaneProScreens.h"

namespace orvane::lv2ui {

using namespace orvane::platform::ui;
using vesk::uilayer::BramelProgramLayerTable;

namespace {
// The string is a local static so that it exists from the first call on, whether SetArtFolder or
// ArtNamed comes first. An empty string means that no folder was set.
std::string& artFolder() {
    static std::string folder;
    return folder;
}

std::shared_ptr<Label> makeLabel(const std::string& text, double size, const Rect& frame) {
    auto l = std::make_shared<Label>();
    l->setFrame(frame);
    l->setText(text);
    l->setFont(BramelFont::defaultFontOfSize(size));
    l->setTextColor(BramelColor::normalLabelColor());
    l->setBackgroundColor(Color::clear());
    return l;
}

// Width a text takes in a font (one line).
double textWidth(const std::string& text, double size) {
    // A throwaway label does the measuring, so the width follows the same font rules as the labels
    // on screen. The limits of 1e6 are there so that they don't cut the width short.
    Label l;
    l.setFont(BramelFont::defaultFontOfSize(size));
    l.setText(text);
    return l.sizeThatFits({1e6, 1e6}).width;
}
} // namespace

// Works for later ArtNamed calls; an image that a view already holds is not loaded again.
void SetArtFolder(const std::string& folder) {
    artFolder() = folder;
}

Image ArtNamed(const std::string& name) {
    if (!artFolder().empty()) {
        for (const auto& [suffix, scale] : {std::pair<const char*, double>{"@2x", 2.0}, {"", 1.0}}) {
            const std::filesystem::path p = std::filesystem::path(artFolder()) / (name + suffix + ".png");
            // The error_code form of the test reports a bad path as "not a file" instead of
            // throwing, so the search goes on to the next candidate.
            std::error_code ec;
            if (std::filesystem::is_regular_file(p, ec))
                return Image::fromFile(p.string(), scale);
        }
    }
    return Image::named(name);
}

// Fits the design into a view by the tighter of the two ratios and centres it across. A view three
// design widths wide and two design heights high gets scale 2, and x is half a design width. The
// height isn't letterboxed: designHeight tells how many design units fill the whole view height,
// so a view limited by its width gets a taller design.
DesignPlacement PlaceDesign(double width, double height) {
    const double s = std::min(width / kDesignWidth, height / kDesignHeight);
    DesignPlacement p{};
    p.scale = s;
    // Cut to a whole number so that the design's left edge doesn't start at a fraction of a unit.
    p.x = std::trunc(width / 2 - kDesignWidth / 2 * s);
    p.width = kDesignWidth * s;
    p.height = height;
    // A view without size has scale 0 and would divide by zero here; it gets the plain design
    // height, and the caller skips placing at that scale.
    p.designHeight = s > 0 ? height / s : kDesignHeight;
    return p;
}

namespace {
// A plain panel until the panel of its type is built: the type's name on a dark plate.
class PlaceholderPanel : public ViewController {
public:
    explicit PlaceholderPanel(std::int32_t type) : type_(type) {}
    void loadView() override {
        auto v = std::make_shared<View>();
        v->setBackgroundColor(Color::clear());
        auto plate = std::make_shared<View>();
        plate->setBackgroundColor(Color::white(0, 0.35));
        plate->layer().setCornerRadius(8);
        v->addSubview(plate);
        static const char* names[] = {"A.Piano", "E.Piano", "Clav", "Organ", "Multi", "Hybrid"};
        // Types 0 to 5 index the table above; the master effect's type has its own name, and other
        // numbers leave the plate without text.
        const std::string name = type_ >= 0 && type_ <= 5
                                     ? names[type_]
                                     : (type_ == kMasterEffectPanelType ? "Master Effect" : "");
        auto label = makeLabel(name, 24, {});
        label->setTextAlignment(TextAlignment::Center);
        label->setTextColor(BramelColor::dimmedLabelColor());
        plate->addSubview(label);
        // The hook lives in the view: it holds the view by a plain pointer.
        v->setLayoutHooks({}, [self = v.get(), plate, label] {
            const Rect b = self->bounds();
            plate->setFrame(b.insetBy(24, 24));
            // Measured from the plate's bounds, so the plate has to get its frame first.
            label->setFrame({0, 0, plate->bounds().width(), plate->bounds().height()});
        });
        setView(v);
    }

private:
    std::int32_t type_;
};
} // namespace

// The engine is part of the signature but is not used here, as the placeholder shows a name and
// edits nothing.
std::shared_ptr<ViewController> MakePlaceholderPanel(std::int32_t type, OrvaneProRemote&) {
    return std::make_shared<PlaceholderPanel>(type);
}

// ---- program section

void OrvaneAUProgramSectionViewController::loadView() {
    // The starting size is the one the main screen's layout gives the section, so the fixed frames
    // below are written for 560 by 80.
    auto v = std::make_shared<View>(Rect{0, 0, 560, 80});
    v->setBackgroundColor(Color::white(0, 0.5));
    v->setClipsToBounds(true);
    v->layer().setCornerRadius(6);
    // Framed here and not in layout_, so the blur covers the section as long as that keeps its 560
    // by 80 size.
    auto blur = std::make_shared<View>(v->bounds());
    blur->layer().setBackdropBlurRadius(12);
    blur->setBackgroundColor(Color::white(1, 0.08));
    v->addSubview(blur);
    programTitleLabel_ = makeLabel("Program", 18, {230, 9, 120, 36});
    // The title shrinks to its text because layout_ hangs the two arrows off its right edge.
    programTitleLabel_->sizeToFit();
    v->addSubview(programTitleLabel_);
    programNameLabel_ = makeLabel("", 30, {230, 35, 324, 36});
    programNameLabel_->setAdjustsFontSizeToFitWidth(true);
    // A long name may shrink from 30 points down to 9 before it no longer fits.
    programNameLabel_->setMinimumScaleFactor(0.3);
    v->addSubview(programNameLabel_);
    categoryTitle_ = makeLabel("Category", 18, {10, 9, 120, 36});
    categoryTitle_->sizeToFit();
    v->addSubview(categoryTitle_);
    // Lies over the labels and, after layout_, covers the whole section, so a tap nearly anywhere
    // opens the browser. The arrows are added later and therefore stand above it and get their own
    // taps.
    browseButton_ = std::make_shared<Button>();
    browseButton_->setBackgroundColor(Color::clear());
    v->addSubview(browseButton_);
    categoryNameButton_ = std::make_shared<Button>();
    categoryNameButton_->setFrame({14, 35, 210, 36});
    categoryNameButton_->setTitleFont(BramelFont::defaultFontOfSize(30));
    categoryNameButton_->setTitleColor(BramelColor::normalLabelColor());
    // Shown as a button but takes no touches, so a tap on the category reaches the browse button
    // below. The package name is treated the same way.
    categoryNameButton_->setUserInteractionEnabled(false);
    v->addSubview(categoryNameButton_);
    packageNameButton_ = std::make_shared<Button>();
    packageNameButton_->setFrame({230, 0, 324, 36});
    packageNameButton_->setTitleFont(BramelFont::defaultFontOfSize(14));
    packageNameButton_->setTitleColor(BramelColor::normalLabelColor());
    packageNameButton_->setUserInteractionEnabled(false);
    v->addSubview(packageNameButton_);
    incButton_ = std::make_shared<Button>();
    incButton_->setTitle("\u25B8");
    incButton_->setTitleFont(Font::named("Symbol", 30));
    incButton_->setTitleColor(Color::white(1, 0.9));
    v->addSubview(incButton_);
    decButton_ = std::make_shared<Button>();
    decButton_->setTitle("\u25C2");
    decButton_->setTitleFont(Font::named("Symbol", 30));
    decButton_->setTitleColor(Color::white(1, 0.8));
    v->addSubview(decButton_);
    incButton_->addTarget(
        this, [this](Control&, std::uint32_t) { shiftProgramNumber(+1); }, ControlEvent::TouchUpInside);
    decButton_->addTarget(
        this, [this](Control&, std::uint32_t) { shiftProgramNumber(-1); }, ControlEvent::TouchUpInside);
    v->setLayoutHooks([this] { layout_(); }, {});
    setView(v);
    // These observers last as long as the controller, not just while it is shown, so the outlets
    // keep following the program. Their handler uses a plain this, which is why the controller
    // itself owns them.
    if (engine_ != nullptr) {
        remoteObservers_ = std::make_unique<NotificationObservers>(engine_->center());
        remoteObservers_->add(OrvaneAUv3ExtensionNotificationProgramDidChange,
                              [this](const auto&) { refreshOutlets(); });
    }
    // Has to follow setView, since refreshOutlets returns at once while no view is loaded.
    refreshOutlets();
}

// Places the arrows before the package name, whose left limit is the right arrow's edge. It reads
// back frames it set itself, but the category's left edge and the package's right edge stay put,
// so running it again gives the same result.
void OrvaneAUProgramSectionViewController::layout_() {
    const Rect b = view()->bounds();
    browseButton_->setFrame(b);
    const double r = programTitleLabel_->frame().maxX();
    decButton_->setFrame({r + 10, b.minY(), 44, 44});
    incButton_->setFrame({r + 54, b.minY(), 44, 44});
    const Rect c = categoryNameButton_->frame();
    const double fitted = textWidth(categoryNameButton_->currentTitle(), 30);
    // The category is as wide as its text but stops 4 units before the program name. From x 14, a
    // text of 100 ends at 114; one of 300 would end at 314 and is held at 226, a width of 212.
    categoryNameButton_->setFrame(
        {c.minX(), c.minY(), std::min(programNameLabel_->frame().minX() - 4, c.minX() + fitted) - c.minX(),
         c.height()});
    const Rect p = packageNameButton_->frame();
    // The right edge, 554 from the frame set in loadView, is the fixed one; the name grows to the
    // left. A text 80 wide starts at 469, unless the right arrow reaches further.
    const double right = p.maxX();
    const double x =
        std::max(right - (textWidth(packageNameButton_->currentTitle(), 14) + 5), incButton_->frame().maxX());
    packageNameButton_->setFrame({x, p.minY(), right - x, p.height()});
}

// Fills the section from the current program and ends with a layout, since button widths depend on
// their titles. Without an engine it shows the descriptor it last had.
void OrvaneAUProgramSectionViewController::refreshOutlets() {
    if (!isViewLoaded())
        return;
    // Kept in a member because shiftProgramNumber looks up its starting point from this
    // descriptor.
    if (engine_ != nullptr)
        currentDescriptor_ = engine_->GetCurrentProgramDescriptor();
    const auto& d = currentDescriptor_;
    if (programNameLabel_->text() != d.Program.ProgramName)
        programNameLabel_->setText(d.Program.ProgramName);
    std::string category = BramelProgramLayerTable::GetCategoryName(d.Program.CategoryID, 1);
    // The table's dashes stand for no name; an empty text hides the button further down.
    if (category == "----")
        category.clear();
    std::string package = BramelProgramLayerTable::GetPackageName(d.Program.Package, 0);
    static const int hiddenIds[] = {1, 3, 4, 9, 10, 11, 12, 13, 15};
    if (package == "----" ||
        (d.Program.Package.CompanyID == 1 && std::find(std::begin(hiddenIds), std::end(hiddenIds),
                                                       d.Program.Package.PackageID) != std::end(hiddenIds))) {
        package.clear();
    }
    // Comes after the hiding rule on purpose: a user program shows this text even if its package
    // name was just cleared.
    if (d.Program.PresetType == vesk::uilayer::kPresetTypeUser)
        package = "User Program";
    for (auto& [button, text] :
         {std::pair{categoryNameButton_, category}, std::pair{packageNameButton_, package}}) {
        if (button->currentTitle() != text) {
            button->setTitle(text);
            view()->setNeedsLayout();
        }
        button->setHidden(text.empty());
    }
    layout_();
}

// Steps through the browser's filtered list, so the arrows follow the filter, and wraps at both
// ends. With 5 programs, +1 from 4 gives 5 and goes to 0; -1 from 0 gives -1 and goes to 4.
void OrvaneAUProgramSectionViewController::shiftProgramNumber(int step) {
    if (engine_ == nullptr)
        return;
    const auto* list = engine_->GetBrowserProgramFilter();
    const std::int32_t n = engine_->GetProgramCount(list);
    if (n <= 1)
        return;
    std::int32_t current = -1;
    const auto macro = currentDescriptor_.Macro;
    // The macro is tried first and the name after it. If neither is in the list, for instance
    // because the filter leaves the program out, counting starts at 0, so the right arrow loads
    // entry 1 and the left one the last.
    current = engine_->FindProgram(
        list, [macro](const vesk::uilayer::TotalDescriptor& d) { return d.Macro == macro; });
    if (current < 0)
        current = engine_->FindProgram(
            list, vesk::uilayer::ProgramNameQuery(currentDescriptor_.Program.ProgramName));
    if (current < 0)
        current = 0;
    std::int32_t target = current + step;
    if (target >= n)
        target = 0;
    if (target < 0)
        target = n - 1;
    // A step that comes back to the same entry loads nothing.
    if (target != current)
        engine_->LoadProgram(list, target);
}

// ---- main screen

OrvaneAUMainViewController::OrvaneAUMainViewController(OrvaneProRemote* engine, PanelFactory panels)
    : engine_(engine), factory_(panels ? std::move(panels) : PanelFactory(MakeOrvaneProPanel)) {}

// Asking for the child's view loads it if needed, so on return the outlets made in the child's
// loadView exist. This controller's own view must be set before the first call.
void OrvaneAUMainViewController::attach_(const std::shared_ptr<ViewController>& child) {
    addChild(child);
    view()->addSubview(child->view());
    child->view()->setUserInteractionEnabled(true);
}

// Accepts null. A view that was not loaded is left alone, since asking for it would load it just
// to remove it.
void OrvaneAUMainViewController::detach_(const std::shared_ptr<ViewController>& child) {
    if (!child)
        return;
    if (child->isViewLoaded())
        child->view()->removeFromSuperview();
    child->removeFromParent();
}

namespace {
class FloorController : public ViewController {
public:
    void loadView() override {
        auto v = std::make_shared<View>();
        v->setBackgroundColor(Color::clear());
        v->setClipsToBounds(true);
        auto floor = Layer::make();
        floor->setContents(ArtNamed("WoodFloor2D2"));
        v->layer().addSublayer(floor);
        auto shadow = GradientLayer::make();
        shadow->setColors(
            {Color::white(0, 0.95), Color::white(0, 0.2), Color::white(0, 0.8), Color::white(0, 0.95)});
        shadow->setLocations({0, 0.1, 0.4, 1});
        v->layer().addSublayer(shadow);
        v->setLayoutHooks({}, [self = v.get(), floor, shadow] {
            const Rect b = self->bounds();
            const Image& img = floor->contents();
            // Keeps the picture's proportions at full width: art of 1000 by 400 in a view 500 wide
            // becomes 200 high, and what hangs over is clipped. Art without width, as when none
            // was found, falls back to the view's own height.
            const double h =
                img.size().width > 0 ? b.width() * img.size().height / img.size().width : b.height();
            floor->setFrame({b.minX(), b.minY(), b.width(), h});
            shadow->setFrame({b.minX(), b.minY(), b.width(), h});
        });
        setView(v);
    }
};

class HeaderController : public ViewController {
public:
    void loadView() override {
        auto v = std::make_shared<View>();
        v->setBackgroundColor(Color::clear());
        settings = std::make_shared<Button>();
        settings->setImage(ArtNamed("header_button_settings"));
        effect = std::make_shared<Button>();
        effect->setImage(ArtNamed("header_button_effect"));
        v->addSubview(settings);
        v->addSubview(effect);
        v->setLayoutHooks({}, [this] {
            const Rect b = view()->bounds();
            // Half the button's 25 is 12.5, so rounding keeps the button on whole units: a middle
            // of 45 gives 32.5 and then 33.
            const double y = std::round(b.midY() - 12.5);
            settings->setFrame({b.minX() + 8, y, 25, 25});
            // 33 is the button's 25 plus the same margin of 8 as on the left.
            effect->setFrame({b.maxX() - 33, y, 25, 25});
        });
        setView(v);
    }
    // Null until loadView has run; the main screen reads them after attaching the header.
    std::shared_ptr<Button> settings, effect;
};
} // namespace

void OrvaneAUMainViewController::loadView() {
    auto v = std::make_shared<View>(Rect{0, 0, kDesignWidth, kDesignHeight});
    v->setBackgroundColor(Color::clear());
    // Must come before the first attach_, which adds each child's view to this one.
    setView(v);
    floor_ = std::make_shared<FloorController>();
    attach_(floor_);
    auto header = std::make_shared<HeaderController>();
    header_ = header;
    attach_(header_);
    // The header makes its buttons in loadView, which attach_ has just brought about; read any
    // earlier, these would be null. The browse button below depends on attaching the program
    // section in the same way.
    settingsButton_ = header->settings;
    effectButton_ = header->effect;
    settingsButton_->addTarget(
        this, [this](Control&, std::uint32_t) { settingsButtonPushed(); }, ControlEvent::TouchDown);
    effectButton_->addTarget(
        this, [this](Control&, std::uint32_t) { fxButtonPushed(); }, ControlEvent::TouchDown);
    programSection_ = std::make_shared<OrvaneAUProgramSectionViewController>(engine_);
    attach_(programSection_);
    programSection_->browseButton()->addTarget(
        this, [this](Control&, std::uint32_t) { browseButtonPushed(); }, ControlEvent::TouchDown);
    statusLine_ = makeLabel("", 11, {});
    statusLine_->setTextColor(Color::rgb255(255, 196, 92));
    statusLine_->setNumberOfLines(3);
    // The line lies over the header and must not catch touches meant for what is under it.
    statusLine_->setUserInteractionEnabled(false);
    v->addSubview(statusLine_);
    refreshStatusLine_();
    v->setLayoutHooks([this] { layout_(); }, {});
}

// Shows the engine's restore problem, or hides the line if there is none or no engine. It runs on
// load, at each showing and on the engine's notice.
void OrvaneAUMainViewController::refreshStatusLine_() {
    if (!statusLine_)
        return;
    const std::string text = engine_ != nullptr ? engine_->restoreProblem() : std::string();
    if (statusLine_->text() != text)
        statusLine_->setText(text);
    statusLine_->setHidden(text.empty());
}

// Program changes are followed while the screen is shown; each showing brings panels and the master
// effect's slide-in up to date.
void OrvaneAUMainViewController::viewWillAppear(bool) {
    if (engine_ != nullptr) {
        // Replaces any earlier set, so a second showing doesn't leave two handlers for one notice.
        remoteObservers_ = std::make_unique<NotificationObservers>(engine_->center());
        remoteObservers_->add(OrvaneAUv3ExtensionNotificationProgramDidChange,
                              [this](const auto&) { programDidChange(); });
        remoteObservers_->add(kRestoreProblemDidChange, [this](const auto&) { refreshStatusLine_(); });
    }
    // A panel made now appears with this screen's children.
    refreshUI();
    refreshStatusLine_();
}

void OrvaneAUMainViewController::viewWillDisappear(bool) {
    // While hidden the screen hears no notices; viewWillAppear makes up for it by refreshing
    // everything.
    remoteObservers_.reset();
}

void OrvaneAUMainViewController::refreshUI() {
    programDidChange();
    updateMasterEffectPanel();
}

// Brings the instrument panels in line with the current program: panels of other types are taken
// down, and one of the right type is made if its slot is empty. A change between two programs of
// the same type keeps the panel.
void OrvaneAUMainViewController::programDidChange() {
    if (engine_ == nullptr)
        return;
    instrumentType_ = engine_->GetCurrentProgramDescriptor().Macro.Instrument;
    for (std::int32_t type = 0; type < 6; ++type) {
        auto& p = panels_[static_cast<std::size_t>(type)];
        if (type != instrumentType_ && p) {
            // The slot is emptied before the panel is taken down, so a layout that runs meanwhile
            // doesn't find the leaving panel.
            auto gone = std::move(p);
            p.reset();
            // A panel closes its popover while it is still in the window, and hears no more notices; it
            // hears its disappearance as it leaves.
            if (auto* flat = dynamic_cast<OrvaneAUFlatPanelViewController*>(gone.get()))
                flat->releaseOutlets();
            detach_(gone);
        }
    }
    // A type outside 0 to 5 gets no panel. If the factory returns null the slot stays empty, and
    // the next change tries again.
    if (instrumentType_ >= 0 && instrumentType_ < 6 && !panels_[static_cast<std::size_t>(instrumentType_)]) {
        auto panel = factory_(instrumentType_, *engine_);
        if (panel) {
            panels_[static_cast<std::size_t>(instrumentType_)] = panel;
            // Shown at once when this screen is (else with it).
            attach_(panel);
        }
    }
    view()->setNeedsLayout();
    // Laid out at once when the screen is in a parent view; otherwise the request above waits for
    // the next layout.
    if (view()->superview() != nullptr)
        layout_();
}

// Sets the stacking as well as the frames. Children are attached at different times, so their
// order is restored on each pass.
void OrvaneAUMainViewController::layout_() {
    const Rect b = view()->bounds();
    const Rect content{b.minX(), b.minY() + kHeaderHeight, b.width(), b.height() - kHeaderHeight};
    std::vector<std::shared_ptr<ViewController>> order{floor_};
    for (auto& p : panels_)
        order.push_back(p);
    order.insert(order.end(), {header_, programSection_, masterFx_, programBrowser_});
    // Each view is brought to the front in turn, so the last one ends on top: floor, panels,
    // header, program section, master effect, browser. Empty slots are skipped.
    for (auto& c : order) {
        if (c && c->isViewLoaded())
            view()->bringSubviewToFront(*c->view());
        // The status line stands in the header, under the master effect's panel and the browser.
        if (c == header_ && statusLine_)
            view()->bringSubviewToFront(*statusLine_);
    }
    if (floor_)
        floor_->view()->setFrame(content);
    for (auto& p : panels_)
        if (p && p->isViewLoaded())
            p->view()->setFrame(content);
    if (header_)
        header_->view()->setFrame({b.minX(), b.minY(), b.width(), kHeaderHeight});
    // Between the program section and the effect button.
    if (statusLine_)
        statusLine_->setFrame({b.minX() + 630, b.minY() + 2, b.width() - 630 - 44, kHeaderHeight - 4});
    if (programSection_)
        programSection_->view()->setFrame({b.minX() + 60, b.minY() + 5, 560, 80});
    // While the panel slides in, its position belongs to the animation, and setting the frame here
    // would disturb it. The animation's completion sets the final frame.
    if (masterFx_ && masterFx_->isViewLoaded() && !masterFx_->view()->layer().animationForKey("position"))
        masterFx_->view()->setFrame({b.minX() + b.width() - 380, b.minY() + 5, 320, 150});
    if (programBrowser_ && programBrowser_->isViewLoaded())
        programBrowser_->view()->setFrame(b);
}

void OrvaneAUMainViewController::fxButtonPushed() {
    masterFxPanelPresented_ = !masterFxPanelPresented_;
    updateMasterEffectPanel();
}

// Brings the panel to what masterFxPanelPresented_ asks for. The panel is made when first wanted,
// slides in, and is dropped after its fade-out, so it doesn't exist while closed. Being called at
// each showing, it also replays the slide-in for an open panel.
void OrvaneAUMainViewController::updateMasterEffectPanel() {
    if (masterFxPanelPresented_ && !masterFx_ && engine_ != nullptr) {
        masterFx_ = factory_(kMasterEffectPanelType, *engine_);
        if (masterFx_) {
            // Shown at once when this screen is (else with it).
            attach_(masterFx_);
        }
    }
    if (!masterFx_ || !masterFx_->isViewLoaded())
        return;
    const Rect b = view()->bounds();
    // The same place as in layout_; the two have to be changed together.
    const Rect frame{b.minX() + b.width() - 380, b.minY() + 5, 320, 150};
    auto panel = masterFx_->view();
    // The animation may end after the screen is gone. The weak pointer is tested before the
    // completion touches this.
    std::weak_ptr<ViewController> alive = weak_from_this();
    auto done = [this, alive, frame](bool) {
        if (alive.expired())
            return;
        // Asks for the state at the end of the animation, not at its start. If the button is
        // pushed again during the fade-out, the fade's completion finds the panel wanted and makes
        // it fully visible instead of removing it.
        if (masterFxPanelPresented_) {
            if (masterFx_ && masterFx_->isViewLoaded()) {
                masterFx_->view()->setAlpha(1);
                masterFx_->view()->setFrame(frame);
            }
        } else if (masterFx_) {
            auto gone = std::move(masterFx_);
            masterFx_.reset();
            detach_(gone);
        }
    };
    if (masterFxPanelPresented_) {
        panel->setAlpha(0);
        // Start of the slide-in: transparent and 32 above its place. This has to be set before the
        // animation, which moves on from here.
        panel->setFrame(frame.offsetBy(0, -32));
        View::animate(
            0.4,
            [panel, frame] {
                panel->setAlpha(1);
                panel->setFrame(frame);
            },
            done);
    } else {
        panel->setAlpha(1);
        panel->setFrame(frame);
        View::animate(
            0.3, [panel] { panel->setAlpha(0); }, done);
    }
    // Puts a newly attached panel into its place in the stacking, under the browser.
    layout_();
}

// Opens the browser above everything else, fading in from 32 higher up. A push while it is open
// does nothing.
void OrvaneAUMainViewController::browseButtonPushed() {
    if (programBrowser_)
        return;
    programBrowser_ = std::make_shared<OrvaneAUProgramBrowserViewController>(engine_);
    programBrowser_->setDelegate(this);
    attach_(programBrowser_);
    const Rect b = view()->bounds();
    auto bv = programBrowser_->view();
    bv->setAlpha(0);
    bv->setFrame(b.offsetBy(0, -32));
    View::animate(0.3, [bv, b] {
        bv->setAlpha(1);
        bv->setFrame(b);
    });
    programBrowser_->updateProgramSelection();
    layout_();
}

void OrvaneAUMainViewController::dismissProgramBrowser(OrvaneAUProgramBrowserViewController&) {
    if (!programBrowser_)
        return;
    // The member is emptied at once, so the browser can be opened anew while the old one still
    // fades.
    auto gone = std::move(programBrowser_);
    programBrowser_.reset();
    // A fading browser should no longer react to notices.
    gone->stopObserving();
    if (gone->isViewLoaded()) {
        auto bv = gone->view();
        std::weak_ptr<ViewController> alive = weak_from_this();
        View::animate(
            0.2, [bv] { bv->setAlpha(0); },
            [this, alive, gone](bool) {
                if (!alive.expired())
                    detach_(gone);
            });
    } else {
        detach_(gone);
    }
}

void OrvaneAUMainViewController::settingsButtonPushed() {
    // The popover is held weakly, so one that closed by itself is not kept. If it is still
    // presented, the push closes it; if it exists but is no longer presented, a new one is made.
    if (auto open = settingsViewController_.lock()) {
        if (open->presentingViewController() != nullptr) {
            open->presentingViewController()->dismiss(true);
            return;
        }
    }
    auto page = std::make_shared<OrvaneAUGlobalSettingsViewController>(engine_);
    auto nav = std::make_shared<NavigationController>(page);
    nav->setModalPresentationStyle(PresentationStyle::Popover);
    // The page's size is below the navigation bar.
    nav->setPreferredContentSize({page->preferredContentSize().width,
                                  page->preferredContentSize().height + NavigationController::kBarHeight});
    auto& pop = nav->popoverPresentation();
    pop.permittedArrowDirections = ArrowDirection::Up;
    pop.sourceView = settingsButton_;
    pop.sourceRect = settingsButton_->bounds();
    pop.backgroundColor = BramelColor::backgroundColor();
    // Remembered if it was really presented; otherwise the next push would find a popover that
    // isn't there.
    if (present(nav, true))
        settingsViewController_ = nav;
}

// ---- principal controller

OrvaneAudioUnitViewController::OrvaneAudioUnitViewController(OrvaneProRemote* engine, PanelFactory panels,
                                                             bool debugOverlay,
                                                             std::vector<std::string> identity)
    : engine_(engine), factory_(std::move(panels)), debugOverlay_(debugOverlay),
      identity_(std::move(identity)) {}

void OrvaneAudioUnitViewController::loadView() {
    auto v = std::make_shared<View>(Rect{0, 0, kDesignWidth, kDesignHeight});
    v->setBackgroundColor(Color::white(0, 1));
    setView(v);
    const Color grey = Color::rgb255(10, 10, 10);
    headerBackgroundLayer_ = GradientLayer::make();
    // Ends in the grey with which the content gradient begins, so the two meet without a visible
    // edge.
    headerBackgroundLayer_->setColors({BramelColor::backgroundColorWithAlpha(1.0), grey});
    v->layer().addSublayer(headerBackgroundLayer_);
    contentBackgroundLayer_ = GradientLayer::make();
    contentBackgroundLayer_->setColors({grey, BramelColor::backgroundColorWithAlpha(1.0)});
    v->layer().addSublayer(contentBackgroundLayer_);
    // An empty factory may be passed on; the main screen puts MakeOrvaneProPanel in its place.
    mainVc_ = std::make_shared<OrvaneAUMainViewController>(engine_, factory_);
    addChild(mainVc_);
    v->addSubview(mainVc_->view());
    if (debugOverlay_) {
        debugVc_ = std::make_shared<OrvaneAUDebugInfoViewController>(engine_, identity_);
        addChild(debugVc_);
        // Added after the main screen's view, so the overlay lies on top of it.
        v->addSubview(debugVc_->view());
    }
    v->setLayoutHooks([this] { layout_(); }, {});
}

// The two backgrounds fill the real view, while the main screen is laid out in design units and
// scaled as a whole.
void OrvaneAudioUnitViewController::layout_() {
    const Rect b = view()->bounds();
    headerBackgroundLayer_->setFrame({b.minX(), b.minY(), b.width(), kHeaderHeight});
    contentBackgroundLayer_->setFrame(
        {b.minX(), b.minY() + kHeaderHeight, b.width(), b.height() - kHeaderHeight});
    const DesignPlacement p = PlaceDesign(b.width(), b.height());
    if (p.scale > 0) {
        auto mv = mainVc_->view();
        // The transform goes back to identity before the frame is set, since a frame set under the
        // old scale would give the wrong bounds.
        mv->setTransform(AffineTransform{});
        mv->setFrame({0, 0, kDesignWidth, p.designHeight});
        mv->setTransform(AffineTransform::scale(p.scale, p.scale));
        // Scaling works around the centre, so the view is placed by its centre. Its design height
        // times the scale is the full height, hence half of p.height.
        mv->setCenter({b.minX() + p.x + p.width / 2, b.minY() + p.height / 2});
        // Lays out the children in the same pass, as the design height may have changed with the
        // window.
        mv->layoutNow();
    }
    if (debugVc_)
        debugVc_->view()->setFrame(b);
}

} // namespace orvane::lv2ui
