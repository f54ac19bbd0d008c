#include "app/engine/StandardMidiFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <limits>
#include <map>

namespace vesk::bramel {
namespace {

constexpr std::size_t kChunkHeaderSize = 8;
constexpr std::size_t kHeaderDataSize = 6;
constexpr int kMaxVariableLengthBytes = 4;
constexpr std::uint8_t kMetaEvent = 0xFF;
constexpr std::uint8_t kMetaEndOfTrack = 0x2F;
constexpr std::uint8_t kMetaTempo = 0x51;
constexpr std::uint8_t kSysEx = 0xF0;
constexpr std::uint8_t kSysExEscape = 0xF7;
constexpr double kDefaultMicrosecondsPerQuarter = 500000.0;
constexpr double kTicksPerMicrosecond = 480.0 / 500000.0;
// Largest file read: far beyond any song, small enough to hold in memory.
constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

struct Failure {
    std::string message;
};

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool atEnd() const { return position_ >= size_; }
    std::size_t position() const { return position_; }
    std::size_t remaining() const { return size_ - position_; }

    std::uint8_t peek(const char* what) const {
        if (atEnd()) throw Failure{std::string("truncated ") + what};
        return data_[position_];
    }
    std::uint8_t byte(const char* what) {
        const std::uint8_t value = peek(what);
        ++position_;
        return value;
    }
    std::uint32_t big32(const char* what) {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = value << 8 | byte(what);
        return value;
    }
    std::uint32_t variableLength(const char* what) {
        std::uint32_t value = 0;
        for (int i = 0; i < kMaxVariableLengthBytes; ++i) {
            const std::uint8_t b = byte(what);
            value = value << 7 | (b & 0x7F);
            if ((b & 0x80) == 0) return value;
        }
        throw Failure{std::string(what) + " longer than four bytes"};
    }
    const std::uint8_t* take(std::size_t count, const char* what) {
        if (count > remaining()) throw Failure{std::string(what) + " runs past the end of its chunk"};
        const std::uint8_t* start = data_ + position_;
        position_ += count;
        return start;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

struct RawEvent {
    std::int64_t tick; // file ticks
    std::vector<std::uint8_t> bytes;
};

struct TempoEntry {
    std::int64_t tick;
    double microsecondsPerQuarter;
};

std::vector<RawEvent> readTrack(const std::uint8_t* data, std::size_t size, int index) {
    Reader in(data, size);
    std::vector<RawEvent> events;
    std::int64_t tick = 0;
    std::uint8_t runningStatus = 0;
    bool ended = false;
    const std::string where = "track " + std::to_string(index) + ": ";
    try {
        while (!in.atEnd()) {
            ended = false; // the end-of-track event must be the track's last
            tick += in.variableLength("delta time");
            if (tick > std::numeric_limits<std::int32_t>::max()) throw Failure{"track longer than the tick range"};
            std::uint8_t status = in.peek("event");
            if (status & 0x80) {
                in.byte("event");
            } else if (runningStatus == 0) {
                throw Failure{"data byte without a status in force"};
            } else {
                status = runningStatus;
            }
            RawEvent event{tick, {}};
            if (status >= 0x80 && status < 0xF0) {
                runningStatus = status;
                const int dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
                event.bytes.push_back(status);
                for (int i = 0; i < dataBytes; ++i) {
                    const std::uint8_t value = in.byte("channel message");
                    if (value & 0x80) throw Failure{"status byte inside a channel message"};
                    event.bytes.push_back(value);
                }
            } else if (status == kMetaEvent) {
                runningStatus = status;
                const std::uint8_t type = in.byte("meta event");
                const std::size_t lengthStart = in.position();
                const std::uint32_t length = in.variableLength("meta length");
                const std::size_t lengthBytes = in.position() - lengthStart;
                const std::uint8_t* body = in.take(length, "meta event");
                event.bytes = {kMetaEvent, type};
                event.bytes.insert(event.bytes.end(), data + lengthStart, data + lengthStart + lengthBytes);
                event.bytes.insert(event.bytes.end(), body, body + length);
                if (type == kMetaTempo && length < 3) throw Failure{"tempo event shorter than three bytes"};
                if (type == kMetaEndOfTrack) ended = true;
            } else if (status == kSysEx || status == kSysExEscape) {
                runningStatus = status;
                const std::uint32_t length = in.variableLength("system exclusive length");
                const std::uint8_t* body = in.take(length, "system exclusive event");
                event.bytes.push_back(kSysEx);
                event.bytes.insert(event.bytes.end(), body, body + length);
                if (status == kSysExEscape) event.bytes.push_back(kSysExEscape);
            } else {
                throw Failure{"status byte that begins no message"};
            }
            events.push_back(std::move(event));
        }
    } catch (const Failure& failure) {
        throw Failure{where + failure.message};
    }
    if (!ended) throw Failure{where + "no end-of-track event"};
    return events;
}

std::vector<TempoEntry> tempoMap(const std::vector<std::vector<RawEvent>>& tracks) {
    for (const auto& track : tracks) {
        std::vector<TempoEntry> map;
        for (const RawEvent& event : track) {
            if (event.bytes.size() < 2 || event.bytes[0] != kMetaEvent || event.bytes[1] != kMetaTempo) continue;
            // FF 51, the length bytes, then three bytes of microseconds per quarter note.
            std::size_t at = 2;
            while (at < event.bytes.size() && (event.bytes[at] & 0x80)) ++at;
            ++at;
            const double tempo = double(std::uint32_t(event.bytes[at]) << 16 | std::uint32_t(event.bytes[at + 1]) << 8 |
                                        event.bytes[at + 2]);
            if (tempo == 0.0) throw Failure{"tempo of 0 microseconds per quarter note"};
            if (!map.empty() && map.back().tick == event.tick) {
                map.back().microsecondsPerQuarter = tempo;
            } else {
                map.push_back({event.tick, tempo});
            }
        }
        if (!map.empty()) return map;
    }
    return {};
}

void convertTicks(std::vector<RawEvent>& events, const std::vector<TempoEntry>& map, double division,
                  std::vector<std::int32_t>& converted) {
    // Double precision: in single precision each event's rounding adds up, and a long song drifts by
    // milliseconds.
    double elapsed = 0.0; // microseconds
    std::int64_t previous = 0;
    double tempo = kDefaultMicrosecondsPerQuarter;
    std::size_t next = 0;
    converted.clear();
    for (const RawEvent& event : events) {
        while (next < map.size() && map[next].tick < event.tick) {
            elapsed += double(map[next].tick - previous) * tempo / division;
            previous = map[next].tick;
            tempo = map[next].microsecondsPerQuarter;
            ++next;
        }
        elapsed += double(event.tick - previous) * tempo / division;
        previous = event.tick;
        const double tick = std::round(elapsed * kTicksPerMicrosecond);
        converted.push_back(std::int32_t(std::clamp(tick, 0.0, double(std::numeric_limits<std::int32_t>::max()))));
    }
}

MidiFileTrack separate(const std::vector<RawEvent>& events, const std::vector<std::int32_t>& ticks) {
    MidiFileTrack track;
    struct Pending {
        std::int32_t tick;
        std::uint8_t velocity;
    };
    std::vector<std::deque<Pending>> pending(128);
    for (std::size_t i = 0; i < events.size(); ++i) {
        const std::vector<std::uint8_t>& bytes = events[i].bytes;
        const std::int32_t tick = ticks[i];
        const std::uint8_t kind = bytes[0] & 0xF0;
        if (bytes[0] < 0xF0 && kind == 0xB0) {
            track.controls.push_back({tick, std::uint8_t(bytes[0] & 0x0F), bytes[1], bytes[2]});
        } else if (bytes[0] < 0xF0 && kind == 0x90 && bytes[2] > 0) {
            pending[bytes[1]].push_back({tick, bytes[2]});
        } else if (bytes[0] < 0xF0 && (kind == 0x80 || kind == 0x90)) {
            auto& queue = pending[bytes[1]];
            if (queue.empty()) continue;
            const Pending on = queue.front();
            queue.pop_front();
            track.notes.push_back({on.tick, std::max(0, tick - on.tick), std::uint8_t(bytes[0] & 0x0F), bytes[1], on.velocity});
        } else {
            track.events.push_back({tick, bytes});
        }
    }
    std::sort(track.notes.begin(), track.notes.end(),
              [](const MidiFileNote& a, const MidiFileNote& b) { return a.start < b.start; });
    return track;
}

} // namespace

MidiFileReadResult ParseStandardMidiFile(const std::uint8_t* data, std::size_t size) {
    MidiFileReadResult result;
    try {
        if (data == nullptr || size < kChunkHeaderSize + kHeaderDataSize) throw Failure{"too short for a MIDI file header"};
        Reader in(data, size);
        auto chunk = [&](const char* what) {
            in.take(4, what); // the type is not examined
            const std::uint32_t length = in.big32(what);
            if (length & 0x80000000u) throw Failure{std::string(what) + " length has its top bit set"};
            const std::uint8_t* body = in.take(length, what);
            return std::pair{body, std::size_t(length)};
        };
        if (std::memcmp(data, "MThd", 4) != 0) throw Failure{"not a Standard MIDI File"};
        const auto [header, headerSize] = chunk("header chunk");
        if (headerSize < kHeaderDataSize) throw Failure{"header chunk shorter than six bytes"};
        const int trackCount = header[2] << 8 | header[3];
        const int division = header[4] << 8 | header[5];
        if (division == 0) throw Failure{"division of 0 ticks per quarter note"};
        std::vector<std::vector<RawEvent>> tracks;
        for (int i = 0; i < trackCount; ++i) {
            if (in.atEnd()) throw Failure{"the header counts " + std::to_string(trackCount) + " tracks, the file has " +
                                          std::to_string(i)};
            const auto [body, length] = chunk("track chunk");
            tracks.push_back(readTrack(body, length, i));
        }
        const std::vector<TempoEntry> map = tempoMap(tracks);
        std::vector<std::int32_t> ticks;
        for (auto& events : tracks) {
            convertTicks(events, map, double(division), ticks);
            result.tracks.push_back(separate(events, ticks));
        }
    } catch (const Failure& failure) {
        result.tracks.clear();
        result.error = failure.message;
    }
    return result;
}

MidiFileReadResult ReadStandardMidiFile(const std::string& utf8Path) {
    MidiFileReadResult result;
    std::ifstream in(utf8Path, std::ios::binary | std::ios::ate);
    if (!in) {
        result.error = "cannot open " + utf8Path;
        return result;
    }
    const std::streamoff size = in.tellg();
    if (size < 0 || std::uintmax_t(size) > kMaxFileBytes) {
        result.error = "cannot read " + utf8Path + " (size)";
        return result;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        result.error = "cannot read " + utf8Path;
        return result;
    }
    in.close();
    return ParseStandardMidiFile(bytes.data(), bytes.size());
}

std::vector<MidiFileTrack> readStandardMidiFile(const std::string& utf8Path) {
    return ReadStandardMidiFile(utf8Path).tracks;
}

} // namespace vesk::bramel
