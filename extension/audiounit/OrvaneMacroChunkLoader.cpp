/*
 * Feeds program file bytes into the macro controller's banks. Macro chunks and user files go
 * straight to the core loaders, while a patch chunk has its header read here to find the bank
 * section, which follows the header and the definitions.
 */
#include "extension/audiounit/OrvaneMacroChunkLoader.h"

#include "core/macro/MacroChunk.h"
#include "core/macro/MacroFormat.h"
#include "core/macro/MacroProgramFile.h"

using namespace vesk::morv::macroformat;

bool loadMacroChunk(OrvaneAUMacroController& controller, std::vector<std::uint8_t> chunk,
                    bool withDefinitions) {
    // The local owns the bytes, so they are freed on return, not whenever the caller's argument is
    // destroyed.
    const std::vector<std::uint8_t> owned = std::move(chunk);
    return vesk::morv::loadMacroChunk(controller, owned.data(), owned.size(), withDefinitions);
}

bool addPatchChunk(OrvaneAUMacroController& controller, const std::uint8_t* data, std::size_t size) {
    // The size test must precede readU32, which would otherwise read past a short buffer.
    if (data == nullptr || size < kChunkHeaderBytes300 || readU32(data) != kChunkVersion300) {
        return false;
    }
    const std::uint32_t controls = readU32(data + kChunkCountOffset);
    // Summed in 64 bits, so a huge definition size cannot wrap round to a small offset.
    const std::uint64_t bankOffset =
        std::uint64_t{kChunkHeaderBytes300} + readU32(data + kChunkDefinitionSizeOffset);
    const std::uint64_t bankSize = readU32(data + kChunkBankSizeOffset);
    // Testing the offset first keeps the subtraction from wrapping. With 1000 bytes and offset
    // 900, a bank of 100 passes and 101 fails.
    if (bankOffset > size || bankSize > size - bankOffset) {
        return false;
    }
    controller.getBank(OrvaneAUMacroController::kFactoryBank).addChunk(data + bankOffset, controls, bankSize);
    return true;
}

bool loadUserProgramFile(OrvaneAUMacroController& controller, const std::uint8_t* data, std::size_t size) {
    return vesk::morv::MacroProgramFile::load(controller.getBank(OrvaneAUMacroController::kUserBank), data,
                                              size);
}
