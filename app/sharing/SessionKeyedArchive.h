// A keyed archive of flat values at its top level, as a binary property list: the archive dictionary
// ("$archiver", "$version", "$top", "$objects") whose top-level keys hold inline integers or UIDs of
// entries in the object table (strings, data, numbers, dates). The reader follows only UIDs that lie in
// the table and checks every value's type; it never decodes anything it was not asked for.
#pragma once

#include "platform/foundation/PropertyValue.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vesk::bramel {

class SessionKeyedArchive {
public:
    // Format constants of a keyed archive.
    static constexpr const char* kArchiverKey = "$archiver";
    static constexpr const char* kArchiverName = "NSKeyedArchiver";
    static constexpr const char* kVersionKey = "$version";
    static constexpr std::int64_t kVersion = 100000;
    static constexpr const char* kTopKey = "$top";
    static constexpr const char* kObjectsKey = "$objects";
    static constexpr const char* kNull = "$null";
    static constexpr const char* kClassKey = "$class";
    static constexpr const char* kClassNameKey = "$classname";
    static constexpr const char* kClassesKey = "$classes";
    static constexpr const char* kTimeKey = "NS.time";
    static constexpr const char* kStringKey = "NS.string";
    static constexpr const char* kDataKey = "NS.data";
    // Biggest archive read (the session's data lives inside it).
    static constexpr std::size_t kMaxArchiveBytes = 64u * 1024u * 1024u;

    // A date: seconds since 2001-01-01 00:00:00 UTC.
    struct Date {
        double secondsSinceReferenceDate = 0;
    };
    using Data = orvane::platform::foundation::PropertyValue::Data;

    // Writing: objects (encodeObject) and inline 32-bit integers (encodeInt32).
    void encodeString(const std::string& key, const std::string& value);
    void encodeData(const std::string& key, Data value);
    void encodeDate(const std::string& key, Date value);
    void encodeNumber(const std::string& key, std::int64_t value);
    void encodeInt32(const std::string& key, std::int32_t value);
    // The binary property list of everything encoded; empty when a string or key is not UTF-8 or holds a
    // NUL character (text the archive cannot hold whole, and that its reader refuses).
    std::string archivedData() const;

    // Reading: nothing when the bytes are no keyed archive.
    static std::optional<SessionKeyedArchive> read(std::string_view bytes, std::string* error = nullptr);

    // What a key holds. Missing keys give nothing with `wrongType` false; a key of another type gives
    // nothing with `wrongType` set.
    struct Lookup {
        bool wrongType = false;
    };
    std::optional<std::string> decodeString(const std::string& key, Lookup& lookup) const;
    std::optional<Data> decodeData(const std::string& key, Lookup& lookup) const;
    std::optional<Date> decodeDate(const std::string& key, Lookup& lookup) const;
    std::optional<std::int64_t> decodeNumber(const std::string& key, Lookup& lookup) const;
    std::optional<std::int32_t> decodeInt32(const std::string& key, Lookup& lookup) const;

private:
    using Value = orvane::platform::foundation::PropertyValue;
    // The object a top-level key refers to (the inline value for integers); null for a missing key or a
    // dangling reference (counted as a wrong type).
    const Value* object_(const std::string& key, Lookup& lookup) const;
    const Value* resolve_(const Value& value) const;
    // The class name of a class-carrying object, "" when it has none.
    std::string className_(const Value::Dictionary& object) const;
    std::uint64_t addObject_(Value value);
    std::uint64_t classUid_(const std::string& name);

    Value::Dictionary top_;
    Value::Array objects_{Value(kNull)};
    std::map<std::string, std::uint64_t> classes_;
};

} // namespace vesk::bramel
