/*
 * Turns tracks of events with absolute ticks into the bytes of a Standard MIDI File. Each track is
 * first built in a buffer of its own, because its length has to stand in front of it, and then
 * appended to the output. Numbers of fixed size are written with the highest byte first, as the
 * format demands.
 */
#include "tools/midigen/MidiFileWriter.h"

namespace orvane::tools::midigen {
namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

void putVariableLength(std::vector<std::uint8_t>& out, std::uint32_t value) {
    // Five groups of seven bits are enough for 32 bits. They are split off lowest first and
    // written in reverse, with the top bit set on all but the last: 480 becomes 0x83 0x60, and 0
    // is a single zero byte.
    std::uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = std::uint8_t(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count-- > 0)
        out.push_back(std::uint8_t(groups[count] | (count > 0 ? 0x80 : 0)));
}

} // namespace

TimedBytes TempoEvent(std::uint32_t tick, std::uint32_t microsecondsPerQuarter) {
    // The tempo has three bytes, so it must stay below 2^24. 500000 is written as 07 A1 20.
    return {tick,
            {0xFF, 0x51, 0x03, std::uint8_t(microsecondsPerQuarter >> 16),
             std::uint8_t(microsecondsPerQuarter >> 8), std::uint8_t(microsecondsPerQuarter)}};
}

std::vector<std::uint8_t> WriteMidiFile(int format, int ticksPerQuarter,
                                        const std::vector<std::vector<TimedBytes>>& tracks,
                                        bool runningStatus) {
    std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd'};
    put32(out, 6);
    out.push_back(std::uint8_t(format >> 8));
    out.push_back(std::uint8_t(format));
    out.push_back(std::uint8_t(tracks.size() >> 8));
    out.push_back(std::uint8_t(tracks.size()));
    out.push_back(std::uint8_t(ticksPerQuarter >> 8));
    out.push_back(std::uint8_t(ticksPerQuarter));
    for (const auto& track : tracks) {
        std::vector<std::uint8_t> body;
        std::uint32_t previous = 0;
        std::uint8_t status = 0;
        for (const TimedBytes& event : track) {
            // The difference is unsigned, so an event earlier than the one before it would wrap to
            // a huge delta.
            putVariableLength(body, event.tick - previous);
            previous = event.tick;
            const bool channelMessage = event.bytes[0] >= 0x80 && event.bytes[0] < 0xF0;
            const bool skipStatus = runningStatus && channelMessage && event.bytes[0] == status;
            body.insert(body.end(), event.bytes.begin() + (skipStatus ? 1 : 0), event.bytes.end());
            // Meta events cancel running status, so the next channel message has to carry its
            // status byte again.
            status = channelMessage ? event.bytes[0] : 0;
        }
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        put32(out, std::uint32_t(body.size()));
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

} // namespace orvane::tools::midigen
