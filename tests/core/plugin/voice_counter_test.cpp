// The process-wide voice counter: one shared counter while handles live, a fresh one afterwards, and a
// count that never wraps below zero.
#include <gtest/gtest.h>

#include "core/plugin/OrvaneSharedVoiceCounter.h"

using vesk::bramel::plugin::OrvaneSharedVoiceCounter;

TEST(OrvaneSharedVoiceCounter, HandlesShareOneCounterAndALaterOneStartsAtZero) {
    auto first = OrvaneSharedVoiceCounter::GetInstance();
    auto second = OrvaneSharedVoiceCounter::GetInstance();
    EXPECT_EQ(first.get(), second.get());
    first->Allocate(4);
    second->Allocate(1);
    EXPECT_EQ(first->GetVoiceCount(), 5u);
    first.reset();
    // The second handle keeps the counter alive, so dropping the first one takes none of its units
    // back.
    EXPECT_EQ(second->GetVoiceCount(), 5u);
    // No handle is left after this, and the five units still allocated go with the counter: the
    // next handle reads 0, not 5.
    second.reset();
    auto fresh = OrvaneSharedVoiceCounter::GetInstance();
    EXPECT_EQ(fresh->GetVoiceCount(), 0u);
}

TEST(OrvaneSharedVoiceCounter, ReleaseStopsAtZero) {
    auto counter = OrvaneSharedVoiceCounter::GetInstance();
    counter->Allocate(3);
    counter->Release(4);
    EXPECT_EQ(counter->GetVoiceCount(), 0u);
    counter->Allocate(2);
    // The unit released beyond the three held is not carried as a debt, or this count would be 1.
    EXPECT_EQ(counter->GetVoiceCount(), 2u);
    counter->Release(1);
    EXPECT_EQ(counter->GetVoiceCount(), 1u);
}

TEST(OrvaneSharedVoiceCounter, BudgetIsEightyUnits) {
    EXPECT_EQ(OrvaneSharedVoiceCounter::GetMaxVoice(), 80);
}
