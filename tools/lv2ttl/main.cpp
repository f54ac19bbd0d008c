// orvane-lv2-ttl: writes the Turtle files of the Orvane Pro LV2 bundle (manifest with one preset per
// factory preset, plug-in description with its ports and parameters) from the audio unit's own parameter
// tree and preset list, so the bundle's description never drifts from the unit. The presets' labels and
// states are in the manifest itself: a host that applies a preset without loading the files a manifest
// points to (jalv's console does so) still finds the state.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "extension/audiounit/OrvaneAudioUnit.h"
#include "extension/lv2/OrvaneProLv2.h"
#include "extension/ui/OrvaneProMessages.h"

namespace {

namespace fs = std::filesystem;
using namespace orvane::lv2;

// Both names go into the manifest as relative references, which resolve against the manifest's own
// location, so the two binaries have to lie beside it in the bundle under exactly these names.
constexpr const char* kBinaryName = "orvane-pro.so";
constexpr const char* kUiBinaryName = "orvane-pro-ui.so";
// Both generated files open with this block. Turtle rejects a prefixed name whose prefix has not
// been declared earlier in the same file, so a new vocabulary used in manifest() or description()
// needs its line here first. The blank line at the end separates the prefixes from the first
// statement.
constexpr const char* kPrefixes = "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
                                  "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                                  "@prefix log:   <http://lv2plug.in/ns/ext/log#> .\n"
                                  "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                                  "@prefix midi:  <http://lv2plug.in/ns/ext/midi#> .\n"
                                  "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
                                  "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                                  "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                                  "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                  "@prefix rsz:   <http://lv2plug.in/ns/ext/resize-port#> .\n"
                                  "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                  "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
                                  "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                                  "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
                                  "@prefix work:  <http://lv2plug.in/ns/ext/worker#> .\n"
                                  "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n\n";

// A Turtle string literal.
std::string literal(const std::string& text) {
    // Quotes and backslashes get a backslash in front, so the text 5" pipe is written as "5\"
    // pipe". Everything else is copied byte for byte, which leaves UTF-8 intact because neither
    // character's code occurs inside a multi-byte sequence. The text must be a single line, since
    // this short form of literal cannot hold a raw line break.
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// Fixed notation keeps the exponent form out, so Turtle reads each finite value as a plain
// decimal: 0.5 becomes 0.500000000. Nine places also show the float's own rounding, so 0.1f comes
// out as 0.100000001.
std::string number(float v) {
    std::ostringstream s;
    s.precision(9);
    s << std::fixed << v;
    return s.str();
}

// Builds the text a host reads first: the plug-in, its window and the presets. Statements within a
// subject are joined by semicolons and closed by a full stop, so a line added to a block has to go
// before the closing one.
std::string manifest(const OrvaneAudioUnit& unit) {
    std::ostringstream t;
    t << kPrefixes;
    // The seeAlso target is the name under which main() writes the text of description(); the two
    // have to be changed together.
    t << "<" << kPluginUri << ">\n    a lv2:Plugin , lv2:InstrumentPlugin ;\n    lv2:binary <" << kBinaryName
      << "> ;\n    rdfs:seeAlso <orvane-pro.ttl> .\n";
    // The window: an X11 UI that reaches the plug-in only through its ports.
    t << "\n<" << orvane::lv2ui::kUiUri << ">\n    a ui:X11UI ;\n    ui:binary <" << kUiBinaryName
      << "> ;\n    lv2:requiredFeature urid:map , ui:parent , ui:idleInterface ;\n"
      << "    lv2:optionalFeature ui:resize ;\n    lv2:extensionData ui:idleInterface , ui:resize ;\n"
      << "    ui:portNotification [\n        ui:plugin <" << kPluginUri
      << "> ;\n        lv2:symbol \"notify\" ;\n        ui:notifyType atom:Blank\n    ] .\n";
    // Each preset carries its label and its whole state here. The state is a single property, the
    // factory program's number: preset 3 gives "3"^^xsd:int under kFactoryPresetUri. The preset's
    // name comes from the unit and therefore goes through literal(), while the number can be
    // written as it is.
    for (const auto& preset : unit.factoryPresets()) {
        t << "\n<" << PresetUri(preset.number) << ">\n    a pset:Preset ;\n    lv2:appliesTo <" << kPluginUri
          << "> ;\n    rdfs:label " << literal(preset.name) << " ;\n    state:state [\n        <"
          << kFactoryPresetUri << "> \"" << preset.number << "\"^^xsd:int\n    ] .\n";
    }
    return t.str();
}

// Builds the full description in three parts: the property used by the preset states, one block
// per parameter, and the plug-in with its ports. The parameter URIs are made by the same
// ParameterUri() call in the blocks and in the patch:writable list, which is what ties the two
// together.
std::string description(const OrvaneAudioUnit& unit) {
    const auto& parameters = unit.parameterTree()->allParameters();
    std::ostringstream t;
    t << kPrefixes;
    // Declares the property that manifest() writes into every preset state. Its range, xsd:int,
    // has to agree with the type given to the numbers there.
    t << "<" << kFactoryPresetUri << ">\n    a rdf:Property ;\n    rdfs:label \"factory preset\" ;\n"
      << "    rdfs:comment \"The number of the factory program a preset loads.\" ;\n    rdfs:range xsd:int "
         ".\n\n";
    // The default is the value the parameter holds at this moment, so the unit must still be as it
    // was built. main() only reads from the unit before calling this; setting a parameter or
    // loading a program earlier would turn that value into the published default.
    for (const auto& p : parameters) {
        t << "<" << ParameterUri(p->address()) << ">\n    a lv2:Parameter ;\n    rdfs:label "
          << literal(p->displayName()) << " ;\n    rdfs:range atom:Float ;\n    lv2:default "
          << number(p->value()) << " ;\n    lv2:minimum " << number(p->minValue()) << " ;\n    lv2:maximum "
          << number(p->maxValue()) << " .\n\n";
    }
    // The comment text below is fixed, including its parameter count, whereas the patch:writable
    // list that follows is generated from the tree. A change to the set of parameters reaches the
    // list by itself but the sentence only by hand.
    t << "<" << kPluginUri << ">\n"
      << "    a lv2:Plugin , lv2:InstrumentPlugin ;\n"
      << "    doap:name \"Orvane Pro\" ;\n"
      << "    doap:license <http://usefulinc.com/doap/licenses/gpl> ;\n"
      << "    rdfs:comment "
      << literal(
             "Six instruments (acoustic piano, electric piano, clavinet, organ, a sample instrument and a "
             "virtual-analogue synthesizer) with their factory programs. The 68 public parameters are LV2 "
             "parameters (patch:writable): set them with patch:Set on the control port; the plug-in reports "
             "every change, including those a program change or a learnt controller makes, with patch:Set "
             "on the notify port, and answers patch:Get with all of them. Program loads run on the plug-in's "
             "own loader thread, saving learnt controller bindings on the host's worker; run() never "
             "allocates, waits, touches a file or changes its thread's scheduling. Presets select a factory "
             "program; the state saves the current program and its values.")
      << " ;\n"
      << "    lv2:requiredFeature urid:map ;\n"
      << "    lv2:optionalFeature lv2:hardRTCapable , work:schedule , log:log ;\n"
      << "    ui:ui <" << orvane::lv2ui::kUiUri << "> ;\n"
      << "    lv2:extensionData state:interface , work:interface ;\n"
      << "    patch:writable";
    // The separator is written before each entry rather than after it, so no comma is left over at
    // the end. The list needs at least one parameter, because patch:writable without an object is
    // not valid Turtle.
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        t << (i == 0 ? "\n        " : " ,\n        ") << "<" << ParameterUri(parameters[i]->address()) << ">";
    }
    // The port indices come from constants instead of being typed here, and each port's symbol is
    // its stable name. The symbol "notify" is also named by the window's ui:portNotification in
    // manifest(), so renaming it means changing both places.
    t << " ;\n"
      << "    lv2:port [\n"
      << "        a lv2:InputPort , atom:AtomPort ;\n"
      << "        atom:bufferType atom:Sequence ;\n"
      << "        atom:supports midi:MidiEvent , patch:Message , time:Position ;\n"
      << "        lv2:designation lv2:control ;\n"
      << "        lv2:index " << kControlPort << " ;\n"
      << "        lv2:symbol \"control\" ;\n"
      << "        lv2:name \"Control\"\n"
      << "    ] , [\n"
      << "        a lv2:OutputPort , atom:AtomPort ;\n"
      << "        atom:bufferType atom:Sequence ;\n"
      << "        atom:supports patch:Message ;\n"
      << "        rsz:minimumSize " << orvane::lv2ui::kMinimumNotifyBytes << " ;\n"
      << "        lv2:designation lv2:control ;\n"
      << "        lv2:index " << kNotifyPort << " ;\n"
      << "        lv2:symbol \"notify\" ;\n"
      << "        lv2:name \"Notify\"\n"
      << "    ] , [\n"
      << "        a lv2:OutputPort , lv2:AudioPort ;\n"
      << "        lv2:index " << kLeftPort << " ;\n"
      << "        lv2:symbol \"out_l\" ;\n"
      << "        lv2:name \"Left\"\n"
      << "    ] , [\n"
      << "        a lv2:OutputPort , lv2:AudioPort ;\n"
      << "        lv2:index " << kRightPort << " ;\n"
      << "        lv2:symbol \"out_r\" ;\n"
      << "        lv2:name \"Right\"\n"
      << "    ] , [\n"
      << "        a lv2:InputPort , lv2:ControlPort ;\n"
      << "        lv2:designation lv2:freeWheeling ;\n"
      << "        lv2:portProperty lv2:toggled , lv2:integer ;\n"
      << "        lv2:index " << kFreeWheelPort << " ;\n"
      << "        lv2:symbol \"freewheel\" ;\n"
      << "        lv2:name \"Free-wheeling\" ;\n"
      << "        lv2:default 0 ;\n"
      << "        lv2:minimum 0 ;\n"
      << "        lv2:maximum 1\n"
      << "    ] .\n";
    return t.str();
}

// Writes next to the target and then renames, so a reader of the target path meets the old text or
// the new one, not a file still being filled. Keeping the temporary file in the same folder keeps
// the rename within one file system.
bool writeFile(const fs::path& path, const std::string& text) {
    const fs::path temporary = path.string() + ".tmp";
    {
        // The enclosing block ends the stream's life before the rename: its destructor flushes and
        // closes the file, and without that the renamed file could still lack its last buffered
        // part.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) {
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    return !ec;
}

} // namespace

int main(int argc, char** argv) {
    // The count is tested first, so argv[1] is turned into a string only when it exists. Exit code
    // 2 stands for wrong usage and 1 for a failure while working.
    if (argc != 3 || std::string(argv[1]) == "--help") {
        std::fprintf(
            argc == 2 ? stdout : stderr,
            "usage: orvane-lv2-ttl RESOURCES OUT\n"
            "Writes manifest.ttl (with the presets) and orvane-pro.ttl of the LV2 bundle OUT from the audio\n"
            "unit built from the instrument folders in RESOURCES.\n");
        return argc == 2 ? 0 : 2;
    }
    const fs::path out = argv[2];
    // The braces matter: with round brackets the line would be parsed as the declaration of a
    // function taking a path array named argv.
    OrvaneAudioUnit unit{fs::path(argv[1])};
    // Stops before anything is written, so a unit that failed to load or has no presets cannot
    // replace a good bundle description with an empty one.
    if (!unit.kernel().setupErrors().empty() || unit.factoryPresets().empty()) {
        std::fprintf(stderr, "orvane-lv2-ttl: the unit did not set up from %s\n", argv[1]);
        return 1;
    }
    // This error code is not examined. A folder that could not be created shows up when
    // writeFile() fails to open its file there, and removing a file that does not exist is no
    // error.
    std::error_code ec;
    fs::create_directories(out, ec);
    fs::remove(out / "presets.ttl", ec); // the presets' file of earlier builds: now in the manifest
    // The manifest comes first, and if it fails the description is not attempted. A failure of the
    // second file leaves the new manifest in place.
    if (!writeFile(out / "manifest.ttl", manifest(unit)) ||
        !writeFile(out / "orvane-pro.ttl", description(unit))) {
        std::fprintf(stderr, "orvane-lv2-ttl: cannot write into %s\n", out.c_str());
        return 1;
    }
    return 0;
}
