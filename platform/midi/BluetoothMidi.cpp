/*
 * Reads the file system to work out what a Bluetooth MIDI scan could offer, then turns the result
 * into text for the user. The probe supplies the paths, FindBluetoothMidiSupport reduces them to
 * one state plus the adapter names, and BluetoothMidiMessage depends on that state alone.
 */
#include "platform/midi/BluetoothMidi.h"

#include <algorithm>
#include <system_error>

namespace orvane::platform::midi {

namespace fs = std::filesystem;

BluetoothMidiSupport FindBluetoothMidiSupport(const BluetoothMidiProbe& probe) {
    BluetoothMidiSupport support;
    std::error_code error;
    // The error_code overloads keep a missing or unreadable folder from throwing; it simply yields
    // no names.
    for (fs::directory_iterator it(probe.adapterFolder, error), end; !error && it != end;
         it.increment(error)) {
        support.adapters.push_back(it->path().filename().string());
    }
    std::sort(support.adapters.begin(), support.adapters.end());
    // Adapters are checked first, so a computer with neither adapter nor service reports
    // NoAdapter.
    if (support.adapters.empty()) {
        support.state = BluetoothMidiSupport::State::NoAdapter;
        return support;
    }
    // One existing file is enough, since the paths are alternatives.
    const bool service =
        std::any_of(probe.serviceFiles.begin(), probe.serviceFiles.end(), [](const fs::path& file) {
            std::error_code ignored;
            return fs::is_regular_file(file, ignored);
        });
    support.state =
        service ? BluetoothMidiSupport::State::PairInSystem : BluetoothMidiSupport::State::NoService;
    return support;
}

std::string BluetoothMidiMessage(const BluetoothMidiSupport& support) {
    switch (support.state) {
    case BluetoothMidiSupport::State::NoAdapter:
        return "No Bluetooth adapter was found on this computer, so there are no Bluetooth MIDI devices to "
               "scan for.";
    case BluetoothMidiSupport::State::NoService:
        return "The system's Bluetooth service (BlueZ) is not installed, so Bluetooth MIDI devices cannot be "
               "found.";
    case BluetoothMidiSupport::State::PairInSystem:
        break;
    }
    return "Pair the Bluetooth MIDI device in the system's Bluetooth settings. Once it is connected, it "
           "plays like any "
           "other MIDI input.";
}

} // namespace orvane::platform::midi
