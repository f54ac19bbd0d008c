/*
 * Stores parameter values and passes host changes on to the observers held by the owning tree. The
 * tree's constructor gives each parameter a pointer back to it, which setting and formatting then
 * follow.
 */
#include "platform/audiounit/AudioUnitParameter.h"

namespace orvane::platform::audiounit {

Parameter::Parameter(std::string identifier, std::string name, ParameterAddress address, float minValue,
                     float maxValue, std::uint32_t unit, std::uint32_t flags)
    : identifier_(std::move(identifier)), name_(std::move(name)), address_(address), min_(minValue),
      max_(maxValue), unit_(unit), flags_(flags) {}

void Parameter::setValue(float value) {
    setValue(value, 0, AutomationEventType::Value);
}

void Parameter::setValue(float value, std::uint64_t hostTime, AutomationEventType type) {
    // Stored before the observers run on the calling thread, so one that reads the parameter back
    // sees the new value.
    value_.store(value, std::memory_order_relaxed);
    if (tree_ == nullptr) {
        return;
    }
    // Touch and release reach this observer as plain values; only the automation observer gets the
    // kind and host time.
    if (tree_->observer_) {
        tree_->observer_(*this, value);
    }
    if (tree_->automationObserver_) {
        tree_->automationObserver_(AutomationEvent{address_, value, hostTime, type});
    }
}

std::string Parameter::stringFromValue(const float* value) const {
    if (tree_ != nullptr && tree_->stringFromValue_) {
        return tree_->stringFromValue_(*this, value);
    }
    // Without a formatter, 0.5 becomes "0.500000".
    return std::to_string(value != nullptr ? *value : this->value());
}

ParameterTree::ParameterTree(std::vector<std::unique_ptr<Parameter>> children)
    : children_(std::move(children)) {
    for (auto& p : children_) {
        // Every entry must be non-null.
        p->tree_ = this;
    }
}

Parameter* ParameterTree::parameterWithAddress(ParameterAddress address) const {
    // A linear scan, so the first of any duplicate addresses wins.
    for (const auto& p : children_) {
        if (p->address() == address) {
            return p.get();
        }
    }
    return nullptr;
}

float ParameterTree::providedValue(const Parameter& parameter) const {
    return provider_ ? provider_(parameter) : parameter.value();
}

} // namespace orvane::platform::audiounit
