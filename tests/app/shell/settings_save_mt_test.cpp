// Settings changed on the main thread while the writer thread writes gathered changes: the file ends
// with the last state, whatever interleaving happened.
#include "app/shell/BramelSettingDataManager.h"
#include "tests/app/shell/SettingsTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(SettingsSaveThreads, GatheredWritesEndWithTheLastChange) {
    orvane::testsupport::SettingsFile file;
    {
        auto defaults = file.open();
        vesk::bramel::BramelSettingDataManager manager(*defaults, nullptr, std::chrono::microseconds(200));
        for (int i = 0; i < 600; ++i) {
            manager.setTranspose(i % 25 - 12);
            manager.setTempo(60.0f + float(i % 100));
            if (i % 200 == 0)
                manager.saveData();
        }
        manager.setTranspose(5);
    }
    const auto stored = file.stored();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->at("Transpose").toInteger(), 5);
    EXPECT_EQ(stored->at("Tempo").toReal(), 60.0 + 99.0);
}

} // namespace
