// What the offline host plays: time-stamped MIDI messages and parameter changes, the tempo map and the
// length of the take, read from a Standard MIDI File or from a small text event list.
//
// Text event list: one event per line, "#" starts a comment; times are seconds from the start.
//   <time> on <note> <velocity>        note on (channel 1)
//   <time> off <note> [<velocity>]     note off
//   <time> cc <controller> <value>     control change (64 is the damper pedal)
//   <time> bend <value>                pitch bend, 0..16383 (8192 is the centre)
//   <time> pressure <value>            channel pressure
//   <time> midi <byte> <byte> [<byte>] any message of up to three bytes (decimal or 0x hex)
//   <time> param <address> <value>     a public parameter (type << 16 | index) to a 0..1 value
//   <time> tempo <bpm>                 the host's tempo from then on
//   <time> end                         the take ends here
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvane::tools::prorender {

struct ScoreEvent {
    enum class Kind { Midi, Parameter };
    double seconds = 0.0;
    Kind kind = Kind::Midi;
    std::uint8_t bytes[3] = {0, 0, 0};
    std::uint16_t length = 0;
    std::uint64_t address = 0;
    float value = 0.0f;
};

struct TempoChange {
    double seconds = 0.0;
    double beatsPerMinute = 120.0;
};

struct Score {
    std::vector<ScoreEvent> events; // by time, in file order at equal times
    std::vector<TempoChange> tempo; // by time
    double endSeconds = -1.0;       // set by an "end" line; negative when the list does not say
    // The last event's time.
    double lastEventSeconds() const { return events.empty() ? 0.0 : events.back().seconds; }
    // Tempo in effect at `seconds`; nothing when the score has no tempo.
    std::optional<double> tempoAt(double seconds) const;
};

// Longest take a score may ask for, in seconds.
inline constexpr double kMaxScoreSeconds = 3600.0;

std::optional<Score> ParseEventList(const std::string& text, std::string& error);
std::optional<Score> ReadEventListFile(const std::filesystem::path& path, std::string& error);
std::optional<Score> ReadMidiFileScore(const std::filesystem::path& path, std::string& error);
// A Standard MIDI File by its "MThd" start, any other file as an event list.
std::optional<Score> ReadScore(const std::filesystem::path& path, std::string& error);

} // namespace orvane::tools::prorender
