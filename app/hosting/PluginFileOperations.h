// File-level operations on one plug-in instance: rebuilding its macro program from its parameters,
// importing and exporting program archives (a zip whose top folder "<program>.<plug-in>" holds a program
// bundle), text dumps and archive backups of voicing work, the user program file and cloning an
// instance through a bundle. Paths come from the app's folders; temporary bundles live in private
// folders removed on every way out.
//
// Threads: every operation is called on the main thread. The text dump and the archive export finish
// on a global queue; their completions run on the main queue.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/engine/AudioIO.h"
#include "app/hosting/EditInterface.h"
#include "app/hosting/PluginComponent.h"
#include "platform/foundation/ZipArchive.h"

namespace vesk::morv {

class PrivateTemporaryFolder;

namespace fileoperations {
// Extensions tried, in order, for an archive whose folder is not named like the archive.
inline constexpr const char* kImportFolderExtensions[] = {"QTG",        "BramelAPiano", "BramelEPiano",
                                                          "BramelClav", "BramelOrgan",  "BramelSample"};
// "%F-%H-%M-%S" of the local time.
inline constexpr const char* kTimestampFormat = "%F-%H-%M-%S";
inline constexpr const char* kTextDumpExtension = "txt";
// A macro program archive: "<name>_<plug-in>.prog" whose top folder of the same name holds the
// factory bank as "macro_program.bin".
inline constexpr const char* kMacroProgramArchiveExtension = "prog";
inline constexpr const char* kMacroProgramFileName = "macro_program.bin";
// Limits of an imported archive (a program bundle is a few hundred kilobytes).
inline constexpr orvane::platform::foundation::ZipLimits kImportLimits{64ull * 1024ull * 1024ull,
                                                                       128ull * 1024ull * 1024ull, 1000};
} // namespace fileoperations

// The result of an export or dump, handed to its completion on the main queue.
struct FileOperationResult {
    bool ok = true;
    std::string path;  // the file written
    std::string error; // why it failed
};

class PluginFileOperations {
public:
    // Makes a new instance by plug-in name (the plug-in factory's create).
    using Creator = std::function<std::unique_ptr<AppPluginComponent>(const std::string&)>;
    using Completion = std::function<void(const FileOperationResult&)>;
    // The app's audio output as it is when an operation runs (null: nothing is stopped or started).
    using OutputSource = std::function<AudioIO*()>;

    // `output` is the app's audio output (may be null: nothing is stopped or started).
    PluginFileOperations(AudioIO* output, Creator creator);
    // For owners made before the output: it is looked up at each operation.
    PluginFileOperations(OutputSource output, Creator creator);

    // One macro control per plug-in parameter, each driving its parameter through a linear 0..1 curve
    // named and stepped from the parameter's description, valued from the plug-in (`keepValues`) or
    // from the defaults (also queued to the render thread); both banks emptied. Audio output is
    // stopped meanwhile and started afterwards. The controls listed in `keptControls` (the panel
    // knobs') keep driving what they drove: after its own parameter when they are a parameter's control,
    // built again at their index beyond the parameter controls otherwise; with their values when the
    // values are kept.
    void initializeMacroProgram(AppPluginComponent& component, bool keepValues,
                                const std::vector<std::int32_t>& keptControls = {});

    // True when Documents holds "<name>.<plug-in>".
    static bool programFileExistsInDocuments(const AppPluginComponent& component, const std::string& name);

    // Loads a program archive: extracted into a private folder (entries that leave it, links and
    // oversized archives refused), its folder found by the archive's name (or that name with the known
    // instrument extensions), the bundle read with both options; on success the first factory program
    // is selected and the program name becomes the archive's name without its extension. False (and
    // `error` set) otherwise, the program name unchanged. Audio output runs again afterwards when it
    // ran before. Nothing of the archive stays on disk.
    bool importProgramArchive(AppPluginComponent& component, const std::string& archivePath,
                              std::string* error = nullptr);

    // Writes `text` to "Documents/Backup/<name>.<timestamp>.txt" on a global queue.
    void dumpVoicingText(const std::string& name, const std::string& text, Completion done = {});

    // Exports the current program as an archive: to "Documents/<name>.<plug-in>" or, with `backup`, to
    // "Documents/Backup/<name>.<timestamp>.<plug-in>". The bundle is written now (the component is read
    // on this thread), the archive on a global queue; `done` gets the real result on the main queue,
    // and a successful Documents export renames the program to `name` there first. Names with
    // illegal characters are written with "_" in their place; "", "." and ".." fail at once.
    void backupVoicingDirectory(AppPluginComponent& component, const std::string& name, bool backup,
                                Completion done = {});

    // Exports the factory bank as "Documents/<name>_<plug-in>.prog". The bank is written now (on this
    // thread), the archive on a global queue; `done` gets the real result on the main queue, and a
    // successful export renames the program to `name` there first. Names follow the rules of
    // backupVoicingDirectory.
    void exportMacroProgramArchive(AppPluginComponent& component, const std::string& name,
                                   Completion done = {});

    // Reads the factory bank from a macro program archive (extracted as importProgramArchive does; its
    // folder must be named like the archive and hold "macro_program.bin"). Audio output is stopped
    // meanwhile (the render thread loads programs from the bank) and runs again afterwards when it ran
    // before. False (and `error` set) with the bank unchanged when the archive is refused or holds no
    // readable file; the user bank and the program name never change. The bank read is brought in step
    // with the instance's macro controls.
    bool importMacroProgramArchive(AppPluginComponent& component, const std::string& archivePath,
                                   std::string* error = nullptr);

    // Writes the user bank to "Library/User Programs/<plug-in>_User.prog" (temporary file renamed into
    // place) and hands it to the plug-in through the container. False when the file can't be written.
    bool saveUserProgram(AppPluginComponent& component);

    // A new instance of the same plug-in with the same program state (through a bundle in a private
    // folder); null when it can't be made.
    std::unique_ptr<AppPluginComponent> cloneThroughTemporaryDirectory(AppPluginComponent& instance);

    // "%F-%H-%M-%S" of the current local time.
    static std::string timestamp();

private:
    AudioIO* outputNow_() const;
    void stopOutput_(AudioIO* output, bool& wasRunning);
    // Extracts an archive into a private folder (output stopped meanwhile, started again when it ran)
    // and lets `read` take what it needs from it; `read` sets the reason when it fails.
    bool
    importArchive_(const std::string& archivePath, std::string* error,
                   const std::function<bool(const std::filesystem::path& extracted, std::string& why)>& read);
    // Packs `folder` (inside `temporary`) into `destination` on a global queue; on success the
    // component (when given) takes `name` as its program name on the main queue before `done` runs.
    static void archiveInBackground(std::shared_ptr<PrivateTemporaryFolder> temporary,
                                    const std::string& folder, const std::string& destination,
                                    AppPluginComponent* target, const std::string& name, Completion done);

    OutputSource output_;
    Creator creator_;
};

} // namespace vesk::morv
