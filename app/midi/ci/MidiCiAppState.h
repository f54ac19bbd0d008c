// What the MIDI-CI product reads of the rest of the app: the current set list (its songs and the program
// layers of the two keyboard layers), the engine's instrument tracks and their plug-ins, the sequencer's
// channel of each keyboard layer, the main window's knob layers and two global settings.
//
// Threads: every call belongs to the main thread, where the objects behind it live. The product reads
// them only there and hands the receive thread a copy (MIDI_CI_OrvaneProduct::Snapshot).
#pragma once

#include "platform/foundation/PropertyValue.h"

#include <optional>
#include <string>

namespace vesk::dspif {
class TrackUILayer;
}
namespace vesk::uilayer {
class BramelProgramLayer;
}

// Notifications of the set-list manager and the program screen that the responder listens to.
inline constexpr const char* BramelSetListDidChangeNumOfSongsNotification =
    "BramelSetListDidChangeNumOfSongsNotification";
inline constexpr const char* BramelSetListDidChangeCurrentSongOrderNotification =
    "BramelSetListDidChangeCurrentSongOrderNotification";
inline constexpr const char* BramelSetListDidChangeCurrentSetListNotification =
    "BramelSetListDidChangeCurrentSetListNotification";
inline constexpr const char* BramelSetListDidChangeCurrentSongIDNotification =
    "BramelSetListDidChangeCurrentSongIDNotification";
inline constexpr const char* BramelProgramViewControllerNotificationLayerChanged =
    "BramelProgramViewControllerNotificationLayerChanged";
// User-info key of the layer change: the edited keyboard layer, 0 or 1.
inline constexpr const char* BramelProgramViewControllerCurrentLayerKey = "currentLayer";

class MidiCiAppState {
public:
    virtual ~MidiCiAppState() = default;

    // The current set list.
    virtual int NumOfSongs() const = 0;
    // Position of the current song from 0; negative when there is none.
    virtual int CurrentSongOrder() const = 0;
    virtual std::string SearchSongIdWithSongOrder(int order) const = 0;
    virtual std::optional<std::string> SongTitleWithSongId(const std::string& songId) const = 0;
    // The program name a song stores for keyboard layer 0 or 1.
    virtual std::optional<std::string> ProgramNameWithSongId(const std::string& songId, int layer) const = 0;
    // The current set list's file name without extension.
    virtual std::optional<std::string> CurrentSetListTitle() const = 0;
    // The program layer of keyboard layer 0 or 1; null when missing.
    virtual vesk::uilayer::BramelProgramLayer* ProgramLayer(int layer) const = 0;

    // The engine's instrument tracks in creation order: the first layer's six in instrument order, then
    // the second layer's.
    virtual int InstrumentTrackCount() const = 0;
    // The instrument plug-in id of track `index`; negative when it has none.
    virtual int InstrumentPluginIdOfTrack(int index) const = 0;
    // The plug-in's name ("BramelAPiano" ...); none when no such plug-in exists.
    virtual std::optional<std::string> PluginName(int pluginId) const = 0;
    // Normalised value of one of the plug-in's parameters.
    virtual float PluginParameter(int pluginId, int index) const = 0;
    // The stored (encoded) name of the program the plug-in holds.
    virtual std::string PluginProgramName(int pluginId) const = 0;
    // The sequencer's channel of keyboard layer 0 or 1: 0 omni, 1 to 16, above 16 the global channel.
    virtual int SequencerLayerMidiChannel(int layer) const = 0;

    // The main window's knob layer of keyboard layer 0 or 1 for an instrument name; null when absent.
    virtual vesk::dspif::TrackUILayer* KnobLayer(int layer, const std::string& instrumentName) const = 0;

    // Global settings: the MIDI channel (0 omni, 1 to 16) and the CC assignment table.
    virtual int GlobalMidiChannel() const = 0;
    virtual orvane::platform::foundation::PropertyValue::Dictionary MidiCCSettings() const = 0;
};
