// Orvane Pro's window in a process of its own, as hosts that bridge plug-in windows run it: the plug-in
// runs here in a lilv host with an 8 KiB notify buffer, while orvane-lv2-ui-bridge loads the window
// through suil under Xvfb and talks to this process over pipes. The test clicks the window as a user
// would (xdotool, at places of the view tree the window writes) and checks what crossed the pipes.
#include <gtest/gtest.h>
#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>
#include <lv2/ui/ui.h>
#include <poll.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <map>
#include <optional>
#include <set>

#include "extension/lv2/OrvaneProLv2.h"
#include "extension/lv2/OrvaneProLv2Instance.h"
#include "extension/ui/OrvaneProMessages.h"
#include "tests/extension/lv2/Lv2Host.h"
#include "tests/extension/lv2/UiBridgeLink.h"
#include "tests/extension/lv2/XWindowRig.h"
#include "tests/support/TestServers.h"

namespace {

using namespace lv2test;
namespace bridge = lv2test::bridge;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Factory presets by number: an organ program.
constexpr int kOrganPreset = 20;
constexpr std::uint32_t kControlPort = 0, kNotifyPort = 1;
constexpr auto kWait = 60s;

// One view of a window's tree, with what a user would see of it.
struct ViewInfo {
    std::string cls, text;
    double x = 0, y = 0, w = 0, h = 0;
    bool shown = true;               // neither it nor a view around it is hidden
    std::vector<std::string> around; // classes of the views it lies in, outermost first
    bool in(const std::string& c) const { return std::find(around.begin(), around.end(), c) != around.end(); }
    double midX() const { return x + w / 2; }
    double midY() const { return y + h / 2; }
};

void flatten(const picojson::value& v, std::vector<std::string>& around, bool shown,
             std::vector<ViewInfo>& out) {
    if (!v.is<picojson::object>())
        return;
    const auto& o = v.get<picojson::object>();
    ViewInfo info;
    info.cls = o.count("class") ? o.at("class").to_str() : "";
    info.text = o.count("text") ? o.at("text").to_str() : "";
    if (o.count("frame") && o.at("frame").is<picojson::array>() &&
        o.at("frame").get<picojson::array>().size() == 4) {
        const auto& f = o.at("frame").get<picojson::array>();
        info.x = f[0].get<double>();
        info.y = f[1].get<double>();
        info.w = f[2].get<double>();
        info.h = f[3].get<double>();
    }
    info.shown = shown && !(o.count("hidden") && o.at("hidden").evaluate_as_boolean()) &&
                 !(o.count("alpha") && o.at("alpha").get<double>() <= 0.01);
    info.around = around;
    out.push_back(info);
    if (o.count("subviews") && o.at("subviews").is<picojson::array>()) {
        around.push_back(info.cls);
        for (const auto& sub : o.at("subviews").get<picojson::array>())
            flatten(sub, around, info.shown, out);
        around.pop_back();
    }
}

// The plug-ins of this process and one window process; window i talks to plug-in i.
class BridgeHost {
public:
    explicit BridgeHost(std::vector<Plugin*> plugins) : plugins_(std::move(plugins)) {
        eventTransfer_ = Plugin::map(LV2_ATOM__eventTransfer);
        patchSet_ = Plugin::map(LV2_PATCH__Set);
        patchProperty_ = Plugin::map(LV2_PATCH__property);
        sent.resize(plugins_.size());
        echoed.resize(plugins_.size());
        for (std::size_t i = 0; i < plugins_.size(); ++i) {
            plugins_[i]->onEvent = [this, i](const LV2_Atom& atom) {
                if (!wanted_.count(static_cast<std::uint32_t>(i)))
                    return;
                if (const LV2_URID key = setKey_(&atom))
                    echoed[i].insert(key);
                queue_(bridge::encode(bridge::Tag::Event, static_cast<std::uint32_t>(i), kNotifyPort,
                                      eventTransfer_, &atom,
                                      static_cast<std::uint32_t>(sizeof(LV2_Atom) + atom.size)));
            };
        }
    }
    ~BridgeHost() {
        for (Plugin* p : plugins_)
            p->onEvent = nullptr;
    }

    // Starts the window process on `display`; its output goes to `log`.
    bool start(const std::string& display, const fs::path& log) {
        log_ = log;
        // In sanitizer builds the leak check's walk of the window process's threads reads their
        // dynamic thread-local blocks, which this toolchain's leak checker misreads for threads of
        // modules loaded with dlopen (it stops with a fault): that process's check leaves
        // thread-local storage out, and so also ignores what the system's event and message
        // libraries keep per thread. The window module's own leaks are checked in this process.
        return link_.start(ORVANE_LV2_UI_BRIDGE, ORVANE_LV2_BUNDLE_DIR, log,
                           {{"DISPLAY", display}, {"LSAN_OPTIONS", childLeakOptions_(log.parent_path())}});
    }
    std::string log() const { return readFile(log_); }

    void open(std::uint32_t slot, const fs::path& frames) {
        wanted_.insert(slot);
        opened_.erase(slot);
        const std::string path = frames.string();
        queue_(bridge::encode(bridge::Tag::Open, slot, 0, 0, path.data(),
                              static_cast<std::uint32_t>(path.size())));
    }
    void close(std::uint32_t slot) {
        wanted_.erase(slot);
        closed_.erase(slot);
        queue_(bridge::encode(bridge::Tag::Close, slot));
    }
    void resize(std::uint32_t slot, int width, int height) {
        queue_(bridge::encode(bridge::Tag::Resize, slot, static_cast<std::uint32_t>(width),
                              static_cast<std::uint32_t>(height)));
    }
    std::optional<bool> opened(std::uint32_t slot) const {
        const auto it = opened_.find(slot);
        return it == opened_.end() ? std::nullopt : std::optional<bool>(it->second);
    }
    bool closed(std::uint32_t slot) const { return closed_.count(slot) != 0; }

    // Passes records both ways and runs every plug-in one block.
    void pump() {
        link_.receive([this](const bridge::Record& r) { handle_(r); });
        for (Plugin* p : plugins_)
            p->run(p->block());
        link_.flush();
    }
    // Pumps until `done` holds, the window process ends or `within` passes.
    template <typename Done> bool pumpUntil(Done done, std::chrono::seconds within = kWait) {
        for (const auto deadline = std::chrono::steady_clock::now() + within;
             std::chrono::steady_clock::now() < deadline;) {
            pump();
            if (done())
                return true;
            if (!running())
                return false;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    bool running() { return link_.running(); }
    // Tells the window process to quit; its exit status (-1 when it did not end within `within`).
    int quit(std::chrono::seconds within = kWait) { return link_.quit(within); }

    // Per window: object types and patch:Set properties it wrote to the control port; patch:Set
    // properties of the plug-in's notify port that were passed to it.
    struct Sent {
        std::vector<LV2_URID> types;
        std::set<LV2_URID> set;
    };
    std::vector<Sent> sent;
    std::vector<std::set<LV2_URID>> echoed;
    std::string failure;

private:
    static std::string childLeakOptions_(const fs::path& folder) {
        std::string options;
        const fs::path suppressions = folder / "lsan-window-process.txt";
        std::ofstream out(suppressions);
        if (const char* lsan = std::getenv("LSAN_OPTIONS")) {
            std::string rest(lsan);
            // Its suppressions are copied into the window process's own list.
            for (std::size_t at = 0; at <= rest.size();) {
                const std::size_t end = std::min(rest.find(':', at), rest.size());
                const std::string option = rest.substr(at, end - at);
                if (option.rfind("suppressions=", 0) == 0)
                    out << readFile(option.substr(13)) << "\n";
                else if (!option.empty())
                    options += option + ":";
                at = end + 1;
            }
        }
        out << "leak:libglib-2.0.so\nleak:libdbus-1.so\n";
        return options + "use_tls=0:suppressions=" + suppressions.string();
    }
    LV2_URID setKey_(const LV2_Atom* atom) const {
        if (atom->type != Plugin::map(LV2_ATOM__Object))
            return 0;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(atom);
        if (object->body.otype != patchSet_)
            return 0;
        const LV2_Atom* property = nullptr;
        lv2_atom_object_get(object, patchProperty_, &property, 0);
        return property != nullptr && property->type == Plugin::map(LV2_ATOM__URID)
                   ? reinterpret_cast<const LV2_Atom_URID*>(property)->body
                   : 0;
    }
    void handle_(const bridge::Record& r) {
        switch (r.header.tag) {
        case bridge::Tag::Write: {
            const std::uint32_t slot = r.header.a;
            const LV2_Atom* atom = bridge::wholeAtom(r);
            if (slot >= plugins_.size() || r.header.b != kControlPort || r.header.c != eventTransfer_ ||
                r.bytes.size() < sizeof(LV2_Atom_Object) || atom == nullptr)
                break;
            sent[slot].types.push_back(reinterpret_cast<const LV2_Atom_Object*>(atom)->body.otype);
            if (const LV2_URID key = setKey_(atom))
                sent[slot].set.insert(key);
            LV2_Atom_Forge& f = plugins_[slot]->forge();
            lv2_atom_forge_frame_time(&f, 0);
            lv2_atom_forge_write(&f, r.bytes.data(), static_cast<std::uint32_t>(r.bytes.size()));
            break;
        }
        case bridge::Tag::Opened:
            opened_[r.header.a] = r.header.b == 1;
            if (r.header.b != 1)
                failure = r.text();
            break;
        case bridge::Tag::Closed:
            closed_.insert(r.header.a);
            break;
        default:
            break;
        }
    }
    void queue_(const std::vector<std::uint8_t>& bytes) { link_.send(bytes); }

    std::vector<Plugin*> plugins_;
    LV2_URID eventTransfer_, patchSet_, patchProperty_;
    bridge::Link link_{[](const std::string& uri) { return Plugin::map(uri); }};
    fs::path log_;
    std::set<std::uint32_t> wanted_, closed_;
    std::map<std::uint32_t, bool> opened_;
};

// A window's tree as its views, with its X window.
struct Tree {
    long long window = 0;
    std::vector<ViewInfo> views;
    bool read(const fs::path& frames) {
        Frames f;
        if (!readFrames(frames, f))
            return false;
        window = f.window;
        views.clear();
        std::vector<std::string> around;
        flatten(f.tree, around, true, views);
        return true;
    }
    // The program section shows `name` (a label outside the browser's cells).
    bool showsProgram(const std::string& name) const {
        return std::any_of(views.begin(), views.end(), [&](const ViewInfo& v) {
            return v.shown && v.cls == "Label" && v.text == name && !v.in("ProgramCell") &&
                   !v.in("TableView");
        });
    }
    const ViewInfo* find(const std::function<bool(const ViewInfo&)>& match) const {
        for (const auto& v : views)
            if (v.shown && match(v))
                return &v;
        return nullptr;
    }
};

std::string currentName(Plugin& p) {
    auto* instance = static_cast<orvane::lv2::Instance*>(lilv_instance_get_handle(p.instance()));
    return instance->unit().programLayer()->GetCurrentProgramDescriptor().Program.ProgramName;
}

struct SuilRig {
    orvane::testing::TemporaryDirectory home;
    std::string display, why;
    // Why the rig is missing: a program not installed (the test is skipped), no X server (skipped, but
    // failed in CI); else a failure.
    bool notInstalled = false, noDisplay = false;
    Plugin a, b;
    std::unique_ptr<BridgeHost> host;

    static PluginOptions smallNotify() {
        PluginOptions o;
        o.notifyBytes = orvane::lv2ui::kMinimumNotifyBytes;
        return o;
    }
    SuilRig() : a(48000.0, 256, smallNotify()), b(48000.0, 256, smallNotify()) {
        for (const char* program : {"Xvfb", "xdotool"}) {
            if (!orvane::testing::installed(program)) {
                why = std::string(program) + " is not installed (scripts/debian-packages.txt lists it)";
                notInstalled = true;
                return;
            }
        }
        if (why = sharedDisplay(display); !why.empty()) {
            noDisplay = true;
            return;
        }
        if (!a.ok() || !b.ok()) {
            why = "the plug-in did not instantiate";
            return;
        }
        host = std::make_unique<BridgeHost>(std::vector<Plugin*>{&a, &b});
        if (!host->start(display, home.path() / "bridge.log"))
            why = "the window process did not start";
    }
    fs::path frames(const std::string& name) const { return home.path() / (name + ".json"); }
    // Pumps until window `frames` holds a tree for which `done` holds.
    bool until(const fs::path& frames, Tree& t, const std::function<bool(const Tree&)>& done,
               std::chrono::seconds within = kWait) {
        return host->pumpUntil([&] { return t.read(frames) && done(t); }, within);
    }
    bool click(const Tree& t, const ViewInfo& v) {
        return lv2test::click(display, t.window, v.midX(), v.midY());
    }
    // Pumps until the view `match` finds in window `frames` is inside the window and has come to rest (a
    // screen that slides in moves its views: the view must keep its frame over reads of the tree at least a
    // quarter of a second apart), then clicks it. A click at a frame read in the middle of a slide would
    // land where the view no longer is on a busy machine.
    bool clickAtRest(const fs::path& frames, Tree& t, const std::function<bool(const ViewInfo&)>& match,
                     std::chrono::seconds within = kWait) {
        std::optional<std::array<double, 4>> last;
        auto since = std::chrono::steady_clock::now();
        const ViewInfo* found = nullptr;
        const bool rested = host->pumpUntil(
            [&] {
                found = t.read(frames) ? t.find(match) : nullptr;
                if (found == nullptr || found->x < 0 || found->y < 0) {
                    last.reset();
                    return false;
                }
                const std::array<double, 4> frame{found->x, found->y, found->w, found->h};
                const auto now = std::chrono::steady_clock::now();
                if (!last || *last != frame) {
                    last = frame;
                    since = now;
                    return false;
                }
                return now - since >= 250ms;
            },
            within);
        return rested && found != nullptr && click(t, *found);
    }
};

// The rows a table of the window shows from its top, for a failure's message: "title | detail" each.
std::string tableRows(const Tree& t) {
    std::string rows;
    for (const auto& cell : t.views) {
        if (!cell.shown || cell.cls != "TableViewCell")
            continue;
        rows += "  y " + std::to_string(static_cast<int>(cell.y)) + ":";
        for (const auto& v : t.views)
            if (v.shown && v.cls == "Label" && v.in("TableViewCell") && v.y >= cell.y - 1 &&
                v.y + v.h <= cell.y + cell.h + 1 && v.x >= cell.x - 1 && v.x + v.w <= cell.x + cell.w + 1)
                rows += " \"" + v.text + "\" at (" + std::to_string(static_cast<int>(v.x)) + ", " +
                        std::to_string(static_cast<int>(v.y)) + ")";
        rows += "\n";
    }
    return rows;
}

} // namespace

// The window opens, shows its plug-in's program and closes three times in one window process; then two
// windows, each for its own plug-in, are open at once. In the first, a knob dragged with the mouse
// reaches the plug-in as patch:Set and its echo comes back; the program section opens the browser and a
// program clicked there is loaded by the plug-in, whose answer (through the 8 KiB notify buffer) the
// window shows, while the other window and its plug-in stay as they were; a new size given by the host
// is followed. In the second, whose plug-in
// plays an organ, the settings' "CC# Learn" opens the control-change screen at its third section.
TEST(SuilUi, TheWindowInAProcessOfItsOwnTalksToItsPluginOverPipes) {
    SuilRig rig;
    if (rig.notInstalled)
        GTEST_SKIP() << rig.why;
    if (rig.noDisplay)
        ORVANE_SERVER_MISSING() << rig.why;
    ASSERT_TRUE(rig.why.empty()) << rig.why;
    BridgeHost& host = *rig.host;
    const LV2_URID hello = Plugin::map(orvane::lv2ui::kHello);
    Tree t;

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const fs::path frames = rig.frames("round" + std::to_string(round));
        host.sent[0] = {};
        host.open(0, frames);
        ASSERT_TRUE(host.pumpUntil([&] { return host.opened(0).has_value(); })) << host.log();
        ASSERT_TRUE(*host.opened(0)) << host.failure << "\n" << host.log();
        const std::string name = currentName(rig.a);
        ASSERT_TRUE(rig.until(frames, t, [&](const Tree& tree) { return tree.showsProgram(name); }))
            << "the window did not show " << name << "\n"
            << host.log();
        EXPECT_NE(std::find(host.sent[0].types.begin(), host.sent[0].types.end(), hello),
                  host.sent[0].types.end());
        host.close(0);
        ASSERT_TRUE(host.pumpUntil([&] { return host.closed(0); })) << host.log();
    }

    ASSERT_TRUE(applyPreset(rig.b, kOrganPreset));
    const fs::path framesA = rig.frames("a"), framesB = rig.frames("b");
    host.open(0, framesA);
    host.open(1, framesB);
    ASSERT_TRUE(host.pumpUntil([&] {
        return host.opened(0).value_or(false) && host.opened(1).value_or(false);
    })) << host.failure
        << "\n"
        << host.log();
    const std::string organ = currentName(rig.b);
    Tree ta, tb;
    ASSERT_TRUE(rig.until(framesB, tb, [&](const Tree& tree) { return tree.showsProgram(organ); }))
        << host.log();
    const std::string first = currentName(rig.a);
    ASSERT_NE(first, organ);
    ASSERT_TRUE(rig.until(framesA, ta, [&](const Tree& tree) {
        return tree.showsProgram(first) &&
               tree.find([](const ViewInfo& v) { return v.cls == "PXSliderButton"; });
    })) << host.log();

    // The host makes the first window twice as wide: the screens keep their scale and move to its middle.
    {
        const ViewInfo* category =
            ta.find([](const ViewInfo& v) { return v.cls == "Label" && v.text == "Category"; });
        ASSERT_NE(category, nullptr);
        const double x = category->x, w = category->w;
        for (const auto& size : {std::pair{2048, 512.0}, std::pair{1024, 0.0}}) {
            const int width = size.first;
            const double shift = size.second;
            host.resize(0, width, 335);
            EXPECT_TRUE(rig.until(framesA, ta,
                                  [&](const Tree& tree) {
                                      const ViewInfo* moved = tree.find([](const ViewInfo& v) {
                                          return v.cls == "Label" && v.text == "Category";
                                      });
                                      return moved != nullptr && std::fabs(moved->x - (x + shift)) < 1 &&
                                             std::fabs(moved->w - w) < 1;
                                  }))
                << "the screens did not follow the width " << width;
        }
    }

    // A knob of the first window's panel, dragged up: patch:Set to the plug-in, and the echo back.
    {
        std::vector<const ViewInfo*> knobs;
        for (const auto& v : ta.views)
            if (v.shown && v.cls == "PXSliderButton")
                knobs.push_back(&v);
        ASSERT_FALSE(knobs.empty());
        const ViewInfo& knob = *knobs.back();
        host.sent[0] = {};
        host.echoed[0].clear();
        std::string command = "DISPLAY=" + rig.display + " xdotool mousemove --window " +
                              std::to_string(ta.window) + " " +
                              std::to_string(static_cast<int>(knob.midX())) + " " +
                              std::to_string(static_cast<int>(knob.midY())) + " mousedown 1 sleep 0.3";
        for (int i = 0; i < 15; ++i)
            command += " mousemove_relative -- 0 -6 sleep 0.06";
        command += " mouseup 1 >/dev/null 2>&1";
        std::thread drag([&] { EXPECT_EQ(std::system(command.c_str()), 0) << "xdotool failed"; });
        const bool echoed = host.pumpUntil([&] {
            for (const LV2_URID key : host.sent[0].set)
                if (host.echoed[0].count(key))
                    return true;
            return false;
        });
        drag.join();
        EXPECT_TRUE(echoed) << "no patch:Set from the window came back on the notify port ("
                            << host.sent[0].set.size() << " sent)";
    }

    // The program section opens the browser; a program other than the loaded one is clicked there.
    const ViewInfo* category =
        ta.find([](const ViewInfo& v) { return v.cls == "Label" && v.text == "Category"; });
    ASSERT_NE(category, nullptr);
    ASSERT_TRUE(rig.click(ta, *category)) << "xdotool failed";
    const ViewInfo* cell = nullptr;
    ASSERT_TRUE(rig.until(framesA, ta, [&](const Tree& tree) {
        cell = tree.find([&](const ViewInfo& v) {
            // A cell's program name: its wide, tall label below the category and provider line.
            return v.cls == "Label" && v.in("ProgramCell") && v.h > 24 && v.w > 60 && v.y + v.h <= 335 &&
                   !v.text.empty() && v.text != first && v.text != organ;
        });
        return cell != nullptr;
    })) << "the browser did not open";
    const std::string chosen = cell->text;
    // Clicked once the browser has come to rest.
    ASSERT_TRUE(rig.clickAtRest(framesA, ta,
                                [&](const ViewInfo& v) {
                                    return v.cls == "Label" && v.in("ProgramCell") && v.text == chosen &&
                                           v.y + v.h <= 335;
                                }))
        << chosen << " did not come to rest in the browser";
    ASSERT_TRUE(host.pumpUntil([&] { return currentName(rig.a) == chosen; })) << chosen << " was not loaded";
    EXPECT_TRUE(rig.until(framesA, ta, [&](const Tree& tree) { return tree.showsProgram(chosen); }))
        << "the window did not hear that " << chosen << " is loaded";
    EXPECT_TRUE(ta.find([](const ViewInfo& v) { return v.in("ProgramCell"); })) << "the browser closed";
    // The other window and its plug-in stay as they were.
    host.pumpUntil([] { return false; }, 2s);
    EXPECT_EQ(currentName(rig.b), organ);
    ASSERT_TRUE(tb.read(framesB));
    EXPECT_TRUE(tb.showsProgram(organ));
    EXPECT_FALSE(tb.showsProgram(chosen));

    // The second window's settings (the header's first button), then "CC# Learn": the control-change
    // screen opens scrolled to its third section, the organ's: its title stands at the top of the table, so
    // the first row shown is the organ's first.
    const ViewInfo* settings =
        tb.find([](const ViewInfo& v) { return v.cls == "Button" && v.y < 44 && v.x < 60; });
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(rig.click(tb, *settings));
    // "CC# Learn" is clicked once the settings have come to rest.
    ASSERT_TRUE(rig.clickAtRest(framesB, tb, [](const ViewInfo& v) {
        return v.text == "CC# Learn" && v.cls == "Button";
    })) << "the settings did not open";
    // The organ's first parameter, named as the plug-in names it to its window.
    std::string organFirst;
    {
        auto* instance = static_cast<orvane::lv2::Instance*>(lilv_instance_get_handle(rig.b.instance()));
        for (const auto& p : instance->unit().parameterTree()->allParameters()) {
            const auto address = static_cast<std::uint32_t>(p->address());
            if (address >> 16 != 3)
                continue;
            vesk::dspif::UIKnobInfo info;
            organFirst =
                instance->unit().programLayer()->getParameterKnobInfo(
                    static_cast<BramelInstrumentType>(3), static_cast<std::int32_t>(address & 0xFFFF), info)
                    ? info.name
                    : p->displayName();
            break;
        }
    }
    ASSERT_FALSE(organFirst.empty());
    // The table's top row, once the screen has opened.
    std::string top;
    const bool opened = rig.until(framesB, tb, [&](const Tree& tree) {
        const ViewInfo* table = tree.find([](const ViewInfo& v) { return v.cls == "TableView"; });
        if (table == nullptr)
            return false;
        const ViewInfo* first = nullptr;
        for (const auto& v : tree.views)
            if (v.shown && v.cls == "TableViewCell" && v.y + v.h > table->y + 1 &&
                (first == nullptr || v.y < first->y))
                first = &v;
        if (first == nullptr || first->y > table->y + 90)
            return false;
        const ViewInfo* title = tree.find([&](const ViewInfo& v) {
            return v.cls == "Label" && v.in("TableViewCell") && std::fabs(v.y - first->y) < 1 &&
                   v.x < first->x + first->w / 2;
        });
        top = title != nullptr ? title->text : "";
        return top == organFirst;
    });
    EXPECT_TRUE(opened) << "the control-change screen's top row is \"" << top << "\", not the organ's \""
                        << organFirst << "\"; the rows shown:\n"
                        << tableRows(tb);

    host.close(0);
    host.close(1);
    ASSERT_TRUE(host.pumpUntil([&] { return host.closed(0) && host.closed(1); })) << host.log();
    EXPECT_EQ(host.quit(), 0) << host.log();
}

namespace {

// The window's status line: a shown label in the header band (above the panels) whose text is `text`.
bool showsStatusLine(const Tree& t, const std::string& text) {
    return t.find([&](const ViewInfo& v) {
        return v.cls == "Label" && v.text == text && v.y + v.h <= 44 && v.x > 600;
    }) != nullptr;
}

// The labels that read like a status line, with where they stand, for a failure's message.
std::string statusLabels(const Tree& t) {
    std::string out;
    for (const auto& v : t.views)
        if (v.cls == "Label" && v.text.rfind("the saved state", 0) == 0)
            out += "  \"" + v.text + "\" at (" + std::to_string(v.x) + ", " + std::to_string(v.y) + ") " +
                   std::to_string(v.w) + " x " + std::to_string(v.h) + (v.shown ? "" : " hidden") + "\n";
    return out.empty() ? "  none\n" : out;
}

bool showsAnyStatusLine(const Tree& t) {
    return t.find([](const ViewInfo& v) {
        return v.cls == "Label" && v.text.rfind("the saved state was restored without", 0) == 0;
    }) != nullptr;
}

} // namespace

// A state that cannot be read whole: what was dropped is said in the window's status line, in the words
// of the host log's line, in the open window and in one opened later; a state read whole clears it.
TEST(SuilUi, AStateRestoredWithoutWhatItCouldNotReadSaysSoInTheWindowsStatusLine) {
    SuilRig rig;
    if (rig.notInstalled)
        GTEST_SKIP() << rig.why;
    if (rig.noDisplay)
        ORVANE_SERVER_MISSING() << rig.why;
    ASSERT_TRUE(rig.why.empty()) << rig.why;
    BridgeHost& host = *rig.host;
    auto* instance = static_cast<orvane::lv2::Instance*>(lilv_instance_get_handle(rig.a.instance()));
    const auto kernel = instance->unit().getKernelData();
    const auto global = instance->unit().getGlobalData();
    ASSERT_TRUE(kernel && global);
    const LV2_URID chunk = Plugin::map(LV2_ATOM__Chunk);
    const LV2_URID kernelKey = Plugin::map(orvane::lv2::kKernelDataUri);
    const LV2_URID globalKey = Plugin::map(orvane::lv2::kGlobalDataUri);
    const LV2_URID presetKey = Plugin::map(orvane::lv2::kFactoryPresetUri);
    const std::int32_t noPreset = 99999;
    const StoredState damaged = {{kernelKey, {std::string(kernel->size() / 2, '\x7f'), chunk}},
                                 {presetKey,
                                  {std::string(reinterpret_cast<const char*>(&noPreset), sizeof noPreset),
                                   Plugin::map(LV2_ATOM__Int)}}};
    const StoredState whole = {{kernelKey, {std::string(kernel->begin(), kernel->end()), chunk}},
                               {globalKey, {std::string(global->begin(), global->end()), chunk}}};
    // The line the plug-in writes where the host has no log.
    const std::string said = "the saved state was restored without factory preset 99999 (no such preset); "
                             "the saved program and its values "
                             "(not a readable state document)";
    Tree t;

    const fs::path frames = rig.frames("open");
    host.open(0, frames);
    ASSERT_TRUE(host.pumpUntil([&] { return host.opened(0).value_or(false); })) << host.failure << "\n"
                                                                                << host.log();
    const std::string name = currentName(rig.a);
    ASSERT_TRUE(rig.until(frames, t, [&](const Tree& tree) { return tree.showsProgram(name); }))
        << host.log();
    EXPECT_FALSE(showsAnyStatusLine(t));

    ASSERT_TRUE(restoreInto(rig.a, damaged));
    EXPECT_TRUE(rig.until(frames, t, [&](const Tree& tree) { return showsStatusLine(tree, said); }))
        << "the open window does not show \"" << said << "\"; it shows\n"
        << statusLabels(t) << host.log();
    host.close(0);
    ASSERT_TRUE(host.pumpUntil([&] { return host.closed(0); })) << host.log();

    const fs::path later = rig.frames("later");
    host.open(0, later);
    ASSERT_TRUE(host.pumpUntil([&] { return host.opened(0).value_or(false); })) << host.failure << "\n"
                                                                                << host.log();
    EXPECT_TRUE(rig.until(
        later, t, [&](const Tree& tree) { return tree.showsProgram(name) && showsStatusLine(tree, said); }))
        << "a window opened after the restore does not show the line; it shows\n"
        << statusLabels(t) << host.log();

    ASSERT_TRUE(restoreInto(rig.a, whole));
    EXPECT_TRUE(rig.until(later, t, [&](const Tree& tree) { return !showsAnyStatusLine(tree); }))
        << "a state read whole left the line in the window";

    host.close(0);
    ASSERT_TRUE(host.pumpUntil([&] { return host.closed(0); })) << host.log();
    EXPECT_EQ(host.quit(), 0) << host.log();
}
