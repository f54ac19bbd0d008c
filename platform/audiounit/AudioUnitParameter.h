// Parameters of an audio unit as a host sees them: a flat tree of parameters, each with a 64-bit
// address, a name, a range and a value. The unit (the implementor) installs three blocks on the tree:
// an observer told of every value the host sets, a provider asked for the current value, and a
// formatter that turns a value into text. A host that records automation installs its own observer,
// told of every value set through the tree with its host time and kind (a plain value, or the touch and
// release that open and close a gesture).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform::audiounit {

using ParameterAddress = std::uint64_t;

inline constexpr std::uint32_t kParameterFlagIsReadable = 0x40000000u;
inline constexpr std::uint32_t kParameterFlagIsWritable = 0x80000000u;
inline constexpr std::uint32_t kParameterUnitGeneric = 0;

class ParameterTree;

// What an automation observer is told.
enum class AutomationEventType : std::uint32_t { Value = 0, Touch = 1, Release = 2 };
struct AutomationEvent {
    ParameterAddress address = 0;
    float value = 0.0f;
    // Host clock in nanoseconds; 0 for "now".
    std::uint64_t hostTime = 0;
    AutomationEventType type = AutomationEventType::Value;
};

class Parameter {
public:
    Parameter(std::string identifier, std::string name, ParameterAddress address, float minValue,
              float maxValue, std::uint32_t unit, std::uint32_t flags);

    const std::string& identifier() const { return identifier_; }
    const std::string& displayName() const { return name_; }
    ParameterAddress address() const { return address_; }
    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    std::uint32_t unit() const { return unit_; }
    std::uint32_t flags() const { return flags_; }

    // The value the host sees. Lock-free; any thread.
    float value() const { return value_.load(std::memory_order_relaxed); }
    // A host sets the value: stored, then handed to the tree's implementor observer and its automation
    // observer.
    void setValue(float value);
    // The same at a host time, as a plain value or as the touch or release of a gesture.
    void setValue(float value, std::uint64_t hostTime, AutomationEventType type);
    // The unit shows a value of its own: stored only, the implementor observer is not called again.
    void setValueFromImplementor(float value) { value_.store(value, std::memory_order_relaxed); }
    // The implementor's text for `value`, or for the current value when none is given.
    std::string stringFromValue(const float* value = nullptr) const;

private:
    friend class ParameterTree;
    std::string identifier_;
    std::string name_;
    ParameterAddress address_;
    float min_;
    float max_;
    std::uint32_t unit_;
    std::uint32_t flags_;
    std::atomic<float> value_{0.0f};
    ParameterTree* tree_ = nullptr;
};

class ParameterTree {
public:
    using ValueObserver = std::function<void(Parameter&, float)>;
    using ValueProvider = std::function<float(const Parameter&)>;
    using StringFromValue = std::function<std::string(const Parameter&, const float*)>;
    using AutomationObserver = std::function<void(const AutomationEvent&)>;

    explicit ParameterTree(std::vector<std::unique_ptr<Parameter>> children);
    ParameterTree(const ParameterTree&) = delete;
    ParameterTree& operator=(const ParameterTree&) = delete;

    const std::vector<std::unique_ptr<Parameter>>& allParameters() const { return children_; }
    // Null when no parameter has that address.
    Parameter* parameterWithAddress(ParameterAddress address) const;

    // Installed by the unit before any host sees the tree (the observer may be replaced later, before
    // rendering starts or from the render thread's first call, while no host thread sets values).
    void setImplementorValueObserver(ValueObserver observer) { observer_ = std::move(observer); }
    void setImplementorValueProvider(ValueProvider provider) { provider_ = std::move(provider); }
    void setImplementorStringFromValueCallback(StringFromValue callback) {
        stringFromValue_ = std::move(callback);
    }
    const ValueObserver& implementorValueObserver() const { return observer_; }
    // The host's automation observer (installed before values are set; null for none).
    void setAutomationObserver(AutomationObserver observer) { automationObserver_ = std::move(observer); }
    // The implementor's value of the parameter (its stored value when no provider is installed).
    float providedValue(const Parameter& parameter) const;

private:
    friend class Parameter;
    std::vector<std::unique_ptr<Parameter>> children_;
    ValueObserver observer_;
    ValueProvider provider_;
    StringFromValue stringFromValue_;
    AutomationObserver automationObserver_;
};

} // namespace orvane::platform::audiounit
