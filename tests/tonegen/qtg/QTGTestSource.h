// A sample source for tone generator tests: multisounds made in memory (sine recordings with a loop of
// whole periods), loaded into slots on request, with voice handles and run reads like the storage's.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

#include "tonegen/qtg/QTGSampleSource.h"

namespace qtgtest {

using vesk::bramel::SampleParameter;
using vesk::bramel::PCM::PCMReadResult;

struct TestMultiSound {
    std::vector<SampleParameter> zones; // start, loop start and end as sample indices into `data`
    std::vector<std::int16_t> data;
};

inline double keyHz(double key) {
    return 440.0 * std::exp2((key - 69.0) / 12.0);
}

// One zone holding a sine at `hz`: `attack` samples before the loop, a loop of `cycles` whole periods
// (its length rounded, so the played frequency is cycles * 44100 / loop length), and the guard slot.
inline void addSineZone(TestMultiSound& ms, int topKey, int rootKey, double hz, int cycles = 200,
                        std::uint32_t attack = 2000, bool looped = true, std::uint16_t level = 65535,
                        double amplitude = 20000.0) {
    const std::uint32_t loopLength = static_cast<std::uint32_t>(std::lround(cycles * 44100.0 / hz));
    const double exactHz = cycles * 44100.0 / loopLength;
    const std::uint32_t start = static_cast<std::uint32_t>(ms.data.size());
    const std::uint32_t total = attack + loopLength;
    for (std::uint32_t n = 0; n < total; ++n) {
        const double phase = 2.0 * std::numbers::pi * exactHz * static_cast<double>(n) / 44100.0;
        ms.data.push_back(static_cast<std::int16_t>(std::lround(amplitude * std::sin(phase))));
    }
    SampleParameter z{};
    z.topKey = static_cast<std::uint8_t>(topKey);
    z.rootKey = static_cast<std::uint8_t>(rootKey);
    z.level = level;
    z.start = start;
    z.loopStart = looped ? start + attack : start + total;
    z.end = start + total;
    ms.data.push_back(ms.data[z.loopStart < ms.data.size() ? z.loopStart : start]); // guard slot
    ms.zones.push_back(z);
}

// A multisound of one sine zone per `zoneKeys` entry (each zone's top and root key), played at its root
// with the key's equal-tempered frequency times `ratio`.
inline TestMultiSound sineMultiSound(std::vector<int> rootKeys, double ratio = 1.0, bool looped = true) {
    TestMultiSound ms;
    for (std::size_t k = 0; k < rootKeys.size(); ++k) {
        const int top = k + 1 < rootKeys.size() ? (rootKeys[k] + rootKeys[k + 1]) / 2 : 127;
        addSineZone(ms, top, rootKeys[k], keyHz(rootKeys[k]) * ratio, 200, 2000, looped);
    }
    return ms;
}

class TestSampleSource : public vesk::bramel::plugin::QTG::QTGSampleSource {
public:
    std::map<std::pair<int, int>, TestMultiSound> library;  // (package, multisound) -> data
    std::map<int, int> multisoundCounts;                    // package -> count
    std::vector<std::pair<int, std::pair<int, int>>> loads; // slot, (package, multisound) in call order
    int renders = 0;
    bool engineIdle = false;
    int idleTransitions = 0;
    int liveVoices = 0;

    bool busy = false; // BeginRender answers false (a loader holds the storage)
    // Above 0: a read hands out at most this many samples, as a paged storage ends its runs at page ends,
    // copied into the voice's own buffer with one more sample that differs from the data's next one (a
    // reader past the run's end reads a wrong sample).
    std::uint32_t maxRun = 0;

    bool BeginRender() override {
        if (busy) {
            return false;
        }
        ++renders;
        return true;
    }
    void EndRender() override {}
    void SetEngineIdle(bool idle) override {
        if (idle != engineIdle) {
            ++idleTransitions;
        }
        engineIdle = idle;
    }
    int GetNumMultisounds(int package) override {
        const auto it = multisoundCounts.find(package);
        return it == multisoundCounts.end() ? 0 : it->second;
    }
    void LoadMultiSound(int package, int multisound, int slot, bool) override {
        loads.push_back({slot, {package, multisound}});
        const auto it = library.find({package, multisound});
        slots_[slot] = it == library.end() ? nullptr : &it->second;
        ZonesChanged();
    }
    int StartVoice(int slot, int zone, int key) override {
        const int handle = kFirstHandle + next_++;
        ++liveVoices;
        voices_[handle] = {slot, zone, key};
        return handle;
    }
    int StopVoice(int, int handle) override {
        const auto it = voices_.find(handle);
        if (it == voices_.end()) {
            return 0;
        }
        const int zone = it->second.zone;
        voices_.erase(it);
        --liveVoices;
        return zone;
    }
    const SampleParameter* GetZone(int slot, int handle) override {
        const TestMultiSound* ms = slotData(slot);
        if (ms == nullptr) {
            return nullptr;
        }
        int zone = handle;
        if (handle >= kFirstHandle) {
            const auto it = voices_.find(handle);
            if (it != voices_.end()) {
                zone = it->second.zone;
            }
        }
        return zone >= 0 && zone < static_cast<int>(ms->zones.size())
                   ? &ms->zones[static_cast<std::size_t>(zone)]
                   : nullptr;
    }
    PCMReadResult Read(int slot, int handle, std::uint32_t index) override {
        ++reads;
        const auto it = voices_.find(handle);
        const TestMultiSound* ms = slotData(slot);
        if (handle < kFirstHandle || it == voices_.end() || ms == nullptr || index >= ms->data.size()) {
            return {};
        }
        const auto count = static_cast<std::uint32_t>(ms->data.size() - index);
        if (maxRun == 0) {
            return {ms->data.data() + index, count};
        }
        const std::uint32_t n = std::min(count, maxRun);
        const auto first = ms->data.begin() + index;
        std::vector<std::int16_t>& copy = runCopies_[handle];
        copy.assign(first, first + n);
        copy.push_back(n < count ? static_cast<std::int16_t>(~first[n]) : std::int16_t{12345});
        return {copy.data(), n};
    }
    void InvalidateVoices() override {
        liveVoices -= static_cast<int>(voices_.size());
        voices_.clear();
        ZonesChanged();
    }
    void Resume() override {}
    void Suspend() override {}

    long reads = 0;

private:
    struct Voice {
        int slot, zone, key;
    };
    const TestMultiSound* slotData(int slot) const {
        const auto it = slots_.find(slot);
        return it == slots_.end() ? nullptr : it->second;
    }
    std::map<int, const TestMultiSound*> slots_;
    std::map<int, std::vector<std::int16_t>> runCopies_; // handle -> its last run (maxRun > 0)
    std::map<int, Voice> voices_;
    int next_ = 0;
};

} // namespace qtgtest
