// The app's program files, read into a real instrument of the plug-in factory: program bundles (a folder
// with "readme.json" and its chunk files), "readme.json" on its own, user program files, and archive
// import, which must leave nothing on disk and nothing outside its private folder.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/hosting/PXPindleFactory.h"
#include "app/hosting/PluginFileOperations.h"
#include "app/hosting/ProgramBundle.h"
#include "fuzz/FuzzTargets.h"
#include "fuzz/targets/ByteStream.h"
#include "platform/foundation/FoundationConstants.h"

namespace orvane::fuzz {

namespace {

namespace fs = std::filesystem;
using vesk::morv::AppPluginComponent;

void Require(bool condition) {
    if (!condition)
        std::abort();
}

// The app's folders inside this process's scratch folder (the bundle's resources stay where the build
// or ORVANE_BUNDLE_DIR put them).
void UseScratchFolders() {
    static const bool done = [] {
        const fs::path root = ScratchFolder() / "app";
        for (const char* name : {"Library", "group", "Documents", "tmp"})
            fs::create_directories(root / name);
        ::setenv(orvane::platform::foundation::kEnvLibraryDir, (root / "Library").c_str(), 1);
        ::setenv(orvane::platform::foundation::kEnvAppGroupDir, (root / "group").c_str(), 0);
        ::setenv(orvane::platform::foundation::kEnvDocumentsDir, (root / "Documents").c_str(), 1);
        ::setenv(orvane::platform::foundation::kEnvTemporaryDir, (root / "tmp").c_str(), 1);
        return true;
    }();
    (void)done;
}

vesk::morv::PXPindleFactory& Factory() {
    static vesk::morv::PXPindleFactory* factory = [] {
        UseScratchFolders();
        auto* made = new vesk::morv::PXPindleFactory();
        vesk::morv::PXPindleFactoryBuilder::preparePindleFactory(*made);
        return made;
    }();
    return *factory;
}

// One electric piano of the factory for every input (program state carries over, as in the app).
AppPluginComponent& Instrument() {
    // Kept for the whole process (never destroyed: other singletons may be gone at exit).
    static AppPluginComponent* component = [] {
        auto made = Factory().create("BramelEPiano");
        Require(made != nullptr);
        return made.release();
    }();
    return *component;
}

// A fresh empty folder for one input.
fs::path FreshFolder(const char* name) {
    const fs::path folder = ScratchFolder() / name;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);
    return folder;
}

std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ignored))
        names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

void FuzzProgramBundle(const std::uint8_t* data, std::size_t size) {
    const fs::path folder = FreshFolder("bundle");
    ByteStream in(data, size);
    const std::uint8_t options = in.Byte();
    // "readme.json", then the three chunk files, each behind its 16-bit length; a file of length 0xFFFF
    // is left out.
    for (const char* name :
         {vesk::morv::programbundle::kReadmeFileName, vesk::morv::programbundle::kPluginChunkFileName,
          vesk::morv::programbundle::kMacroChunkFileName, vesk::morv::programbundle::kMiscChunkFileName}) {
        const std::uint16_t length = in.Word();
        if (length != 0xFFFF)
            WriteBytes(folder / name, in.Take(length));
    }
    vesk::morv::ProgramBundleReader(Instrument(), folder.string(), (options & 1) != 0, (options & 2) != 0);
}

void FuzzBundleReadme(const std::uint8_t* data, std::size_t size) {
    const fs::path folder = FreshFolder("readme");
    WriteBytes(folder / vesk::morv::programbundle::kReadmeFileName, {data, size});
    vesk::morv::ProgramBundleReader(Instrument(), folder.string(), true, true);
}

void FuzzUserProgram(const std::uint8_t* data, std::size_t size) {
    const fs::path path = ScratchFolder() / "user.prog";
    const std::uint32_t bank = size > 0 ? data[0] % 4u : 0u;
    WriteBytes(path, {data + (size > 0 ? 1 : 0), size - (size > 0 ? 1 : 0)});
    vesk::morv::loadUserProgramFile(*Instrument().plugin, path.string(), bank);
}

void FuzzArchiveImport(const std::uint8_t* data, std::size_t size) {
    UseScratchFolders();
    // The archive alone in a folder of its own, beside a folder that must stay empty: an entry that
    // escaped the private extraction folder would land in one of them.
    const fs::path outside = FreshFolder("import");
    const fs::path inbox = outside / "inbox";
    fs::create_directories(inbox);
    const fs::path archive = inbox / "Fuzz.BramelEPiano";
    WriteBytes(archive, {data, size});
    const fs::path temporary = ScratchFolder() / "app" / "tmp";
    static auto* operations = new vesk::morv::PluginFileOperations(
        nullptr, [](const std::string& name) { return Factory().create(name); });
    std::string error;
    operations->importProgramArchive(Instrument(), archive.string(), &error);
    Require(Entries(outside) == std::vector<std::string>{inbox.string(), archive.string()});
    Require(Entries(temporary).empty());
}

} // namespace orvane::fuzz
