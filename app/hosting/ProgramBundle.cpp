/*
 * Moves a plug-in instance's state between memory and a folder of files tied together by a JSON
 * readme. Reading parses the readme, applies its processor section step by step to the generator
 * and macro controller, then hands the controller section to the component's controller. The steps
 * change the component directly, so an error ends the read with the earlier steps already applied.
 * Writing builds the chunks and the readme before storing them. Two further functions find a
 * shipped bundle folder and load a single bank from a user program file.
 */
#include "app/hosting/ProgramBundle.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

#include <picojson.h>

#include "app/hosting/FileBytes.h"
#include "app/hosting/FileNameSafety.h"
#include "app/hosting/HostingConstants.h"
#include "app/hosting/PluginComponent.h"
#include "app/hosting/RenderInputs.h"
#include "core/macro/MacroChunk.h"
#include "core/macro/MacroFormat.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"

namespace vesk::morv {

namespace fs = std::filesystem;
using namespace programbundle;
using macroformat::readU32;
using orvane::platform::foundation::FileManager;

namespace {

using Controller = MacroController<Generator<float>>;

// Stops a bundle read: carries the text of the first error.
struct BundleError {
    std::string text;
};

// Yields a shared null value when the key is absent or the parent is not an object, so lookups can
// be chained without checks in between. The reference points into the parsed tree and is valid
// only as long as that tree.
const picojson::value& member(const picojson::value& object, const char* key) {
    static const picojson::value null;
    if (!object.is<picojson::object>()) {
        return null;
    }
    const picojson::object& members = object.get<picojson::object>();
    const auto found = members.find(key);
    return found == members.end() ? null : found->second;
}

// A missing key arrives here as the null value from member() and so fails like a value of the
// wrong type. The string returned still belongs to the JSON tree.
const std::string& requireString(const picojson::value& value, const std::string& what) {
    if (!value.is<std::string>()) {
        throw BundleError{what + " is not a string"};
    }
    return value.get<std::string>();
}

// A JSON number rounded to the nearest integer; an error for anything else or a value past int32.
std::int32_t requireIndex(const picojson::value& value, const std::string& what) {
    if (!value.is<double>()) {
        throw BundleError{what + " is not a number"};
    }
    // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    const double rounded = std::round(value.get<double>());
    // Tested as "not inside the range" so that NaN, for which both comparisons are false, is
    // refused too. The check must come before the cast, which is undefined for a double that int32
    // can't hold.
    if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
          rounded <= std::numeric_limits<std::int32_t>::max())) {
        throw BundleError{what + " is out of range"};
    }
    return static_cast<std::int32_t>(rounded);
}

// The bytes of a file named by the bundle; none when it is missing or unreadable (such files are
// skipped). A name that is not a plain file name of the folder is an error.
std::optional<std::string> bundleFile(const std::string& folder, const std::string& name) {
    // The name comes from the readme, so it is checked before it is joined to the folder;
    // otherwise a path in it could lead outside the bundle.
    if (!isPlainFileName(name)) {
        throw BundleError{"\"" + name + "\" does not name a file of the bundle"};
    }
    return readFileBytes((fs::path(folder) / name).string(), kMaxBundleFileBytes);
}

// The pointer is into the string's own storage, so the string must outlive it and stay unchanged.
const std::uint8_t* bytesOf(const std::string& s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

// The "plugin_chunk" key itself is required, but an empty name or an unreadable file leaves the
// generator as it is.
void readPluginChunk(AppPluginComponent& component, const std::string& folder,
                     const picojson::value& processor) {
    const std::string& name = requireString(member(processor, "plugin_chunk"), "\"plugin_chunk\"");
    if (name.empty()) {
        return;
    }
    if (const auto bytes = bundleFile(folder, name)) {
        component.plugin->generator->setChunk(bytes->data(), static_cast<std::uint32_t>(bytes->size()));
    }
}

void readMacroChunk(Controller& controller, const std::string& folder, const picojson::value& processor,
                    bool macroDefinitions) {
    const std::string& name = requireString(member(processor, "macro_chunk"), "\"macro_chunk\"");
    if (name.empty()) {
        return;
    }
    const auto bytes = bundleFile(folder, name);
    // An empty file counts as no chunk and is skipped; only bytes that are present but can't be
    // loaded stop the read.
    if (!bytes || bytes->empty()) {
        return;
    }
    if (!loadMacroChunk(controller, bytesOf(*bytes), bytes->size(), macroDefinitions)) {
        throw BundleError{"the macro chunk \"" + name + "\" is malformed"};
    }
}

// "indice" and "parameters" are parallel arrays: with [0, 4] and [["a"], ["b", "c"]], control 0
// gets "a" and control 4 gets "b" and "c". Unless both are arrays, the controls keep the
// expressions they have.
void readExpressions(Controller& controller, const picojson::value& processor) {
    const picojson::value& expressions = member(processor, "parameter_expressions");
    const picojson::value& indices = member(expressions, "indice");
    const picojson::value& parameters = member(expressions, "parameters");
    if (!indices.is<picojson::array>() || !parameters.is<picojson::array>()) {
        return;
    }
    const picojson::array& lists = parameters.get<picojson::array>();
    const picojson::array& entries = indices.get<picojson::array>();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::int32_t control = requireIndex(entries[i], "\"indice\" entry");
        // An index without a matching list is passed over, but only after the index itself was
        // checked, so a malformed one still stops the read.
        if (i >= lists.size()) {
            continue;
        }
        if (!lists[i].is<picojson::array>()) {
            throw BundleError{"\"parameters\" entry is not an array"};
        }
        std::vector<std::string> texts;
        for (const picojson::value& text : lists[i].get<picojson::array>()) {
            texts.push_back(requireString(text, "parameter expression"));
        }
        // The control count is taken from the controller as it stands after the macro chunk was
        // read. Indices outside it, negative ones included, are ignored rather than treated as
        // errors.
        if (control >= 0 && static_cast<std::size_t>(control) < controller.getNumControls()) {
            controller.getControl(static_cast<std::size_t>(control)).setExpressions(std::move(texts));
        }
    }
}

void readBlacklist(Controller& controller, const picojson::value& processor) {
    const picojson::value& blacklist = member(member(processor, "automation"), "blacklist");
    if (!blacklist.is<picojson::array>()) {
        return;
    }
    // The reference is to the controller's own list, so the entries read here replace its contents
    // in place.
    std::vector<std::int32_t>& list = controller.automationBlacklist();
    list.clear();
    for (const picojson::value& entry : blacklist.get<picojson::array>()) {
        list.push_back(requireIndex(entry, "\"blacklist\" entry"));
    }
}

void readMiscChunk(AppPluginComponent& component, const std::string& folder,
                   const picojson::value& processor) {
    // Unlike the two other chunk names, this one is optional: a missing key or a value that is not
    // a string just leaves the enabled flag alone.
    const picojson::value& name = member(processor, "misc_chunk");
    if (!name.is<std::string>() || name.get<std::string>().empty()) {
        return;
    }
    const auto bytes = bundleFile(folder, name.get<std::string>());
    // The size is tested first, since the version, tag and flag words are read straight from the
    // bytes. A chunk with another version or tag is ignored without an error.
    if (!bytes || bytes->size() < kMiscReadBytes || readU32(bytesOf(*bytes)) != kMiscVersion ||
        readU32(bytesOf(*bytes) + 4) != kMiscTag) {
        return;
    }
    // The third word is the flag, and any value but zero enables the plug-in.
    component.plugin->enabled.store(readU32(bytesOf(*bytes) + 8) != 0, std::memory_order_relaxed);
    // The flag is stored directly instead of passing through one of the render rings, so the
    // change has to be announced separately.
    NoteRenderInput();
}

// Appends the factory programs of the macro chunk `bytes` to bank 0; a chunk whose header words point
// past its end is skipped.
void appendPatch(Controller& controller, const std::string& bytes) {
    using namespace macroformat;
    if (bytes.size() < kChunkHeaderBytes300 || readU32(bytesOf(bytes)) != kChunkVersion300) {
        return;
    }
    const std::uint8_t* p = bytesOf(bytes);
    // The bank follows the header and a definition block of the stored size. Both sizes are 32-bit
    // words widened to 64 bits, so their sum can't wrap round and slip past the check below. With
    // 100 definition bytes and 50 bank bytes, the chunk must hold at least 150 bytes beyond its
    // header.
    const std::uint64_t bankStart =
        kChunkHeaderBytes300 + std::uint64_t{readU32(p + kChunkDefinitionSizeOffset)};
    const std::uint64_t bankSize = readU32(p + kChunkBankSizeOffset);
    if (bankStart + bankSize > bytes.size()) {
        return;
    }
    controller.getBank(Controller::kFactoryBank)
        .addChunk(p + bankStart, readU32(p + kChunkCountOffset), bankSize);
}

void readPatches(Controller& controller, const std::string& folder, const picojson::value& processor) {
    const picojson::value& patches = member(processor, "patches");
    if (!patches.is<picojson::array>()) {
        return;
    }
    for (const picojson::value& entry : patches.get<picojson::array>()) {
        const std::string& name = requireString(entry, "\"patches\" entry");
        if (name.empty()) {
            continue;
        }
        // A patch file that is missing or unreadable is skipped and the following ones are still
        // added, in the order of the list.
        if (const auto bytes = bundleFile(folder, name)) {
            appendPatch(controller, *bytes);
        }
    }
}

void readBundle(AppPluginComponent& component, const std::string& folder, bool pluginChunk,
                bool macroDefinitions) {
    // The readme is the one file the bundle can't do without: unlike the chunk files, it is an
    // error when it can't be read.
    const auto text = readFileBytes((fs::path(folder) / kReadmeFileName).string(), kMaxBundleFileBytes);
    if (!text) {
        throw BundleError{"no readable readme.json"};
    }
    picojson::value root;
    // picojson returns an empty string on success and the error text otherwise.
    const std::string parseError = picojson::parse(root, *text);
    if (!parseError.empty()) {
        throw BundleError{"readme.json is not valid JSON: " + parseError};
    }
    if (!root.is<picojson::object>()) {
        throw BundleError{"readme.json is not an object"};
    }
    const picojson::value& processor = member(root, "processor");
    if (!processor.is<picojson::object>()) {
        throw BundleError{"\"processor\" is not an object"};
    }
    Controller& controller = *component.plugin->macroController;
    if (pluginChunk) {
        readPluginChunk(component, folder, processor);
    }
    // The macro chunk goes before the expressions, which are matched to the controls by index, and
    // before the patches, which are added to the factory bank as they find it.
    readMacroChunk(controller, folder, processor, macroDefinitions);
    readExpressions(controller, processor);
    readBlacklist(controller, processor);
    readMiscChunk(component, folder, processor);
    readPatches(controller, folder, processor);
    // The queue is null until the engine places the plug-in, and then there is no one to notify.
    if (PluginEventQueue* queue = component.plugin->eventQueue.load(std::memory_order_acquire)) {
        queue->pushEvent(hosting::kEventPluginParametersUpdated, 0, 0);
    }
    const picojson::value& store = member(root, "controller");
    // The section must be an object even when the component has no controller to receive it.
    if (!store.is<picojson::object>()) {
        throw BundleError{"\"controller\" is not an object"};
    }
    if (component.controller) {
        component.controller->loadControllerValues(folder, store);
    }
}

bool writeFile(const std::string& folder, const char* name, std::string_view bytes, std::string* error) {
    const std::error_code ec = FileManager::writeFileAtomically(fs::path(folder) / name, bytes);
    // The caller may pass no error string, so the reason is written only when there is somewhere
    // to put it.
    if (ec && error) {
        *error = std::string("can't write ") + name + ": " + ec.message();
    }
    return !ec;
}

std::string miscChunk(bool enabled) {
    // Zero-filled at full size first, so that the bytes after the three words written below are
    // defined.
    std::string bytes(kMiscChunkBytes, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(bytes.data());
    macroformat::writeU32(p, kMiscVersion);
    macroformat::writeU32(p + 4, kMiscTag);
    macroformat::writeU32(p + 8, enabled ? 1u : 0u);
    return bytes;
}

// Builds the parallel arrays that readExpressions takes apart. Controls without expressions are
// left out: if only controls 0 and 3 have some, "indice" is [0, 3] and "parameters" holds two
// lists. With none at all the object stays empty.
picojson::object expressionsObject(const Controller& controller) {
    picojson::array indices;
    picojson::array lists;
    for (std::size_t i = 0; i < controller.getNumControls(); ++i) {
        const std::vector<std::string>& texts = controller.getControl(i).getExpressions();
        if (texts.empty()) {
            continue;
        }
        indices.emplace_back(static_cast<double>(i));
        picojson::array list;
        for (const std::string& text : texts) {
            list.emplace_back(text);
        }
        lists.emplace_back(std::move(list));
    }
    picojson::object object;
    if (!indices.empty()) {
        object["indice"] = picojson::value(std::move(indices));
        object["parameters"] = picojson::value(std::move(lists));
    }
    return object;
}

picojson::object automationObject(const Controller& controller) {
    picojson::object object;
    if (!controller.automationBlacklist().empty()) {
        picojson::array list;
        // JSON numbers are doubles here, which hold every int32 exactly, so requireIndex gets the
        // same index back.
        for (std::int32_t index : controller.automationBlacklist()) {
            list.emplace_back(static_cast<double>(index));
        }
        object["blacklist"] = picojson::value(std::move(list));
    }
    return object;
}

} // namespace

ProgramBundleResult ProgramBundleReader(AppPluginComponent& component, const std::string& folder,
                                        bool pluginChunk, bool macroDefinitions) {
    // BundleError does not derive from std::exception, so it needs its own clause; the second one
    // turns library exceptions, such as a failed allocation, into a result as well. Both put the
    // folder in front of the text.
    try {
        readBundle(component, folder, pluginChunk, macroDefinitions);
    } catch (const BundleError& e) {
        return {false, folder + ": " + e.text};
    } catch (const std::exception& e) {
        return {false, folder + ": " + e.what()};
    }
    return {};
}

bool ProgramBundleWriter(AppPluginComponent& component, const std::string& folder, std::string* error) {
    Generator<float>& generator = *component.plugin->generator;
    const Controller& controller = *component.plugin->macroController;

    void* data = nullptr;
    std::uint32_t size = 0;
    // The generator hands over a malloc-style buffer that this function must release. The bytes
    // are copied into a string first, and a null pointer gives an empty chunk.
    generator.getChunk(&data, &size);
    const std::string pluginChunk =
        data != nullptr ? std::string(static_cast<const char*>(data), size) : std::string();
    std::free(data);
    const std::vector<std::uint8_t> macroChunk = writeMacroChunk(controller);
    const std::string misc = miscChunk(component.plugin->enabled.load(std::memory_order_relaxed));

    // The readme holds only the names of the chunk files, while expressions, blacklist and
    // controller values are stored in it directly. No "patches" key is written, so readPatches has
    // nothing to do for a bundle made here.
    picojson::object processor;
    processor["plugin_chunk"] = picojson::value(kPluginChunkFileName);
    processor["macro_chunk"] = picojson::value(kMacroChunkFileName);
    processor["parameter_expressions"] = picojson::value(expressionsObject(controller));
    processor["automation"] = picojson::value(automationObject(controller));
    processor["misc_chunk"] = picojson::value(kMiscChunkFileName);
    picojson::object store;
    if (component.controller) {
        component.controller->saveControllerValues(folder, store);
    }
    picojson::object root;
    root["processor"] = picojson::value(std::move(processor));
    root["controller"] = picojson::value(std::move(store));
    const std::string readme = picojson::value(std::move(root)).serialize();

    // The first failure ends the chain and leaves its reason in `error`. The readme goes last, so
    // a new folder whose writing broke off has no readme and is refused by the reader.
    return writeFile(folder, kPluginChunkFileName, pluginChunk, error) &&
           writeFile(folder, kMacroChunkFileName,
                     std::string_view(reinterpret_cast<const char*>(macroChunk.data()), macroChunk.size()),
                     error) &&
           writeFile(folder, kMiscChunkFileName, misc, error) &&
           writeFile(folder, kReadmeFileName, readme, error);
}

std::optional<std::string> ShippedProgramBundlePath(const std::string& pluginName) {
    // The name becomes a path component below, so anything but a plain file name is turned down
    // before it can point outside the resource folder.
    if (!isPlainFileName(pluginName)) {
        return std::nullopt;
    }
    const fs::path folder = orvane::platform::foundation::Bundle::resourceDirectory() / pluginName;
    std::error_code ec;
    // With the error code overload, a folder that can't be examined counts as absent instead of
    // throwing.
    if (!fs::is_directory(folder, ec)) {
        return std::nullopt;
    }
    return folder.string();
}

// Checks the whole layout before touching the controller, so every false return leaves the bank as
// it was.
bool loadUserProgramFile(AppPluginControllable& controllable, const std::string& path, std::uint32_t bank) {
    using namespace macroformat;
    if (bank >= Controller::kBankCount) {
        return false;
    }
    const auto bytes = readFileBytes(path, kMaxBundleFileBytes);
    if (!bytes || bytes->size() < kProgramFileHeaderBytes) {
        return false;
    }
    const std::uint8_t* p = bytesOf(*bytes);
    const std::uint64_t values = readU32(p + 4);
    const std::uint64_t payloadSize = readU32(p + 8);
    // Can't go below zero, because files shorter than the header were refused above.
    const std::uint64_t available = bytes->size() - kProgramFileHeaderBytes;
    // The payload may be shorter than the rest of the file, but not longer. Its lower limit keeps
    // the subtraction that gives `recordBytes` from wrapping round to a huge number.
    if (values > kMaxUserProgramValues || payloadSize > available || payloadSize < kBankHeaderBytes) {
        return false;
    }
    const std::uint8_t* payload = p + kProgramFileHeaderBytes;
    const std::uint64_t records = readU32(payload + kBankCountOffset);
    const std::uint64_t recordBytes = payloadSize - kBankHeaderBytes;
    // The stored count must agree with the bytes present (version 0x100 records are bare values).
    switch (readU32(payload)) {
    case kBankVersion300:
        // This version must fill the payload exactly, while the two older ones may leave bytes
        // over after their records. For example, 2 records of 8 values in version 0x100 need 16
        // words, and a longer payload is accepted too.
        if (records * (kRecordValuesOffset + kWordBytes * values) != recordBytes) {
            return false;
        }
        break;
    case kBankVersion200:
        if (records * (kRecord200ValuesOffset + kWordBytes * values) > recordBytes) {
            return false;
        }
        break;
    case kBankVersion100:
        if (records * kWordBytes * values > recordBytes) {
            return false;
        }
        break;
    default:
        return false;
    }
    controllable.macroController->getBank(bank).loadChunk(payload, static_cast<std::uint32_t>(values),
                                                          payloadSize);
    return true;
}

} // namespace vesk::morv
