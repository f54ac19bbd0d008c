// Host drivers: any sequence of parameters, MIDI, master tune, tempo, sample rate, chunks, suspends and
// renders of any length sent to each instrument processor, the way a host may send them.
#include <vector>

#include "core/midi/MidiMessage.h"
#include "core/plugin/ParameterChangeRing.h"
#include "core/plugin/ProcessDataStructure.h"
#include "fuzz/FuzzTargets.h"
#include "fuzz/targets/ByteStream.h"
#include "tonegen/qtg/vst/QTGVst.h"
#include "tonegen/va/TundrelParameterTable.h"
#include "tonegen/va/TundrelPlugin.h"

namespace orvane::fuzz {

namespace QTG = vesk::bramel::plugin::QTG;
QTG::QTGVst& FuzzSampleProcessor();

namespace {
// Both the size of the output buffers and the longest render, so the two cannot drift apart.
constexpr int kMaxRenderFrames = 8192;
// Bounds the work for one input; bytes left after the last step are ignored.
constexpr int kMaxSteps = 64;
} // namespace

// Each step spends one byte on choosing an action by its remainder by 9: 0 to 7 change something
// and 8 renders, so byte 17 renders and byte 255 sets the tempo. The buffers are static and keep
// their contents between inputs.
void FuzzSampleHost(const std::uint8_t* data, std::size_t size) {
    static std::vector<float> left(kMaxRenderFrames), right(kMaxRenderFrames);
    QTG::QTGVst& vst = FuzzSampleProcessor();
    ByteStream in(data, size);
    for (int step = 0; step < kMaxSteps && !in.Empty(); ++step) {
        switch (in.Byte() % 9) {
        case 0:
            vst.SetParameter(in.Word() % 300, in.Float());
            break;
        case 1: {
            // Separate initialisers fix the order in which the three bytes leave the stream. The
            // status may be any byte, not just a valid MIDI status.
            const std::uint8_t status = in.Byte(), d1 = in.Byte(), d2 = in.Byte();
            vst.ProcessMidiEvent(status, d1, d2, in.Word() % 4096);
            break;
        }
        case 2:
            vst.SetMasterTune(in.Float());
            break;
        case 3:
            vst.SetHostTempo(in.Float());
            break;
        case 4:
            vst.SetSampleRate(in.Float());
            break;
        case 5: {
            const auto bytes = in.Take(in.Word());
            // Copied into a vector of exactly the chunk's size, so a read past its end leaves the
            // allocation instead of running on into the rest of the input.
            const std::vector<std::uint8_t> chunk(bytes.begin(), bytes.end());
            vst.SetChunkAllData(chunk.data(), chunk.size());
            break;
        }
        case 6:
            vst.Suspend();
            break;
        case 7:
            vst.Resume();
            break;
        default: {
            // The added one makes a full 8192-frame render reachable, and zero frames too: a word
            // of 8193 gives 0.
            const int frames = in.Word() % (kMaxRenderFrames + 1);
            float* out[2] = {left.data(), right.data()};
            vst.ProcessReplacing(nullptr, out, frames);
            // Checks just the frames asked for; what lies beyond them may be left from an earlier
            // render.
            RequireFinite(left.data(), static_cast<std::size_t>(frames));
            RequireFinite(right.data(), static_cast<std::size_t>(frames));
            break;
        }
        }
    }
}

// Same scheme as the sample host, but the plug-in, ring and MIDI list are all static. Events
// queued after an input's last render therefore wait for a render in a later input, and a result
// can depend on the inputs that ran before.
void FuzzSynthHost(const std::uint8_t* data, std::size_t size) {
    namespace va = vesk::bramel::plugin::va;
    static va::TundrelPlugin* plugin = new va::TundrelPlugin();
    static vesk::morv::ParameterChangeRing ring(vesk::morv::ParameterChangeRing::kProcessorCapacity);
    static std::vector<vesk::morv::MidiMessage> midi;
    static std::vector<float> left(kMaxRenderFrames), right(kMaxRenderFrames);
    ByteStream in(data, size);
    for (int step = 0; step < kMaxSteps && !in.Empty(); ++step) {
        switch (in.Byte() % 9) {
        case 0:
            // Ids run up to seven past the parameter count, so unknown ids are tried as well. The
            // change reaches the plug-in through the ring handed over at a render, while case 5
            // sets the parameter directly.
            ring.push(in.Word() % (va::kTundrelParameterCount + 8), in.Float());
            break;
        case 1: {
            const int status = in.Byte(), d1 = in.Byte(), d2 = in.Byte();
            // Offsets are queued as they come, so they may be out of order or lie beyond the end
            // of the next render.
            midi.emplace_back(status, d1, d2, in.Word() % 4096);
            break;
        }
        case 2:
            plugin->setMasterTune(in.Float());
            break;
        case 3:
            plugin->setTempo(in.Float());
            break;
        case 4:
            plugin->setSampleRate(in.Float());
            break;
        case 5:
            plugin->setParameter(in.Word() % (va::kTundrelParameterCount + 8), in.Float());
            break;
        case 6:
            plugin->suspend();
            break;
        case 7:
            plugin->resume();
            break;
        default: {
            vesk::morv::ProcessDataStructure record;
            float* out[2] = {left.data(), right.data()};
            record.outputs = out;
            record.frames = in.Word() % (kMaxRenderFrames + 1);
            record.parameterRing = &ring;
            record.midiMessages = &midi;
            plugin->process2(record);
            // The record only points at this list, so it is emptied after the call; otherwise the
            // next render would be given the same events again.
            midi.clear();
            RequireFinite(left.data(), record.frames);
            RequireFinite(right.data(), record.frames);
            break;
        }
        }
    }
}

} // namespace orvane::fuzz
