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

    // Library/Takes: every run's folder lies in it.
    static std::filesystem::path root();
    // This process's folder, made and locked on first use; empty when it cannot be made.
    static std::filesystem::path own();
    // Moves the takes of the folders no running instance holds into this process's folder and removes
    // those folders; the takes now in this process's folder, oldest first.
    static std::vector<std::filesystem::path> adoptLeftOvers();
    // The takes lying in this process's folder.
    static std::vector<std::filesystem::path> takes();

    // What becomes of a take still in this process's folder when the process ends: `keep` is handed each
    // one (it moves it where the user finds it), and the folder goes once it is empty. Without a keeper
    // the takes stay for the next start to adopt.
    static void setKeeperAtExit(std::function<void(const std::filesystem::path& take)> keep);
};

} // namespace vesk::morv
