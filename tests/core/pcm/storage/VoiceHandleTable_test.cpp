// The fixed voice-handle table against a standard map under random inserts and erases, including
// the wrap of probe runs at the end of the table and the capacity limit.
#include "core/pcm/storage/VoiceHandleTable.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

using vesk::bramel::PCM::VoiceHandleTable;

TEST(VoiceHandleTable, BehavesLikeAMapUnderRandomUse) {
    VoiceHandleTable table(64);
    std::map<int, VoiceHandleTable::Entry> reference;
    std::mt19937 random(5489);
    for (int step = 0; step < 200'000; ++step) {
        // Few distinct handles, so runs collide, wrap and shift often.
        const int handle = 4096 + static_cast<int>(random() % 160);
        if (random() % 2 == 0) {
            const VoiceHandleTable::Entry entry{static_cast<int>(random() % 1000),
                                                static_cast<int>(random() % 128), 1};
            const bool fits = reference.count(handle) != 0 || reference.size() < 64;
            ASSERT_EQ(table.Insert(handle, entry), fits);
            if (fits) {
                reference[handle] = entry;
            }
        } else {
            ASSERT_EQ(table.Erase(handle), reference.erase(handle) == 1);
        }
        ASSERT_EQ(table.Size(), reference.size());
        if (step % 97 == 0) {
            for (int h = 4096; h < 4096 + 160; ++h) {
                const auto* found = table.Find(h);
                const auto it = reference.find(h);
                ASSERT_EQ(found != nullptr, it != reference.end()) << h;
                if (found != nullptr) {
                    ASSERT_EQ(found->value, it->second.value);
                    ASSERT_EQ(found->key, it->second.key);
                }
            }
        }
    }
    EXPECT_EQ(table.Find(-5), nullptr);
    EXPECT_FALSE(table.Insert(-5, {}));
}

} // namespace
