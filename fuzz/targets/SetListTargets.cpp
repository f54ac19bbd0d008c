// Target over the set-list backup as the app finds it at start-up: the backup file (any bytes) and the
// name the settings give it, restored by the set-list manager, saved and renamed. Whatever the backup
// names, Save and Rename write and delete set-list files only: the recording, text file, property list
// and other set list beside it in Documents stay as they were, and a backup the manager set aside holds
// what was found.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>

#include "app/hosting/VOApplicationPaths.h"
#include "app/setlists/BramelSetListDataManager.h"
#include "app/setlists/BramelSetListRecord.h"
#include "app/setlists/SetListConstants.h"
#include "fuzz/FuzzTargets.h"
#include "fuzz/targets/ByteStream.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

namespace orvane::fuzz {

namespace {

namespace fs = std::filesystem;
namespace bramel = vesk::bramel;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Files of Documents a backup may name that are no set list of its own.
const std::map<std::string, std::string>& Bystanders() {
    static const std::map<std::string, std::string> files = {
        {"My Take.wav", "RIFF....WAVEfmt a recording"},
        {"Gig.txt", "notes for the gig"},
        {"notes.plist", "<plist><dict/></plist>"},
        {"Gig.mdsl", "<plist><dict><key>Songs</key><dict/></dict></plist>"},
    };
    return files;
}

} // namespace

// Input: one byte, the length of the name the settings give the backup (0: none), that name, then the
// backup file's bytes.
void FuzzSetListBackup(const std::uint8_t* bytes, std::size_t size) {
    const fs::path& roots = AppRoots();
    static orvane::platform::foundation::UserDefaults defaults(
        "fuzz-setlist-backup", roots / "config" / "fuzz-setlist-backup.plist");
    static orvane::platform::foundation::NotificationCenter center([](std::function<void()> f) { f(); });
    ByteStream in(bytes, size);
    const std::size_t nameLength = in.Byte();
    const auto nameBytes = in.Take(nameLength);
    const auto backupBytes = in.Rest();
    const std::string backupText(reinterpret_cast<const char*>(backupBytes.data()), backupBytes.size());

    // A fresh Documents folder and backup folder each time.
    // As the app finds it now: another target run before may have moved the folders elsewhere.
    const fs::path documents = vesk::morv::VOApplicationPaths::applicationDocumentsDirectory();
    const fs::path backup = bramel::BramelSetListRecord::pathForBackedUpSetListFile();
    std::error_code error;
    fs::remove_all(documents, error);
    fs::remove_all(backup.parent_path(), error);
    fs::create_directories(documents);
    fs::create_directories(backup.parent_path());
    for (const auto& [name, content] : Bystanders()) {
        std::ofstream(documents / name, std::ios::binary) << content;
    }
    WriteBytes(backup, backupBytes);
    if (nameLength == 0) {
        defaults.removeObject(std::string(bramel::kSetListFileNameDefault));
    } else {
        defaults.setString(std::string(bramel::kSetListFileNameDefault),
                           std::string(reinterpret_cast<const char*>(nameBytes.data()), nameBytes.size()));
    }

    bramel::BramelSetListDataManager manager(defaults, center);
    // The set list is a set-list file of Documents, whatever the backup named.
    const fs::path current = manager.setListRecord().currentSetListFilePath();
    if (current.parent_path() != documents ||
        current.extension() != "." + std::string(bramel::kSetListExtension))
        std::abort();
    // A backup moved aside holds what was found, byte for byte.
    const fs::path kept = backup.string() + std::string(bramel::kUnreadableBackupSuffix);
    if (fs::exists(kept) && ReadFile(kept) != backupText)
        std::abort();
    (void)manager.takeBackupNotice();

    const bool ownsSavedList = current == documents / "Gig.mdsl";
    if (manager.setListRecord().hasRoot()) {
        (void)manager.saveRecord();
        (void)manager.renameSetListWithTitle("Renamed");
    }
    for (const auto& [name, content] : Bystanders()) {
        if (name == "Gig.mdsl" && ownsSavedList)
            continue; // the backup's own set list: Save writes it, Rename removes it
        if (ReadFile(documents / name) != content)
            std::abort();
    }
}

} // namespace orvane::fuzz
