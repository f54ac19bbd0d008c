// Orvane Pro's window as an LV2 UI (ui:X11UI with the idle interface): our screens in a Qt window inside
// the host's parent window, talking to the plug-in only through its ports: our messages and patch:Set /
// patch:Get on the control port, its answers on the notify port. The host may run it in a process of
// its own. Qt: a QGuiApplication on xcb is made only when the process has none and is never destroyed
// (the module stays loaded, -z nodelete); idle() turns Qt's event loop (unless the host's own GLib loop,
// which Qt's events are queued on, is turning right now) and the screens' queue and timers once,
// without blocking. The window asks for 1024 x 335 and takes any size the host gives it
// through the ui:resize the window offers as extension data.
//
// ORVANE_PRO_DEBUG_INFO (set at window start) lays the debug information screen over the screens;
// ORVANE_UI_FRAMES names a file the window writes its X window id and its tree of views into (frames in
// window pixels) when they change.
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QWindow>

#include <glib.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "extension/audiounit/OrvaneAUv3Notifications.h"
#include "extension/lv2/OrvaneProLv2.h"
#include "extension/ui/OrvaneProRemote.h"
#include "extension/ui/OrvaneProScreens.h"
#include "extension/ui/OrvaneProSynthPanels.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/ScreenCapture.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowHost.h"

namespace orvane::lv2 {
namespace {

namespace pui = orvane::platform::ui;
using lv2ui::MessageKind;

void ensureApplication() {
    if (QCoreApplication::instance() != nullptr)
        return;
    // An X11 UI needs the xcb platform whatever the process's environment prefers.
    static int argc = 3;
    static char name[] = "orvane-pro";
    static char platformFlag[] = "-platform";
    static char xcb[] = "xcb";
    static char* argv[] = {name, platformFlag, xcb, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

// Whether the loop calling us already serves Qt's events: Qt's GLib dispatcher queues the main thread's
// events, timers and window-system wake-ups on GLib's default context, and we are inside a dispatch of
// that context (a GTK host's idle timeout, or a Qt host's own loop). Turning Qt's loop again from here
// would only poll every source of the host's loop once more.
// The dispatcher's kind is looked up once: the application and its dispatcher stay for the process.
bool hostLoopServesQt() {
    static const bool glibDispatcher = [] {
        const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        return dispatcher != nullptr && dispatcher->inherits("QEventDispatcherGlib");
    }();
    return glibDispatcher && g_main_depth() > 0 && g_main_context_is_owner(g_main_context_default());
}

class Ui {
public:
    Ui(const char* bundlePath, LV2UI_Write_Function write, LV2UI_Controller controller, LV2_URID_Map* map,
       LV2UI_Resize* resize, void* parent)
        : write_(write), controller_(controller), map_(map), resize_(resize) {
        auto m = [&](const char* uri) { return map->map(map->handle, uri); };
        eventTransfer_ = m(LV2_ATOM__eventTransfer);
        atomObject_ = m(LV2_ATOM__Object);
        atomBlank_ = m(LV2_ATOM__Blank);
        atomChunk_ = m(LV2_ATOM__Chunk);
        atomUrid_ = m(LV2_ATOM__URID);
        atomFloat_ = m(LV2_ATOM__Float);
        patchSet_ = m(LV2_PATCH__Set);
        patchGet_ = m(LV2_PATCH__Get);
        patchProperty_ = m(LV2_PATCH__property);
        patchValue_ = m(LV2_PATCH__value);
        dataKey_ = m(lv2ui::kDataKey);
        for (std::size_t i = 0; i < kinds_.size(); ++i)
            kinds_[i] = m(lv2ui::MessageUri(static_cast<MessageKind>(i)));
        lv2ui::SetArtFolder((std::filesystem::path(bundlePath) / kResourceFolder / "ui").string());
        lv2ui::LoadAssignableNames((std::filesystem::path(bundlePath) / kResourceFolder).string());
        framesPath_ = std::getenv("ORVANE_UI_FRAMES") != nullptr ? std::getenv("ORVANE_UI_FRAMES") : "";
        const bool debug = std::getenv("ORVANE_PRO_DEBUG_INFO") != nullptr;

        lv2ui::OrvaneProRemote::Transport t;
        t.message = [this](MessageKind kind, const std::vector<std::uint8_t>& data) {
            sendMessage_(kind, data);
        };
        t.parameter = [this](std::size_t i, float v) { sendParameter_(i, v); };
        t.get = [this] { sendGet_(); };
        remote_ = std::make_unique<lv2ui::OrvaneProRemote>(std::move(t));
        remote_->center().addObserver(OrvaneAUv3ExtensionNotificationUserCCAssignDidChange,
                                      [this](const auto&) { mapParameters_(); });

        ensureApplication();
        window_ =
            std::make_shared<pui::Window>(pui::Rect{0, 0, lv2ui::kPreferredWidth, lv2ui::kPreferredHeight});
        root_ = std::make_shared<lv2ui::OrvaneAudioUnitViewController>(
            remote_.get(), lv2ui::PanelFactory{}, debug,
            std::vector<std::string>{"componentName = \"Orvane Pro\"", "audioUnitName = \"Orvane Pro\"",
                                     "manufacturerName = \"Orvane\"",
                                     "CFBundleShortVersionString = 1.0, CFBundleVersion = 1",
                                     std::string("CFBundleIdentifier = ") + kPluginUri});
        window_->setRootViewController(root_);
        host_ = std::make_unique<pui::WindowHost>(window_, 1.0);
        if (parent != nullptr) {
            parentWindow_ = QWindow::fromWinId(reinterpret_cast<WId>(parent));
            host_->setParent(parentWindow_);
        }
        host_->setPosition(0, 0);
        host_->show();
        if (resize_ != nullptr)
            resize_->ui_resize(resize_->handle, lv2ui::kPreferredWidth, lv2ui::kPreferredHeight);
        remote_->hello();
    }

    ~Ui() {
        host_->hide();
        host_.reset();
        root_.reset();
        window_.reset();
        delete parentWindow_;
        QCoreApplication::processEvents();
    }

    LV2UI_Widget widget() const { return reinterpret_cast<LV2UI_Widget>(host_->winId()); }

    void portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer) {
        if (port != kNotifyPort || format != eventTransfer_ || size < sizeof(LV2_Atom_Object))
            return;
        const auto* atom = static_cast<const LV2_Atom*>(buffer);
        if ((atom->type != atomObject_ && atom->type != atomBlank_) || atom->size + sizeof(LV2_Atom) > size)
            return;
        const auto* object = static_cast<const LV2_Atom_Object*>(buffer);
        if (object->body.otype == patchSet_) {
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get(object, patchProperty_, &property, patchValue_, &value, 0);
            if (property == nullptr || value == nullptr || property->type != atomUrid_ ||
                value->type != atomFloat_)
                return;
            const LV2_URID key = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
            for (std::size_t i = 0; i < parameterUrids_.size(); ++i)
                if (parameterUrids_[i] == key)
                    remote_->receiveParameter(i, reinterpret_cast<const LV2_Atom_Float*>(value)->body);
            return;
        }
        for (std::size_t i = 0; i < kinds_.size(); ++i) {
            if (kinds_[i] != object->body.otype)
                continue;
            const LV2_Atom* data = nullptr;
            lv2_atom_object_get(object, dataKey_, &data, 0);
            if (data != nullptr && data->type == atomChunk_)
                remote_->receive(static_cast<MessageKind>(i), data + 1, data->size);
            return;
        }
    }

    int idle() {
        if (!hostLoopServesQt())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        pui::MainQueue::runPending();
        writeFrames_();
        return 0;
    }

    // The host's window took a new size: ours follows, and the screens are scaled into it.
    int resize(int width, int height) {
        if (width <= 0 || height <= 0)
            return 1;
        host_->resize(width, height);
        return 0;
    }

    lv2ui::OrvaneProRemote& remote() { return *remote_; }

private:
    void mapParameters_() {
        const auto params = remote_->publicParameters();
        if (params.size() == parameterUrids_.size())
            return;
        parameterUrids_.clear();
        for (const auto& [type, index] : params) {
            const std::uint64_t address =
                (static_cast<std::uint64_t>(type) << 16) | static_cast<std::uint64_t>(index);
            parameterUrids_.push_back(map_->map(map_->handle, ParameterUri(address).c_str()));
        }
    }

    void send_(const std::vector<std::uint8_t>& buffer) {
        const auto* atom = reinterpret_cast<const LV2_Atom*>(buffer.data());
        write_(controller_, kControlPort, static_cast<std::uint32_t>(sizeof(LV2_Atom) + atom->size),
               eventTransfer_, atom);
    }

    void sendMessage_(MessageKind kind, const std::vector<std::uint8_t>& data) {
        std::vector<std::uint8_t> buffer(64 + data.size());
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, map_);
        lv2_atom_forge_set_buffer(&forge, buffer.data(), buffer.size());
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_object(&forge, &frame, 0, kinds_[static_cast<std::size_t>(kind)]);
        lv2_atom_forge_key(&forge, dataKey_);
        lv2_atom_forge_atom(&forge, static_cast<std::uint32_t>(data.size()), atomChunk_);
        if (!data.empty())
            lv2_atom_forge_write(&forge, data.data(), static_cast<std::uint32_t>(data.size()));
        lv2_atom_forge_pop(&forge, &frame);
        send_(buffer);
    }

    void sendParameter_(std::size_t i, float value) {
        if (i >= parameterUrids_.size())
            return;
        std::vector<std::uint8_t> buffer(128);
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, map_);
        lv2_atom_forge_set_buffer(&forge, buffer.data(), buffer.size());
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_object(&forge, &frame, 0, patchSet_);
        lv2_atom_forge_key(&forge, patchProperty_);
        lv2_atom_forge_urid(&forge, parameterUrids_[i]);
        lv2_atom_forge_key(&forge, patchValue_);
        lv2_atom_forge_float(&forge, value);
        lv2_atom_forge_pop(&forge, &frame);
        send_(buffer);
    }

    void sendGet_() {
        std::vector<std::uint8_t> buffer(64);
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, map_);
        lv2_atom_forge_set_buffer(&forge, buffer.data(), buffer.size());
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_object(&forge, &frame, 0, patchGet_);
        lv2_atom_forge_pop(&forge, &frame);
        send_(buffer);
    }

    // The view tree, for tests that click at places of the window (written when it changes).
    void writeFrames_() {
        if (framesPath_.empty())
            return;
        const std::string json = "{\"window\": " + std::to_string(host_->winId()) +
                                 ", \"tree\": " + pui::viewTreeJson(*window_) + "}";
        if (json == lastFrames_)
            return;
        lastFrames_ = json;
        const std::string temporary = framesPath_ + ".tmp";
        {
            std::ofstream out(temporary, std::ios::trunc);
            out << json;
            if (!out)
                return;
        }
        std::filesystem::rename(temporary, framesPath_);
    }

    LV2UI_Write_Function write_;
    LV2UI_Controller controller_;
    LV2_URID_Map* map_;
    LV2UI_Resize* resize_;
    LV2_URID eventTransfer_, atomObject_, atomBlank_, atomChunk_, atomUrid_, atomFloat_, patchSet_, patchGet_,
        patchProperty_, patchValue_, dataKey_;
    std::array<LV2_URID, static_cast<std::size_t>(MessageKind::Count)> kinds_{};
    std::vector<LV2_URID> parameterUrids_;
    std::unique_ptr<lv2ui::OrvaneProRemote> remote_;
    std::shared_ptr<pui::Window> window_;
    std::shared_ptr<lv2ui::OrvaneAudioUnitViewController> root_;
    std::unique_ptr<pui::WindowHost> host_;
    QWindow* parentWindow_ = nullptr;
    std::string framesPath_, lastFrames_;
};

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                         LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features) {
    if (pluginUri == nullptr || std::strcmp(pluginUri, kPluginUri) != 0 || bundlePath == nullptr)
        return nullptr;
    LV2_URID_Map* map = nullptr;
    LV2UI_Resize* resize = nullptr;
    void* parent = nullptr;
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
        if (std::strcmp(features[i]->URI, LV2_URID__map) == 0)
            map = static_cast<LV2_URID_Map*>(features[i]->data);
        else if (std::strcmp(features[i]->URI, LV2_UI__resize) == 0)
            resize = static_cast<LV2UI_Resize*>(features[i]->data);
        else if (std::strcmp(features[i]->URI, LV2_UI__parent) == 0)
            parent = features[i]->data;
    }
    if (map == nullptr || parent == nullptr)
        return nullptr;
    try {
        auto* ui = new Ui(bundlePath, write, controller, map, resize, parent);
        *widget = ui->widget();
        return ui;
    } catch (...) {
        return nullptr;
    }
}

void cleanup(LV2UI_Handle h) {
    delete static_cast<Ui*>(h);
}

void portEvent(LV2UI_Handle h, std::uint32_t port, std::uint32_t size, std::uint32_t format,
               const void* buffer) {
    static_cast<Ui*>(h)->portEvent(port, size, format, buffer);
}

int idle(LV2UI_Handle h) {
    return static_cast<Ui*>(h)->idle();
}

const LV2UI_Idle_Interface kIdle = {idle};

// Offered to the host, which tells the window its new size through it.
int resize(LV2UI_Feature_Handle h, int width, int height) {
    return static_cast<Ui*>(h)->resize(width, height);
}

const LV2UI_Resize kResize = {nullptr, resize};

const void* extensionData(const char* uri) {
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0)
        return &kIdle;
    if (std::strcmp(uri, LV2_UI__resize) == 0)
        return &kResize;
    return nullptr;
}

const LV2UI_Descriptor kDescriptor = {lv2ui::kUiUri, instantiate, cleanup, portEvent, extensionData};

} // namespace
} // namespace orvane::lv2

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(std::uint32_t index) {
    return index == 0 ? &orvane::lv2::kDescriptor : nullptr;
}
