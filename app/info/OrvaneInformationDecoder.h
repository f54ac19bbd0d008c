// The information screen's content: the information file ("info.json", a JSON array of entries) read
// into records and grouped into sections, and the device list ("devices.json", arrays of numbers). The
// files are found through the cloud resources, so a downloaded copy wins over the bundled one; a file
// that cannot be read whole (missing, not an array of objects, a key of the wrong type) gives nothing,
// and a broken download falls back to the bundled copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk::uilayer {

struct InformationCellContent {
    long Index = 0;
    std::string Name;
    std::string Section;
    std::int32_t Order = 0;
    std::string Type;
    std::string Text;
    std::string Detail;
    std::string Browse;
    std::string Scheme;
    std::int32_t AppId = 0;
    std::string Link;
    std::string Icon;
};

struct InformationTableContent {
    std::vector<InformationCellContent> Sections;
    std::vector<std::vector<InformationCellContent>> Contents;
};

} // namespace vesk::uilayer

namespace vesk::morv {

class OrvaneInformationDecoder {
public:
    static constexpr const char* kInformationName = "info";
    static constexpr const char* kDeviceListName = "devices";
    static constexpr const char* kExtension = "json";

    // The records of the information file, in file order (empty when no copy can be read).
    static std::vector<uilayer::InformationCellContent> retrieveTable();
    static uilayer::InformationTableContent retrieve();
    static std::vector<std::vector<std::uint8_t>> retrieveDeviceList();

    // The same from the bytes of one file; nothing when they do not make a table.
    static std::optional<std::vector<uilayer::InformationCellContent>> decodeTable(const std::string& bytes,
                                                                                   bool japanese);
    static uilayer::InformationTableContent
    group(const std::vector<uilayer::InformationCellContent>& records);
    static std::optional<std::vector<std::vector<std::uint8_t>>> decodeDeviceList(const std::string& bytes);
};

} // namespace vesk::morv
