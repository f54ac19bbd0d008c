#include "tools/prorender/OfflineHost.h"

#include "platform/foundation/WaveFile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <thread>

#include "core/pcm/SampleReaderQueue.h"
#include "core/pcm/stream/VirtualPCMEngine.h"
#include "core/selvan/SelvanPCMSample.h"
#include "platform/foundation/PropertyList.h"

namespace orvane::tools::prorender {

namespace {

namespace au = orvane::platform::audiounit;
using orvane::platform::foundation::PropertyList;
using orvane::platform::foundation::PropertyValue;

// Frames rendered after a load, so the new program asks for its multisounds, in calls of at most
// kSettleCallFrames: an instrument starts one waiting multisound load per call, and every load must have
// started before the take whatever the host's block size.
constexpr std::uint32_t kSettleCallFrames = 512;
constexpr std::uint32_t kSettleFrames = 16 * kSettleCallFrames;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

OfflineHost::OfflineHost(const HostOptions& options) : options_(options) {
    if (!std::isfinite(options.sampleRate) || options.sampleRate < au::kMinSampleRate ||
        options.sampleRate > au::kMaxSampleRate) {
        throw std::runtime_error("the sample rate must be between 1000 and 768000 Hz");
    }
    if (options.blockFrames == 0) {
        throw std::runtime_error("the block size must be at least 1 frame");
    }
    unit_ = std::make_unique<OrvaneAudioUnit>(options.resourceDirectory);
    unit_->outputBusses().front()->setFormat(
        au::StreamFormat{options.sampleRate, OrvaneAudioUnit::kChannelCount});
    unit_->setMusicalContextBlock([this](double* tempo, double*, std::int64_t*, double*) {
        if (score_ == nullptr || tempo == nullptr) {
            return false;
        }
        const auto bpm = score_->tempoAt(static_cast<double>(position_) / options_.sampleRate);
        if (!bpm) {
            return false;
        }
        *tempo = *bpm;
        return true;
    });
    std::string error;
    if (!unit_->allocateRenderResources(&error)) {
        throw std::runtime_error(error);
    }
}

OfflineHost::~OfflineHost() {
    if (unit_) {
        unit_->deallocateRenderResources();
    }
}

bool OfflineHost::restoreState(const std::filesystem::path& path, std::string& error) {
    const auto plist = PropertyList::readFile(path, &error);
    const auto* dict = plist ? plist->getIf<PropertyValue::Dictionary>() : nullptr;
    if (dict == nullptr) {
        error = path.string() + ": not a state file" + (error.empty() ? "" : " (" + error + ")");
        return false;
    }
    au::StateDictionary state;
    for (const auto& [key, value] : *dict) {
        if (const auto* data = value.getIf<PropertyValue::Data>()) {
            state[key] = *data;
        }
    }
    if (state.count(OrvaneAudioUnit::kKernelDataKey) == 0 &&
        state.count(OrvaneAudioUnit::kGlobalDataKey) == 0) {
        error = path.string() + ": holds no unit state";
        return false;
    }
    OrvaneAUv3ProgramLayer* layer = unit_->programLayer();
    std::vector<std::uint8_t> before;
    if (layer != nullptr) {
        layer->getFullState(before);
    }
    unit_->setFullStateForDocument(state);
    if (layer != nullptr && state.count(OrvaneAudioUnit::kKernelDataKey) != 0) {
        std::vector<std::uint8_t> after;
        layer->getFullState(after);
        if (after != state.at(OrvaneAudioUnit::kKernelDataKey) && after == before) {
            error = path.string() + ": the unit could not read the saved state";
            return false;
        }
    }
    return settle(error);
}

bool OfflineHost::saveState(const std::filesystem::path& path, std::string& error) {
    PropertyValue::Dictionary dict;
    for (auto& [key, value] : unit_->fullStateForDocument()) {
        dict[key] = PropertyValue(PropertyValue::Data(value));
    }
    if (const std::error_code ec = PropertyList::writeFile(path, PropertyValue(std::move(dict)))) {
        error = "cannot write " + path.string() + ": " + ec.message();
        return false;
    }
    return true;
}

bool OfflineHost::selectPreset(const std::string& numberOrName, std::string& error) {
    const auto presets = unit_->factoryPresets();
    try {
        std::size_t used = 0;
        const long long n = std::stoll(numberOrName, &used);
        if (used == numberOrName.size()) {
            return selectPresetNumber(n, error);
        }
    } catch (...) {
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& p : presets) {
            if (pass == 0 ? p.name == numberOrName : lower(p.name) == lower(numberOrName)) {
                return selectPresetNumber(p.number, error);
            }
        }
    }
    error = "no factory preset named \"" + numberOrName + "\"";
    return false;
}

bool OfflineHost::selectPresetNumber(std::int64_t number, std::string& error) {
    if (!unit_->selectPresetProgram(number)) {
        error = "no factory preset number " + std::to_string(number) + " (there are " +
                std::to_string(unit_->factoryPresets().size()) + ")";
        return false;
    }
    return settle(error);
}

// Host frames that hold a whole number of engine frames: the common period of the two sample clocks
// (1 at the engine's own rate); the host's block size where that is longer than a render call.
std::uint64_t OfflineHost::clockPeriod_() const {
    const double rate = options_.sampleRate;
    if (rate != std::floor(rate) || rate < 1.0) {
        return options_.blockFrames;
    }
    const auto host = static_cast<std::uint64_t>(rate);
    const std::uint64_t period =
        host / std::gcd(host, static_cast<std::uint64_t>(OrvaneAUv3Kernel::kDspSampleRate));
    return period <= unit_->maximumFramesToRender() ? period : options_.blockFrames;
}

// Renders `frames` of silence as render calls of `block` frames.
void OfflineHost::renderInCallsOf_(std::uint64_t frames, std::uint32_t block) {
    const Score none;
    const std::uint32_t hostBlock = options_.blockFrames;
    options_.blockFrames = block;
    render(none, frames);
    options_.blockFrames = hostBlock;
}

// The new program must stand at the same point when the take starts, whatever the host's block size
// and however long its load took (its free-running modulators then stand at the same phase, and notes
// fall on the same engine frames). So: the clocks are brought to a common point first; the old
// program fades out in calls of one clock period each (each renders whole engine frames, so the
// layer sees every call); once the load is handed to the layer's thread nothing is rendered until it
// is done, so the new program starts at a point of the common period; then it renders a fixed number
// of frames, in the host's blocks, and the take starts at the next common point.
bool OfflineHost::settle(std::string& error) {
    OrvaneAUv3ProgramLayer* layer = unit_->programLayer();
    if (layer == nullptr) {
        return true;
    }
    const std::uint64_t period = clockPeriod_();
    const auto toCommonPoint = [&] {
        if (const std::uint64_t into = position_ % period; into != 0) {
            renderInCallsOf_(period - into, options_.blockFrames);
        }
    };
    toCommonPoint();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(kLoadTimeoutSeconds);
    renderInCallsOf_(period, static_cast<std::uint32_t>(period)); // the layer takes a queued change up
    while (layer->getProgramChangeState() != OrvaneAUv3ProgramLayer::Idle) {
        if (layer->getProgramChangeState() == OrvaneAUv3ProgramLayer::Loading) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            renderInCallsOf_(period, static_cast<std::uint32_t>(period));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            error = "the program did not load in time";
            return false;
        }
    }
    // The new program's blocks ask for its multisounds; wait until the readers have read them.
    renderInCallsOf_(kSettleFrames, std::min(options_.blockFrames, kSettleCallFrames));
    vesk::bramel::PCM::SampleReaderQueue::Shared().WaitUntilIdle();
    vesk::selvan::SelvanPCMSample::waitForReaderQueue();
    toCommonPoint();
    return true;
}

std::uint64_t OfflineHost::framesOf(const Score& score, double tailSeconds) const {
    const double seconds =
        score.endSeconds >= 0.0 ? score.endSeconds : score.lastEventSeconds() + tailSeconds;
    return static_cast<std::uint64_t>(
        std::llround(std::clamp(seconds, 0.0, kMaxScoreSeconds) * options_.sampleRate));
}

Take OfflineHost::render(const Score& score, std::uint64_t frames,
                         const std::function<void(std::uint64_t)>& progress) {
    // A file render has no deadline: the sample streaming waits for every read a note needs.
    const vesk::bramel::PCM::VirtualPCM::VirtualPCMEngine::OfflineRenderScope offline;
    Take take;
    take.left.assign(frames, 0.0f);
    take.right.assign(frames, 0.0f);
    score_ = &score;
    const std::uint64_t start = position_;
    std::size_t next = 0;
    // Events before the take's start are sent with its first block.
    std::vector<au::RenderEvent> events;
    for (std::uint64_t done = 0; done < frames;) {
        const auto n =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(options_.blockFrames, frames - done));
        const std::uint32_t pieceMax = unit_->maximumFramesToRender();
        // Larger blocks go to the unit in pieces of its maximum.
        for (std::uint32_t pieceDone = 0; pieceDone < n;) {
            const std::uint32_t m = std::min(n - pieceDone, pieceMax);
            const std::uint64_t blockStart = position_;
            events.clear();
            while (next < score.events.size()) {
                const ScoreEvent& e = score.events[next];
                const auto at =
                    static_cast<std::uint64_t>(std::max(0.0, std::floor(e.seconds * options_.sampleRate)));
                if (start + at >= blockStart + m) {
                    break;
                }
                au::RenderEvent r;
                r.eventSampleTime = static_cast<std::int64_t>(std::max(start + at, blockStart));
                if (e.kind == ScoreEvent::Kind::Parameter) {
                    r.eventType = au::RenderEventType::Parameter;
                    r.parameterAddress = e.address;
                    r.value = e.value;
                } else {
                    r.eventType = au::RenderEventType::MIDI;
                    r.length = e.length;
                    std::copy(e.bytes, e.bytes + 3, r.data);
                }
                events.push_back(r);
                ++next;
            }
            for (std::size_t i = 0; i + 1 < events.size(); ++i) {
                events[i].next = &events[i + 1];
            }
            au::AudioBufferList list;
            list.numberBuffers = 2;
            list.buffers[0].data = take.left.data() + done + pieceDone;
            list.buffers[1].data = take.right.data() + done + pieceDone;
            au::AudioTimeStamp stamp;
            stamp.sampleTime = static_cast<double>(blockStart);
            lastStatus_ = unit_->render(stamp, m, 0, &list, events.empty() ? nullptr : events.data());
            // Every read the block asked for lands before the next one, whatever the machine's speed:
            // one score renders to the same samples every time.
            vesk::bramel::PCM::SampleReaderQueue::Shared().WaitUntilIdle();
            vesk::selvan::SelvanPCMSample::waitForReaderQueue();
            position_ += m;
            pieceDone += m;
        }
        done += n;
        if (progress) {
            progress(done);
        }
    }
    score_ = nullptr;
    return take;
}

bool WriteWave(const std::filesystem::path& path, const Take& take, double sampleRate, std::string& error) {
    return orvane::platform::foundation::WriteStereoFloatWave(
        path, take.left.data(), take.right.data(), take.left.size(),
        static_cast<int>(std::lround(sampleRate)), error);
}

} // namespace orvane::tools::prorender
