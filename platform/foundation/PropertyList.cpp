#include "platform/foundation/PropertyList.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/FoundationConstants.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <plist/plist.h>
#include <string_view>

namespace orvane::platform::foundation {

namespace {

// A binary property list starts so; anything else is read as XML text.
constexpr std::string_view kBinaryMagic = "bplist";
constexpr const char* kUnwritableText = "a string or key holds a NUL character or is not UTF-8";

struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// libplist writes an integer node back signed unless it was read as unsigned from a file; a node for
// an unsigned value above the signed range is therefore read from its own XML text.
plist_t unsignedNode(std::uint64_t value) {
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><integer>" +
                            std::to_string(value) + "</integer></plist>";
    plist_t node = nullptr;
    plist_from_xml(xml.c_str(), static_cast<std::uint32_t>(xml.size()), &node);
    return node != nullptr ? node : plist_new_uint(value);
}

// Whether an integer node whose 64-bit word has its top bit set holds a negative number (as the
// library writes it) rather than an unsigned one.
bool isNegativeIntegerNode(plist_t node) {
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    const bool negative =
        xml == nullptr || std::string_view(xml, length).find("<integer>-") != std::string_view::npos;
    plist_to_xml_free(xml);
    return negative;
}

// Whether a text can be a property-list string or key: UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF) without a NUL character. The library cuts any other text short when it writes it, and
// asserts on a key with a NUL byte when it reads one.
bool isPropertyListText(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c == 0) {
            return false;
        }
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        std::uint32_t lowest = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2, code = c & 0x1F, lowest = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, code = c & 0x0F, lowest = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, code = c & 0x07, lowest = 0x10000;
        } else {
            return false;
        }
        if (n - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// Whether every string and key of the value is property-list text.
bool holdsOnlyWritableText(const PropertyValue& value, std::size_t depth) {
    if (depth > kMaxPropertyListDepth) {
        return false;
    }
    if (const auto* text = value.getIf<std::string>()) {
        return isPropertyListText(*text);
    }
    if (const auto* array = value.getIf<PropertyValue::Array>()) {
        for (const PropertyValue& item : *array) {
            if (!holdsOnlyWritableText(item, depth + 1)) {
                return false;
            }
        }
    }
    if (const auto* dictionary = value.getIf<PropertyValue::Dictionary>()) {
        for (const auto& [key, item] : *dictionary) {
            if (!isPropertyListText(key) || !holdsOnlyWritableText(item, depth + 1)) {
                return false;
            }
        }
    }
    return true;
}

std::uint64_t bigEndian(const unsigned char* p, std::size_t size) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < size; ++i) {
        v = (v << 8) | p[i];
    }
    return v;
}

// Whether a string object of a binary property list holds a NUL character. Every object the offset
// table names is looked at (a superset of what the library reads from the top object); a malformed
// table or object is left to the library, which refuses it.
bool binaryStringHoldsNul(std::string_view bytes) {
    constexpr std::size_t kHeader = 8, kTrailer = 32;
    if (bytes.size() < kHeader + kTrailer) {
        return false;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t end = bytes.size() - kTrailer;
    const unsigned char* trailer = data + end;
    const std::size_t offsetSize = trailer[6];
    const std::uint64_t objectCount = bigEndian(trailer + 8, 8);
    const std::uint64_t tableAt = bigEndian(trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || tableAt >= end || objectCount > (end - tableAt) / offsetSize) {
        return false;
    }
    for (std::uint64_t i = 0; i < objectCount; ++i) {
        const std::uint64_t at = bigEndian(data + tableAt + i * offsetSize, offsetSize);
        if (at < kHeader || at >= end) {
            continue;
        }
        const unsigned char marker = data[at];
        const unsigned kind = marker >> 4;
        if (kind != 0x5 && kind != 0x6 && kind != 0x7) {
            continue;
        }
        std::uint64_t count = marker & 0x0F;
        std::size_t start = static_cast<std::size_t>(at) + 1;
        if (count == 0x0F) {
            // The length follows as an integer object of 1, 2, 4 or 8 bytes.
            if (start >= end || (data[start] & 0xF0) != 0x10) {
                continue;
            }
            const std::size_t width = std::size_t{1} << (data[start] & 0x0F);
            if (width > 8 || end - start - 1 < width) {
                continue;
            }
            count = bigEndian(data + start + 1, width);
            start += 1 + width;
        }
        const std::size_t unit = kind == 0x6 ? 2 : 1;
        const std::size_t available = (end - std::min(start, end)) / unit;
        const std::size_t units = static_cast<std::size_t>(std::min<std::uint64_t>(count, available));
        for (std::size_t k = 0; k < units; ++k) {
            const unsigned char* c = data + start + k * unit;
            if (c[0] == 0 && (unit == 1 || c[1] == 0)) {
                return true;
            }
        }
    }
    return false;
}

plist_t toNode(const PropertyValue& value) {
    switch (value.type()) {
    case PropertyValue::Type::Bool:
        return plist_new_bool(*value.getIf<bool>() ? 1 : 0);
    case PropertyValue::Type::Integer:
        // libplist keeps integers as 64-bit words and writes them back signed.
        return plist_new_uint(static_cast<std::uint64_t>(*value.getIf<std::int64_t>()));
    case PropertyValue::Type::Unsigned:
        return unsignedNode(*value.getIf<std::uint64_t>());
    case PropertyValue::Type::Real:
        return plist_new_real(*value.getIf<double>());
    case PropertyValue::Type::Uid:
        return plist_new_uid(value.getIf<PropertyUid>()->value);
    case PropertyValue::Type::String:
        return plist_new_string(value.getIf<std::string>()->c_str());
    case PropertyValue::Type::Data: {
        const auto& d = *value.getIf<PropertyValue::Data>();
        return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
    }
    case PropertyValue::Type::Array: {
        plist_t node = plist_new_array();
        for (const PropertyValue& item : *value.getIf<PropertyValue::Array>()) {
            plist_array_append_item(node, toNode(item));
        }
        return node;
    }
    case PropertyValue::Type::Dictionary: {
        plist_t node = plist_new_dict();
        for (const auto& [key, item] : *value.getIf<PropertyValue::Dictionary>()) {
            plist_dict_set_item(node, key.c_str(), toNode(item));
        }
        return node;
    }
    }
    return plist_new_dict();
}

std::string takeString(char* s) {
    std::string out = s ? std::string(s) : std::string();
    std::free(s);
    return out;
}

// Converts a libplist node; nothing for node kinds a property value can't hold.
std::optional<PropertyValue> fromNode(plist_t node, std::size_t depth, std::string* error) {
    if (depth > kMaxPropertyListDepth) {
        if (error) {
            *error = "property list nested too deeply";
        }
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return PropertyValue(b != 0);
    }
    case PLIST_UINT: {
        std::uint64_t v = 0;
        plist_get_uint_val(node, &v);
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) &&
            !isNegativeIntegerNode(node)) {
            return PropertyValue(v);
        }
        return PropertyValue(static_cast<std::int64_t>(v));
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return PropertyValue(v);
    }
    case PLIST_STRING: {
        // A string holding a NUL byte is refused (the library asserts on it when asked for a copy).
        std::uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        if (s == nullptr) {
            return PropertyValue(std::string());
        }
        if (!isPropertyListText(std::string_view(s, static_cast<std::size_t>(length)))) {
            if (error) {
                *error = "property list string holds a NUL byte or is not UTF-8";
            }
            return std::nullopt;
        }
        return PropertyValue(std::string(s, static_cast<std::size_t>(length)));
    }
    case PLIST_DATA: {
        char* d = nullptr;
        std::uint64_t len = 0;
        plist_get_data_val(node, &d, &len);
        PropertyValue::Data data(reinterpret_cast<std::uint8_t*>(d),
                                 reinterpret_cast<std::uint8_t*>(d) + (d ? len : 0));
        std::free(d);
        return PropertyValue(std::move(data));
    }
    case PLIST_UID: {
        std::uint64_t v = 0;
        plist_get_uid_val(node, &v);
        return PropertyValue(PropertyUid{v});
    }
    case PLIST_DATE: {
        std::int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return PropertyValue(static_cast<double>(sec) + static_cast<double>(usec) / 1e6);
    }
    case PLIST_ARRAY: {
        PropertyValue::Array array;
        const std::uint32_t n = plist_array_get_size(node);
        for (std::uint32_t i = 0; i < n; ++i) {
            plist_t item = plist_array_get_item(node, i);
            if (!item) {
                continue;
            }
            auto v = fromNode(item, depth + 1, error);
            if (!v && error && !error->empty()) {
                return std::nullopt;
            }
            if (v) {
                array.push_back(std::move(*v));
            }
        }
        return PropertyValue(std::move(array));
    }
    case PLIST_DICT: {
        PropertyValue::Dictionary dict;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            if (!item) {
                std::free(key);
                break;
            }
            std::string k = takeString(key);
            if (!isPropertyListText(k)) {
                std::free(it);
                if (error) {
                    *error = "property list key is not UTF-8";
                }
                return std::nullopt;
            }
            auto v = fromNode(item, depth + 1, error);
            if (!v && error && !error->empty()) {
                std::free(it);
                return std::nullopt;
            }
            if (v) {
                dict.insert_or_assign(std::move(k), std::move(*v));
            }
        }
        std::free(it);
        return PropertyValue(std::move(dict));
    }
    default:
        return std::nullopt;
    }
}

} // namespace

bool PropertyList::isText(std::string_view text) {
    return isPropertyListText(text);
}

bool PropertyList::isWritable(const PropertyValue& value) {
    return holdsOnlyWritableText(value, 0);
}

std::string PropertyList::toXml(const PropertyValue& value, std::string* error) {
    if (!holdsOnlyWritableText(value, 0)) {
        if (error) {
            *error = kUnwritableText;
        }
        return {};
    }
    PlistPtr root(toNode(value));
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    std::string out = xml ? std::string(xml, length) : std::string();
    plist_to_xml_free(xml);
    return out;
}

std::string PropertyList::toBinary(const PropertyValue& value, std::string* error) {
    if (!holdsOnlyWritableText(value, 0)) {
        if (error) {
            *error = kUnwritableText;
        }
        return {};
    }
    PlistPtr root(toNode(value));
    char* bin = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root.get(), &bin, &length);
    std::string out = bin ? std::string(bin, length) : std::string();
    plist_to_bin_free(bin);
    return out;
}

std::optional<PropertyValue> PropertyList::fromXml(std::string_view bytes, std::string* error) {
    std::string localError;
    std::string* err = error ? error : &localError;
    err->clear();
    if (bytes.empty() || bytes.size() > kMaxPropertyListBytes) {
        *err = bytes.empty() ? "empty property list" : "property list too large";
        return std::nullopt;
    }
    // XML text never holds a NUL character; the library would take one into a string or key and
    // abort the process when asked for it, so such a file is unreadable.
    if (bytes.substr(0, kBinaryMagic.size()) != kBinaryMagic && bytes.find('\0') != std::string_view::npos) {
        *err = "not a valid property list: NUL byte in XML text";
        return std::nullopt;
    }
    // The library asserts on a key with a NUL character (and cuts one short in a string), so such a
    // binary list is refused before the library reads it.
    if (bytes.substr(0, kBinaryMagic.size()) == kBinaryMagic && binaryStringHoldsNul(bytes)) {
        *err = "not a valid property list: NUL character in a string or key";
        return std::nullopt;
    }
    plist_t raw = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &raw);
    PlistPtr root(raw);
    if (!root) {
        *err = "not a valid property list";
        return std::nullopt;
    }
    auto value = fromNode(root.get(), 0, err);
    if (!value && err->empty()) {
        *err = "unsupported property list root";
    }
    return value;
}

std::optional<PropertyValue> PropertyList::readFile(const std::filesystem::path& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) {
            *error = "cannot open " + path.string();
        }
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > kMaxPropertyListBytes) {
            if (error) {
                *error = "property list too large: " + path.string();
            }
            return std::nullopt;
        }
    }
    return fromXml(bytes, error);
}

std::error_code PropertyList::writeFile(const std::filesystem::path& path, const PropertyValue& value) {
    if (!holdsOnlyWritableText(value, 0)) {
        return std::make_error_code(std::errc::illegal_byte_sequence);
    }
    return FileManager::writeFileAtomically(path, toXml(value));
}

} // namespace orvane::platform::foundation
