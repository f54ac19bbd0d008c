#include "app/mainwindow/ProgramScreenScreens.h"

#include "app/mainwindow/BramelMasterFxTypeViewController.h"
#include "app/mainwindow/BramelOctaveViewController.h"
#include "app/mainwindow/BramelProgramViewController.h"
#include "effects/catalogue/AmbiFxLibrary.h"
#include "effects/catalogue/ModFxLibrary.h"

#include <algorithm>
#include <array>
#include <string>

using namespace orvane::platform::ui;

namespace vesk::bramel {

namespace {

const std::array<const char*, kBramelInstrumentCount> sm_names{"ap", "ep", "clav", "organ", "sample", "synth"};
const std::array<const char*, kBramelInstrumentCount> sm_programs{"Concert Grand", "Tine Classic", "Funky Clav",
                                                                   "Full Drawbars", "Warm Strings", "Soft Pad"};
const std::array<int, kBramelInstrumentCount> sm_categories{1, 2, 4, 3, 5, 7};

// One program of an instrument, as a program layer would show it.
class SampleLayer final : public ProgramScreenLayer {
public:
    explicit SampleLayer(int type) : m_type(static_cast<BramelInstrumentType>(type)) {
        m_program.Macro.Instrument = type;
        m_program.Program.ProgramName = sm_programs[static_cast<std::size_t>(type)];
        m_program.Program.CategoryID = sm_categories[static_cast<std::size_t>(type)];
    }
    BramelInstrumentType GetCurrentInstrument() const override { return m_type; }
    vesk::uilayer::TotalDescriptor GetCurrentProgramDescriptor() const override { return m_program; }
    std::int32_t BrowserProgramCount() const override { return 1; }
    vesk::uilayer::TotalDescriptor BrowserProgramDescriptor(std::int32_t) const override { return m_program; }
    std::int32_t FindBrowserProgramNamed(const std::string&) const override { return 0; }
    void LoadBrowserProgram(std::int32_t) override {}

private:
    BramelInstrumentType m_type;
    vesk::uilayer::TotalDescriptor m_program;
};

// A popover's content at its preferred size, centred on a dark page and scaled down to fit.
class PopoverShowcase final : public ViewController {
public:
    explicit PopoverShowcase(std::shared_ptr<ViewController> content) : m_content(std::move(content)) {}
    void loadView() override {
        auto v = std::make_shared<View>();
        v->setBackgroundColor(Color::rgb255(28, 30, 36));
        setView(v);
        addChild(m_content);
        const Size size = m_content->preferredContentSize();
        m_content->view()->setFrame(Rect(0, 0, size.width, size.height));
        v->addSubview(m_content->view());
        v->setLayoutHooks({}, [this] {
            const Rect safe = view()->safeAreaRect();
            const Rect b = m_content->view()->bounds();
            const double scale = std::min({1.0, safe.width() / b.width(), (safe.height() - 20) / b.height()});
            m_content->view()->setTransform(AffineTransform::scale(scale, scale));
            m_content->view()->setCenter({safe.midX(), safe.midY()});
        });
    }

private:
    std::shared_ptr<ViewController> m_content;
};

std::shared_ptr<ViewController> makeScreen(int type, bool flat) {
    auto screen = BramelProgramViewController::create();
    screen->setCurrentLayerIndex(0);
    screen->setIsFlat(flat);
    screen->setFirstProgramLayer(std::make_shared<SampleLayer>(type));
    screen->view();
    screen->startupProgramSectionViewAnimated(false);
    return screen;
}

std::shared_ptr<ViewController> makeTypeList(int mode) {
    static vesk::morv::ModFxLibrary mod;
    static vesk::morv::AmbiFxLibrary ambi;
    auto list = BramelMasterFxTypeViewController::create();
    list->setTitle(mode == 0 ? "Modulation Effect" : "Ambient Effect");
    list->setMode(mode);
    list->setLibrary(mode == 0 ? static_cast<vesk::morv::SampleLibrary*>(&mod) : &ambi);
    list->setFxIndex(mode == 0 ? 14 : 7);
    auto nav = std::make_shared<NavigationController>(list);
    const Size size = list->preferredContentSize();
    nav->setPreferredContentSize(Size(size.width, size.height + NavigationController::kBarHeight));
    return std::make_shared<PopoverShowcase>(nav);
}

}  // namespace

void RegisterProgramScreenScreens(ScreenRegistry& registry) {
    for (int type = 0; type < kBramelInstrumentCount; ++type)
        for (bool flat : {false, true})
            registry.add({std::string("program-screen-") + sm_names[static_cast<std::size_t>(type)] + (flat ? "-flat" : "-3d"),
                          [type, flat](const ScreenEnvironment&) { return makeScreen(type, flat); }});
    registry.add({"program-octave-popover", [](const ScreenEnvironment&) {
                      return std::make_shared<PopoverShowcase>(std::make_shared<BramelOctaveViewController>());
                  }});
    registry.add({"program-fx-type-list-modulation", [](const ScreenEnvironment&) { return makeTypeList(0); }});
    registry.add({"program-fx-type-list-ambience", [](const ScreenEnvironment&) { return makeTypeList(1); }});
}

}  // namespace vesk::bramel
