// What this computer offers for Bluetooth MIDI. The program has no Bluetooth back end of its own: a
// Bluetooth MIDI device is paired through the system's Bluetooth service (BlueZ), which then presents
// it as an ordinary sequencer port that the MIDI connection manager connects like any other source.
// So a scan here can only tell the user what is missing, or where pairing is done.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orvane::platform::midi {

struct BluetoothMidiSupport {
    enum class State { NoAdapter, NoService, PairInSystem };
    State state = State::NoAdapter;
    std::vector<std::string> adapters; // the adapters' names ("hci0"), sorted
};

// Where the system shows its Bluetooth adapters and the files of its Bluetooth service (tests point
// these at folders of their own).
struct BluetoothMidiProbe {
    std::filesystem::path adapterFolder = "/sys/class/bluetooth";
    std::vector<std::filesystem::path> serviceFiles = {
        "/usr/libexec/bluetooth/bluetoothd", "/usr/lib/bluetooth/bluetoothd", "/usr/sbin/bluetoothd"};
};

BluetoothMidiSupport FindBluetoothMidiSupport(const BluetoothMidiProbe& probe = {});

// The title and message that tell the user what a scan can do here.
inline constexpr const char* kBluetoothMidiTitle = "Bluetooth MIDI";
std::string BluetoothMidiMessage(const BluetoothMidiSupport& support);

} // namespace orvane::platform::midi
