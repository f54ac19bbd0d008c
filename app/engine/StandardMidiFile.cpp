/*
 * Turns the bytes of a MIDI file into lists of notes, control changes and other events. A
 * bounds-checked reader cuts the file into chunks and each track into raw events at absolute file
 * ticks; the tempo map is then taken from those events; last, ticks are converted and note-ons are
 * paired with note-offs. All tracks are read before the first is converted, since a tempo map
 * found in one track times the others too. Malformed input throws a Failure, which the parser
 * turns into an error text and an empty track list.
 */
#include "app/engine/StandardMidiFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <system_error>

namespace vesk::bramel {
namespace {

constexpr std::size_t kChunkHeaderSize = 8;
constexpr std::size_t kHeaderDataSize = 6;
constexpr int kMaxVariableLengthBytes = 4;
constexpr std::uint8_t kMetaEvent = 0xFF;
constexpr std::uint8_t kMetaTempo = 0x51;
constexpr std::uint8_t kSysEx = 0xF0;
constexpr std::uint8_t kSysExEscape = 0xF7;
constexpr std::int64_t kDefaultMicrosecondsPerQuarter = 500000;
// Largest file read: far beyond any song, small enough to hold in memory.
constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

struct Failure {
    std::string message;
};

// A cursor over bytes it does not own. position_ never passes size_, since each advance is checked
// first, so remaining() cannot wrap below zero. The `what` arguments only word the failure.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool atEnd() const { return position_ >= size_; }
    std::size_t position() const { return position_; }
    std::size_t remaining() const { return size_ - position_; }

    std::uint8_t peek(const char* what) const {
        if (atEnd())
            throw Failure{std::string("truncated ") + what};
        return data_[position_];
    }
    std::uint8_t byte(const char* what) {
        const std::uint8_t value = peek(what);
        ++position_;
        return value;
    }
    std::uint32_t big32(const char* what) {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | byte(what);
        return value;
    }
    // Seven bits a byte, high bits first, with the top bit set on each byte but the last: 81 48
    // gives 1 × 128 + 72 = 200. Four bytes hold at most 0x0FFFFFFF, so 32 bits are enough.
    std::uint32_t variableLength(const char* what) {
        std::uint32_t value = 0;
        for (int i = 0; i < kMaxVariableLengthBytes; ++i) {
            const std::uint8_t b = byte(what);
            value = value << 7 | (b & 0x7F);
            if ((b & 0x80) == 0)
                return value;
        }
        throw Failure{std::string(what) + " longer than four bytes"};
    }
    const std::uint8_t* take(std::size_t count, const char* what) {
        // Compared with what is left instead of adding count to position_, so a huge length cannot
        // wrap round and pass.
        if (count > remaining())
            throw Failure{std::string(what) + " runs past the end of its chunk"};
        const std::uint8_t* start = data_ + position_;
        position_ += count;
        return start;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// The bytes begin with the status byte even where the file left it out under running status, so
// later passes can rely on bytes[0].
struct RawEvent {
    std::int64_t tick; // file ticks
    std::vector<std::uint8_t> bytes;
};

struct TempoEntry {
    std::int64_t tick;
    std::int64_t microsecondsPerQuarter;
};

std::vector<RawEvent> readTrack(const std::uint8_t* data, std::size_t size, int index) {
    Reader in(data, size);
    std::vector<RawEvent> events;
    std::int64_t tick = 0;
    std::uint8_t runningStatus = 0;
    const std::string where = "track " + std::to_string(index) + ": ";
    try {
        while (!in.atEnd()) {
            tick += in.variableLength("delta time");
            // The sum is checked at each event, so the 64-bit tick cannot overflow and a kept tick
            // fits in 31 bits, which the exact arithmetic in convertTicks counts on.
            if (tick > std::numeric_limits<std::int32_t>::max())
                throw Failure{"track longer than the tick range"};
            // Only peeked at: without its top bit this byte is already the first data byte of a
            // message under running status and must stay unread. After 90 3C 64, the bytes 00 40
            // 64 are a delta of 0 and a second note-on, for key 0x40.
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
                    // Keeps the data bytes within 0 to 127, which separate() needs to index its
                    // table of open notes.
                    if (value & 0x80)
                        throw Failure{"status byte inside a channel message"};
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
                // The length is copied as written, however many bytes it took, so tempoMap has to
                // step over it rather than assume one byte.
                event.bytes.insert(event.bytes.end(), data + lengthStart, data + lengthStart + lengthBytes);
                event.bytes.insert(event.bytes.end(), body, body + length);
                // tempoMap reads three bytes after the length without a check of its own.
                if (type == kMetaTempo && length < 3)
                    throw Failure{"tempo event shorter than three bytes"};
            } else if (status == kSysEx || status == kSysExEscape) {
                runningStatus = status;
                const std::uint32_t length = in.variableLength("system exclusive length");
                const std::uint8_t* body = in.take(length, "system exclusive event");
                event.bytes.push_back(kSysEx);
                event.bytes.insert(event.bytes.end(), body, body + length);
                if (status == kSysExEscape)
                    event.bytes.push_back(kSysExEscape);
            } else {
                throw Failure{"status byte that begins no message"};
            }
            events.push_back(std::move(event));
        }
    } catch (const Failure& failure) {
        throw Failure{where + failure.message};
    }
    // Only the end of the chunk ends a track: an end-of-track event is kept like any other, and a track
    // without one, or with events after it (some writers make both), is read whole.
    return events;
}

// Returns the tempo events of the first track that has any; those in later tracks are not used.
// Entries rise in tick, as convertTicks needs, and an empty map leaves the default tempo in force
// throughout.
std::vector<TempoEntry> tempoMap(const std::vector<std::vector<RawEvent>>& tracks) {
    for (const auto& track : tracks) {
        std::vector<TempoEntry> map;
        for (const RawEvent& event : track) {
            if (event.bytes.size() < 2 || event.bytes[0] != kMetaEvent || event.bytes[1] != kMetaTempo)
                continue;
            // FF 51, the length bytes, then three bytes of microseconds per quarter note.
            std::size_t at = 2;
            while (at < event.bytes.size() && (event.bytes[at] & 0x80))
                ++at;
            ++at;
            // For FF 51 03 07 A1 20, `at` is 3 here and the three bytes make 0x07A120 = 500,000.
            const std::int64_t tempo = std::int64_t(event.bytes[at]) << 16 |
                                       std::int64_t(event.bytes[at + 1]) << 8 | event.bytes[at + 2];
            if (tempo == 0)
                throw Failure{"tempo of 0 microseconds per quarter note"};
            // Of several tempo events on one tick the last one counts.
            if (!map.empty() && map.back().tick == event.tick) {
                map.back().microsecondsPerQuarter = tempo;
            } else {
                map.push_back({event.tick, tempo});
            }
        }
        if (!map.empty())
            return map;
    }
    return {};
}

// How file ticks become time. Ticks per quarter note follow the tempo map; a division with its top bit
// set is time code instead: frames a second (its high byte, negated; 29 meaning 29.97) times ticks a
// frame (its low byte), a fixed number of ticks a second that no tempo event changes.
struct TimeBase {
    std::int64_t ticksPerQuarter = 0; // 0 for time code
    std::int64_t secondNumerator = 0; // time code: file ticks a second as numerator / denominator
    std::int64_t secondDenominator = 1;
};

TimeBase timeBase(std::uint8_t high, std::uint8_t low) {
    TimeBase base;
    if ((high & 0x80) == 0) {
        base.ticksPerQuarter = high << 8 | low;
        if (base.ticksPerQuarter == 0)
            throw Failure{"division of 0 ticks per quarter note"};
        return base;
    }
    // The high byte is negative in two's complement: E7 is -25, so 25 frames a second, and with a
    // low byte of 40 the base is 1000 file ticks a second.
    const int framesPerSecond = -int(std::int8_t(high));
    if (framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29 && framesPerSecond != 30) {
        throw Failure{"time code of " + std::to_string(framesPerSecond) + " frames a second"};
    }
    if (low == 0)
        throw Failure{"time code of 0 ticks a frame"};
    if (framesPerSecond == 29) {
        // 29.97 stands for 30000 ÷ 1001, kept as a fraction to avoid rounding. With 80 ticks a
        // frame it is 2,400,000 / 1001, about 2397.6 ticks a second.
        base.secondNumerator = std::int64_t(low) * 30000;
        base.secondDenominator = 1001;
    } else {
        base.secondNumerator = std::int64_t(low) * framesPerSecond;
    }
    return base;
}

// numerator / denominator rounded to the nearest whole number, halves up (both are positive).
std::int32_t roundedTick(std::int64_t numerator, std::int64_t denominator) {
    // Adding half the divisor before dividing rounds: 5 / 2 becomes (10 + 2) / 4 = 3. Doubling
    // both terms keeps that half whole for odd denominators. The next line caps the result at the
    // largest 32-bit tick.
    const std::int64_t tick = (2 * numerator + denominator) / (2 * denominator);
    return std::int32_t(std::min<std::int64_t>(tick, std::numeric_limits<std::int32_t>::max()));
}

// Fills `converted` with one result tick for each event, in the same order, so separate() can
// match the two lists by index. Both events and map must be in tick order.
void convertTicks(const std::vector<RawEvent>& events, const std::vector<TempoEntry>& map,
                  const TimeBase& base, std::vector<std::int32_t>& converted) {
    converted.clear();
    if (base.ticksPerQuarter == 0) {
        // ticks × 960 ÷ (file ticks a second): below 2^31 × 960 × 1001, exact in 64 bits.
        for (const RawEvent& event : events) {
            converted.push_back(roundedTick(event.tick * kMidiFileTicksPerSecond * base.secondDenominator,
                                            base.secondNumerator));
        }
        return;
    }
    // The elapsed time is kept exactly, in microseconds times the division: each span adds its file ticks
    // times its tempo, below 2^31 × 2^24 in all. A running sum in floating point would round at every event
    // and let a long, dense track drift from a sparse one.
    std::int64_t elapsed = 0;
    std::int64_t previous = 0;
    std::int64_t tempo = kDefaultMicrosecondsPerQuarter;
    std::size_t next = 0;
    for (const RawEvent& event : events) {
        // Charges the span before each tempo change at the old tempo. With 480 ticks a quarter
        // note and a change to 250,000 at tick 480, an event at tick 960 has 480 × 500,000 + 480 ×
        // 250,000 = 360,000,000 elapsed and lands on 720. A change on the event's own tick can
        // wait, as no time passes between them.
        while (next < map.size() && map[next].tick < event.tick) {
            elapsed += (map[next].tick - previous) * tempo;
            previous = map[next].tick;
            tempo = map[next].microsecondsPerQuarter;
            ++next;
        }
        elapsed += (event.tick - previous) * tempo;
        previous = event.tick;
        // 480 ticks a quarter note at 500,000 microseconds: × 480 ÷ 500,000 = × 3 ÷ 3125.
        converted.push_back(roundedTick(elapsed * 3, 3125 * base.ticksPerQuarter));
    }
}

// A note joins its list when its note-off arrives; a note-on still open at the end of the track is
// dropped, and so is a note-off with no open note.
MidiFileTrack separate(const std::vector<RawEvent>& events, const std::vector<std::int32_t>& ticks) {
    MidiFileTrack track;
    struct Pending {
        std::int32_t tick;
        std::uint8_t velocity;
    };
    // Open notes by channel and key: a note-off ends the oldest open note of its own channel and key, so
    // one key held on two channels (a doubled part) keeps each note's channel and length.
    std::vector<std::deque<Pending>> pending(16 * 128);
    auto openNotes = [&](const std::vector<std::uint8_t>& bytes) -> std::deque<Pending>& {
        return pending[std::size_t(bytes[0] & 0x0F) * 128 + bytes[1]];
    };
    for (std::size_t i = 0; i < events.size(); ++i) {
        const std::vector<std::uint8_t>& bytes = events[i].bytes;
        const std::int32_t tick = ticks[i];
        const std::uint8_t kind = bytes[0] & 0xF0;
        if (bytes[0] < 0xF0 && kind == 0xB0) {
            track.controls.push_back({tick, std::uint8_t(bytes[0] & 0x0F), bytes[1], bytes[2]});
        } else if (bytes[0] < 0xF0 && kind == 0x90 && bytes[2] > 0) {
            openNotes(bytes).push_back({tick, bytes[2]});
        } else if (bytes[0] < 0xF0 && (kind == 0x80 || kind == 0x90)) {
            auto& queue = openNotes(bytes);
            if (queue.empty())
                continue;
            const Pending on = queue.front();
            queue.pop_front();
            track.notes.push_back(
                {on.tick, std::max(0, tick - on.tick), std::uint8_t(bytes[0] & 0x0F), bytes[1], on.velocity});
        } else {
            track.events.push_back({tick, bytes});
        }
    }
    // Notes were added in the order they ended: one from tick 0 to 960 comes after one from 480 to
    // 600 until this sort. Notes with equal starts end up in no set order.
    std::sort(track.notes.begin(), track.notes.end(),
              [](const MidiFileNote& a, const MidiFileNote& b) { return a.start < b.start; });
    return track;
}

} // namespace

MidiFileReadResult ParseStandardMidiFile(const std::uint8_t* data, std::size_t size) {
    MidiFileReadResult result;
    try {
        if (data == nullptr || size < kChunkHeaderSize + kHeaderDataSize)
            throw Failure{"too short for a MIDI file header"};
        Reader in(data, size);
        // Returns a chunk's data and leaves the reader just past it, so a header longer than six
        // bytes is stepped over whole and its extra bytes are ignored.
        auto chunk = [&](const char* what) {
            in.take(4, what); // the type is not examined
            const std::uint32_t length = in.big32(what);
            if (length & 0x80000000u)
                throw Failure{std::string(what) + " length has its top bit set"};
            const std::uint8_t* body = in.take(length, what);
            return std::pair{body, std::size_t(length)};
        };
        if (std::memcmp(data, "MThd", 4) != 0)
            throw Failure{"not a Standard MIDI File"};
        const auto [header, headerSize] = chunk("header chunk");
        if (headerSize < kHeaderDataSize)
            throw Failure{"header chunk shorter than six bytes"};
        const int trackCount = header[2] << 8 | header[3];
        const TimeBase base = timeBase(header[4], header[5]);
        std::vector<std::vector<RawEvent>> tracks;
        for (int i = 0; i < trackCount; ++i) {
            if (in.atEnd())
                throw Failure{"the header counts " + std::to_string(trackCount) + " tracks, the file has " +
                              std::to_string(i)};
            const auto [body, length] = chunk("track chunk");
            tracks.push_back(readTrack(body, length, i));
        }
        const std::vector<TempoEntry> map =
            base.ticksPerQuarter != 0 ? tempoMap(tracks) : std::vector<TempoEntry>{};
        std::vector<std::int32_t> ticks;
        for (auto& events : tracks) {
            convertTicks(events, map, base, ticks);
            result.tracks.push_back(separate(events, ticks));
        }
    } catch (const Failure& failure) {
        // Drops the tracks already built, so a caller gets the whole file or none of it.
        result.tracks.clear();
        result.error = failure.message;
    }
    return result;
}

MidiFileReadResult ReadStandardMidiFile(const std::string& utf8Path) {
    MidiFileReadResult result;
    // A folder opens as a stream on this system; it is named as what it is.
    std::error_code status;
    if (std::filesystem::is_directory(utf8Path, status)) {
        result.error = "cannot read " + utf8Path + ": it is a folder, not a MIDI file";
        return result;
    }
    // Cleared so that an older error is not reported as the reason this open failed.
    errno = 0;
    std::ifstream in(utf8Path, std::ios::binary | std::ios::ate);
    if (!in) {
        result.error =
            "cannot open " + utf8Path + (errno != 0 ? ": " + std::generic_category().message(errno) : "");
        return result;
    }
    // The stream was opened at its end, so the position is the file's size; hence the seek back
    // before reading.
    const std::streamoff size = in.tellg();
    if (size < 0) {
        result.error = "cannot read " + utf8Path + ": its size cannot be read (not a regular file?)";
        return result;
    }
    if (std::uintmax_t(size) > kMaxFileBytes) {
        result.error = "cannot read " + utf8Path + ": it is larger than " +
                       std::to_string(kMaxFileBytes / (1024 * 1024)) + " MB, too large for a MIDI file";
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

// Drops the error text, so a refused file and a file with no tracks look the same here.
std::vector<MidiFileTrack> readStandardMidiFile(const std::string& utf8Path) {
    return ReadStandardMidiFile(utf8Path).tracks;
}

} // namespace vesk::bramel
