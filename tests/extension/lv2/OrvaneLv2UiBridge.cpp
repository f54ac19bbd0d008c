// orvane-lv2-ui-bridge: a window process for the tests, as hosts that run plug-in windows apart from the
// plug-in have: it finds the plug-in's X11 UI with lilv, loads it through suil into X windows of its own
// and turns every open window's idle interface 30 times a second (a pace hosts commonly keep), while the
// plug-in itself runs in the test's process. Records are handled as they come; with no window open the
// process sleeps until one comes. The two talk over pipes (UiBridgeWire.h): the windows' port writes go to
// the test, the plug-ins' port events come back, and URIDs are asked of the test, so both sides share one
// map.
//
// orvane-lv2-ui-bridge BUNDLE-DIR IN-FD OUT-FD: exits 0 once told to quit (or at the end of its input)
// with every window closed, 2 on bad arguments, 3 when the plug-in or its UI cannot be had.
#include <X11/Xlib.h>
#include <lilv/lilv.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <poll.h>
#include <suil/suil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "tests/extension/lv2/UiBridgeWire.h"

namespace {

using namespace lv2test::bridge;

constexpr const char* kPluginUri = "urn:orvane:pro";
constexpr int kWidth = 1024, kHeight = 335, kRowHeight = 400;
constexpr std::chrono::nanoseconds kIdlePeriod = std::chrono::nanoseconds(std::chrono::seconds(1)) / 30;

struct Bridge;

// One window: an X window of ours as the UI's parent, and the suil instance inside it.
struct UiWindow {
    Bridge* bridge = nullptr;
    std::uint32_t slot = 0;
    ::Window parent = 0;
    SuilInstance* instance = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    LV2UI_Resize resize{};
};

struct Bridge {
    int in = -1, out = -1;
    Reader reader;
    std::deque<Record> pending; // records that came while a URID was awaited
    std::map<std::string, LV2_URID> cache;
    LV2_URID_Map map{
        this, [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<Bridge*>(h)->mapUri(uri); }};
    Display* display = nullptr;
    SuilHost* host = nullptr;
    std::string uiUri, uiTypeUri, uiBundle, uiBinary;
    std::map<std::uint32_t, std::unique_ptr<UiWindow>> windows;
    bool running = true;

    void send(const std::vector<std::uint8_t>& bytes) {
        if (!writeAll(out, bytes))
            running = false;
    }

    // The host's URID for `uri` (asked once; other records that arrive meanwhile wait their turn).
    LV2_URID mapUri(const char* uri) {
        if (const auto it = cache.find(uri); it != cache.end())
            return it->second;
        send(encode(Tag::Map, 0, 0, 0, uri, static_cast<std::uint32_t>(std::strlen(uri))));
        for (;;) {
            Record r;
            while (reader.next(r)) {
                if (r.header.tag == Tag::MapAnswer)
                    return cache[uri] = r.header.a;
                pending.push_back(std::move(r));
            }
            if (!reader.fill(in)) {
                running = false;
                return 0;
            }
        }
    }

    // Finds the plug-in's UI that an X11 container can hold.
    bool findUi(const std::string& bundleDir) {
        LilvWorld* world = lilv_world_new();
        const std::string bundleUri = "file://" + bundleDir + "/";
        LilvNode* bundle = lilv_new_uri(world, bundleUri.c_str());
        lilv_world_load_bundle(world, bundle);
        LilvNode* pluginUri = lilv_new_uri(world, kPluginUri);
        LilvNode* x11 = lilv_new_uri(world, LV2_UI__X11UI);
        const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), pluginUri);
        if (plugin != nullptr) {
            LilvUIs* uis = lilv_plugin_get_uis(plugin);
            LILV_FOREACH(uis, i, uis) {
                const LilvUI* ui = lilv_uis_get(uis, i);
                const LilvNode* type = nullptr;
                if (!lilv_ui_is_supported(ui, suil_ui_supported, x11, &type))
                    continue;
                lilv_world_load_resource(world, lilv_ui_get_uri(ui));
                uiUri = lilv_node_as_uri(lilv_ui_get_uri(ui));
                uiTypeUri = lilv_node_as_uri(type);
                char* b = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_bundle_uri(ui)), nullptr);
                char* m = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
                uiBundle = b;
                uiBinary = m;
                lilv_free(b);
                lilv_free(m);
                break;
            }
            lilv_uis_free(uis);
        }
        lilv_node_free(x11);
        lilv_node_free(pluginUri);
        lilv_node_free(bundle);
        lilv_world_free(world);
        return !uiUri.empty();
    }

    void open(std::uint32_t slot, const std::string& frames) {
        if (windows.count(slot) != 0)
            close(slot);
        auto w = std::make_unique<UiWindow>();
        w->bridge = this;
        w->slot = slot;
        // Windows side by side would cover each other: each slot has a row of the screen.
        w->parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0,
                                        static_cast<int>(slot) * kRowHeight, kWidth, kHeight, 0, 0, 0);
        XMapWindow(display, w->parent);
        XSync(display, False);
        w->resize.handle = w.get();
        w->resize.ui_resize = [](LV2UI_Feature_Handle h, int width, int height) {
            auto* self = static_cast<UiWindow*>(h);
            XResizeWindow(self->bridge->display, self->parent, static_cast<unsigned>(width),
                          static_cast<unsigned>(height));
            return 0;
        };
        LV2_Feature mapFeature{LV2_URID__map, &map};
        LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(w->parent)};
        LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
        LV2_Feature resizeFeature{LV2_UI__resize, &w->resize};
        const LV2_Feature* features[] = {&mapFeature, &parentFeature, &idleFeature, &resizeFeature, nullptr};
        if (frames.empty())
            ::unsetenv("ORVANE_UI_FRAMES");
        else
            ::setenv("ORVANE_UI_FRAMES", frames.c_str(), 1);
        w->instance = suil_instance_new(host, w.get(), LV2_UI__X11UI, kPluginUri, uiUri.c_str(),
                                        uiTypeUri.c_str(), uiBundle.c_str(), uiBinary.c_str(), features);
        ::unsetenv("ORVANE_UI_FRAMES");
        if (w->instance == nullptr) {
            const std::string why = "suil could not instantiate " + uiUri;
            send(encode(Tag::Opened, slot, 0, 0, why.data(), static_cast<std::uint32_t>(why.size())));
            XDestroyWindow(display, w->parent);
            return;
        }
        w->idle = static_cast<const LV2UI_Idle_Interface*>(
            suil_instance_extension_data(w->instance, LV2_UI__idleInterface));
        send(encode(Tag::Opened, slot, 1));
        windows[slot] = std::move(w);
    }

    // The host's window takes a new size, and the UI is told through the resize interface it offers.
    void resize(std::uint32_t slot, int width, int height) {
        const auto it = windows.find(slot);
        if (it == windows.end())
            return;
        XResizeWindow(display, it->second->parent, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
        XSync(display, False);
        const auto* r = static_cast<const LV2UI_Resize*>(
            suil_instance_extension_data(it->second->instance, LV2_UI__resize));
        if (r != nullptr)
            r->ui_resize(suil_instance_get_handle(it->second->instance), width, height);
    }

    void close(std::uint32_t slot) {
        const auto it = windows.find(slot);
        if (it == windows.end())
            return;
        suil_instance_free(it->second->instance);
        XDestroyWindow(display, it->second->parent);
        XSync(display, False);
        windows.erase(it);
        send(encode(Tag::Closed, slot));
    }

    void handle(const Record& r) {
        switch (r.header.tag) {
        case Tag::Event:
            if (const auto it = windows.find(r.header.a); it != windows.end())
                suil_instance_port_event(it->second->instance, r.header.b, r.header.size, r.header.c,
                                         r.bytes.data());
            break;
        case Tag::Open:
            open(r.header.a, r.text());
            break;
        case Tag::Close:
            close(r.header.a);
            break;
        case Tag::Resize:
            resize(r.header.a, static_cast<int>(r.header.b), static_cast<int>(r.header.c));
            break;
        case Tag::Quit:
            running = false;
            break;
        default:
            break;
        }
    }

    void loop() {
        using Clock = std::chrono::steady_clock;
        auto nextIdle = Clock::now();
        while (running) {
            timespec wait{};
            const timespec* timeout = nullptr;
            if (!windows.empty()) {
                const auto left = std::max(nextIdle - Clock::now(), Clock::duration::zero());
                wait.tv_sec =
                    static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(left).count());
                wait.tv_nsec = static_cast<long>((left - std::chrono::seconds(wait.tv_sec)) /
                                                 std::chrono::nanoseconds(1));
                timeout = &wait;
            }
            pollfd p{in, POLLIN, 0};
            if (::ppoll(&p, 1, timeout, nullptr) > 0 && !reader.fill(in))
                break;
            Record r;
            while (reader.next(r))
                pending.push_back(std::move(r));
            while (running && !pending.empty()) {
                const Record next = std::move(pending.front());
                pending.pop_front();
                handle(next);
            }
            const auto now = Clock::now();
            if (windows.empty() || now < nextIdle)
                continue;
            // The next call keeps the pace; after a stall (or with no window before) it starts afresh.
            nextIdle += kIdlePeriod;
            if (nextIdle <= now)
                nextIdle = now + kIdlePeriod;
            for (auto& [slot, w] : windows)
                if (w->idle != nullptr)
                    w->idle->idle(suil_instance_get_handle(w->instance));
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
            }
        }
        while (!windows.empty())
            close(windows.begin()->first);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: orvane-lv2-ui-bridge BUNDLE-DIR IN-FD OUT-FD\n");
        return 2;
    }
    Bridge b;
    b.in = std::atoi(argv[2]);
    b.out = std::atoi(argv[3]);
    if (!b.findUi(argv[1])) {
        std::fprintf(stderr, "orvane-lv2-ui-bridge: no X11 UI of %s in %s\n", kPluginUri, argv[1]);
        return 3;
    }
    b.display = XOpenDisplay(nullptr);
    if (b.display == nullptr) {
        std::fprintf(stderr, "orvane-lv2-ui-bridge: cannot open the X display\n");
        return 3;
    }
    b.host = suil_host_new(
        [](SuilController c, std::uint32_t port, std::uint32_t size, std::uint32_t protocol,
           const void* buffer) {
            auto* w = static_cast<UiWindow*>(c);
            w->bridge->send(encode(Tag::Write, w->slot, port, protocol, buffer, size));
        },
        nullptr, nullptr, nullptr);
    b.loop();
    suil_host_free(b.host);
    XCloseDisplay(b.display);
    return 0;
}
