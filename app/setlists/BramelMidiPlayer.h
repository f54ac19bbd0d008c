// The MIDI-file player's model: the chosen file (for the whole run, never stored), what it hands the
// engine's sequencer (every note and damper-pedal change of the file, on every instrument track of both
// keyboard layers, following each track's layer settings), its transport and its position, and the list
// of files to choose from (the bundle's demo songs and the user's MIDI files in Documents).
// Main thread only; the sequencer plays on its own thread.
#pragma once

#include "app/engine/SequencerHost.h"
#include "core/program/BramelInstrumentType.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vesk::bramel {

inline constexpr const char* kMidiPlayerNoFileName = "Tap to Select File";
inline constexpr const char* kMidiPlayerDemoFolder = "demo smfs";

// The chosen file: its display name (shown as title and artist) and its full path (empty: no file).
struct MidiPlayerCurrentFile {
    std::string name = kMidiPlayerNoFileName;
    std::string path;
};
// One for the whole run: it outlasts the player's panel.
MidiPlayerCurrentFile& CurrentMidiPlayerFile();

// A display name split at its first hyphen: the title before it, "Song by " and the artist after it (each
// part without its outer spaces); without a hyphen the whole name is the title and the artist text empty.
struct MidiPlayerTitle {
    std::string title;
    std::string artistText;
};
MidiPlayerTitle SplitMidiPlayerName(const std::string& name);

// What a file gives the sequencer: the notes of all its tracks, track after track (channels dropped), and
// its damper-pedal changes as B0+channel 40 value. Both empty for an empty path or an unreadable file.
struct MidiPlayerSequence {
    std::vector<SongNote> notes;
    std::vector<SongEvent> controls;
};
MidiPlayerSequence ReadMidiPlayerSequence(const std::string& path);

using MidiPlayerTrackKeys = std::map<BramelInstrumentType, std::string>;

class BramelMidiPlayer {
public:
    using HostClock = std::function<std::uint64_t()>;
    // Runs a task on the main queue after the given seconds.
    using Later = std::function<void(double seconds, std::function<void()> task)>;
    static constexpr double kRestartDelaySeconds = 0.1;

    // The sequencer outlives the player (the engine owns it), so a restart still due when the player goes
    // away still happens.
    BramelMidiPlayer(SequencerHost& sequencer, HostClock hostClock, Later later);

    void setFirstLayerTrackKeys(const MidiPlayerTrackKeys& keys) { firstLayerTrackKeys_ = keys; }
    void setSecondLayerTrackKeys(const MidiPlayerTrackKeys& keys) { secondLayerTrackKeys_ = keys; }
    MidiPlayerTrackKeys firstLayerTrackKeys() const { return firstLayerTrackKeys_; }
    MidiPlayerTrackKeys secondLayerTrackKeys() const { return secondLayerTrackKeys_; }

    // Hands the current file (or empty lists) to the sequencer: stops it, clears its song, gives every
    // track key of the first layer, then of the second (by instrument type), the notes and the pedal
    // changes, and lets the song follow each track's layer settings.
    void loadSeqData();
    // loadSeqData, unless the sequencer is playing.
    void reloadSequence();
    void startSequence();
    void stopSequence();
    bool sequencerPlayState() const;
    // The file list's choice: becomes the current file and is loaded; playback that was running starts
    // again 100 ms later (loading stopped it). An empty path changes nothing, nor does a file that is no
    // Standard MIDI File that can be read: the answer then says why (empty when the file was taken).
    std::string fileChanged(const std::string& path, const std::string& name);
    // Position over length, 0 to 1; 0 while the length is 0.
    float markerValue() const;

private:
    SequencerHost& sequencer_;
    HostClock hostClock_;
    Later later_;
    MidiPlayerTrackKeys firstLayerTrackKeys_;
    MidiPlayerTrackKeys secondLayerTrackKeys_;
};

// The user's MIDI files in Documents, as the player's list shows them. A small interface over the files:
// the documents list of the app can stand in for it.
class MidiPlayerDocuments {
public:
    struct Row {
        std::string path;
        std::string displayName;
    };
    virtual ~MidiPlayerDocuments() = default;
    // The rows, by file name (ascending, case-sensitive).
    virtual std::vector<Row> fetch() = 0;
    // Removes the row's file; false when it could not.
    virtual bool remove(const Row& row) = 0;
};

// The files of a folder whose extension is "mid", "midi" or "smf" (in any case); the display name is the
// file name without its extension.
class FolderMidiPlayerDocuments final : public MidiPlayerDocuments {
public:
    explicit FolderMidiPlayerDocuments(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::vector<Row> fetch() override;
    bool remove(const Row& row) override;

private:
    std::filesystem::path folder_;
};

// The player's two sections: "Demo Songs" (the bundle's demo folder) and "Documents".
class BramelMidiPlayerFileList {
public:
    struct Entry {
        std::string path;
        std::string name; // as shown and handed to the player
    };
    BramelMidiPlayerFileList(std::filesystem::path demoFolder,
                             std::unique_ptr<MidiPlayerDocuments> documents);

    // Reads both sections again (each time the list is about to be shown).
    void fetchData();
    const std::vector<Entry>& demoSongs() const { return demoSongs_; }
    const std::vector<Entry>& documents() const { return documents_; }
    // Deletes a row of the documents section and reads the section again. The current file is not
    // touched, even when it is the one deleted. False when the file could not be removed: the row then
    // stays (the section is read again all the same).
    bool deleteDocument(std::size_t row);

private:
    std::filesystem::path demoFolder_;
    std::unique_ptr<MidiPlayerDocuments> documentSource_;
    std::vector<Entry> demoSongs_;
    std::vector<Entry> documents_;
};

// The demo songs of a folder: its entries by plain string comparison, files only; a missing folder gives
// none. The name of each is its file name without the extension.
std::vector<BramelMidiPlayerFileList::Entry> MidiPlayerDemoSongs(const std::filesystem::path& folder);

} // namespace vesk::bramel
