// BramelAssignableParameterLibrary: labels of the generic edit knobs of the sample instrument and the
// virtual-analogue synthesizer, looked up by instrument, the program's variation name and knob position.
// The labels come from the name files in each instrument's "assign" resource folder:
//   <name>,<label 1>,<label 2>,...    (one line per name; later lines and files win)
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class BramelAssignableParameterLibrary {
public:
    BramelAssignableParameterLibrary() = delete;

    // Reads one name file into the dictionary under keys of `instrument`. A file that cannot be opened
    // adds nothing.
    static void append(std::int32_t instrument, const std::string& filePath);
    // Label of knob `index` (from 0) for the instrument and name, or "Edit <index + 1>" when there is
    // none. Loads the sample instrument's and the synthesizer's name files while the dictionary is empty.
    static std::string getParameterName(std::int32_t instrument, const std::string& name, std::int32_t index);
    // Empties the dictionary, so that the next look-up reads the name files again.
    static void clear();

    // Key "<instrument>:<name>" to its labels. Filled on first look-up; used from the main thread only.
    static std::map<std::string, std::vector<std::string>> _dict;

private:
    static void loadInstrumentFolder_(std::int32_t instrument);
};
