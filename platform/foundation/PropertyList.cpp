#include "platform/foundation/PropertyList.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/FoundationConstants.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <fstream>
#include <memory>
#include <plist/plist.h>

namespace orvane::platform::foundation {

namespace {

// A binary property list starts so; anything else is read as XML text.
constexpr std::string_view kBinaryMagic = "bplist";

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
    const bool negative = xml == nullptr || std::string_view(xml, length).find("<integer>-") != std::string_view::npos;
    plist_to_xml_free(xml);
    return negative;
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
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) && !isNegativeIntegerNode(node)) {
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
        if (std::memchr(s, 0, static_cast<std::size_t>(length)) != nullptr) {
            if (error) {
                *error = "property list string holds a NUL byte";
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

std::string PropertyList::toXml(const PropertyValue& value) {
    PlistPtr root(toNode(value));
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    std::string out = xml ? std::string(xml, length) : std::string();
    plist_to_xml_free(xml);
    return out;
}

std::string PropertyList::toBinary(const PropertyValue& value) {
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
    return FileManager::writeFileAtomically(path, toXml(value));
}

} // namespace orvane::platform::foundation
