// A test fixture base whose tests share one virtual-analogue tone generator: its wavetables take a moment
// to build, so a suite builds it once. Each test puts it back to the patch it needs.
#pragma once

#include <gtest/gtest.h>

#include "tonegen/va/TundrelTG.h"

namespace orvane::testsupport {

class SharedTundrelTGTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { shared_ = new vesk::bramel::plugin::va::TundrelTG(); }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }

    static inline vesk::bramel::plugin::va::TundrelTG* shared_ = nullptr;
};

} // namespace orvane::testsupport
