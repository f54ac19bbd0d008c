// A persistent store of typed values by key: the standard store of the program and named suites (such
// as the app group's shared suite). Each suite is one XML property list in the config folder; every
// change is written at once through a temporary file renamed into place, and changes another process
// wrote are picked up on the next access. Safe to use from any thread.
#pragma once

#include "platform/foundation/PropertyValue.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform::foundation {

class UserDefaults {
public:
    // The shared standard store and the shared store of a named suite (one object per name).
    static UserDefaults& standard();
    static UserDefaults& suite(const std::string& suiteName);

    // A store of its own for the suite; its file is looked up in the config folder now.
    explicit UserDefaults(const std::string& suiteName);
    // A store kept in the given file.
    UserDefaults(const std::string& suiteName, std::filesystem::path file);

    const std::string& suiteName() const { return suiteName_; }
    const std::filesystem::path& filePath() const { return file_; }

    // Values returned when a key has no stored value; never written to the file.
    void registerDefaults(const PropertyValue::Dictionary& defaults);

    std::optional<PropertyValue> objectForKey(const std::string& key);
    bool boolForKey(const std::string& key);            // false when missing or not a number
    std::int64_t integerForKey(const std::string& key); // 0 when missing or not a number
    double doubleForKey(const std::string& key);        // 0 when missing or not a number
    float floatForKey(const std::string& key) { return static_cast<float>(doubleForKey(key)); }
    std::optional<std::string> stringForKey(const std::string& key);
    std::optional<PropertyValue::Data> dataForKey(const std::string& key);
    std::optional<PropertyValue::Array> arrayForKey(const std::string& key);
    std::optional<PropertyValue::Dictionary> dictionaryForKey(const std::string& key);
    PropertyValue::Dictionary dictionaryRepresentation();

    // Each setter stores the value and writes the suite's file; false when the file could not be written
    // (the value is kept in memory all the same). A key or value with text a property list cannot hold
    // whole (not UTF-8, or with a NUL character) is refused: false, and nothing changes.
    bool setObject(const std::string& key, PropertyValue value);
    bool setBool(const std::string& key, bool value) { return setObject(key, PropertyValue(value)); }
    bool setInteger(const std::string& key, std::int64_t value) {
        return setObject(key, PropertyValue(value));
    }
    bool setDouble(const std::string& key, double value) { return setObject(key, PropertyValue(value)); }
    bool setFloat(const std::string& key, float value) { return setDouble(key, static_cast<double>(value)); }
    bool setString(const std::string& key, std::string value) {
        return setObject(key, PropertyValue(std::move(value)));
    }
    bool setData(const std::string& key, PropertyValue::Data value) {
        return setObject(key, PropertyValue(std::move(value)));
    }
    bool setArray(const std::string& key, PropertyValue::Array value) {
        return setObject(key, PropertyValue(std::move(value)));
    }
    bool setDictionary(const std::string& key, PropertyValue::Dictionary value) {
        return setObject(key, PropertyValue(std::move(value)));
    }
    bool removeObject(const std::string& key);

    // Reads the file again if another writer changed it; true when the store matches its file.
    bool synchronize();

    // Why the last write of the suite's file failed (empty after a good write).
    std::string lastWriteError();
    // Told of every failed write of any store, on the writing thread, after the store's own lock is
    // released: which store, its file and why (the system's text for the error). The app shows it;
    // without a handler the failure goes to stderr.
    using WriteFailureHandler = std::function<void(
        const std::string& suiteName, const std::filesystem::path& file, const std::error_code& error)>;
    static void setWriteFailureHandler(WriteFailureHandler handler);

    // The file name of a suite: characters other than letters, digits, '.', '_' and '-' become '_', and
    // a leading '.' becomes '_', so a suite name never leaves the config folder.
    static std::string fileNameForSuite(std::string_view suiteName);

private:
    struct FileStamp {
        std::int64_t mtimeNs = -1;
        std::uint64_t size = 0;
        std::uint64_t inode = 0;
        bool operator==(const FileStamp&) const = default;
    };

    void reloadIfChanged_();
    // Writes the file; the error (none on success) is kept for lastWriteError() and the handler.
    std::error_code write_();
    // Tells the handler (or stderr) of a failed write; called without mutex_ held.
    void reportWriteFailure_(const std::error_code& error) const;
    static std::optional<PropertyValue::Dictionary> readDictionary_(const std::filesystem::path& file);
    // Beside the file: the copy of its last good write, and copies of unreadable versions.
    std::filesystem::path lastGoodPath_() const;
    std::filesystem::path keepUnreadable_() const;
    std::optional<PropertyValue> lookup_(const std::string& key);
    static FileStamp stamp_(const std::filesystem::path& file);

    std::string suiteName_;
    std::filesystem::path file_;
    std::mutex mutex_;
    PropertyValue::Dictionary values_;
    PropertyValue::Dictionary registered_;
    FileStamp loadedStamp_;
    std::error_code lastWriteError_;
};

} // namespace orvane::platform::foundation
