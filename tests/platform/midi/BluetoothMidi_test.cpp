// What a Bluetooth MIDI scan finds: no adapter, an adapter without the system's Bluetooth service, or an
// adapter and the service (pairing is done in the system's settings); each state has its own message.
#include "platform/midi/BluetoothMidi.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

using orvane::platform::midi::BluetoothMidiMessage;
using orvane::platform::midi::BluetoothMidiProbe;
using orvane::platform::midi::BluetoothMidiSupport;
using orvane::platform::midi::FindBluetoothMidiSupport;
namespace fs = std::filesystem;

// Each case builds a small folder tree in a temporary directory and points the probe at it, so the
// result does not depend on the adapters or services of the machine running the test. The state
// found, the sorted adapter names and the message text are then compared with the case.
struct ProbeCase {
    const char* name;
    std::vector<std::string> adapters; // entries of the adapter folder; none: the folder does not exist
    bool service;
    BluetoothMidiSupport::State state;
    // A part of the message that must appear; the rest of the wording is free.
    const char* saying;
};

// Both cases without an adapter do have the service, so a missing adapter must decide the state by
// itself. The last one names hci1 before hci0 to show that the result is sorted.
const ProbeCase kCases[] = {
    {"NoAdapterFolder", {}, true, BluetoothMidiSupport::State::NoAdapter, "No Bluetooth adapter"},
    {"EmptyAdapterFolder", {""}, true, BluetoothMidiSupport::State::NoAdapter, "No Bluetooth adapter"},
    {"AdapterWithoutService", {"hci0"}, false, BluetoothMidiSupport::State::NoService, "BlueZ"},
    {"AdaptersAndService",
     {"hci1", "hci0"},
     true,
     BluetoothMidiSupport::State::PairInSystem,
     "system's Bluetooth settings"},
};

// GoogleTest finds this by argument type and prints the name in place of the struct's raw bytes.
void PrintTo(const ProbeCase& c, std::ostream* os) {
    *os << c.name;
}

class BluetoothMidiProbeTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(BluetoothMidiProbeTest, FindsTheStateAndSaysWhatAScanCanDo) {
    const ProbeCase& c = GetParam();
    orvane::testing::TemporaryDirectory root;
    BluetoothMidiProbe probe;
    probe.adapterFolder = root.path() / "class" / "bluetooth";
    // The first path is never created, so the service is found only if the search goes on to the
    // second.
    probe.serviceFiles = {root.path() / "missing" / "bluetoothd", root.path() / "bluetoothd"};
    for (const std::string& adapter : c.adapters)
        fs::create_directories(probe.adapterFolder / adapter);
    if (c.service)
        std::ofstream(root.path() / "bluetoothd") << "#!/bin/sh\n";

    const BluetoothMidiSupport support = FindBluetoothMidiSupport(probe);
    EXPECT_EQ(support.state, c.state);
    // With no adapter only the state and the message are checked. Otherwise {hci1, hci0} must come
    // back as {hci0, hci1}, since a folder listing has no fixed order.
    if (c.state != BluetoothMidiSupport::State::NoAdapter) {
        std::vector<std::string> sorted = c.adapters;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(support.adapters, sorted);
    }
    EXPECT_NE(BluetoothMidiMessage(support).find(c.saying), std::string::npos)
        << BluetoothMidiMessage(support);
}

INSTANTIATE_TEST_SUITE_P(States, BluetoothMidiProbeTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ProbeCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // each name must be unique.
                             return std::string(info.param.name);
                         });

} // namespace
