// The plainest window an LV2 plug-in can show in an X11 host: one X window of Orvane Pro's window's
// size, filled with a colour by the X server, inside the host's parent window, with the idle interface
// (it only reads its events). The idle cost benchmark loads it as Orvane Pro's window to measure what
// the host itself costs at rest with an embedded X11 window, next to the cost with ours.
#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr unsigned kWidth = 1024;
constexpr unsigned kHeight = 335;

struct PlainWindow {
    Display* display = nullptr;
    Window window = 0;
};

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function,
                         LV2UI_Controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
    void* parent = nullptr;
    const LV2UI_Resize* resize = nullptr;
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
        if (std::strcmp(features[i]->URI, LV2_UI__parent) == 0)
            parent = features[i]->data;
        else if (std::strcmp(features[i]->URI, LV2_UI__resize) == 0)
            resize = static_cast<const LV2UI_Resize*>(features[i]->data);
    }
    if (parent == nullptr)
        return nullptr;
    auto* ui = new PlainWindow;
    ui->display = XOpenDisplay(nullptr);
    if (ui->display == nullptr) {
        delete ui;
        return nullptr;
    }
    ui->window =
        XCreateSimpleWindow(ui->display, static_cast<Window>(reinterpret_cast<std::uintptr_t>(parent)), 0, 0,
                            kWidth, kHeight, 0, 0, 0x202020);
    XSelectInput(ui->display, ui->window, ExposureMask | StructureNotifyMask);
    XMapWindow(ui->display, ui->window);
    XFlush(ui->display);
    if (resize != nullptr)
        resize->ui_resize(resize->handle, kWidth, kHeight);
    *widget = reinterpret_cast<LV2UI_Widget>(static_cast<std::uintptr_t>(ui->window));
    return ui;
}

void cleanup(LV2UI_Handle handle) {
    auto* ui = static_cast<PlainWindow*>(handle);
    XDestroyWindow(ui->display, ui->window);
    XCloseDisplay(ui->display);
    delete ui;
}

void portEvent(LV2UI_Handle, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {}

int idle(LV2UI_Handle handle) {
    auto* ui = static_cast<PlainWindow*>(handle);
    while (XPending(ui->display) > 0) {
        XEvent event;
        XNextEvent(ui->display, &event);
    }
    return 0;
}

const LV2UI_Idle_Interface kIdle = {idle};

const void* extensionData(const char* uri) {
    return std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &kIdle : nullptr;
}

const LV2UI_Descriptor kDescriptor = {"urn:orvane:bench:plain-x11-ui", instantiate, cleanup, portEvent,
                                      extensionData};

} // namespace

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(std::uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
