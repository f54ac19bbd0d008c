// Decoder of one audio file into 16-bit interleaved samples at the rate and channel count it reports.
#pragma once

#include <cstdint>

namespace vesk::selvan {

class ISelvanAudioReader {
public:
    virtual ~ISelvanAudioReader() = default;

    // Opens the file and prepares the output format; an unreadable file leaves the reader unprepared
    // (rate, channels and length 0).
    virtual void setup() = 0;
    virtual std::uint32_t rate() const = 0;
    virtual std::uint32_t channel() const = 0;
    virtual std::uint64_t length() const = 0;
    // Reads up to `frames` frames from the start of the file into `destination` (frames × channels
    // samples); `offset` is not used.
    virtual void load(std::int16_t* destination, std::uint64_t offset, std::uint64_t frames) = 0;
};

} // namespace vesk::selvan
