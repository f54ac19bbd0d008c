// Test helpers: a temporary folder removed with everything in it at the end of its scope, and an
// environment variable set for a scope and restored afterwards.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace orvane::testing {

class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& child) const { return path_ / child; }

private:
    std::filesystem::path path_;
};

class ScopedEnvironment {
public:
    // Sets the variable, or unsets it when `value` is nothing.
    ScopedEnvironment(std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// Writes `bytes` to a new file (parents created).
void writeTextFile(const std::filesystem::path& path, const std::string& bytes);
std::string readTextFile(const std::filesystem::path& path);

} // namespace orvane::testing
