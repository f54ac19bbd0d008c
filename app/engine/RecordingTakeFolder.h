// Where the recorder's takes wait until the recording screens have saved or discarded them: a folder of
// this process's own under the app's Library ("Takes/<id>"), locked for the life of the process so that
// another instance running beside it never takes it for one that a crash left behind. The folders of
// runs that ended without clearing theirs are adopted by the next start.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

namespace vesk::morv {

class RecordingTakeFolder {
public:
    static constexpr const char* kFolderName = "Takes";
    static constexpr const char* kLockFileName = ".lock";
    static constexpr const char* kTakeExtension = ".wav";

    // Folders of this name's start in a run's folder are the take editor's scratch, never a take.
    static constexpr const char* kScratchPrefix = "trim-";

    // What becomes of a take found in the folder of a run that ended.
    enum class LeftOver { Adopt, Leave, Delete };
    using LeftOverCheck = std::function<LeftOver(const std::filesystem::path& take)>;

    // Library/Takes: every run's folder lies in it.
    static std::filesystem::path root();
    // This process's folder, made and locked on first use; empty when it cannot be made.
    static std::filesystem::path own();
    // Goes through the folders no running instance holds: each take `check` adopts (all without a
    // check) is moved into this process's folder, under a free name when another has its name; one it
    // deletes is deleted. A folder is removed once nothing but its lock and scratch is left in it; what
    // else it holds (takes left, files that are no take) stays where it is and is listed in
    // `leftBehind`. The takes now in this process's folder, oldest first.
    static std::vector<std::filesystem::path>
    adoptLeftOvers(const LeftOverCheck& check = {}, std::vector<std::filesystem::path>* leftBehind = nullptr);
    // The takes lying in this process's folder.
    static std::vector<std::filesystem::path> takes();

    // What becomes of a take still in this process's folder when the process ends: `keep` is handed each
    // one (it moves it where the user finds it), and the folder goes once it is empty. Without a keeper
    // the takes stay for the next start to adopt.
    static void setKeeperAtExit(std::function<void(const std::filesystem::path& take)> keep);
    // Does now what the end of the process does (once): for a process that ends without its exit work.
    static void endRun();
};

} // namespace vesk::morv
