// A recording effect unit for slot tests: logs every call made to it and multiplies its block by a
// configurable gain. SpyFactoryFor builds one spy per type and remembers it.
#pragma once

#include "effects/framework/EffectConstants.h"
#include "effects/framework/EffectUnitFactoryTable.h"
#include "effects/framework/OrvaneEffect.h"

#include <array>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace orvane::tests {

// Stands in for real effect units and turns the calls it receives into text entries a test can
// compare in order. SpyFactoryFor picks a factory whose type is fixed at compile time; that
// factory creates the spy, whose constructor enters itself in `built` under its type, where the
// test finds it. The destructor clears that entry, so the pointer must not be kept past the unit's
// life. Types must lie in 0 to kEffectTypeCount - 1, since they index the table directly.
class SpyUnit final : public vesk::bramel::effect::OrvaneEffect {
public:
    static inline std::array<SpyUnit*, vesk::bramel::effect::kEffectTypeCount> built{};

    explicit SpyUnit(int type) : type_(type) { built[static_cast<std::size_t>(type)] = this; }
    ~SpyUnit() override { built[static_cast<std::size_t>(type_)] = nullptr; }

    void Process(float** channels, unsigned frames) override {
        // The " tc" suffix shows that the block ran while the last UpdateTimeConstants call had
        // passed true.
        log.push_back("Process " + std::to_string(frames) + (immediate_ ? " tc" : ""));
        for (unsigned k = 0; k < frames; ++k) {
            channels[0][k] *= gain;
            channels[1][k] *= gain;
        }
    }
    int SetParameter(int index, int value) override {
        if (recordEdits) {
            log.push_back("Set " + std::to_string(index) + "=" + std::to_string(value));
        }
        return value;
    }
    void SetTempo(int tenthsBpm) override { log.push_back("Tempo " + std::to_string(tenthsBpm)); }
    void Reset() override { log.push_back("Reset"); }
    void UpdateTimeConstants(bool immediate) override {
        immediate_ = immediate;
        log.push_back(immediate ? "TC on" : "TC off");
    }
    void HandleEvent(int code) override { log.push_back("Event " + std::to_string(code)); }
    void SetMidiMessages(const MessageList& messages) override {
        // The base class still gets the list; the entry records just its size.
        OrvaneEffect::SetMidiMessages(messages);
        log.push_back("Messages " + std::to_string(messages.size()));
    }

    // Matches whole entries, so "Process 512" does not count "Process 512 tc".
    int Count(const std::string& entry) const {
        int n = 0;
        for (const auto& e : log) {
            n += (e == entry) ? 1 : 0;
        }
        return n;
    }

    std::vector<std::string> log;
    float gain = 1.0f;
    bool recordEdits = true;

private:
    int type_;
    bool immediate_ = false;
};

template <int Type>
vesk::bramel::effect::OrvaneEffect* MakeSpy(const vesk::bramel::effect::EffectUnitBuild&) {
    return new SpyUnit(Type);
}

template <std::size_t... Types>
constexpr std::array<vesk::bramel::effect::EffectUnitFactory, sizeof...(Types)>
SpyFactories(std::index_sequence<Types...>) {
    // Expands to one function pointer per index: for 0, 1, 2 it yields MakeSpy<0>, MakeSpy<1>,
    // MakeSpy<2>.
    return {&MakeSpy<static_cast<int>(Types)>...};
}

inline vesk::bramel::effect::EffectUnitFactory SpyFactoryFor(int type) {
    static constexpr auto factories =
        SpyFactories(std::make_index_sequence<vesk::bramel::effect::kEffectTypeCount>());
    return factories[static_cast<std::size_t>(type)];
}

} // namespace orvane::tests
