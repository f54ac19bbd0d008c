/*
 * Turns a score file into time-ordered lists of events and tempo changes. ReadScore looks at the
 * first four bytes and hands the path to one of two readers. Both load the whole file through
 * readText, append to a Score in file order and finish with sortScore; tempoAt and
 * lastEventSeconds depend on that order. A failure comes back as an empty optional with a one-line
 * reason in error.
 */
#include "tools/prorender/ProRenderScore.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/engine/StandardMidiFile.h"

namespace orvane::tools::prorender {

namespace {

constexpr std::uintmax_t kMaxScoreFileBytes = 64u * 1024u * 1024u;
constexpr double kMicrosecondsPerMinute = 60e6;
constexpr std::uint8_t kMetaTempo = 0x51;

// Base 0 makes stoll read decimal, 0x hex and, after a leading zero, octal: "0x90" gives 144 and
// "010" gives 8. Comparing the used count with the word's length refuses trailing text such as
// "64x". stoll throws on non-numbers and on overflow, which the catch turns into false. out is
// written only on success.
bool parseNumber(const std::string& word, long long low, long long high, long long& out) {
    try {
        std::size_t used = 0;
        const long long v = std::stoll(word, &used, 0);
        if (used != word.size() || v < low || v > high) {
            return false;
        }
        out = v;
        return true;
    } catch (...) {
        return false;
    }
}

// Refuses "inf" and "nan", which stod itself accepts, so later range checks deal with finite
// values only. Unlike parseNumber, it may change out even when it returns false.
bool parseReal(const std::string& word, double& out) {
    try {
        std::size_t used = 0;
        out = std::stod(word, &used);
        return used == word.size() && std::isfinite(out);
    } catch (...) {
        return false;
    }
}

// At most three bytes may be passed, the size of ScoreEvent::bytes. The kind keeps its default,
// Midi.
ScoreEvent midi(double t, std::initializer_list<std::uint8_t> bytes) {
    ScoreEvent e;
    e.seconds = t;
    e.length = static_cast<std::uint16_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), e.bytes);
    return e;
}

// The sorts are stable so that events at the same time keep their file order: a note off written
// before a new note on of the same key and time still comes first.
void sortScore(Score& score) {
    std::stable_sort(score.events.begin(), score.events.end(),
                     [](const ScoreEvent& a, const ScoreEvent& b) { return a.seconds < b.seconds; });
    std::stable_sort(score.tempo.begin(), score.tempo.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.seconds < b.seconds; });
}

std::optional<std::string> readText(const std::filesystem::path& path, std::string& error) {
    std::error_code ec;
    // The size is checked before anything is read, so an oversized file never gets into memory.
    // The error_code overload reports a missing file through ec instead of throwing.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxScoreFileBytes) {
        error = ec ? "cannot read " + path.string() : path.string() + " is too large";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path.string();
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One line's event; false with `error` for a malformed line.
bool parseLine(const std::vector<std::string>& w, Score& score, std::string& error) {
    // The caller has made sure of at least two words, so w[0] and w[1] exist.
    double t = 0.0;
    if (!parseReal(w[0], t) || t < 0.0 || t > kMaxScoreSeconds) {
        error = "time is not a number of seconds from 0 to 3600: " + w[0];
        return false;
    }
    const std::string& kind = w[1];
    // Counts the words after the time and the kind. Each branch tests it before touching w[2] and
    // beyond, so a line with too few or too many words falls through to the last error instead of
    // indexing past the end.
    const auto args = w.size() - 2;
    long long a = 0, b = 0, c = 0;
    auto byte7 = [](const std::string& s, long long& v) { return parseNumber(s, 0, 127, v); };
    if (kind == "on" && args == 2 && byte7(w[2], a) && byte7(w[3], b)) {
        score.events.push_back(midi(t, {0x90, std::uint8_t(a), std::uint8_t(b)}));
    } else if (kind == "off" && (args == 1 || args == 2) && byte7(w[2], a) && (args == 1 || byte7(w[3], b))) {
        // A release velocity left out becomes 64.
        score.events.push_back(midi(t, {0x80, std::uint8_t(a), std::uint8_t(args == 2 ? b : 64)}));
    } else if (kind == "cc" && args == 2 && byte7(w[2], a) && byte7(w[3], b)) {
        score.events.push_back(midi(t, {0xB0, std::uint8_t(a), std::uint8_t(b)}));
    } else if (kind == "bend" && args == 1 && parseNumber(w[2], 0, 16383, a)) {
        // The 14-bit value is sent as two 7-bit bytes, low part first: 8192 gives 0 and 64, 16383
        // gives 127 and 127.
        score.events.push_back(midi(t, {0xE0, std::uint8_t(a & 0x7F), std::uint8_t(a >> 7)}));
    } else if (kind == "pressure" && args == 1 && byte7(w[2], a)) {
        score.events.push_back(midi(t, {0xD0, std::uint8_t(a)}));
    } else if (kind == "midi" && (args == 2 || args == 3) && parseNumber(w[2], 0, 255, a) &&
               parseNumber(w[3], 0, 255, b) && (args == 2 || parseNumber(w[4], 0, 255, c))) {
        // With two bytes given, c is still 0 and the length is cut to 2, so the padding byte does
        // not count as part of the message.
        ScoreEvent e = midi(t, {std::uint8_t(a), std::uint8_t(b), std::uint8_t(c)});
        e.length = static_cast<std::uint16_t>(args);
        score.events.push_back(e);
    } else if (kind == "param" && args == 2 && parseNumber(w[2], 0, 0xFFFFFFFFLL, a)) {
        double v = 0.0;
        if (!parseReal(w[3], v)) {
            error = "parameter value is not a number: " + w[3];
            return false;
        }
        ScoreEvent e;
        e.seconds = t;
        e.kind = ScoreEvent::Kind::Parameter;
        e.address = static_cast<std::uint64_t>(a);
        e.value = static_cast<float>(v);
        score.events.push_back(e);
    } else if (kind == "tempo" && args == 1) {
        double bpm = 0.0;
        if (!parseReal(w[2], bpm) || bpm <= 0.0 || bpm > 1000.0) {
            error = "tempo is not a number of beats per minute from 0 to 1000: " + w[2];
            return false;
        }
        score.tempo.push_back({t, bpm});
    } else if (kind == "end" && args == 0) {
        // An end line does not stop the parsing: later lines are still read, and a second end line
        // replaces the first.
        score.endSeconds = t;
    } else {
        error = "unknown or malformed event: " + kind;
        return false;
    }
    return true;
}

} // namespace

// Takes the last change at or before the time, which needs the tempo list sorted. With 100 bpm at
// 2 s and 140 bpm at 5 s, 4 s gives 100 and 5 s gives 140; 1 s, before the first change, also
// gives 100.
std::optional<double> Score::tempoAt(double seconds) const {
    std::optional<double> bpm;
    for (const TempoChange& change : tempo) {
        if (change.seconds > seconds) {
            break;
        }
        bpm = change.beatsPerMinute;
    }
    if (!bpm && !tempo.empty()) {
        bpm = tempo.front().beatsPerMinute;
    }
    return bpm;
}

std::optional<Score> ParseEventList(const std::string& text, std::string& error) {
    Score score;
    std::istringstream lines(text);
    std::string line;
    // Blank and comment lines are counted too, so the number in an error matches the line in the
    // file.
    for (int number = 1; std::getline(lines, line); ++number) {
        if (const auto hash = line.find('#'); hash != std::string::npos) {
            line.erase(hash);
        }
        std::istringstream words(line);
        std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
        if (w.empty()) {
            continue;
        }
        if (w.size() < 2 || !parseLine(w, score, error)) {
            error = "line " + std::to_string(number) + ": " +
                    (w.size() < 2 ? "a time and an event are needed" : error);
            return std::nullopt;
        }
    }
    sortScore(score);
    return score;
}

std::optional<Score> ReadEventListFile(const std::filesystem::path& path, std::string& error) {
    const auto text = readText(path, error);
    if (!text) {
        return std::nullopt;
    }
    auto score = ParseEventList(*text, error);
    if (!score) {
        error = path.string() + ": " + error;
    }
    return score;
}

std::optional<Score> ReadMidiFileScore(const std::filesystem::path& path, std::string& error) {
    const auto text = readText(path, error);
    if (!text) {
        return std::nullopt;
    }
    // The parsed times count ticks at a fixed rate per second, so one multiplication gives seconds
    // and the tempo changes below do not shift any event.
    const auto result = vesk::bramel::ParseStandardMidiFile(
        reinterpret_cast<const std::uint8_t*>(text->data()), text->size());
    if (!result.ok()) {
        error = path.string() + ": " + result.error;
        return std::nullopt;
    }
    constexpr double kTick = 1.0 / vesk::bramel::kMidiFileTicksPerSecond;
    Score score;
    for (const auto& track : result.tracks) {
        for (const auto& n : track.notes) {
            // Each note becomes an on and an off event. At equal times the stable sort keeps the
            // order of appending: within a track notes, then controls, then other events, and
            // earlier tracks first.
            score.events.push_back(
                midi(n.start * kTick, {std::uint8_t(0x90 | (n.channel & 0x0F)), n.note, n.velocity}));
            score.events.push_back(
                midi((n.start + n.length) * kTick, {std::uint8_t(0x80 | (n.channel & 0x0F)), n.note, 64}));
        }
        for (const auto& c : track.controls) {
            score.events.push_back(
                midi(c.tick * kTick, {std::uint8_t(0xB0 | (c.channel & 0x0F)), c.controller, c.value}));
        }
        for (const auto& e : track.events) {
            const double t = e.tick * kTick;
            // A set-tempo event is FF 51 03 and three bytes, high byte first, with the
            // microseconds per quarter note: 07 A1 20 is 500000, which gives 120 bpm. A value of
            // zero is skipped, as it would divide by zero.
            if (e.bytes.size() == 6 && e.bytes[0] == 0xFF && e.bytes[1] == kMetaTempo && e.bytes[2] == 3) {
                const double micros = e.bytes[3] << 16 | e.bytes[4] << 8 | e.bytes[5];
                if (micros > 0) {
                    score.tempo.push_back({t, kMicrosecondsPerMinute / micros});
                }
            } else if (!e.bytes.empty() && e.bytes[0] >= 0x80 && e.bytes[0] < 0xF0 && e.bytes.size() <= 3) {
                // Only channel messages get here, status 0x80 to 0xEF and no more than three
                // bytes, so the copy fits the event's array. System exclusive and other meta
                // events are dropped.
                ScoreEvent m;
                m.seconds = t;
                m.length = static_cast<std::uint16_t>(e.bytes.size());
                std::copy(e.bytes.begin(), e.bytes.end(), m.bytes);
                score.events.push_back(m);
            }
        }
    }
    sortScore(score);
    // Has to follow the sort, since lastEventSeconds reads the last element. Tempo changes do not
    // count towards the length.
    if (score.lastEventSeconds() > kMaxScoreSeconds) {
        error = path.string() + ": longer than an hour";
        return std::nullopt;
    }
    return score;
}

std::optional<Score> ReadScore(const std::filesystem::path& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    // A file that cannot be opened or holds fewer than four bytes fails this read and goes to the
    // event list reader, which reports the unreadable file or parses the short text. An empty file
    // gives an empty score.
    if (!in.read(magic, 4)) {
        in.close();
        return ReadEventListFile(path, error);
    }
    in.close();
    return std::string(magic, 4) == "MThd" ? ReadMidiFileScore(path, error) : ReadEventListFile(path, error);
}

} // namespace orvane::tools::prorender
