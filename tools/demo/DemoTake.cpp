/*
 * Plays MIDI into an instrument rig, gathers the stereo output in a take and writes takes to sound
 * files. Sending events and appending audio alternate, so an event takes effect at the take's
 * current end. The players read the rig's running render clock before they start, and `finish`
 * turns it into the take's own time. The demo and chord players load their program first, while
 * `PlayEvents` uses what the rig already holds.
 */
#include "tools/demo/DemoTake.h"

#include "core/program/BramelProgramLayerTable.h"
#include "core/program/ProgramDescriptor.h"
#include "tools/demo/DemoPhrase.h"

#include <sndfile.h>

#include <span>
#include <stdexcept>

namespace orvane::tools::demo {
namespace {

constexpr int kBassTranspose = -24;
constexpr std::uint8_t kNoteOn = 0x90, kNoteOff = 0x80, kControlChange = 0xB0, kDamper = 64;
constexpr std::uint8_t kHardVelocity = 127;
constexpr int kHardChord[] = {0, 4, 7, 12, 16, 19};
// Ten keys at once, both hands: a major triad from an octave below middle C up to the E two octaves above it.
constexpr int kTenNotes[] = {-12, -5, 0, 4, 7, 12, 16, 19, 24, 28};
constexpr std::uint8_t kLoudVelocity = 100;

std::size_t framesOf(double seconds) {
    return static_cast<std::size_t>(seconds * kDemoSampleRate);
}

// The output pointers are taken after the resizes, because growing a vector may move its samples.
void renderInto(InstrumentRig& rig, Take& take, std::size_t frames) {
    const std::size_t start = take.left.size();
    take.left.resize(start + frames);
    take.right.resize(start + frames);
    rig.Render(take.left.data() + start, take.right.data() + start, frames);
}

// Renders `frames` more frames, sending each event when the render reaches its frame (counted from the
// take's end as the call began).
void playInto(InstrumentRig& rig, Take& take, const std::vector<DemoEvent>& events, std::size_t frames) {
    // Events at frames 0, 0 and 26460 send two messages, render 26460 frames, then send the third.
    // `frame` never passes `frames`, so the last subtraction cannot wrap.
    std::size_t frame = 0;
    for (const DemoEvent& e : events) {
        // Stopping here relies on frame order. Later note-offs are not sent either, so their notes
        // stay held in the rig.
        if (e.frame >= frames) {
            break;
        }
        if (e.frame > frame) {
            renderInto(rig, take, e.frame - frame);
            frame = e.frame;
        }
        rig.Midi(e.status, e.data1, e.data2);
    }
    renderInto(rig, take, frames - frame);
}

void finish(const InstrumentRig& rig, Take& take, double renderedBefore) {
    take.renderSeconds = rig.RenderSeconds() - renderedBefore;
    take.seconds = static_cast<double>(take.left.size()) / kDemoSampleRate;
}

} // namespace

// A bass gets -24, which moves the phrase's first chord from keys 60, 64, 67 to 36, 40, 43; other
// categories get 0.
int TransposeFor(const std::string& storedName) {
    const auto d = vesk::uilayer::ProgramDescriptor::DecodeName(storedName);
    return d.CategoryID == vesk::uilayer::BramelProgramCategoryBass ? kBassTranspose : 0;
}

Take PlayDemoTake(InstrumentRig& rig, std::size_t program, int transpose) {
    Take take;
    // Read before the load, so `renderSeconds` includes the rig's settling blocks, though they add
    // no frames to the take.
    const double renderedBefore = rig.RenderSeconds();
    rig.LoadProgram(program);
    // Not transposed, even for a bass, so the held note keeps its one known pitch.
    rig.Midi(kNoteOn, kMiddleC, kHeldVelocity);
    renderInto(rig, take, framesOf(kHeldNoteSeconds));
    rig.Midi(kNoteOff, kMiddleC, 0);
    renderInto(rig, take, framesOf(kTailSeconds));
    // 1.5 seconds held and 1 second of tail put the phrase at frame 66150 + 44100 = 110250.
    take.phraseStart = take.left.size();
    std::size_t length = 0;
    const std::vector<DemoEvent> events = Phrase(kDemoSampleRate, transpose, length);
    playInto(rig, take, events, length);
    finish(rig, take, renderedBefore);
    return take;
}

Take PlayEvents(InstrumentRig& rig, const std::vector<DemoEvent>& events, std::size_t frames) {
    Take take;
    const double renderedBefore = rig.RenderSeconds();
    // Reserved up front, since the take otherwise grows by a small resize at each event.
    take.left.reserve(frames);
    take.right.reserve(frames);
    playInto(rig, take, events, frames);
    finish(rig, take, renderedBefore);
    return take;
}

static Take playChord(InstrumentRig& rig, std::size_t program, int transpose, double holdSeconds,
                      std::span<const int> keys, std::uint8_t velocity) {
    Take take;
    const double renderedBefore = rig.RenderSeconds();
    rig.LoadProgram(program);
    // The pedal goes down before the keys and up after them with no rendering between the
    // releases, so the whole chord is let go on one frame.
    rig.Midi(kControlChange, kDamper, 127);
    for (int offset : keys) {
        // The cast does not clamp, so the sum must stay within 0 to 127: with the ten keys,
        // `transpose` may run from -48 to 39.
        rig.Midi(kNoteOn, static_cast<std::uint8_t>(kMiddleC + transpose + offset), velocity);
    }
    renderInto(rig, take, framesOf(holdSeconds));
    for (int offset : keys) {
        rig.Midi(kNoteOff, static_cast<std::uint8_t>(kMiddleC + transpose + offset), 0);
    }
    rig.Midi(kControlChange, kDamper, 0);
    renderInto(rig, take, framesOf(kTailSeconds));
    finish(rig, take, renderedBefore);
    return take;
}

Take PlayHardChord(InstrumentRig& rig, std::size_t program, int transpose, double holdSeconds) {
    return playChord(rig, program, transpose, holdSeconds, kHardChord, kHardVelocity);
}

Take PlayTenLoudNotes(InstrumentRig& rig, std::size_t program, int transpose, double holdSeconds) {
    return playChord(rig, program, transpose, holdSeconds, kTenNotes, kLoudVelocity);
}

void WriteTake(const std::filesystem::path& path, const Take& take, int format) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(kDemoSampleRate);
    info.channels = 2;
    info.format = format;
    // The temporary file sits beside the target, so the final rename stays on one file system and
    // a failed write leaves an existing target untouched.
    const std::filesystem::path temporary = path.string() + ".tmp";
    SNDFILE* file = sf_open(temporary.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        throw std::runtime_error("cannot write " + temporary.string() + ": " + sf_strerror(nullptr));
    }
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
        // A constant bit rate keeps the files small and the same on every build.
        int mode = SF_BITRATE_MODE_CONSTANT;
        // Both settings must reach the encoder before the first samples are written.
        sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
        double level = 0.7;
        sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
    std::vector<float> interleaved(take.left.size() * 2);
    for (std::size_t i = 0; i < take.left.size(); ++i) {
        interleaved[2 * i] = take.left[i];
        interleaved[2 * i + 1] = take.right[i];
    }
    // Counts frames, not single samples, so it compares directly with the length of one channel.
    const sf_count_t written =
        sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(take.left.size()));
    // Closed before the check, so the handle is released on failure too and the file is complete
    // before it is renamed.
    sf_close(file);
    if (written != static_cast<sf_count_t>(take.left.size())) {
        throw std::runtime_error("short write of " + temporary.string());
    }
    std::filesystem::rename(temporary, path);
}

} // namespace orvane::tools::demo
