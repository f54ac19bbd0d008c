/*
 * Turns a screen entry into a picture and a JSON description of its views. buildScreen switches
 * the device to the wanted idiom, runs the entry's builder and puts the controller in a laid-out
 * window; renderScreen and viewTreeJson then both read that window. writeScreenCapture runs the
 * whole path and drops the animations before either reads it, so the two files show the same
 * state. The registry, the scratch folder and the device settings outlive a single capture.
 */
#include "platform/ui/ScreenCapture.h"

#include "platform/foundation/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clock.h"
#include "platform/ui/HeadlessHost.h"

#include <picojson.h>

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cxxabi.h>
#include <filesystem>
#include <fstream>
#include <typeinfo>

namespace orvane::platform::ui {

ScreenEnvironment ScreenEnvironment::forIdiom(UserInterfaceIdiom idiom) {
    ScreenEnvironment e;
    e.idiom = idiom;
    e.size = Device::screenSize(idiom);
    e.safeArea = Device::safeAreaInsets(idiom);
    e.scale = 2.0;
    return e;
}

// The static local makes the folder at the first call; later calls return the same path without
// touching the disk.
const std::filesystem::path& screenScratchFolder() {
    static const std::filesystem::path folder =
        foundation::Paths::makeProcessScratchDirectory("orvane-screens");
    return folder;
}

ScreenRegistry& ScreenRegistry::shared() {
    static ScreenRegistry registry;
    return registry;
}

// Also refuses an entry without a builder, which buildScreen would otherwise call. Adding can move
// the stored entries, so a pointer from an earlier find() must not be used afterwards.
bool ScreenRegistry::add(ScreenEntry entry) {
    if (entry.name.empty() || !entry.build || find(entry.name))
        return false;
    // The name becomes part of a file name in writeScreenCapture, so separators, dots and spaces
    // are refused. The ranges are spelled out so that the answer does not depend on the locale.
    const bool safe = std::all_of(entry.name.begin(), entry.name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    });
    if (!safe)
        return false;
    m_screens.push_back(std::move(entry));
    return true;
}

const ScreenEntry* ScreenRegistry::find(const std::string& name) const {
    for (auto& s : m_screens)
        if (s.name == name)
            return &s;
    return nullptr;
}

// Clears the view's layer and that layer's direct sublayers, then does the same for each subview,
// so layers a view added beside its subviews are settled too.
void finishAnimationsBelow(View& view) {
    view.layer().removeAllAnimations();
    for (const auto& sub : view.layer().sublayers())
        sub->removeAllAnimations();
    for (const auto& v : view.subviews())
        finishAnimationsBelow(*v);
}

std::shared_ptr<Window> makeScreenWindow(const ScreenEnvironment& env, std::shared_ptr<ViewController> root) {
    auto window = std::make_shared<Window>(Rect(0, 0, env.size.width, env.size.height));
    // The insets and the root controller go in before prepareForDisplay, so its layout already
    // works with both.
    window->setSafeAreaInsets(env.safeArea);
    window->setRootViewController(std::move(root));
    window->prepareForDisplay();
    return window;
}

BuiltScreen buildScreen(const ScreenEntry& entry, UserInterfaceIdiom idiom) {
    ensureGuiApplication();
    BuiltScreen s;
    s.environment = ScreenEnvironment::forIdiom(idiom);
    // Idiom and scale are set before the builder runs, because a builder may ask Device instead of
    // the environment it is given. They stay set after the return.
    Device::setIdiom(idiom);
    Device::setScale(s.environment.scale);
    s.controller = entry.build(s.environment);
    s.window = makeScreenWindow(s.environment, s.controller);
    return s;
}

QImage renderScreen(const BuiltScreen& screen) {
    return renderView(*screen.window, screen.environment.scale, Color{0, 0, 0, 1});
}

std::string viewClassName(const View& view) {
    // typeid on a reference to a polymorphic type gives the object's own class, so a subclass is
    // named and not View.
    const char* mangled = typeid(view).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    // The demangled name is allocated with malloc and belongs to the caller; free accepts the null
    // left by a failure.
    std::free(demangled);
    // Drop namespaces (and the anonymous one), keep template arguments out of the cut.
    const auto angle = name.find('<');
    // Searches backwards from the first '<', so a "::" inside template arguments is not taken:
    // "a::b::Cell<c::D>" gives "Cell<c::D>". Without a '<' the whole name is searched.
    const auto colon = name.rfind("::", angle);
    if (colon != std::string::npos)
        name = name.substr(colon + 2);
    return name;
}

namespace {

// Three decimals hide floating-point noise that would make equal trees differ: 10.33333 becomes
// 10.333.
double rounded(double v) {
    return std::round(v * 1000.0) / 1000.0;
}

picojson::value describe(const View& view, const View& root) {
    picojson::object o;
    o["class"] = picojson::value(viewClassName(view));
    // Each view's bounds are converted straight to the root, so frames at different depths can be
    // compared without adding up their parents' origins.
    const Rect f = view.convertRect(view.bounds(), &root);
    o["frame"] = picojson::value(
        picojson::array{picojson::value(rounded(f.minX())), picojson::value(rounded(f.minY())),
                        picojson::value(rounded(f.width())), picojson::value(rounded(f.height()))});
    o["hidden"] = picojson::value(view.isHidden());
    o["alpha"] = picojson::value(rounded(view.alpha()));
    // Text, tag and subviews are written only when there is something to tell, so a reader must
    // take a missing key as empty or zero.
    if (const std::string text = view.displayedText(); !text.empty())
        o["text"] = picojson::value(text);
    if (view.tag() != 0)
        o["tag"] = picojson::value(static_cast<double>(view.tag()));
    picojson::array subs;
    for (auto& sub : view.subviews())
        subs.push_back(describe(*sub, root));
    if (!subs.empty())
        o["subviews"] = picojson::value(std::move(subs));
    return picojson::value(std::move(o));
}

} // namespace

std::string viewTreeJson(const View& root) {
    return describe(root, root).serialize(true);
}

bool writeScreenCapture(const ScreenEntry& entry, UserInterfaceIdiom idiom, const std::string& folder,
                        std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot create " + folder + ": " + ec.message();
        return false;
    }
    const BuiltScreen screen = buildScreen(entry, idiom);
    // What a user sees once the screen has settled: every running animation at its end.
    finishAnimationsBelow(*screen.window);
    const std::filesystem::path base = std::filesystem::path(folder) / (entry.name + "-" + idiomName(idiom));
    const std::string png = base.string() + ".png";
    if (!savePng(renderScreen(screen), png)) {
        error = "cannot write " + png;
        return false;
    }
    const std::string json = base.string() + ".json";
    const std::string tmp = json + ".tmp";
    {
        // The JSON goes to a temporary name first, so a failed write does not damage a file from
        // an earlier run. The block closes the stream before the rename.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << viewTreeJson(*screen.window);
        // Flushing here brings out errors, such as a full disk, that buffered output would not
        // have shown yet.
        if (!out.flush()) {
            std::filesystem::remove(tmp, ec);
            error = "cannot write " + json;
            return false;
        }
    }
    std::filesystem::rename(tmp, json, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        error = "cannot write " + json;
        return false;
    }
    return true;
}

} // namespace orvane::platform::ui
