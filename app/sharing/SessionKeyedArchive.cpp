/*
 * Holds a keyed archive as two linked structures: top_ maps each key to an inline integer or a
 * UID, and objects_ is the table those UIDs index. The encode methods append to the table and
 * point the key at the new index, and archivedData() wraps both in the root dictionary. read()
 * goes the other way but checks only the outer shape, leaving a value's type to the decode method
 * that asks for it. Decoding passes through object_() and resolve_(), except for 32-bit integers,
 * which are read straight from top_.
 */
#include "app/sharing/SessionKeyedArchive.h"

#include "platform/foundation/PropertyList.h"

#include <cmath>
#include <limits>

namespace vesk::bramel {

namespace {

using orvane::platform::foundation::PropertyList;
using orvane::platform::foundation::PropertyUid;
using Value = orvane::platform::foundation::PropertyValue;

constexpr const char* kDateClass = "NSDate";
constexpr const char* kObjectClass = "NSObject";
// Classes whose objects wrap a string or data (mutable strings and data are archived so).
constexpr const char* kStringClasses[] = {"NSString", "NSMutableString"};
constexpr const char* kDataClasses[] = {"NSData", "NSMutableData"};

template <std::size_t N> bool oneOf(const std::string& name, const char* const (&names)[N]) {
    for (const char* n : names) {
        if (name == n)
            return true;
    }
    return false;
}

} // namespace

// The index of the appended entry is its UID. The table starts with "$null" at 0, so the first
// object of a fresh archive gets 1. Entries are never removed or reordered, which keeps UIDs
// already handed out valid.
std::uint64_t SessionKeyedArchive::addObject_(Value value) {
    objects_.push_back(std::move(value));
    return objects_.size() - 1;
}

// Class entries are shared: the first date adds one for its class and later dates reuse the index
// remembered in classes_. read() does not fill that map, so encoding a date into an archive that
// was read adds a class entry of its own.
std::uint64_t SessionKeyedArchive::classUid_(const std::string& name) {
    if (auto it = classes_.find(name); it != classes_.end())
        return it->second;
    const std::uint64_t uid = addObject_(Value::Dictionary{
        {kClassNameKey, Value(name)}, {kClassesKey, Value::Array{Value(name), Value(kObjectClass)}}});
    classes_.emplace(name, uid);
    return uid;
}

// Encoding a key a second time points it at the new object; the earlier one stays in the table
// with nothing referring to it.
void SessionKeyedArchive::encodeString(const std::string& key, const std::string& value) {
    top_.insert_or_assign(key, Value(PropertyUid{addObject_(Value(value))}));
}

void SessionKeyedArchive::encodeData(const std::string& key, Data value) {
    top_.insert_or_assign(key, Value(PropertyUid{addObject_(Value(std::move(value)))}));
}

void SessionKeyedArchive::encodeDate(const std::string& key, Date value) {
    // The class entry is made first because the date stores its UID. In a fresh archive the class
    // takes 1 and the date 2.
    const std::uint64_t cls = classUid_(kDateClass);
    Value::Dictionary date{{kTimeKey, Value(value.secondsSinceReferenceDate)},
                           {kClassKey, Value(PropertyUid{cls})}};
    top_.insert_or_assign(key, Value(PropertyUid{addObject_(Value(std::move(date)))}));
}

void SessionKeyedArchive::encodeNumber(const std::string& key, std::int64_t value) {
    top_.insert_or_assign(key, Value(PropertyUid{addObject_(Value(value))}));
}

// The integer goes into top_ itself, not the table. decodeNumber() can still read such a key,
// because resolve_() passes inline values through, but decodeInt32() refuses one written by
// encodeNumber().
void SessionKeyedArchive::encodeInt32(const std::string& key, std::int32_t value) {
    top_.insert_or_assign(key, Value(std::int64_t(value)));
}

// Works on copies of the key map and the table, so more values may be encoded afterwards and the
// archive serialised again.
std::string SessionKeyedArchive::archivedData() const {
    return PropertyList::toBinary(Value(Value::Dictionary{{kArchiverKey, Value(kArchiverName)},
                                                          {kVersionKey, Value(kVersion)},
                                                          {kTopKey, Value(top_)},
                                                          {kObjectsKey, Value(objects_)}}));
}

std::optional<SessionKeyedArchive> SessionKeyedArchive::read(std::string_view bytes, std::string* error) {
    auto fail = [error](const char* text) -> std::optional<SessionKeyedArchive> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    // Checked before parsing, so an oversized input costs no parse.
    if (bytes.size() > kMaxArchiveBytes)
        return fail("archive too large");
    // Only the binary form holds UIDs; XML text is no keyed archive.
    if (bytes.substr(0, 6) != "bplist")
        return fail("not a binary property list");
    // Despite the name of this call, only bytes with the binary prefix get this far.
    auto root = PropertyList::fromXml(bytes, error);
    if (!root)
        return std::nullopt;
    const auto* dict = root->getIf<Value::Dictionary>();
    if (!dict)
        return fail("archive root is not a dictionary");
    auto field = [dict](const char* key) -> const Value* {
        auto it = dict->find(key);
        return it == dict->end() ? nullptr : &it->second;
    };
    const Value* archiver = field(kArchiverKey);
    const Value* top = field(kTopKey);
    const Value* objects = field(kObjectsKey);
    if (!archiver || !archiver->getIf<std::string>() || *archiver->getIf<std::string>() != kArchiverName) {
        return fail("not a keyed archive");
    }
    if (!top || !top->getIf<Value::Dictionary>() || !objects || !objects->getIf<Value::Array>()) {
        return fail("keyed archive without its top or object table");
    }
    SessionKeyedArchive archive;
    // Both are copied out because dict, top and objects point into root, which ends with this
    // call.
    archive.top_ = *top->getIf<Value::Dictionary>();
    archive.objects_ = *objects->getIf<Value::Array>();
    return archive;
}

// A value that is no UID resolves to itself, which is how inline integers get through. A UID must
// lie between 1 and the table's size minus 1: with three entries, 1 and 2 resolve and 3 gives
// null. The pointer returned leads into this archive and is good only while its table is
// unchanged.
const Value* SessionKeyedArchive::resolve_(const Value& value) const {
    const auto* uid = value.getIf<PropertyUid>();
    if (!uid)
        return &value;
    if (uid->value == 0 || uid->value >= objects_.size())
        return nullptr; // 0 is "$null"
    const Value& object = objects_[static_cast<std::size_t>(uid->value)];
    // One step only: an entry that is itself a UID is refused, so references cannot chain or loop.
    return object.getIf<PropertyUid>() ? nullptr : &object;
}

// Follows the object's class UID into the table and reads the name there. Any missing or mistyped
// step gives "", which matches none of the names the decoders compare with, so the object ends up
// as a wrong type.
std::string SessionKeyedArchive::className_(const Value::Dictionary& object) const {
    auto it = object.find(kClassKey);
    if (it == object.end() || !it->second.getIf<PropertyUid>())
        return {};
    const Value* cls = resolve_(it->second);
    const auto* clsDict = cls ? cls->getIf<Value::Dictionary>() : nullptr;
    if (!clsDict)
        return {};
    auto name = clsDict->find(kClassNameKey);
    if (name == clsDict->end() || !name->second.getIf<std::string>())
        return {};
    return *name->second.getIf<std::string>();
}

// Keeps absent apart from broken: a missing key or nil leaves the lookup alone, while a reference
// that resolves to nothing sets wrongType. The decoders can therefore return at once on null. The
// flag is only ever set, never cleared, so one Lookup passed to several decodes tells whether any
// of them failed.
const Value* SessionKeyedArchive::object_(const std::string& key, Lookup& lookup) const {
    auto it = top_.find(key);
    if (it == top_.end())
        return nullptr;
    // UID 0 is the archive's nil: the same as a missing key.
    if (const auto* uid = it->second.getIf<PropertyUid>(); uid && uid->value == 0)
        return nullptr;
    const Value* object = resolve_(it->second);
    if (!object)
        lookup.wrongType = true;
    return object;
}

std::optional<std::string> SessionKeyedArchive::decodeString(const std::string& key, Lookup& lookup) const {
    const Value* v = object_(key, lookup);
    if (!v)
        return std::nullopt;
    if (const auto* s = v->getIf<std::string>())
        return *s;
    // The wrapped form: a dictionary of a known string class with its text held inline; a UID in
    // that place counts as a wrong type.
    if (const auto* d = v->getIf<Value::Dictionary>(); d && oneOf(className_(*d), kStringClasses)) {
        if (auto s = d->find(kStringKey); s != d->end() && s->second.getIf<std::string>())
            return *s->second.getIf<std::string>();
    }
    lookup.wrongType = true;
    return std::nullopt;
}

std::optional<SessionKeyedArchive::Data> SessionKeyedArchive::decodeData(const std::string& key,
                                                                         Lookup& lookup) const {
    const Value* v = object_(key, lookup);
    if (!v)
        return std::nullopt;
    if (const auto* data = v->getIf<Data>())
        return *data;
    if (const auto* d = v->getIf<Value::Dictionary>(); d && oneOf(className_(*d), kDataClasses)) {
        if (auto s = d->find(kDataKey); s != d->end() && s->second.getIf<Data>())
            return *s->second.getIf<Data>();
    }
    lookup.wrongType = true;
    return std::nullopt;
}

std::optional<SessionKeyedArchive::Date> SessionKeyedArchive::decodeDate(const std::string& key,
                                                                         Lookup& lookup) const {
    const Value* v = object_(key, lookup);
    if (!v)
        return std::nullopt;
    if (const auto* d = v->getIf<Value::Dictionary>(); d && className_(*d) == kDateClass) {
        if (auto t = d->find(kTimeKey); t != d->end()) {
            // NaN and infinity are turned away here and end as a wrong type.
            if (auto seconds = t->second.getIf<double>(); seconds && std::isfinite(*seconds))
                return Date{*seconds};
            // Whole seconds may be stored as an integer instead of a real.
            if (auto seconds = t->second.getIf<std::int64_t>())
                return Date{double(*seconds)};
        }
    }
    lookup.wrongType = true;
    return std::nullopt;
}

std::optional<std::int64_t> SessionKeyedArchive::decodeNumber(const std::string& key, Lookup& lookup) const {
    const Value* v = object_(key, lookup);
    if (!v)
        return std::nullopt;
    if (const auto* i = v->getIf<std::int64_t>())
        return *i;
    // A real is accepted only when it is whole: 3.0 gives 3, 3.5 is a wrong type. The bound stays
    // below the 64-bit limit of about 9.22e18, because casting a larger double would be undefined.
    if (const auto* r = v->getIf<double>();
        r && std::isfinite(*r) && std::floor(*r) == *r && std::fabs(*r) < 9.0e18) {
        return static_cast<std::int64_t>(*r);
    }
    lookup.wrongType = true;
    return std::nullopt;
}

// Reads top_ without resolving, so any UID is a wrong type here, even UID 0, which the other
// decoders treat as missing. Integers outside 32 bits are refused rather than cut: 2147483647
// passes, 2147483648 does not.
std::optional<std::int32_t> SessionKeyedArchive::decodeInt32(const std::string& key, Lookup& lookup) const {
    auto it = top_.find(key);
    if (it == top_.end())
        return std::nullopt;
    const auto* i = it->second.getIf<std::int64_t>();
    if (!i || *i < std::numeric_limits<std::int32_t>::min() ||
        *i > std::numeric_limits<std::int32_t>::max()) {
        lookup.wrongType = true;
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*i);
}

} // namespace vesk::bramel
