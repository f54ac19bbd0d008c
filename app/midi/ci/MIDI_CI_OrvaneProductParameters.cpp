// The product's parameter resources: "X-ParameterList", "X-ProgramEdit" and the two schemas.
#include "app/midi/ci/MIDI_CI_OrvaneProduct.h"

namespace {

using MIDI_CI_PropertyExchangeUtil::GetHeaderStatusData;

constexpr const char* kParameterListSchemaId = "parameterListSchema";
constexpr const char* kProgramEditSchemaId = "programEditSchema";
constexpr const char* kNoName = "-";
constexpr std::int32_t kHighestControlNumber = 127;

// The texts go in as they are, so they must hold no double quote or backslash. The result has no
// trailing comma; the schema builders place the commas.
std::string StringProperty(const std::string& key, const std::string& title, const std::string& description) {
    return "\"" + key + "\":{\"title\":\"" + title + "\",\"description\":\"" + description +
           "\",\"type\":\"string\"}";
}

// The limits match the range of ToControlValue, which supplies "default" and "value";
// ParameterListBody itself keeps "controlcc" within them.
std::string IntegerProperty(const std::string& key, const std::string& title,
                            const std::string& description) {
    return "\"" + key + "\":{\"title\":\"" + title + "\",\"description\":\"" + description +
           "\",\"type\":\"integer\",\"minimum\":0,\"maximum\":127}";
}

std::string ParameterListSchema() {
    return "{\"type\":\"array\",\"items\":{\"type\":\"object\",\"properties\":{" +
           StringProperty("name", "Parameter Name", "Parameter Name") + "," +
           IntegerProperty("controlcc", "Control CC", "CC number to control this parameter") + "," +
           IntegerProperty("default", "Default Value", "Default value for this parameter") + "}}}";
}

// Describes the object that ProgramEditBody writes, so a field added or renamed there has to
// change here too. The five closing braces end, from the inside out, the item's properties, the
// items, currentValues, the outer properties and the schema itself.
std::string ProgramEditSchema() {
    return "{\"type\":\"object\",\"properties\":{\"currentValues\":{\"type\":\"array\",\"items\":{\"type\":"
           "\"object\",\"properties\":{" +
           StringProperty("name", "Parameter Name", "Parameter Name") + "," +
           IntegerProperty("value", "Current Value (Control Change value)", "Current Value") + "," +
           StringProperty("displayValue", "Display Value",
                          "Current Value displayed on the UI (actual value)") +
           "," + StringProperty("displayUnit", "Display Unit", "Unit text for this parameter") + "}}}}}";
}

} // namespace

std::string MIDI_CI_OrvaneProduct::JsonSchemaBody(const std::string& resId) {
    if (resId == kParameterListSchemaId) {
        return ParameterListSchema();
    }
    if (resId == kProgramEditSchemaId) {
        return ProgramEditSchema();
    }
    // The empty text marks an unknown id; GetJsonSchema turns it into a 404 header with an empty
    // body.
    return {};
}

std::string MIDI_CI_OrvaneProduct::GetJsonSchema(const MIDI_CI_DeviceManager&,
                                                 const HeaderProperties& request,
                                                 const MidiCiProductSnapshot&, std::string& header) const {
    std::string schema = JsonSchemaBody(request.resId);
    header = GetHeaderStatusData(schema.empty() ? kStatusNotFound : kStatusOk);
    return schema;
}

std::string MIDI_CI_OrvaneProduct::ParameterListBody(const std::vector<MidiCiParameterEntry>& entries) {
    std::string body = "[";
    for (const MidiCiParameterEntry& entry : entries) {
        // A knob without a CC number leaves "controlcc" out: the schema allows only 0..127.
        body += "{\"name\":\"" + EscapeJsonText(entry.name) + "\",";
        if (entry.controlCc >= 0 && entry.controlCc <= kHighestControlNumber) {
            body += "\"controlcc\":" + std::to_string(entry.controlCc) + ",";
        }
        // This field is written for each entry and comes last, so leaving "controlcc" out does not
        // upset the commas. A default of 0.5 gives 63, because the control value is cut, not
        // rounded.
        body += "\"default\":" + std::to_string(ToControlValue(entry.defaultValue)) + "},";
    }
    // With no entries the text is still "[", there is no comma to drop, and the result is "[]".
    if (body.back() == ',') {
        body.pop_back();
    }
    return body + "]";
}

std::string MIDI_CI_OrvaneProduct::GetParameterList(const MIDI_CI_DeviceManager&, const HeaderProperties&,
                                                    const MidiCiProductSnapshot& snapshot,
                                                    std::string& header) const {
    header = GetHeaderStatusData(kStatusOk);
    return ParameterListBody(snapshot.parameters);
}

// Writes one object per entry, in list order and without skipping. CollectChanges addresses an
// entry by its index, as in "currentValues/2/value", so leaving one out or reordering them here
// would point updates at the wrong parameter.
std::string MIDI_CI_OrvaneProduct::ProgramEditBody(const std::vector<MidiCiParameterEntry>& entries) {
    std::string body = "{\"currentValues\":[";
    for (const MidiCiParameterEntry& entry : entries) {
        const std::string name = FoldToAscii(entry.name);
        // A knob named "-" shows "-" as its display text too, whatever its value; the numeric
        // value is still sent.
        const std::string display =
            name == kNoName ? kNoName
                            : FormatDisplayValue(entry.instrumentType, entry.knobIndex, entry.value);
        body += "{\"name\":\"" + EscapeJsonText(name) +
                "\",\"value\":" + std::to_string(ToControlValue(entry.value)) + ",\"displayValue\":\"" +
                EscapeJsonText(display) + "\",\"displayUnit\":\"\"},";
    }
    if (body.back() == ',') {
        body.pop_back();
    }
    return body + "]}";
}

std::string MIDI_CI_OrvaneProduct::GetProgramEdit(const MIDI_CI_DeviceManager&, const HeaderProperties&,
                                                  const MidiCiProductSnapshot& snapshot,
                                                  std::string& header) const {
    // The status is 200 even when the snapshot holds no parameters; the body is then
    // {"currentValues":[]}.
    header = GetHeaderStatusData(kStatusOk);
    return ProgramEditBody(snapshot.parameters);
}
