/*
 * Serialises the instrument designs into the files of a bundle. WriteFactoryContent takes each
 * instrument in turn through the chunk, readme and name-file builders and writes the results into
 * that instrument's folder. The macro chunk is not laid out by hand: encoded control definitions
 * and a hand-built bank chunk are loaded into a MacroController, whose state is then saved.
 * Control order ties everything together, since a record's values are matched to controls by
 * position alone. Design data that cannot be stored raises an exception instead of being
 * shortened.
 */
#include "tools/factory/FactoryBuilder.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <utility>

#include "core/macro/MacroChunk.h"
#include "core/macro/MacroController.h"
#include "core/macro/MacroDefinitionBlock.h"
#include "core/macro/MacroFormat.h"
#include "core/macro/MacroSetLinear.h"
#include "core/macro/MacroSetQuantized.h"
#include "core/program/ProgramDescriptor.h"

namespace orvane::tools::factory {
namespace {

using namespace vesk::morv;
using namespace vesk::morv::macroformat;

constexpr std::int32_t kStoredNameVersion = 1;

// The generator drives no processor: the controller only describes the curves.
struct NoProcessor {
    void setParameter(std::int32_t, float) {}
};

// Quantized curves read only the value list of the spec, and the other types only its low and
// high. An unknown type throws, so a control cannot silently lose a curve.
std::unique_ptr<MacroSetBase> makeCurve(const CurveSpec& spec) {
    switch (spec.type) {
    case kCurveQuantized:
        return std::make_unique<MacroSetQuantized>(spec.parameter, spec.values);
    case kCurveLinear:
        return std::make_unique<MacroSetLinear>(spec.parameter, spec.low, spec.high);
    case kCurveLinearFlipped:
        return std::make_unique<MacroSetLinearFlipped>(spec.parameter, spec.low, spec.high);
    case kCurveSquared:
        return std::make_unique<MacroSetSquared>(spec.parameter, spec.low, spec.high);
    case kCurveSquaredFlipped:
        return std::make_unique<MacroSetSquaredFlipped>(spec.parameter, spec.low, spec.high);
    case kCurveLogCurved:
        return std::make_unique<MacroSetLogCurved>(spec.parameter, spec.low, spec.high);
    case kCurveLogCurvedFlipped:
        return std::make_unique<MacroSetLogCurvedFlipped>(spec.parameter, spec.low, spec.high);
    case kCurveCubic:
        return std::make_unique<MacroSetCubicCurve>(spec.parameter, spec.low, spec.high);
    default:
        throw std::invalid_argument("unknown curve type in the factory design");
    }
}

// Entries follow design order, including controls with an empty name and no curves, because
// leaving one out would shift the number of every control after it.
std::vector<std::uint8_t> definitionBlock(const InstrumentSpec& instrument) {
    std::vector<std::vector<std::uint8_t>> entries;
    for (const ControlSpec& control : instrument.controls) {
        // A name as long as the field is refused too, so the copy below leaves at least the last
        // byte of the field untouched.
        if (control.name.size() >= kControlNameBytes) {
            throw std::invalid_argument("macro control name too long: " + control.name);
        }
        auto header = MacroDefinitionBlock::newControlHeader();
        std::memcpy(header.data(), control.name.data(), control.name.size());
        // The curves own the objects and the views only point at them. Growing the first vector
        // moves the owners, not the objects, so the pointers stay valid until the entry is
        // encoded.
        std::vector<std::unique_ptr<MacroSetBase>> curves;
        std::vector<const MacroSetBase*> views;
        for (const CurveSpec& spec : control.curves) {
            curves.push_back(makeCurve(spec));
            views.push_back(curves.back().get());
        }
        entries.push_back(MacroDefinitionBlock::encodeEntry(header, views));
    }
    return MacroDefinitionBlock::encode(entries);
}

// A version-4 UUID derived from the folder and program index (FNV-1a), so two builds agree.
void reproducibleUuid(const std::string& folder, std::size_t index, std::uint8_t* out) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&](std::uint8_t byte) {
        h ^= byte;
        h *= 1099511628211ull;
    };
    for (char c : folder) {
        mix(static_cast<std::uint8_t>(c));
    }
    // The hash state runs on from the folder through both rounds, each yielding eight bytes. The
    // index enters as a single byte, so indices equal modulo 256 give the same id.
    for (int round = 0; round < 2; ++round) {
        mix(static_cast<std::uint8_t>(index));
        mix(static_cast<std::uint8_t>(round));
        for (int b = 0; b < 8; ++b) {
            out[round * 8 + b] = static_cast<std::uint8_t>(h >> (8 * b));
        }
    }
    // These masks must follow the fill. They force the version into the high half of byte 6 and
    // the variant into the top two bits of byte 8: 0xAB becomes 0x4B, and 0xFF becomes 0xBF.
    out[6] = static_cast<std::uint8_t>((out[6] & 0x0F) | 0x40);
    out[8] = static_cast<std::uint8_t>((out[8] & 0x3F) | 0x80);
}

// Writes no terminator and does not clear the rest of the field, so it relies on the caller's
// buffer being zeroed.
void writeFieldText(std::uint8_t* field, const std::string& text) {
    if (text.size() > kRecordTextMaxLength) {
        throw std::invalid_argument("text too long for a program record: " + text);
    }
    std::memcpy(field, text.data(), text.size());
}

void writeFileAtomically(const std::filesystem::path& path, const void* data, std::size_t size) {
    std::filesystem::create_directories(path.parent_path());
    const std::filesystem::path temporary = path.string() + ".tmp";
    {
        // The enclosing block ends the stream's life, which flushes and closes the file before it
        // is renamed.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) {
            throw std::runtime_error("cannot write " + temporary.string());
        }
    }
    // The temporary file sits beside its target, so the rename stays within one directory and
    // replaces an existing file in one step.
    std::filesystem::rename(temporary, path);
}

} // namespace

std::string StoredProgramName(const ProgramSpec& program, std::int32_t presetType) {
    vesk::uilayer::ProgramDescriptor d;
    d.Version = kStoredNameVersion;
    d.PresetType = presetType;
    d.CategoryID = program.category;
    d.Package = {program.companyId, program.packageId};
    d.ProgramName = program.name;
    d.VariationName = program.variation;
    return vesk::uilayer::EncodeName(d);
}

std::vector<std::uint8_t> BuildBankChunk(const InstrumentSpec& instrument) {
    const std::size_t controls = instrument.controls.size();
    const std::size_t recordSize = kRecordValuesOffset + kWordBytes * controls;
    // Programs come first, so a program's index is also its record number; with 10 programs,
    // variation 2 is record 12.
    std::vector<std::pair<const ProgramSpec*, std::int32_t>> records;
    for (const ProgramSpec& program : instrument.programs) {
        records.emplace_back(&program, kFactoryProgramType);
    }
    for (const ProgramSpec& variation : instrument.variations) {
        records.emplace_back(&variation, kFactoryVariationType);
    }
    std::vector<std::uint8_t> chunk(kBankHeaderBytes + recordSize * records.size(), 0);
    writeU32(chunk.data(), kBankVersion300);
    writeU32(chunk.data() + kBankCountOffset, static_cast<std::uint32_t>(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& [program, presetType] = records[i];
        // Records have a fixed stride, and the value loop below reads one value per control, so a
        // shorter list would be read past its end.
        if (program->values.size() != controls) {
            throw std::invalid_argument("program value count differs from the controls: " + program->name);
        }
        std::uint8_t* record = chunk.data() + kBankHeaderBytes + i * recordSize;
        writeU32(record + kRecordKindOffset, kRecordKindCreated);
        // The length limit applies to the whole encoded text, with category, package and
        // variation, not just to the visible name.
        writeFieldText(record + kRecordNameOffset, StoredProgramName(*program, presetType));
        writeFieldText(record + kRecordCreatorOffset, kFactoryCreator);
        writeI32(record + kRecordTimeOffset, kFactoryTime);
        // The id depends on the record's position, so inserting a program changes the ids of the
        // records after it.
        reproducibleUuid(instrument.folder, i, record + kRecordUuidOffset);
        for (std::size_t k = 0; k < controls; ++k) {
            writeF32(record + kRecordValuesOffset + k * kWordBytes, program->values[k]);
        }
    }
    return chunk;
}

std::vector<std::uint8_t> BuildMacroChunk(const InstrumentSpec& instrument) {
    NoProcessor processor;
    MacroController<NoProcessor> controller(&processor);
    const std::vector<std::uint8_t> block = definitionBlock(instrument);
    if (!controller.loadMacroControls(block.data(), block.size())) {
        throw std::runtime_error("factory control definitions do not parse: " + instrument.folder);
    }
    const std::vector<std::uint8_t> bank = BuildBankChunk(instrument);
    controller.getBank(MacroController<NoProcessor>::kFactoryBank)
        .loadChunk(bank.data(), static_cast<std::uint32_t>(instrument.controls.size()), bank.size());
    controller.loadProgram(0, MacroController<NoProcessor>::kFactoryBank);
    // Set after the program is loaded, so this constant is the time that gets saved whatever
    // loading did to it.
    controller.setProgramModTime(kFactoryTime);
    return writeMacroChunk(controller);
}

// The chunk name goes in unescaped, so it must hold no quotes or backslashes.
std::string BuildReadme(const InstrumentSpec& instrument) {
    return std::string("{\n  \"processor\": {\n    \"plugin_chunk\": \"") + instrument.pluginChunk +
           "\",\n    \"macro_chunk\": \"" + kMacroChunkFileName + "\"\n  },\n  \"controller\": {}\n}\n";
}

std::string BuildAssignNames(const InstrumentSpec& instrument) {
    std::string text;
    if (instrument.editLabels.empty()) {
        return text;
    }
    // Gives lines such as "Warm String Section,Brightness,Resonance,Filter Env,Vibrato". Only the
    // names are checked here, so the labels must themselves be free of commas and line breaks.
    for (const ProgramSpec& variation : instrument.variations) {
        // The name file splits at commas and trims its labels.
        if (variation.name.find(',') != std::string::npos || variation.name.find('\n') != std::string::npos) {
            throw std::invalid_argument("variation name unfit for the name file: " + variation.name);
        }
        text += variation.name;
        for (const std::string& label : instrument.editLabels) {
            text += "," + label;
        }
        text += "\n";
    }
    return text;
}

void WriteFactoryContent(const std::filesystem::path& bundleDir) {
    for (const InstrumentSpec& instrument : FactoryInstruments()) {
        const std::filesystem::path folder = bundleDir / instrument.folder;
        // Building the chunk first means that a design error found there leaves this instrument's
        // files untouched, though earlier instruments are already written.
        const std::vector<std::uint8_t> chunk = BuildMacroChunk(instrument);
        writeFileAtomically(folder / kMacroChunkFileName, chunk.data(), chunk.size());
        const std::string readme = BuildReadme(instrument);
        writeFileAtomically(folder / kReadmeFileName, readme.data(), readme.size());
        const std::string names = BuildAssignNames(instrument);
        if (!names.empty()) {
            writeFileAtomically(folder / kAssignNamesFileName, names.data(), names.size());
        }
    }
}

} // namespace orvane::tools::factory
