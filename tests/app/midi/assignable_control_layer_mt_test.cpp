// The assignable control layer with the sequencer thread handling control changes while the main
// thread changes the table, learn mode, filters, pedal mode and the layers' instruments.
#include "tests/app/midi/ControlLayerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace orvane::testsupport;

TEST(AssignableControlLayerThreads, SequencerAndMainThreadShareTheLayer) {
    ControlLayerRig rig;
    rig.layer(0).loadClavVariation("Pickup CA");
    constexpr int kLearnCC = 55;
    std::atomic<bool> done{false};

    std::thread sequencer([&] {
        const int numbers[] = {0, 7, 12, 64, 69, 70, 100, 101, kLearnCC, 11, 104};
        for (int i = 0; i < 20000; ++i) {
            const int number = numbers[i % std::size(numbers)];
            const int value = (i / 3) % 2 == 0 ? 127 : 0;
            for (int layer = 0; layer < 2; ++layer) {
                const auto instrument = rig.layer(layer).programLayer->GetCurrentInstrument();
                rig.send(layer, instrument, number, value);
            }
        }
        done = true;
    });

    const BramelInstrumentType cycle[] = {BramelInstrumentClav, BramelInstrumentOrgan,
                                          BramelInstrumentAPiano};
    for (int i = 0; !done; ++i) {
        // Two learn targets whose section of the one and row of the other make a third, unwanted one.
        rig.control->SetMidiLearnMode(i % 3 != 2, i % 2 == 0 ? 1 : 6, i % 2 == 0 ? 9 : 3);
        rig.control->SetControlChangeAssignment(4, i % 7, 100 + i % 4);
        rig.control->SetDamperFilter(i % 2, i % 4 < 2);
        rig.control->SetOrganPedalRotary(false);
        if (i % 50 == 0)
            rig.layer(1).programLayer->SetCurrentInstrument(cycle[(i / 50) % 3]);
        (void)rig.control->IsMidiLearnMode();
        (void)rig.control->GetControlChangeAssignment(2, 0);
    }
    sequencer.join();
    rig.control->WaitForPickupLoads();

    // Rows per section (a read past the end would answer the last row again).
    const int rows[] = {6, 10, 5, 9, 7, 9, 4};
    for (int section = 0; section < 7; ++section) {
        for (int row = 0; row < rows[section]; ++row) {
            if (rig.control->GetControlChangeAssignment(section, row) != kLearnCC)
                continue;
            const bool wanted = (section == 1 && row == 9) || (section == 6 && row == 3);
            EXPECT_TRUE(wanted) << section << " " << row;
        }
    }
}

} // namespace
