/*
 * Composes short MIDI phrases from a small set of playing styles and three fixed chord plans. For
 * each category and plan, makePhrase() sets the tempo, lets addBar() turn four chords into notes,
 * adds pedal for the piano style and hands the result to WriteMidiFile(). Notes are collected in a
 * Builder in whatever order is convenient, with absolute ticks, and sorted once at the end, which
 * the writer relies on. No randomness is involved, so the same tables give the same bytes on every
 * run.
 */
#include "tools/midigen/AuditionPhrases.h"

#include "tools/midigen/MidiFileWriter.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace orvane::tools::midigen {
namespace {

constexpr int kDivision = 480;
// A bar of four quarters, 1920 ticks. The offsets and lengths in addBar() are written for this
// size and for 480 ticks per quarter.
constexpr std::uint32_t kBar = 4 * kDivision;
constexpr int kBars = 4;

enum class Style { Arpeggio, PianoChords, OrganChords, Staccato, Pad, Stabs, Melody, Strum, Bass, Drums };

// By category id 0..13: "--", ap, ep, or, cl, st, br, sy, ma, ot, us, gt, bs, dr.
constexpr std::array<Style, 14> kStyles{
    Style::Arpeggio,    Style::PianoChords, Style::PianoChords, Style::OrganChords, Style::Staccato,
    Style::Pad,         Style::Stabs,       Style::Arpeggio,    Style::Melody,      Style::Melody,
    Style::PianoChords, Style::Strum,       Style::Bass,        Style::Drums};
// Runs parallel to kStyles: MakeAuditionPhrases() uses one index for both, so an entry added or
// moved in one table needs the same change in the other.
constexpr std::array<const char*, 14> kShortNames{"--", "ap", "ep", "or", "cl", "st", "br",
                                                  "sy", "ma", "ot", "us", "gt", "bs", "dr"};

struct Chord {
    int root; // MIDI note around middle C
    bool minor;
};
// Per phrase: four bars of chords, the tempo (and a second tempo from bar 3), the rest before the
// first note.
struct PhrasePlan {
    std::array<Chord, kBars> chords;
    std::uint32_t beatsPerMinute, laterBeatsPerMinute;
    std::uint32_t rest;
};
// The second plan, for example, is A minor, F, C, G: it starts after 960 ticks (two quarters) at
// 88 beats per minute and goes on at 92 from its third bar.
constexpr std::array<PhrasePlan, 3> kPlans{{
    {{{{60, false}, {65, false}, {67, false}, {60, false}}}, 100, 100, 480},
    {{{{57, true}, {65, false}, {60, false}, {67, false}}}, 88, 92, 960},
    {{{{62, true}, {67, false}, {60, false}, {57, true}}}, 116, 112, 240},
}};

// The two lists become the two tracks of the file, tempo first. Only notes is sorted later, so
// tempo events must be added in tick order.
struct Builder {
    std::vector<TimedBytes> tempo, notes;
    void note(int channel, std::uint32_t tick, std::uint32_t length, int key, int velocity) {
        // The key is limited before either event is built, so the note on and its note off always
        // name the same key. Velocity is kept at 1 or more because a note on with velocity 0 means
        // a note off.
        key = std::clamp(key, 0, 127);
        notes.push_back(
            {tick,
             {std::uint8_t(0x90 | channel), std::uint8_t(key), std::uint8_t(std::clamp(velocity, 1, 127))}});
        notes.push_back({tick + length, {std::uint8_t(0x80 | channel), std::uint8_t(key), 64}});
    }
    void damper(std::uint32_t tick, bool down) {
        notes.push_back({tick, {0xB0, 64, std::uint8_t(down ? 127 : 0)}});
    }
};

// A minor on 57 gives 57, 60, 64; C major on 60 gives 60, 64, 67.
std::array<int, 3> triad(const Chord& c) {
    return {c.root, c.root + (c.minor ? 3 : 4), c.root + 7};
}

void addBar(Builder& b, Style style, const Chord& chord, std::uint32_t t0, int phrase) {
    const auto keys = triad(chord);
    switch (style) {
    case Style::PianoChords:
        b.note(0, t0, kBar - 120, chord.root - 12, 80);
        // Chords fall on the first and third beats, an octave above the plan's root, with
        // velocities 72 and 64.
        for (std::uint32_t beat : {0u, 2u})
            for (int k : keys)
                b.note(0, t0 + beat * kDivision, kDivision * 2 - 60, k + 12, 72 - int(beat) * 4);
        // A single upper note on the fourth beat leads into the next bar. Over C major it is 67 +
        // 12 + 5 = 84, the root again, or 81 in the second phrase.
        b.note(0, t0 + kDivision * 3, kDivision - 40, keys[2] + 12 + (phrase == 1 ? 2 : 5), 64);
        break;
    case Style::OrganChords:
        b.note(0, t0, kBar - 40, chord.root - 12, 100);
        for (int k : keys)
            b.note(0, t0, kBar - 40, k, 100);
        break;
    case Style::Staccato:
        // Two groups of three strokes, 360 ticks apart within a group. Only 0 and 960 are
        // multiples of 480, so just the first stroke of each group gets the accent of 96.
        for (std::uint32_t at : {0u, 360u, 720u, 960u, 1320u, 1680u})
            for (int k : keys)
                b.note(0, t0 + at, 100, k, at % kDivision == 0 ? 96 : 80);
        break;
    case Style::Pad:
        for (int k : keys)
            b.note(0, t0, kBar - 20, k, 70);
        b.note(0, t0, kBar - 20, chord.root - 12, 64);
        break;
    case Style::Stabs:
        for (std::uint32_t at : {0u, 720u, 1440u})
            for (int k : keys)
                b.note(0, t0 + at, 300, k, 100);
        break;
    case Style::Arpeggio: {
        // Four notes up, then the same four an octave higher: on C 60, 64, 67, 72, 72, 76, 79, 84.
        // The 72 is struck twice in a row, so the length of 220 in a step of 240 matters: the
        // first ends at 940, before the second starts at 960.
        const std::array<int, 4> up{keys[0], keys[1], keys[2], keys[0] + 12};
        for (int step = 0; step < 8; ++step)
            b.note(0, t0 + std::uint32_t(step) * 240, 220, up[std::size_t(step % 4)] + (step >= 4 ? 12 : 0),
                   84 - step * 2);
        break;
    }
    case Style::Melody: {
        const std::array<int, 4> line{keys[0] + 12, keys[1] + 12, keys[2] + 12, keys[1] + 12};
        for (std::uint32_t beat = 0; beat < 4; ++beat)
            b.note(0, t0 + beat * kDivision, kDivision - 40, line[beat], 88);
        break;
    }
    case Style::Strum:
        for (std::uint32_t beat : {0u, 2u}) {
            // String i sounds 30 ticks after the one before it, 3 softer.
            int i = 0;
            // Five strings from low to high, on C 48, 55, 60, 64, 67. The last starts 120 ticks
            // late and lasts 840, so it ends at 960, just as the next strum begins.
            for (int k : {keys[0] - 12, keys[2] - 12, keys[0], keys[1], keys[2]}) {
                b.note(0, t0 + beat * kDivision + std::uint32_t(i) * 30, kDivision * 2 - 120, k, 90 - i * 3);
                ++i;
            }
        }
        break;
    case Style::Bass: {
        // Root, root, fifth, octave: on C 36, 36, 43, 48.
        const std::array<int, 4> line{chord.root - 24, chord.root - 24, chord.root - 17, chord.root - 12};
        for (std::uint32_t beat = 0; beat < 4; ++beat)
            b.note(0, t0 + beat * kDivision, kDivision - 60, line[beat], 100);
        break;
    }
    case Style::Drums:
        for (std::uint32_t eighth = 0; eighth < 8; ++eighth) {
            const std::uint32_t at = t0 + eighth * kDivision / 2;
            // Channel value 9 is the tenth channel, which General MIDI reserves for percussion.
            // The third phrase gets an extra kick on the eighth after the third beat.
            b.note(9, at, 120, 42, eighth % 2 == 0 ? 90 : 64); // closed hi-hat
            if (eighth == 0 || eighth == 4 || (phrase == 2 && eighth == 5))
                b.note(9, at, 120, 36, 110); // kick
            if (eighth == 2 || eighth == 6)
                b.note(9, at, 120, 38, 104); // snare
        }
        break;
    }
}

// The phrase index must be 0 to 2, as it selects the plan without a check.
std::vector<std::uint8_t> makePhrase(Style style, int phrase) {
    const PhrasePlan& plan = kPlans[std::size_t(phrase)];
    Builder b;
    // MIDI stores tempo as microseconds per quarter, so 88 beats per minute become 681818, the
    // fraction being dropped.
    b.tempo.push_back(TempoEvent(0, 60'000'000u / plan.beatsPerMinute));
    if (plan.laterBeatsPerMinute != plan.beatsPerMinute)
        b.tempo.push_back(TempoEvent(plan.rest + 2 * kBar, 60'000'000u / plan.laterBeatsPerMinute));
    for (int bar = 0; bar < kBars; ++bar)
        addBar(b, style, plan.chords[std::size_t(bar)], plan.rest + std::uint32_t(bar) * kBar, phrase);
    if (style == Style::PianoChords) {
        // Ticks are unsigned, so the early press needs a rest of at least 240 ticks; the first
        // plan has 480. At each later bar line the pedal rises 20 ticks before the new chord and
        // falls 60 after it, catching the new notes without the old ones.
        if (phrase == 0) {
            // Pressed a half beat before the first note, changed at every bar.
            b.damper(plan.rest - kDivision / 2, true);
            for (int bar = 1; bar < kBars; ++bar) {
                b.damper(plan.rest + std::uint32_t(bar) * kBar - 20, false);
                b.damper(plan.rest + std::uint32_t(bar) * kBar + 60, true);
            }
        } else {
            for (int bar = 0; bar < kBars; ++bar) {
                b.damper(plan.rest + std::uint32_t(bar) * kBar + 60, true);
                b.damper(plan.rest + std::uint32_t(bar + 1) * kBar - 40, false);
            }
        }
        // Leaves the pedal up a quarter after the last bar. In the first phrase this is what
        // releases the final bar.
        b.damper(plan.rest + kBars * kBar + kDivision, false);
    }
    // Note offs before note ons at the same tick.
    std::stable_sort(b.notes.begin(), b.notes.end(), [](const TimedBytes& x, const TimedBytes& y) {
        if (x.tick != y.tick)
            return x.tick < y.tick;
        // Note offs also go ahead of pedal events at the same tick. Events that compare equal keep
        // the order in which they were added, thanks to the stable sort.
        return (x.bytes[0] & 0xF0) == 0x80 && (y.bytes[0] & 0xF0) != 0x80;
    });
    return WriteMidiFile(1, kDivision, {b.tempo, b.notes}, false);
}

} // namespace

// Yields 42 files, category by category. Categories that share a style, such as "ap", "ep" and
// "us", get the same music under different names.
std::vector<PhraseFile> MakeAuditionPhrases() {
    std::vector<PhraseFile> files;
    for (std::size_t category = 0; category < kShortNames.size(); ++category)
        for (int phrase = 0; phrase < 3; ++phrase) {
            char name[32];
            std::snprintf(name, sizeof name, "%s-phrase%d.mid", kShortNames[category], phrase + 1);
            files.push_back({name, makePhrase(kStyles[category], phrase)});
        }
    return files;
}

} // namespace orvane::tools::midigen
