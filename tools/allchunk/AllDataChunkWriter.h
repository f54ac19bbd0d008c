// Writes all-data chunks for our factory content: builds the sample-based instrument's host wrapper in
// memory (without a tone generator), sets host parameters on it and dumps its state record as a 0x0701
// chunk, optionally with a deflated body.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tonegen/qtg/vst/QTGVst.h"

namespace orvane::tools::allchunk {

class AllDataChunkWriter {
public:
    AllDataChunkWriter();

    // Host parameter `index` to a normalised value.
    bool Set(int index, float normalised, std::string& error);
    // Host parameter `index` to an integer in its descriptor's terms (list position, hundredths of a
    // 0..10 value, an effect slot's integer value).
    bool SetInt(int index, int value, std::string& error);
    // A timbre wave select (host index 6, 9, 12, 15 or those + 82) to the multisound named `name` of the
    // package whose multisample parameter file is `mspara`.
    bool SetWave(int index, const std::string& name, const std::string& mspara, std::string& error);

    // The chunk bytes: header (size word, version 0x0701, flags) and record, the body deflated if asked.
    std::vector<std::uint8_t> Chunk(bool deflate) const;

private:
    vesk::bramel::plugin::QTG::QTGVst vst_;
};

// Writes `bytes` to `path` through a temporary file renamed into place.
bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);

} // namespace orvane::tools::allchunk
