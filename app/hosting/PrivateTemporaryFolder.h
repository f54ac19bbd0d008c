// Temporary folders no other user or program can predict or enter: made with mkdtemp (mode 0700) in
// the user's runtime folder, removed with everything in them (links are removed, never followed).
#pragma once

#include <optional>
#include <string>

namespace vesk::morv {

// A new private folder "<runtime folder>/<prefix>-XXXXXX"; none when it can't be made.
std::optional<std::string> makePrivateTemporaryFolder(const std::string& prefix);

// Owns a private temporary folder and removes it on every way out of its scope.
class PrivateTemporaryFolder {
public:
    explicit PrivateTemporaryFolder(const std::string& prefix);
    ~PrivateTemporaryFolder();
    PrivateTemporaryFolder(const PrivateTemporaryFolder&) = delete;
    PrivateTemporaryFolder& operator=(const PrivateTemporaryFolder&) = delete;

    bool valid() const { return !path_.empty(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace vesk::morv
