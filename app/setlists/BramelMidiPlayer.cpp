/*
 * Feeds a Standard MIDI File to the sequencer as its song and lists the files a user can choose.
 * The chosen file lives in one process-wide record: fileChanged checks a new file, stores it there
 * and calls loadSeqData, which reads the record back and loads the same notes into the tracks of
 * both layers. Playback state is asked of the sequencer, not kept here. The listing half reads
 * demo songs and user documents from folders, sorted by name, and reads the documents again after
 * a delete.
 */
#include "app/setlists/BramelMidiPlayer.h"

#include "app/engine/StandardMidiFile.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace vesk::bramel {
namespace {

constexpr std::uint8_t kDamperPedal = 64;

// Without its outer spaces; a text of spaces only stays as it is.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return text;
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

} // namespace

// One record shared by every caller, made at first use. Its path starts empty, which loads as an
// empty song.
MidiPlayerCurrentFile& CurrentMidiPlayerFile() {
    static MidiPlayerCurrentFile file;
    return file;
}

// Splits at the first hyphen: "Blue Sky - Ann - Live" gives the title "Blue Sky" and "Song by Ann
// - Live". Without a hyphen the whole name is the title and the artist text stays empty.
MidiPlayerTitle SplitMidiPlayerName(const std::string& name) {
    const auto hyphen = name.find('-');
    MidiPlayerTitle shown;
    shown.title = trimmed(name.substr(0, hyphen));
    const std::string artist = hyphen == std::string::npos ? std::string() : trimmed(name.substr(hyphen + 1));
    if (!artist.empty())
        shown.artistText = "Song by " + artist;
    return shown;
}

// Merges the file's tracks into one list, track after track, so the notes are not in time order
// across tracks. Of the controllers, damper pedal events alone are kept.
MidiPlayerSequence ReadMidiPlayerSequence(const std::string& path) {
    MidiPlayerSequence sequence;
    if (path.empty())
        return sequence;
    for (const MidiFileTrack& track : readStandardMidiFile(path)) {
        for (const MidiFileNote& n : track.notes) {
            sequence.notes.push_back({n.start, n.length, std::int8_t(n.note), std::int8_t(n.velocity)});
        }
        for (const MidiFileControl& c : track.controls) {
            if (c.controller != kDamperPedal)
                continue;
            // Rebuilds the control change message: status 0xB0 with the channel in its low four
            // bits, so channel 2 gives 0xB2. The channel must be 0 to 15 or it would alter the
            // message type.
            sequence.controls.push_back({c.tick, {std::uint8_t(0xB0 | c.channel), kDamperPedal, c.value}});
        }
    }
    return sequence;
}

// The sequencer is held by reference and must outlive the player. `later` may be empty, in which
// case a file change does not resume playback; `hostClock` must be callable.
BramelMidiPlayer::BramelMidiPlayer(SequencerHost& sequencer, HostClock hostClock, Later later)
    : sequencer_(sequencer), hostClock_(std::move(hostClock)), later_(std::move(later)) {}

void BramelMidiPlayer::loadSeqData() {
    const MidiPlayerSequence sequence = ReadMidiPlayerSequence(CurrentMidiPlayerFile().path);
    // Playback stops before the song is cleared, so the sequencer is not playing the data being
    // replaced.
    stopSequence();
    sequencer_.ClearSong();
    for (const MidiPlayerTrackKeys* keys : {&firstLayerTrackKeys_, &secondLayerTrackKeys_}) {
        for (const auto& [type, trackKey] : *keys) {
            sequencer_.LoadSongNotes(trackKey, sequence.notes);
            sequencer_.LoadSongControllers(trackKey, sequence.controls);
        }
    }
    sequencer_.SetSongFollowsLayers(true);
}

void BramelMidiPlayer::reloadSequence() {
    // Loading stops the song, so while it plays the reload is skipped.
    if (!sequencerPlayState())
        loadSeqData();
}

void BramelMidiPlayer::startSequence() {
    sequencer_.StartSong(hostClock_());
}

void BramelMidiPlayer::stopSequence() {
    sequencer_.StopSong(hostClock_());
}

bool BramelMidiPlayer::sequencerPlayState() const {
    return sequencer_.IsSongPlaying();
}

// Returns an error text, or an empty string on success and for an empty path, which changes
// nothing. The file is checked first, so a bad one leaves the current song loaded and playing.
std::string BramelMidiPlayer::fileChanged(const std::string& path, const std::string& name) {
    if (path.empty())
        return {};
    if (const MidiFileReadResult read = ReadStandardMidiFile(path); !read.ok())
        return read.error;
    // Must be read before loadSeqData, which stops the song.
    const bool wasPlaying = sequencerPlayState();
    CurrentMidiPlayerFile() = {name, path};
    loadSeqData();
    if (wasPlaying && later_) {
        // The delayed call captures the sequencer and a copy of the clock, not `this`, so it does
        // not depend on the player still existing. The clock is read when the call runs, giving
        // the actual start time.
        SequencerHost* sequencer = &sequencer_;
        HostClock clock = hostClock_;
        later_(kRestartDelaySeconds, [sequencer, clock] { sequencer->StartSong(clock()); });
    }
    return {};
}

float BramelMidiPlayer::markerValue() const {
    const auto length = unsigned(sequencer_.GetSongLength());
    // Avoids dividing by zero when no song is loaded. Otherwise position 480 of 1920 gives 0.25,
    // and a position past the end is held at 1.
    if (length == 0)
        return 0.0f;
    const auto position = unsigned(sequencer_.GetSongPosition());
    return std::clamp(float(double(position) / double(length)), 0.0f, 1.0f);
}

std::vector<MidiPlayerDocuments::Row> FolderMidiPlayerDocuments::fetch() {
    std::vector<Row> rows;
    // With an error code the iterator does not throw: a missing folder gives an empty list, and an
    // error midway keeps the rows found so far.
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path& path = it->path();
        const std::string extension = lowered(path.extension().string());
        if (extension != ".mid" && extension != ".midi" && extension != ".smf")
            continue;
        if (!it->is_regular_file(error))
            continue;
        rows.push_back({path.string(), path.stem().string()});
    }
    // Directory order is unspecified, so the rows are sorted by file name, byte by byte.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return std::filesystem::path(a.path).filename().string() <
               std::filesystem::path(b.path).filename().string();
    });
    return rows;
}

bool FolderMidiPlayerDocuments::remove(const Row& row) {
    std::error_code error;
    // std::filesystem::remove returns false for a file that is already gone, so that also counts
    // as not removed.
    return std::filesystem::remove(row.path, error) && !error;
}

// Unlike the documents, demo songs are not filtered by extension: every regular file directly in
// the folder is listed.
std::vector<BramelMidiPlayerFileList::Entry> MidiPlayerDemoSongs(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> paths;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file(error))
            paths.push_back(it->path());
    }
    std::sort(paths.begin(), paths.end(),
              [](const auto& a, const auto& b) { return a.string() < b.string(); });
    std::vector<BramelMidiPlayerFileList::Entry> songs;
    for (const auto& path : paths)
        songs.push_back({path.string(), path.stem().string()});
    return songs;
}

BramelMidiPlayerFileList::BramelMidiPlayerFileList(std::filesystem::path demoFolder,
                                                   std::unique_ptr<MidiPlayerDocuments> documents)
    : demoFolder_(std::move(demoFolder)), documentSource_(std::move(documents)) {}

void BramelMidiPlayerFileList::fetchData() {
    demoSongs_ = MidiPlayerDemoSongs(demoFolder_);
    documents_.clear();
    // A list without a document source shows demo songs alone.
    if (documentSource_ == nullptr)
        return;
    for (const auto& row : documentSource_->fetch())
        documents_.push_back({row.path, row.displayName});
}

bool BramelMidiPlayerFileList::deleteDocument(std::size_t row) {
    if (row >= documents_.size() || documentSource_ == nullptr)
        return false;
    const bool removed = documentSource_->remove({documents_[row].path, documents_[row].name});
    // Fetches again even when the removal failed, so the list matches the folder. Row numbers held
    // from before the call may no longer fit.
    documents_.clear();
    for (const auto& entry : documentSource_->fetch())
        documents_.push_back({entry.path, entry.displayName});
    return removed;
}

} // namespace vesk::bramel
