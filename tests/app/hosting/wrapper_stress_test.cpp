// Every app wrapper under silence, extreme input and random parameter changes: the output stays
// finite and bounded, and falls silent without subnormal values once the input stops.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "tests/app/hosting/HostingTestSupport.h"
#include "tests/app/hosting/WrapperCases.h"

using orvane::testsupport::StereoBlock;
using orvane::testsupport::WrapperCase;
using orvane::testsupport::wrappers;
using vesk::morv::Generator;

TEST(WrapperStress, OutputStaysFiniteAndBoundedAndFallsSilent) {
    std::mt19937 random(20261214);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> parameter(0, 7);
    for (const WrapperCase& c : wrappers()) {
        std::unique_ptr<Generator<float>> g = c.make();
        g->resume();
        StereoBlock block;
        block.record.outputCount = 4;
        for (int b = 0; b < 200; ++b) {
            const int kind = b % 4; // noise, extreme, silence, noise with changes
            for (int n = 0; n < 256; ++n) {
                const float x = kind == 1   ? (unit(random) > 0 ? 1e5f : -1e5f)
                                : kind == 2 ? 0.0f
                                            : unit(random);
                block.inL[n] = x;
                block.inR[n] = -x;
            }
            if (kind == 3) {
                for (int i = 0; i < 4; ++i)
                    block.ring.push(parameter(random), (unit(random) + 1.0f) * 0.5f);
            }
            block.record.inputCount = 2;
            g->process2(block.frames(256));
            for (int n = 0; n < 256; ++n) {
                ASSERT_TRUE(std::isfinite(block.outL[n]) && std::isfinite(block.outR[n]))
                    << c.name << " block " << b;
                ASSERT_LE(std::fabs(block.outL[n]), c.bound) << c.name << " block " << b;
            }
        }
        if (std::string(c.name) == "Synth")
            continue; // makes its own sound
        // Silence in: the tail dies out (the reverb's longest decay is 10 s) without subnormal values.
        std::fill(block.inL.begin(), block.inL.end(), 0.0f);
        std::fill(block.inR.begin(), block.inR.end(), 0.0f);
        for (int b = 0; b < 44100 * 14 / 2048; ++b)
            g->process2(block.frames(2048));
        for (int n = 0; n < 2048; ++n) {
            ASSERT_LT(std::fabs(block.outL[n]), 1e-6f) << c.name;
            ASSERT_TRUE(block.outL[n] == 0.0f || std::isnormal(block.outL[n])) << c.name;
        }
    }
}
