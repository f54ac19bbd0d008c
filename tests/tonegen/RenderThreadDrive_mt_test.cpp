// The render-thread drive with the threads a plug-in has: a render thread that renders under the
// render-thread guard, a parameter thread whose edits reach the render thread through a lock-free ring,
// and a program-change thread that loads programs through the macro controller while the render thread
// keeps off the processor (it outputs silence meanwhile), as the plug-in's program layer does. Under
// the thread sanitizer this shows the processors' hand-overs to their loader, reader and streaming
// threads free of data races; in every build the render thread makes no allocation, waiting lock or
// file access.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "tests/support/RenderThreadGuard.h"
#include "tests/tonegen/RenderDrive.h"

namespace {

using namespace std::chrono_literals;
using orvane::testing::RenderThreadGuard;
using orvane::tools::demo::InstrumentRig;

constexpr double kSeconds = 1.5;
constexpr std::uint32_t kBlock = 256;

// Single-producer single-consumer ring of parameter edits.
class EditRing {
public:
    struct Edit {
        std::int32_t index;
        float value;
    };
    bool Push(Edit edit) {
        const std::uint32_t write = write_.load(std::memory_order_relaxed);
        if (write - read_.load(std::memory_order_acquire) >= edits_.size()) {
            return false;
        }
        edits_[write % edits_.size()] = edit;
        write_.store(write + 1, std::memory_order_release);
        return true;
    }
    bool Pop(Edit& edit) {
        const std::uint32_t read = read_.load(std::memory_order_relaxed);
        if (read == write_.load(std::memory_order_acquire)) {
            return false;
        }
        edit = edits_[read % edits_.size()];
        read_.store(read + 1, std::memory_order_release);
        return true;
    }

private:
    std::array<Edit, 256> edits_{};
    std::atomic<std::uint32_t> write_{0};
    std::atomic<std::uint32_t> read_{0};
};

// The program layer's states: the loader asks, the render thread grants (and keeps off), the loader
// loads and hands the processor back.
enum LoadState : int { kIdle, kAsked, kGranted };

class RenderThreadDriveConcurrentTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RenderThreadDriveConcurrentTest, RenderParameterAndProgramThreadsRunCleanly) {
    InstrumentRig rig(rendertest::BundleDir(), GetParam());
    rig.LoadProgram(0);
    auto& processor = rig.GetProcessor();
    const int parameterCount = dynamic_cast<OrvaneAUProcessorQTG*>(&processor) != nullptr
                                   ? vesk::bramel::plugin::QTG::VstParam::kCount
                                   : vesk::bramel::plugin::va::kTundrelParameterCount;
    orvane::testing::resetRenderThreadViolations();

    EditRing edits;
    std::atomic<int> loadState{kIdle};
    std::atomic<bool> done{false};
    std::atomic<bool> finite{true};

    std::thread render([&] {
        std::vector<float> left(kBlock), right(kBlock);
        const auto frames = static_cast<std::size_t>(kSeconds * orvane::tools::demo::kDemoSampleRate);
        std::size_t rendered = 0;
        int note = 40;
        while (rendered < frames) {
            {
                RenderThreadGuard guard;
                int state = kAsked;
                if (loadState.compare_exchange_strong(state, kGranted, std::memory_order_acq_rel) ||
                    state == kGranted) {
                    std::fill(left.begin(), left.end(), 0.0f); // faded out while the program loads
                } else {
                    EditRing::Edit edit{};
                    while (edits.Pop(edit)) {
                        processor.setParameter(edit.index, edit.value);
                    }
                    processor.midiProc(0x90, static_cast<std::uint8_t>(note), 100);
                    processor.midiProc(0x80, static_cast<std::uint8_t>(note - 12), 0);
                    note = note < 90 ? note + 1 : 40;
                    std::fill(left.begin(), left.end(), 0.0f);
                    std::fill(right.begin(), right.end(), 0.0f);
                    float* outputs[2] = {left.data(), right.data()};
                    processor.processReplacing(nullptr, outputs, kBlock);
                }
            }
            for (std::uint32_t i = 0; i < kBlock; ++i) {
                if (!std::isfinite(left[i]) || !std::isfinite(right[i])) {
                    finite = false;
                }
            }
            rendered += kBlock;
            std::this_thread::sleep_for(1ms);
        }
        done = true;
    });
    std::thread parameters([&] {
        std::mt19937 random(7);
        int index = 0;
        while (!done) {
            if (edits.Push({index, std::uniform_real_distribution<float>(0.0f, 1.0f)(random)})) {
                index = (index + 1) % parameterCount;
            }
            std::this_thread::sleep_for(200us);
        }
    });
    std::thread programs([&] {
        std::size_t program = 0;
        while (!done) {
            std::this_thread::sleep_for(100ms);
            loadState = kAsked;
            while (!done && loadState.load(std::memory_order_acquire) != kGranted) {
                std::this_thread::sleep_for(1ms);
            }
            if (done) {
                break;
            }
            rig.ChangeProgram(++program % std::max<std::size_t>(rig.ProgramCount(), 1));
            loadState.store(kIdle, std::memory_order_release);
        }
    });
    render.join();
    parameters.join();
    programs.join();

    const auto violations = orvane::testing::renderThreadViolations();
    EXPECT_EQ(violations.total(), 0) << orvane::testing::renderThreadViolationSummary();
    EXPECT_TRUE(finite);
}

// One sample-based instrument and the synthesizer: the two processors.
INSTANTIATE_TEST_SUITE_P(BothProcessors, RenderThreadDriveConcurrentTest,
                         ::testing::Values("BramelEPiano", "BramelVA"));

} // namespace
