// One macro control: a knob that drives a list of processor parameters, each through its own curve.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/macro/MacroControlListener.h"
#include "core/macro/MacroDefinitionBlock.h"
#include "core/macro/MacroFormat.h"
#include "core/macro/MacroSetBase.h"

namespace vesk::morv {

template <class Processor> class MacroControl {
public:
    using Header = std::array<std::uint8_t, macroformat::kControlHeaderBytes>;

    MacroControl(MacroControlListener* listener, Processor* processor)
        : header_(MacroDefinitionBlock::newControlHeader()), listener_(listener), processor_(processor) {}
    MacroControl(const MacroControl&) = delete;
    MacroControl& operator=(const MacroControl&) = delete;

    const Header& header() const { return header_; }
    void setHeader(const Header& header) { header_ = header; }
    // The name held in the header's first 16 bytes.
    std::string getName() const {
        const char* text = reinterpret_cast<const char*>(header_.data());
        return std::string(text, strnlen(text, macroformat::kControlNameBytes));
    }

    // The values may be read on one thread while another applies a value (a screen reading what the
    // render thread set); each is one atomic word.
    float getValue() const { return value_.load(std::memory_order_relaxed); }
    float getSavedValue() const { return savedValue_.load(std::memory_order_relaxed); }
    void setSavedValue(float value) { savedValue_.store(value, std::memory_order_relaxed); }

    std::size_t getNumCurves() const { return curves_.size(); }
    const MacroSetBase& getCurve(std::size_t i) const { return *curves_[i]; }
    MacroSetBase& getCurve(std::size_t i) { return *curves_[i]; }

    // Appends a curve unless one for the same parameter index is there (then the new one is dropped
    // and false returned); the listener is told of an added curve.
    bool addCurve(std::unique_ptr<MacroSetBase> curve) {
        if (!curve) {
            return false;
        }
        for (const auto& existing : curves_) {
            if (existing->getIndex() == curve->getIndex()) {
                return false;
            }
        }
        curves_.push_back(std::move(curve));
        notifyListener_();
        return true;
    }

    // Deletes the curve at `position` (the later ones move up); false outside the list. The listener is
    // not told (the caller reports the whole edit).
    bool removeCurveAt(std::size_t position) {
        if (position >= curves_.size()) {
            return false;
        }
        curves_.erase(curves_.begin() + static_cast<std::ptrdiff_t>(position));
        return true;
    }

    void clearCurves() {
        curves_.clear();
        notifyListener_();
    }

    // Number of distinct values the control takes in an editor (0: continuous); not stored.
    std::int32_t getStepCount() const { return stepCount_; }
    void setStepCount(std::int32_t steps) { stepCount_ = steps; }

    // The control's parameter-expression texts (main thread; kept and stored with program bundles,
    // not used while rendering).
    const std::vector<std::string>& getExpressions() const { return expressions_; }
    void setExpressions(std::vector<std::string> expressions) { expressions_ = std::move(expressions); }

    // Sets the saved and current value and pushes the value through every curve, in order, into the
    // processor; the listener hears of a value that differs from the one before. No allocation.
    void applyValue(float value) {
        savedValue_.store(value, std::memory_order_relaxed);
        const float before = value_.exchange(value, std::memory_order_relaxed);
        if (!(before == value) && listener_ != nullptr) {
            listener_->valueChanged();
        }
        if (processor_ == nullptr) {
            return;
        }
        for (const auto& curve : curves_) {
            processor_->setParameter(curve->getIndex(), curve->getValue(value));
        }
    }

private:
    void notifyListener_() {
        if (listener_ != nullptr) {
            listener_->notifyChanged();
        }
    }

    std::vector<std::unique_ptr<MacroSetBase>> curves_;
    std::vector<std::string> expressions_;
    std::int32_t stepCount_ = 0;
    std::atomic<float> savedValue_{0.0f};
    std::atomic<float> value_{0.0f};
    Header header_;
    MacroControlListener* listener_;
    Processor* processor_;
};

} // namespace vesk::morv
