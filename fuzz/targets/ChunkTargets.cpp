// Targets over the chunk readers: macro chunks, program bank chunks and program files, all-data chunks.
#include <memory>
#include <vector>

#include "core/macro/MacroChunk.h"
#include "core/macro/MacroProgramFile.h"
#include "fuzz/FuzzTargets.h"
#include "fuzz/targets/ByteStream.h"
#include "tests/core/macro/MacroTestUtil.h"
#include "tests/tonegen/qtg/QTGTestSource.h"
#include "tonegen/qtg/vst/QTGVst.h"

namespace orvane::fuzz {

namespace QTG = vesk::bramel::plugin::QTG;

// A sample-based processor over in-memory sine multisounds (the same one for every input).
QTG::QTGVst& FuzzSampleProcessor() {
    // Built on the first call and never deleted, so whatever state one input leaves in the
    // processor is there when the next one starts.
    static QTG::QTGVst* vst = new QTG::QTGVst([] {
        auto source = std::make_unique<qtgtest::TestSampleSource>();
        // The count matches the keys filled in below: multisounds {0, 0} to {0, 3}.
        source->multisoundCounts[0] = 4;
        for (int m = 0; m < 4; ++m) {
            source->library[{0, m}] = qtgtest::sineMultiSound({36, 60, 84});
        }
        return std::make_unique<QTG::QTGTG>(std::move(source));
    });
    return *vst;
}

// Plays a chord through the processor and requires finite output.
void PlayChord(QTG::QTGVst& vst, int frames) {
    static float left[4096], right[4096];
    for (int key : {36, 60, 67, 84})
        vst.ProcessMidiEvent(0x90, static_cast<std::uint8_t>(key), 100, 0);
    // The static buffers hold 4096 samples a side, so a larger request is cut to that before
    // rendering.
    frames = std::min(frames, 4096);
    float* out[2] = {left, right};
    vst.ProcessReplacing(nullptr, out, frames);
    RequireFinite(left, static_cast<std::size_t>(frames));
    RequireFinite(right, static_cast<std::size_t>(frames));
    // The keys are released only after the block is rendered, so the output checked above is that
    // of held notes.
    for (int key : {36, 60, 67, 84})
        vst.ProcessMidiEvent(0x80, static_cast<std::uint8_t>(key), 0, 0);
}

void FuzzAllDataChunk(const std::uint8_t* data, std::size_t size) {
    QTG::QTGVst& vst = FuzzSampleProcessor();
    // A copy in a block of its own size, so a read past the end is caught.
    const std::vector<std::uint8_t> chunk(data, data + size);
    vst.SetChunkAllData(chunk.data(), chunk.size());
    // The chord is played whatever became of the chunk, so a refused or partly applied one must
    // also leave the processor giving finite output.
    PlayChord(vst, 512);
}

void FuzzMacroChunk(const std::uint8_t* data, std::size_t size) {
    static macrotest::SpyProcessor processor;
    const std::vector<std::uint8_t> chunk(data, data + size);
    for (const bool withDefinitions : {true, false}) {
        macrotest::Controller controller(&processor);
        // The spy outlives each pass and input, so its record is emptied before every load.
        processor.calls.clear();
        if (vesk::morv::loadMacroChunk(controller, chunk.data(), chunk.size(), withDefinitions)) {
            for (int bank = 0; bank < 3; ++bank) {
                controller.loadProgram(bank, 0);
                controller.loadProgram(bank, 7);
            }
            // Whatever was accepted must survive a round trip: the written form has to load into a
            // fresh controller with definitions, even when the first load went without them.
            const auto written = vesk::morv::writeMacroChunk(controller);
            macrotest::Controller again(&processor);
            if (!vesk::morv::loadMacroChunk(again, written.data(), written.size(), true))
                std::abort();
        }
    }
}

void FuzzProgramBank(const std::uint8_t* data, std::size_t size) {
    using vesk::morv::MacroProgramDatabase;
    // The first byte is the control count, so an empty input has nothing to read it from.
    if (size < 1)
        return;
    // Gives 0 to 63 controls: a first byte of 69 gives 5.
    const std::uint32_t controls = data[0] % 64;
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    // The same bytes are tried in two forms: a bare chunk, loaded and then added again on top of
    // itself, and a program file, which takes no control count.
    for (int form = 0; form < 2; ++form) {
        MacroProgramDatabase database(nullptr);
        if (form == 0) {
            database.loadChunk(bytes.data(), controls, bytes.size());
            database.addChunk(bytes.data(), controls, bytes.size());
        } else {
            vesk::morv::MacroProgramFile::load(database, bytes.data(), bytes.size());
        }
        for (std::size_t p = 0; p < database.getNumPrograms(); ++p) {
            std::uint64_t chunkSize = 0;
            database.getDataChunk(p, chunkSize);
            // Each value takes four bytes, so a 20-byte program chunk must give 5 values.
            if (database.getProgramValues(p).size() != chunkSize / 4)
                std::abort();
        }
        if (database.getChunk().size() != database.getChunkSize())
            std::abort();
    }
}

} // namespace orvane::fuzz
