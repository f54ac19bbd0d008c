/*
 * Turns the bytes of two JSON files into records and number lists. The retrieving functions hand a
 * decoding function to readWithFallback, which tries the path given by the cloud resources and
 * then the bundled one. A decoder gives a whole result or nothing, so a half-read table never
 * reaches a caller. Grouping is a separate step on records already decoded, and nothing is kept
 * here between calls: each retrieval reads its file again.
 */
#include "app/info/OrvaneInformationDecoder.h"

#include "app/hosting/AppPathResolver.h"
#include "app/hosting/OrvaneCloudResource.h"
#include "core/container/OrvaneLocalizedMessage.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace vesk::morv {

using uilayer::InformationCellContent;
using uilayer::InformationTableContent;

namespace {

// Larger files are not content files: they are refused rather than read into memory.
constexpr std::uintmax_t kMaxFileBytes = 4u * 1024u * 1024u;
constexpr const char* kSectionType = "section";

// An empty file gives an empty string, not nothing; it is the JSON parser that then refuses it.
std::optional<std::string> readSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes;
    char buffer[8192];
    // The last, short read sets the stream's fail state but still delivers bytes, hence the gcount
    // test. With 10000 bytes the first read gives 8192, the second fails with 1808 that must be
    // appended, and the third gives 0 and ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
        // Tested after each chunk, so memory use passes the limit by less than one buffer; a file
        // of exactly the limit is accepted.
        if (bytes.size() > kMaxFileBytes)
            return std::nullopt;
    }
    return bytes;
}

std::optional<QJsonArray> parseArray(const std::string& bytes) {
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    return document.array();
}

// A JSON number truncated towards zero to an integer, of which the low 32 bits are kept; nothing for a
// number no integer type holds.
std::optional<std::int32_t> truncated32(double value) {
    // Converting NaN, an infinity or a value outside the 64-bit range to an integer is undefined
    // in C++. The bound lies a little below 2^63 (about 9.223e18), so the cast below always fits.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        return std::nullopt;
    // The step through the unsigned type does the wrapping: 4294967301 (2^32 + 5) becomes 5, and
    // -1.7 becomes -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(value)));
}

// Reads the keys of one entry; false when a key holds a value of the wrong type.
class EntryReader {
public:
    // Only a reference is kept, so the entry must outlive the reader.
    explicit EntryReader(const QJsonObject& entry) : m_entry(entry) {}
    bool ok() const { return m_ok; }

    // A missing key is allowed and reads as empty text. A JSON null is not a missing key: it is no
    // string, so it marks the entry as bad.
    std::string text(const char* key) {
        const QJsonValue value = m_entry.value(QLatin1String(key));
        if (value.isUndefined())
            return {};
        if (!value.isString()) {
            m_ok = false;
            return {};
        }
        return value.toString().toStdString();
    }
    // Only the chosen language's key is looked at: a missing text is not replaced by the other
    // language's, and a wrong type under the other key goes unnoticed.
    std::string localized(const char* english, const char* japanese, bool isJapanese) {
        return text(isJapanese ? japanese : english);
    }
    // A missing key reads as 0. The 0 returned for an unusable value is told apart from it only by
    // ok().
    std::int32_t number(const char* key) {
        const QJsonValue value = m_entry.value(QLatin1String(key));
        if (value.isUndefined())
            return 0;
        const auto number = value.isDouble() ? truncated32(value.toDouble()) : std::nullopt;
        if (!number)
            m_ok = false;
        return number.value_or(0);
    }

private:
    const QJsonObject& m_entry;
    // Once false it stays false, so a single check after the last key covers the whole entry.
    bool m_ok = true;
};

std::optional<std::vector<InformationCellContent>> readTableFile(const std::string& path, bool japanese) {
    const auto bytes = readSmallFile(path);
    if (!bytes)
        return std::nullopt;
    return OrvaneInformationDecoder::decodeTable(*bytes, japanese);
}

// The downloaded copy when it reads whole, else the bundled one.
template <class Decode>
auto readWithFallback(const std::string& name, Decode decode) -> decltype(decode(std::string())) {
    const std::string found =
        OrvaneCloudResource::getResourceFilePath(name, OrvaneInformationDecoder::kExtension);
    // The optional is tested, not its content: a downloaded file holding an empty array counts as
    // read and keeps the bundled one from being used.
    if (auto result = decode(found))
        return result;
    const std::string bundled = bramel::PCM::AppPathResolver::ResolveBundleResourcePath(
        (name + "." + OrvaneInformationDecoder::kExtension).c_str());
    // When the lookup already led to the bundled file, a second attempt would only read the same
    // path again.
    if (bundled != found)
        return decode(bundled);
    return std::nullopt;
}

// The sort is stable, so entries of equal Order stay in file order: orders 2, 1, 1 come out as the
// second, the third, then the first.
void sortByOrder(std::vector<InformationCellContent>& records) {
    std::stable_sort(
        records.begin(), records.end(),
        [](const InformationCellContent& a, const InformationCellContent& b) { return a.Order < b.Order; });
}

} // namespace

// One element that is no object, or one key of the wrong type, rejects the whole table; that is
// what lets readWithFallback move on to the other copy.
std::optional<std::vector<InformationCellContent>>
OrvaneInformationDecoder::decodeTable(const std::string& bytes, bool japanese) {
    const auto array = parseArray(bytes);
    if (!array)
        return std::nullopt;
    std::vector<InformationCellContent> records;
    records.reserve(static_cast<std::size_t>(array->size()));
    for (qsizetype i = 0; i < array->size(); ++i) {
        const QJsonValue element = array->at(i);
        if (!element.isObject())
            return std::nullopt;
        const QJsonObject entry = element.toObject();
        EntryReader read(entry);
        InformationCellContent record;
        // The position in the file, which still identifies the entry after group has sorted the
        // records.
        record.Index = static_cast<long>(i);
        record.Name = read.text("name");
        record.Section = read.text("section");
        record.Order = read.number("order");
        record.Type = read.text("type");
        record.Text = read.localized("entext", "jptext", japanese);
        record.Detail = read.localized("endetail", "jpdetail", japanese);
        record.Browse = read.localized("enbrowse", "jpbrowse", japanese);
        record.Scheme = read.text("scheme");
        record.AppId = read.number("appid");
        record.Link = read.localized("enlink", "jplink", japanese);
        record.Icon = read.text("icon");
        if (!read.ok())
            return std::nullopt;
        records.push_back(std::move(record));
    }
    return records;
}

// Entries are matched to sections by exact name; one whose Section names no section record is left
// out of the result.
InformationTableContent OrvaneInformationDecoder::group(const std::vector<InformationCellContent>& records) {
    InformationTableContent table;
    for (const auto& record : records)
        if (record.Type == kSectionType)
            table.Sections.push_back(record);
    sortByOrder(table.Sections);
    // A section named twice is one section (the first in order), so its entries are listed once.
    std::vector<InformationCellContent> unique;
    // This relies on the sort above: the first section met under a name is the one with the lowest
    // Order. A section is moved from only after its name has been compared.
    for (auto& section : table.Sections) {
        const bool seen = std::any_of(unique.begin(), unique.end(), [&](const InformationCellContent& s) {
            return s.Name == section.Name;
        });
        if (!seen)
            unique.push_back(std::move(section));
    }
    table.Sections = std::move(unique);
    // Contents runs parallel to Sections, index by index; a section without entries keeps an empty
    // list.
    table.Contents.resize(table.Sections.size());
    for (std::size_t i = 0; i < table.Sections.size(); ++i) {
        for (const auto& record : records)
            if (record.Type != kSectionType && record.Section == table.Sections[i].Name)
                table.Contents[i].push_back(record);
        sortByOrder(table.Contents[i]);
    }
    return table;
}

std::optional<std::vector<std::vector<std::uint8_t>>>
OrvaneInformationDecoder::decodeDeviceList(const std::string& bytes) {
    const auto array = parseArray(bytes);
    if (!array)
        return std::nullopt;
    std::vector<std::vector<std::uint8_t>> lists;
    // An empty inner array stays as an empty list, so list positions match the file.
    for (const QJsonValue inner : *array) {
        if (!inner.isArray())
            return std::nullopt;
        std::vector<std::uint8_t> list;
        for (const QJsonValue number : inner.toArray()) {
            const auto value = number.isDouble() ? truncated32(number.toDouble()) : std::nullopt;
            if (!value)
                return std::nullopt;
            // Only the low 8 bits are kept: 300 becomes 44 and -1 becomes 255.
            list.push_back(static_cast<std::uint8_t>(*value & 0xFF));
        }
        lists.push_back(std::move(list));
    }
    return lists;
}

std::vector<InformationCellContent> OrvaneInformationDecoder::retrieveTable() {
    // Read once, before the attempts, so both copies are decoded for the same language.
    const bool japanese = OrvaneLocalizedMessage::isPreferredLanguageJapanese();
    auto records = readWithFallback(
        kInformationName, [japanese](const std::string& path) { return readTableFile(path, japanese); });
    // Callers can't tell an unreadable file from one with no entries: both give an empty vector.
    return records.value_or(std::vector<InformationCellContent>{});
}

InformationTableContent OrvaneInformationDecoder::retrieve() {
    return group(retrieveTable());
}

std::vector<std::vector<std::uint8_t>> OrvaneInformationDecoder::retrieveDeviceList() {
    auto lists = readWithFallback(
        kDeviceListName,
        [](const std::string& path) -> std::optional<std::vector<std::vector<std::uint8_t>>> {
            const auto bytes = readSmallFile(path);
            if (!bytes)
                return std::nullopt;
            return decodeDeviceList(*bytes);
        });
    return lists.value_or(std::vector<std::vector<std::uint8_t>>{});
}

} // namespace vesk::morv
