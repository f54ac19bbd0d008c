// The virtual patches of the virtual-analogue synthesizer: sixteen route slots of four parameters each
// (source, control source, target, depth). `Vpatch` reads one slot of a live instance as names and a
// depth; the two tables name the sources and destinations; `SimpleEditViewController` is the popover
// that edits one bipolar depth. Main thread only.
#pragma once

#include "app/hosting/PluginComponent.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Timer.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk::voicing {

struct VpatchSource {
    std::string title;
    std::int64_t value = 0;
    friend bool operator==(const VpatchSource&, const VpatchSource&) = default;
};

struct VpatchDestination {
    static constexpr std::int64_t kNoParameter = std::numeric_limits<std::int64_t>::max();
    std::string title;
    std::uint64_t value = 0;
    std::int64_t map = kNoParameter; // the parameter this destination modulates
    friend bool operator==(const VpatchDestination&, const VpatchDestination&) = default;
};

class Vpatch {
public:
    Vpatch(std::int64_t destinationId, vesk::morv::AppPluginComponent* plugin)
        : m_destinationId(destinationId), m_plugin(plugin) {}

    std::int64_t destinationId() const { return m_destinationId; }
    // The target parameter's descriptor name ("VP1 Target").
    std::string vpatchName() const;
    // Titles of the table rows whose value is the current step of the Source, Control and Target
    // parameters; nothing when no row has it.
    std::optional<std::string> vpatchSourceLName() const;
    std::optional<std::string> vpatchSourceRName() const;
    std::optional<std::string> vpatchDestName() const;
    // The depth shown as 2v - 1 of the Depth parameter's value v.
    float vpatchDepth() const;

    // A new copy of each table on every call.
    static std::vector<VpatchSource> vpatchSources();
    static std::vector<VpatchDestination> vpatchDestinations();
    // The target parameter of patch n (1..16).
    static std::int64_t targetParameterOfPatch(std::int32_t n);

private:
    std::int64_t step_(std::int64_t parameter) const;
    std::optional<std::string> sourceName_(std::int64_t parameter) const;

    std::int64_t m_destinationId;
    vesk::morv::AppPluginComponent* m_plugin;
};

// The normalised value stored for a typed or dragged depth d: 1 for d >= 1, else (max(d, -1) + 1) / 2.
float vpatchStoredDepth(float d);
// A typed depth: the text's number, 0 when it is none.
float vpatchTypedDepth(const std::string& text);

class SimpleEditViewController : public orvane::platform::ui::ViewController {
public:
    SimpleEditViewController();
    ~SimpleEditViewController() override;

    void setPlugin(vesk::morv::AppPluginComponent* plugin) { m_plugin = plugin; }
    void setParameter(std::int64_t parameter) { m_parameter = parameter; }
    std::int64_t parameter() const { return m_parameter; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void update();
    void valueChanged();
    void textFieldDidEndEditing();

    orvane::platform::ui::Slider& slider() { return *m_slider; }
    orvane::platform::ui::TextField& textView() { return *m_text; }
    orvane::platform::ui::Label& titleLabel() { return *m_title; }

private:
    class TextDelegate;
    void post_(float depth);

    vesk::morv::AppPluginComponent* m_plugin = nullptr;
    std::int64_t m_parameter = 0;
    std::shared_ptr<orvane::platform::ui::Slider> m_slider;
    std::shared_ptr<orvane::platform::ui::TextField> m_text;
    std::shared_ptr<orvane::platform::ui::Label> m_title;
    std::shared_ptr<TextDelegate> m_textDelegate;
    std::shared_ptr<orvane::platform::ui::Timer> m_refresh;
};

} // namespace vesk::voicing
