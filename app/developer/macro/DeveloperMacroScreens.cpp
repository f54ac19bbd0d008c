/*
 * Builds the pictured states of the developer macro and keyboard screens for the screen registry.
 * Each entry's factory creates a fresh DeveloperShot, whose constructor makes a plug-in instance
 * and whose loadView lays a 1024 x 768 root and picks the child screens by Shot. The macro
 * pictures start from one macro page in a navigation stack and push further screens that use that
 * page's editor. The assignment and quantized pictures first fill macro 0 with sample curves,
 * since the screens built after that read them.
 */
#include "app/developer/macro/DeveloperMacroScreens.h"

#include "app/developer/macro/BramelMockKeyboardViewController.h"
#include "app/developer/macro/MacroCurveTypes.h"
#include "app/developer/macro/PXMockMacroAssignedParameterViewController.h"
#include "app/developer/macro/PXMockMacroListViewController.h"
#include "app/developer/macro/PXMockMacroViewController.h"
#include "app/developer/macro/PXMockQuantizedMacroViewController.h"
#include "app/hosting/PXPindleFactory.h"

using namespace orvane::platform::ui;

namespace vesk::morv {

namespace {

// The name handed to the factory's create. If no instance comes back, every picture is just the
// grey root view.
constexpr const char* kShotInstrument = "BramelAPiano";

// Quantized is not a separate path: it builds the Assignments picture first and then lays the
// value editor over it.
enum class Shot { Page, List, Assignments, Quantized, Keyboard };

// Holds the instance the pictured screens point into, and the stack they sit in.
class DeveloperShot : public ViewController {
public:
    // The factory is shared by all shots, so it is filled only while it is empty; a later shot in
    // the same process finds the entries already there.
    explicit DeveloperShot(Shot shot) : shot_(shot) {
        PXPindleFactory& factory = PXPindleFactory::sharedInstance();
        if (factory.count() == 0) {
            PXPindleFactoryBuilder::preparePindleFactory(factory);
        }
        component_ = factory.create(kShotInstrument);
    }

    void loadView() override {
        auto root = std::make_shared<View>(Rect{0, 0, 1024, 768});
        root->setBackgroundColor(Color::white(0.7));
        setView(root);
        if (!component_) {
            return;
        }
        // The screens below take this as a plain reference or pointer into component_, so
        // component_ has to stay set while they are in use.
        AppPluginControllable& plugin = *component_->plugin;
        if (shot_ == Shot::Keyboard) {
            // The null engine means key presses send nothing, so the picture needs no running
            // audio.
            auto keyboard = std::make_shared<BramelMockKeyboardViewController>(component_.get(), nullptr);
            // Full preferred size at the left edge, centred vertically: a keyboard 200 high would
            // start at y = (768 - 200) / 2 = 284.
            keyboard->view()->setFrame({0, (768 - keyboard->preferredContentSize().height) / 2,
                                        keyboard->preferredContentSize().width,
                                        keyboard->preferredContentSize().height});
            addChild(keyboard);
            root->addSubview(keyboard->view());
            return;
        }
        // No audio output renders this instance, so the page gets a gate whose pauses stop
        // nothing.
        auto page = std::make_shared<PXMockMacroViewController>(&plugin, MacroEditGate::none());
        if (shot_ == Shot::Page) {
            plugin.macroController->setProgramName("Grand Hall");
        }
        auto navigation = std::make_shared<NavigationController>(page);
        navigation->view()->setFrame(root->bounds());
        addChild(navigation);
        root->addSubview(navigation->view());
        if (shot_ == Shot::List) {
            navigation->push(std::make_shared<PXMockMacroListViewController>(page->editor()));
        } else if (shot_ == Shot::Assignments || shot_ == Shot::Quantized) {
            // Has to come before the two screens below: it makes sure macro 0 exists, which the
            // assignments screen shows by index and the value editor takes by address.
            showEveryCurveType_(*page->editor());
            auto assignments =
                std::make_shared<PXMockMacroAssignedParameterViewController>(page->editor(), 0);
            navigation->push(assignments);
            if (shot_ == Shot::Quantized) {
                quantized_ = std::make_shared<PXMockQuantizedMacroViewController>(
                    kQuantizedParameter, &plugin.macroController->getControl(0), page->editor());
                quantizedNavigation_ = std::make_shared<NavigationController>(quantized_);
                // The navigation bar takes its height from the same frame, so it is added on top
                // of the editor's preferred height to leave the content its full size.
                const Size size{PXMockQuantizedMacroViewController::kPreferredWidth,
                                PXMockQuantizedMacroViewController::kPreferredHeight +
                                    NavigationController::kBarHeight};
                quantizedNavigation_->view()->setFrame(
                    {(1024 - size.width) / 2, 260, size.width, size.height});
                quantizedNavigation_->view()->layer().setBorderWidth(1);
                quantizedNavigation_->view()->layer().setBorderColor(Color::white(0.3));
                addChild(quantizedNavigation_);
                // Added after the main stack's view, so it lies over the assignments list.
                root->addSubview(quantizedNavigation_->view());
            }
        }
    }

private:
    // Must equal the quantized type plus one (2 + 1), because showEveryCurveType_ gives type t to
    // parameter t + 1. With another number appendQuantizedValue would find no quantized curve and
    // add nothing.
    static constexpr int kQuantizedParameter = 3;

    // Macro 0 drives one parameter with each curve type, and a quantized list of three values.
    static void showEveryCurveType_(MacroEditor& editor) {
        DeveloperController& macros = *editor.controller();
        if (macros.getNumControls() == 0) {
            editor.addMacro();
        }
        DeveloperMacro& macro = macros.getControl(0);
        // Types 0..7 go to parameters 1..8, with a low bound that rises by 0.1 per type and a
        // fixed high of 0.95. Type 0 spans 0..0.95 and type 7 spans 0.7..0.95, so the rows show
        // different ranges; the quantized type ignores both bounds.
        for (int type = 0; type <= macrocurves::kLastType; ++type) {
            const auto parameter = static_cast<std::int32_t>(type + 1);
            editor.chooseCurveType(macro, parameter, type, 0.1f * static_cast<float>(type), 0.95f);
        }
        for (const float value : {0.0f, 0.5f, 1.0f}) {
            editor.appendQuantizedValue(macro, kQuantizedParameter, value);
        }
    }

    Shot shot_;
    std::unique_ptr<AppPluginComponent> component_;
    std::shared_ptr<PXMockQuantizedMacroViewController> quantized_;
    std::shared_ptr<NavigationController> quantizedNavigation_;
};

} // namespace

// The inner factories capture shot by value because they run after this function has returned;
// only add itself holds the registry by reference, and it is used just here.
void RegisterDeveloperMacroScreens(ScreenRegistry& registry) {
    const auto add = [&registry](const char* name, Shot shot) {
        registry.add(
            {name, [shot](const ScreenEnvironment&) { return std::make_shared<DeveloperShot>(shot); }});
    };
    add("developer-macro-page", Shot::Page);
    add("developer-macro-list", Shot::List);
    add("developer-macro-assignments", Shot::Assignments);
    add("developer-macro-quantized", Shot::Quantized);
    add("developer-keyboard", Shot::Keyboard);
}

} // namespace vesk::morv
