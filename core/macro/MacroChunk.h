// Reading and writing the macro chunk: a controller's control definitions with their curves, its
// factory bank and its state (control values, current program's name, creator, time and location).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/macro/MacroChunkLayout.h"
#include "core/macro/MacroController.h"
#include "core/macro/MacroDefinitionBlock.h"
#include "core/macro/MacroFormat.h"

namespace vesk::morv {

// Reads a macro chunk into the controller. Version 0x300: with `withDefinitions` the controls and the
// factory bank are replaced, then the control values, name, creator, time and program location are
// applied. Version 0x200: controls, factory bank and control values. A chunk of another version or
// one whose sizes run past its end changes nothing and gives false. The caller keeps the bytes.
template <class Processor>
bool loadMacroChunk(MacroController<Processor>& controller, const std::uint8_t* chunk, std::size_t size,
                    bool withDefinitions) {
    MacroChunkLayout layout;
    if (!MacroChunkLayout::parse(chunk, size, withDefinitions, layout)) {
        return false;
    }
    if (layout.version == macroformat::kChunkVersion200) {
        return controller.loadChunk_000200(chunk, size);
    }
    if (withDefinitions) {
        controller.loadMacroControls(layout.definitions);
        controller.getBank(MacroController<Processor>::kFactoryBank)
            .loadChunk(layout.bank, layout.controls, layout.bankSize);
    }
    controller.setProgramState(layout.values, layout.valuesAvailable, layout.controls, layout.stringOffset,
                               layout.nameLength, layout.creatorLength);
    controller.setProgramModTime(layout.modTime);
    controller.setCurrentProgramLocation(layout.programIndex, layout.programBank);
    return true;
}

// Writes the controller as a version 0x300 macro chunk.
template <class Processor>
std::vector<std::uint8_t> writeMacroChunk(const MacroController<Processor>& controller) {
    using namespace macroformat;
    const std::size_t n = controller.getNumControls();
    std::vector<std::vector<std::uint8_t>> entries;
    entries.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const MacroControl<Processor>& control = controller.getControl(i);
        std::vector<const MacroSetBase*> curves;
        for (std::size_t c = 0; c < control.getNumCurves(); ++c) {
            curves.push_back(&control.getCurve(c));
        }
        entries.push_back(MacroDefinitionBlock::encodeEntry(control.header(), curves));
    }
    const std::vector<std::uint8_t> definitions = MacroDefinitionBlock::encode(entries);
    const std::vector<std::uint8_t> bank =
        controller.getBank(MacroController<Processor>::kFactoryBank).getChunk();
    const std::string name = controller.getProgramName();
    const std::string creator = controller.getProgramCreator();

    std::vector<std::uint8_t> chunk(kChunkHeaderBytes300 + definitions.size() + bank.size() + kWordBytes * n +
                                    name.size() + creator.size());
    std::uint8_t* p = chunk.data();
    writeU32(p, kChunkVersion300);
    writeU32(p + kChunkCountOffset, static_cast<std::uint32_t>(n));
    writeU32(p + kChunkDefinitionSizeOffset, static_cast<std::uint32_t>(definitions.size()));
    writeU32(p + kChunkBankSizeOffset, static_cast<std::uint32_t>(bank.size()));
    writeU32(p + kChunkFourOffset, kChunkFourthWord);
    writeU32(p + kChunkStringOffsetOffset, static_cast<std::uint32_t>(kWordBytes * n));
    writeU32(p + kChunkNameLengthOffset, static_cast<std::uint32_t>(name.size()));
    writeU32(p + kChunkCreatorLengthOffset, static_cast<std::uint32_t>(creator.size()));
    writeI32(p + kChunkTimeOffset, static_cast<std::int32_t>(controller.getProgramModTime()));
    writeU32(p + kChunkProgramIndexOffset, controller.getCurrentProgramIndex());
    writeU32(p + kChunkProgramBankOffset, controller.getCurrentProgramBank());
    p += kChunkHeaderBytes300;
    std::memcpy(p, definitions.data(), definitions.size());
    p += definitions.size();
    if (!bank.empty()) {
        std::memcpy(p, bank.data(), bank.size());
    }
    p += bank.size();
    for (std::size_t i = 0; i < n; ++i, p += kWordBytes) {
        writeF32(p, controller.getControl(i).getSavedValue());
    }
    if (!name.empty()) {
        std::memcpy(p, name.data(), name.size());
    }
    p += name.size();
    if (!creator.empty()) {
        std::memcpy(p, creator.data(), creator.size());
    }
    return chunk;
}

} // namespace vesk::morv
