// Shared fixtures of the macro framework tests: a processor that records parameter calls, and builders
// of bank chunks, definition blocks and controllers.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/macro/MacroChunk.h"
#include "core/macro/MacroController.h"
#include "core/macro/MacroDefinitionBlock.h"
#include "core/macro/MacroFormat.h"
#include "core/macro/MacroSetLinear.h"
#include "core/macro/MacroSetQuantized.h"
#include "core/plugin/AbstractOrvaneAUProcessor.h"

namespace macrotest {

// Builds known macro data in memory so that tests can state exact offsets, sizes and parameter
// values. Controls come from encoded definition blocks and programs from bank chunks;
// twoControlController loads both, in that order, into a controller bound to a spy processor. When
// the controller applies a value, its parameter calls land in the spy's list in call order, where
// a test reads or clears them. The spy must outlive the controller, which receives a plain pointer
// to it.
class SpyProcessor : public AbstractOrvaneAUProcessor {
public:
    void resume() override {}
    void suspend() override {}
    void processReplacing(float**, float**, std::uint32_t) override {}
    void setParameter(std::int32_t index, float value) override { calls.emplace_back(index, value); }
    void midiProc(std::uint8_t, std::uint8_t, std::uint8_t) override {}
    void setTempo(float) override {}
    void setSampleRate(float) override {}
    void setMasterTune(float) override {}
    void setChunk(const void*, std::uint64_t) override {}
    float getStatus(std::int32_t) override { return 0.0f; }

    std::vector<std::pair<std::int32_t, float>> calls;
};

using Controller = vesk::morv::MacroController<AbstractOrvaneAUProcessor>;

struct Program {
    std::string name;
    std::string creator;
    std::uint32_t time = 0;
    std::vector<float> values;
};

// Copies at most 96 bytes and writes no terminator, so shorter text relies on the zeros already in
// the chunk to end it.
inline void putText(std::uint8_t* field, const std::string& text) {
    std::memcpy(field, text.data(), std::min<std::size_t>(text.size(), 96));
}

// A version 0x300 bank chunk with n values per record; `count` overrides the header's record count.
inline std::vector<std::uint8_t> bank300(std::uint32_t n, const std::vector<Program>& programs,
                                         int count = -1) {
    using namespace vesk::morv::macroformat;
    // A record is 224 fixed bytes plus one float per value: n = 2 gives 232, so record 1 starts at
    // 8 + 232 = 240.
    const std::size_t recordSize = 224 + 4 * n;
    std::vector<std::uint8_t> chunk(8 + programs.size() * recordSize);
    writeU32(chunk.data(), kBankVersion300);
    writeU32(chunk.data() + 4,
             count < 0 ? static_cast<std::uint32_t>(programs.size()) : static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < programs.size(); ++i) {
        std::uint8_t* r = chunk.data() + 8 + i * recordSize;
        writeU32(r, 7);
        putText(r + kRecordNameOffset, programs[i].name);
        putText(r + kRecordCreatorOffset, programs[i].creator);
        writeU32(r + kRecordTimeOffset, programs[i].time);
        // Gives the first 16 records distinct id bytes: record 1 gets 16 to 31. From record 16 on,
        // the cast to one byte wraps and the ids repeat.
        for (int b = 0; b < 16; ++b) {
            r[kRecordUuidOffset + b] = static_cast<std::uint8_t>(i * 16 + b);
        }
        // Values beyond n are dropped, and missing ones stay 0.0 because the chunk starts zeroed.
        for (std::size_t k = 0; k < n && k < programs[i].values.size(); ++k) {
            writeF32(r + 224 + 4 * k, programs[i].values[k]);
        }
    }
    return chunk;
}

// Overwrites up to 16 leading bytes; the rest stays as newControlHeader made it.
inline std::array<std::uint8_t, 32> header(const std::string& name) {
    auto h = vesk::morv::MacroDefinitionBlock::newControlHeader();
    std::memcpy(h.data(), name.data(), std::min<std::size_t>(name.size(), 16));
    return h;
}

// Control 0 "Tone": a linear curve on parameter 10 (0.2 .. 0.8) and a quantized curve of three values
// on parameter 11; control 1 "Empty": no curves.
inline std::vector<std::uint8_t> twoControlDefinitions() {
    // Both curves are passed by address and must live until their entry is encoded; the returned
    // bytes no longer need them.
    vesk::morv::MacroSetLinear linear(10, 0.2f, 0.8f);
    vesk::morv::MacroSetQuantized quantized(11, {0.0f, 0.5f, 1.0f});
    return vesk::morv::MacroDefinitionBlock::encode(
        {vesk::morv::MacroDefinitionBlock::encodeEntry(header("Tone"), {&linear, &quantized}),
         vesk::morv::MacroDefinitionBlock::encodeEntry(header("Empty"), {})});
}

// A controller over `processor` with the two controls above and a factory bank of three programs.
inline std::unique_ptr<Controller> twoControlController(SpyProcessor* processor) {
    auto controller = std::make_unique<Controller>(processor);
    const auto definitions = twoControlDefinitions();
    controller->loadMacroControls(definitions.data(), definitions.size());
    const auto bank = bank300(2, {{"1#0#3#1#4#Bright#A", "Me", 100, {0.25f, 0.5f}},
                                  {"1#0#3#1#4#Dark#", "You", 200, {0.75f, 1.0f}},
                                  {"Third", "", 300, {1.0f, 0.0f}}});
    controller->getBank(0).loadChunk(bank.data(), 2, bank.size());
    return controller;
}

} // namespace macrotest
