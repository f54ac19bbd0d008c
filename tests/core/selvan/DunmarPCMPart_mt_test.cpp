// The sample part player: triggering, one-shot fade, loop points and cross-fade, pitch steps, reverse
// reading and the setters' limits. Files decode on the sample center's reader queue.
#include "core/selvan/DunmarPCMPart.h"
#include "core/selvan/SelvanPCMSample.h"

#include "tests/core/selvan/SelvanTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace vesk::selvan;
using selvan_test::TempFolder;
using selvan_test::writeWave;

namespace {

constexpr float kRate = 44100.0f;

// 16-bit value of frame k in the ramp files: k × 4 (fits 8192 frames).
double rampSample(std::int64_t frame) {
    return frame * 4.0 / 32767.0;
}
float rampValue(std::int64_t frame) {
    return static_cast<float>(std::lround(rampSample(frame) * 32767.0)) / 32767.0f;
}

class PartTest : public ::testing::Test {
protected:
    TempFolder folder;
    std::unique_ptr<DunmarPCMPart> part = std::make_unique<DunmarPCMPart>(kRate, 10.0f);

    std::string write(const std::string& name, int rate, int channels, std::int64_t frames,
                      const std::function<double(std::int64_t, int)>& sample) {
        const auto path = folder.file(name);
        writeWave(path, rate, channels, frames, sample);
        return path;
    }
    // Loads the file and renders one frame of voice `index`, which makes the part take the file over and
    // start that voice; returns that first frame.
    std::array<float, 2> load(const std::string& path, int index = 0) {
        part->loadSampleAsAsync(path);
        SelvanPCMSample::waitForReaderQueue();
        std::array<float, 2> frame{};
        part->process(index, frame.data());
        EXPECT_TRUE(part->isReady());
        return frame;
    }
    std::vector<std::array<float, 2>> render(int index, int count) {
        std::vector<std::array<float, 2>> out(count);
        for (auto& frame : out) {
            part->process(index, frame.data());
        }
        return out;
    }
};

TEST_F(PartTest, NothingPlaysBeforeTheFileIsTakenOver) {
    float out[2] = {1, 1};
    part->triggerOn(0, 100);
    EXPECT_FALSE(part->isVoiceActive(0));
    part->process(0, out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(part->getVoiceLocation(0), -1.0f);
    part->loadSampleAsAsync(write("a.wav", 44100, 1, 1000, [](auto f, int) { return rampSample(f); }));
    SelvanPCMSample::waitForReaderQueue();
    part->triggerOn(1, 100); // loaded but not yet taken over: frames still 0
    EXPECT_FALSE(part->isVoiceActive(1));
    EXPECT_EQ(part->frames(), 0);
    part->process(2, out);
    EXPECT_TRUE(part->isReady());
    EXPECT_EQ(part->frames(), 1000);
    EXPECT_TRUE(part->isVoiceActive(2));
    EXPECT_FALSE(part->isVoiceActive(1));
}

TEST_F(PartTest, VelocityLimitsAndMute) {
    load(write("dc.wav", 44100, 1, 4000, [](auto, int) { return 0.25; }));
    part->triggerOff(0);
    part->triggerOn(1, 0);
    part->triggerOn(2, 128);
    EXPECT_FALSE(part->isVoiceActive(1));
    EXPECT_FALSE(part->isVoiceActive(2));
    part->triggerOn(3, 1);
    part->triggerOn(4, 127);
    ASSERT_TRUE(part->isVoiceActive(3));
    ASSERT_TRUE(part->isVoiceActive(4));
    const auto soft = render(3, 10);
    const auto loud = render(4, 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(soft[i][0], loud[i][0]);
        EXPECT_NEAR(soft[i][0], 0.25f, 1e-4f);
    }
    part->setMute(5);
    EXPECT_EQ(part->mute(), 1);
    part->triggerOn(5, 100);
    EXPECT_FALSE(part->isVoiceActive(5));
    EXPECT_NEAR(render(3, 1)[0][0], 0.25f, 1e-4f); // sounding voices go on
    part->setMute(-3);
    EXPECT_EQ(part->mute(), 0);
    part->triggerOn(5, 100);
    EXPECT_TRUE(part->isVoiceActive(5));
    part->triggerOff(5);
    EXPECT_FALSE(part->isVoiceActive(5));
    EXPECT_EQ(part->getVoiceLocation(5), -1.0f);
}

TEST_F(PartTest, OneShotFadesOverItsLast40Milliseconds) {
    const auto first = load(write("dc.wav", 44100, 1, 44100, [](auto, int) { return 0.5; }));
    const float level = first[0];
    EXPECT_NEAR(level, 0.5f, 1e-4f);
    EXPECT_EQ(part->currentIncrement(0), 4096);
    std::vector<float> out{level};
    for (int i = 0; i < 44200 && part->isVoiceActive(0); ++i) {
        float frame[2];
        part->process(0, frame);
        out.push_back(frame[0]);
    }
    EXPECT_FALSE(part->isVoiceActive(0));
    // Full level until 1,764 frames (40 ms) before the end, then an equal-power fade to silence.
    int full = 0;
    while (full < static_cast<int>(out.size()) && out[full] == level) {
        ++full;
    }
    EXPECT_NEAR(full, 44100 - 1764 + 1, 2);
    EXPECT_NEAR(out[44100 - 882] / level, std::sqrt(0.5f), 0.01f);
    for (std::size_t i = full; i + 1 < 44100; ++i) {
        ASSERT_LE(out[i + 1], out[i]) << i;
    }
    EXPECT_NEAR(out[44099] / level, 0.0f, 0.05f);
    EXPECT_LE(out.size(), 44103u);
}

TEST_F(PartTest, SettersClampToTheirRanges) {
    struct Case {
        void (DunmarPCMPart::*set)(float);
        float (DunmarPCMPart::*get)() const;
        float in, stored;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case c : {Case{&DunmarPCMPart::setStart, &DunmarPCMPart::start, 1.0f, 0.9999f},
                         Case{&DunmarPCMPart::setStart, &DunmarPCMPart::start, -1.0f, 0.0f},
                         Case{&DunmarPCMPart::setStart, &DunmarPCMPart::start, nan, 0.0f},
                         Case{&DunmarPCMPart::setLoopStart, &DunmarPCMPart::loopStart, 2.0f, 0.9999f},
                         Case{&DunmarPCMPart::setLength, &DunmarPCMPart::length, 0.0f, 0.0001f},
                         Case{&DunmarPCMPart::setLength, &DunmarPCMPart::length, 5.0f, 1.0f},
                         Case{&DunmarPCMPart::setLength, &DunmarPCMPart::length, nan, 0.0001f},
                         Case{&DunmarPCMPart::setFade, &DunmarPCMPart::fade, 3.0f, 1.0f},
                         Case{&DunmarPCMPart::setFade, &DunmarPCMPart::fade, nan, 0.0f}}) {
        (part.get()->*c.set)(c.in);
        EXPECT_EQ((part.get()->*c.get)(), c.stored) << c.in;
    }
    part->setDirection(7);
    EXPECT_EQ(part->direction(), 1);
    part->setDirection(-7);
    EXPECT_EQ(part->direction(), 0);
}

TEST_F(PartTest, DerivedPoints) {
    load(write("ramp.wav", 44100, 1, 1000, [](auto f, int) { return rampSample(f); }));
    part->setStart(0.1f);
    part->setLength(0.5f);
    part->setLoopStart(0.5f);
    part->setFade(0.2f);
    EXPECT_EQ(part->startFrame(), 99);
    EXPECT_EQ(part->loopStartFrame(), 349);
    EXPECT_EQ(part->endFrame(), 599);
    EXPECT_EQ(part->fadeStartFrame(), 299);
    EXPECT_EQ(part->fadeEndFrame(), 549);
    part->setFade(0.0f);
    EXPECT_EQ(part->fadeStartFrame(), part->loopStartFrame());
    EXPECT_EQ(part->fadeEndFrame(), part->endFrame());
    part->setStart(0.9999f);
    part->setLength(1.0f);
    EXPECT_EQ(part->startFrame(), 998);
    EXPECT_EQ(part->endFrame(), 1000); // the end may be the file's length, the other points stay inside
    EXPECT_EQ(part->fadeEndFrame(), 999);
}

TEST_F(PartTest, LoopWithoutFadeIsAPlainLoop) {
    const auto path = write("ramp.wav", 44100, 1, 1000, [](auto f, int) { return rampSample(f); });
    part->setLoopSwitch(true);
    part->setLength(0.1f);    // frames 0..100
    part->setLoopStart(0.5f); // loop from frame 50
    load(path);
    const auto out = render(0, 400);
    // After the first pass the output repeats every 50 frames and climbs one frame per sample in between.
    for (int i = 150; i < 400; ++i) {
        ASSERT_NEAR(out[i][0], out[i - 50][0], 1e-6f) << i;
    }
    int wraps = 0;
    for (int i = 1; i < 400; ++i) {
        const float d = out[i][0] - out[i - 1][0];
        if (d < 0) {
            ++wraps;
            EXPECT_NEAR(out[i][0], rampValue(51), rampValue(1) * 1.01f) << i;
        } else {
            ASSERT_NEAR(d, rampValue(1), 1e-4f) << i;
        }
    }
    EXPECT_EQ(wraps, 7);
    for (const auto& frame : out) {
        ASSERT_EQ(frame[0], frame[1]);
        ASSERT_LE(frame[0], rampValue(101));
    }
}

TEST_F(PartTest, LoopCrossFadeKeepsPower) {
    // A constant file: an equal-power cross-fade of two equal signals rises by up to √2 in the middle and
    // never drops below the signal.
    const auto path = write("dc.wav", 44100, 2, 2000, [](auto, int c) { return c == 0 ? 0.5 : -0.25; });
    part->setLoopSwitch(true);
    part->setLength(0.5f);    // frames 0..1000
    part->setLoopStart(0.5f); // loop 500..1000
    part->setFade(0.5f);      // cross-fade source 250..500
    load(path);
    const auto out = render(0, 3000);
    float lowest = 10.0f, highest = 0.0f;
    for (const auto& frame : out) {
        lowest = std::min(lowest, frame[0]);
        highest = std::max(highest, frame[0]);
        ASSERT_NEAR(frame[1], -0.5f * frame[0], 1e-4f);
    }
    EXPECT_NEAR(lowest, 0.5f, 1e-3f);
    EXPECT_NEAR(highest, 0.5f * std::sqrt(2.0f), 1e-3f);
}

// The heads finish the pass they are in; every wrap after that lands on the new loop start, and the two
// heads stay together: outside the cross-fade each output is the ramp's frame at head A's position.
TEST_F(PartTest, LoopStartChangesAtTheNextWraps) {
    for (float fade : {0.0f, 0.25f}) {
        const auto path = write(fade == 0.0f ? "ramp0.wav" : "ramp1.wav", 44100, 1, 1000,
                                [](auto f, int) { return rampSample(f); });
        part = std::make_unique<DunmarPCMPart>(kRate, 10.0f);
        part->setLoopSwitch(true);
        part->setLength(0.1f);
        part->setLoopStart(0.5f);
        part->setFade(fade);
        load(path);
        render(0, 120); // inside the second pass (frames 50..100)
        part->setLoopStart(0.2f);
        EXPECT_EQ(part->loopStartFrame(), 20);
        const double fadeEnd = part->fadeEndFrame() / 1000.0;
        std::vector<int> landings;
        double previous = part->getVoiceLocation(0);
        for (int i = 0; i < 400; ++i) {
            const double at = part->getVoiceLocation(0);
            if (at < previous) {
                landings.push_back(i);
                EXPECT_NEAR(at * 1000.0, 21.0, 1.01) << "fade " << fade << " sample " << i;
            }
            previous = at;
            float frame[2];
            part->process(0, frame);
            if (!landings.empty() && at <= fadeEnd) {
                ASSERT_NEAR(frame[0], rampValue(std::lround(at * 1000.0)), rampValue(1) * 0.01f)
                    << "fade " << fade << " sample " << i;
            }
        }
        ASSERT_GE(landings.size(), 4u) << fade;
        // The pass in progress ends at frame 100, or with a cross-fade one new fade length later.
        EXPECT_LE(landings[0], fade == 0.0f ? 31 : 39) << fade;
        for (std::size_t k = 1; k < landings.size(); ++k) {
            EXPECT_EQ(landings[k] - landings[k - 1], 80) << fade;
        }
    }
}

TEST_F(PartTest, ChannelsAndReverse) {
    // 5,000 frames: longer than the 40 ms one-shot fade, which would otherwise cover the whole file.
    const auto mono = write("mono.wav", 44100, 1, 5000, [](auto f, int) { return rampSample(f); });
    const auto first = load(mono);
    EXPECT_EQ(first[0], first[1]);
    for (const auto& frame : render(0, 100)) {
        ASSERT_EQ(frame[0], frame[1]);
    }
    part->triggerOff(0);
    part->setDirection(1);
    part->triggerOn(3, 100);
    // Reversed, the file is read from its last frame down.
    const auto out = render(3, 1000);
    EXPECT_NEAR(out[0][0], rampValue(4999), 1e-6f);
    EXPECT_NEAR(out[200][0], rampValue(4799), 1e-6f);
    EXPECT_NEAR(out[1][0] - out[0][0], -rampValue(1), 1e-6f);

    const auto stereo =
        write("stereo.wav", 44100, 2, 5000, [](auto f, int c) { return c == 0 ? rampSample(f) : -0.5; });
    part->setDirection(0);
    const auto frame = load(stereo, 4);
    EXPECT_NEAR(frame[0], 0.0f, 1e-6f);
    EXPECT_NEAR(frame[1], -0.5f, 1e-4f);
    const auto next = render(4, 1)[0];
    EXPECT_NEAR(next[0], rampValue(1), 1e-6f);
    EXPECT_NEAR(next[1], -0.5f, 1e-4f);
}

TEST_F(PartTest, PitchStepsFollowTheFileRateAndTranspose) {
    const auto path = write("half.wav", 22050, 1, 2000, [](auto f, int) { return rampSample(f); });
    EXPECT_EQ(part->currentIncrement(0), 0);
    part->loadSampleAsAsync(path);
    EXPECT_EQ(part->currentIncrement(0), 4096); // the present rate until the file is taken over
    load(path, 0);
    EXPECT_EQ(part->sampleRate(), 22050.0f);
    // Every other voice is in tune at once; the voice that was rendering glides there.
    EXPECT_EQ(part->currentIncrement(7), 2048);
    EXPECT_LT(part->currentIncrement(0), 4096);
    render(0, 2000);
    EXPECT_EQ(part->currentIncrement(0), 2048);
    part->setTransposeImmediately(7, 1200);
    EXPECT_EQ(part->currentIncrement(7), 4096);
    part->setTransposeImmediately(7, -1200);
    EXPECT_EQ(part->currentIncrement(7), 1024);
    part->setTransposeImmediately(200, 1200); // ignored
    part->setSampleRate(22050.0f);
    EXPECT_EQ(part->currentIncrement(0), 4096);
    EXPECT_EQ(part->currentIncrement(7), 2048);
    part->reset();
    EXPECT_FALSE(part->isVoiceActive(0));
}

TEST_F(PartTest, SwitchingFilesStopsVoices) {
    const auto a = write("a.wav", 44100, 1, 500, [](auto f, int) { return rampSample(f); });
    const auto b = write("b.wav", 44100, 1, 700, [](auto f, int) { return rampSample(f); });
    load(a);
    ASSERT_TRUE(part->isVoiceActive(0));
    part->loadSampleAsAsync(a); // same file: nothing changes
    EXPECT_TRUE(part->isVoiceActive(0));
    EXPECT_GE(part->getVoiceLocation(0), 0.0f);
    load(b, 1);
    EXPECT_FALSE(part->isVoiceActive(0));
    EXPECT_EQ(part->frames(), 700);
    part->loadSampleAsAsync("");
    EXPECT_FALSE(part->isReady());
    float out[2] = {1, 1};
    part->process(1, out);
    EXPECT_EQ(out[0], 0.0f);
}

// A voice the part calls silent is one whose next frames are zeros and leave it as it is; a voice that
// sounds, glides toward a new file's rate or waits for a file to be taken over is not silent.
TEST_F(PartTest, SilentVoicesRenderZerosAndStayAsTheyAre) {
    auto expectSilentFrames = [&](int index) {
        const bool active = part->isVoiceActive(index);
        const int increment = part->currentIncrement(index);
        const float location = part->getVoiceLocation(index);
        for (const auto& frame : render(index, 50)) {
            ASSERT_EQ(frame[0], 0.0f);
            ASSERT_EQ(frame[1], 0.0f);
        }
        EXPECT_EQ(part->isVoiceActive(index), active);
        EXPECT_EQ(part->currentIncrement(index), increment);
        EXPECT_EQ(part->getVoiceLocation(index), location);
        EXPECT_TRUE(part->isSilent(index));
    };
    EXPECT_TRUE(part->isSilent(-1));
    EXPECT_TRUE(part->isSilent(1000));
    EXPECT_TRUE(part->isSilent(0)); // no file
    expectSilentFrames(0);

    const auto path = write("half.wav", 22050, 1, 300, [](auto f, int) { return rampSample(f); });
    part->loadSampleAsAsync(path);
    SelvanPCMSample::waitForReaderQueue();
    EXPECT_FALSE(part->isSilent(3)); // the next frame takes the file over
    render(3, 1);
    EXPECT_FALSE(part->isSilent(3)); // glides to the file's rate
    EXPECT_TRUE(part->isSilent(5));
    expectSilentFrames(5);
    render(3, 2000);
    EXPECT_TRUE(part->isSilent(3));

    part->triggerOn(5, 100);
    EXPECT_FALSE(part->isSilent(5));
    int frames = 0;
    while (!part->isSilent(5) && frames < 2000) {
        render(5, 1);
        ++frames;
    }
    EXPECT_FALSE(part->isVoiceActive(5)); // the one-shot has ended
    EXPECT_NEAR(frames, 600, 3);          // 300 frames at half the rate
    expectSilentFrames(5);

    part->setMute(1);
    part->triggerOn(6, 100);
    expectSilentFrames(6);
}

// Rendering spans of frames gives what as many single frames give, bit for bit: one-shot to its end,
// loops with and without cross-fade, reverse, a glide toward a new file's rate and a voice retriggered
// and transposed between spans.
TEST_F(PartTest, SpansRenderWhatSingleFramesRender) {
    struct Case {
        const char* name;
        bool loop;
        float fade;
        int direction;
        int fileRate;
    };
    const Case cases[] = {{"one-shot", false, 0.0f, 0, 44100},
                          {"loop", true, 0.0f, 0, 44100},
                          {"loop cross-fade", true, 0.3f, 0, 48000},
                          {"reverse loop", true, 0.2f, 1, 44100},
                          {"reverse one-shot gliding", false, 0.0f, 1, 22050}};
    int fileNumber = 0;
    for (const Case& c : cases) {
        const auto path =
            write("span" + std::to_string(fileNumber++) + ".wav", c.fileRate, 2, 1500,
                  [](auto f, int ch) { return ch == 0 ? rampSample(f) : std::sin(0.05 * f) * 0.4; });
        std::array<std::unique_ptr<DunmarPCMPart>, 2> parts{std::make_unique<DunmarPCMPart>(kRate, 10.0f),
                                                            std::make_unique<DunmarPCMPart>(kRate, 10.0f)};
        for (auto& p : parts) {
            p->setLoopSwitch(c.loop);
            p->setLength(0.6f);
            p->setLoopStart(0.4f);
            p->setFade(c.fade);
            p->setDirection(c.direction);
            p->loadSampleAsAsync(path);
        }
        SelvanPCMSample::waitForReaderQueue();
        std::vector<float> single, spans;
        const int sizes[] = {1, 7, 256, 100, 33, 500};
        int size = 0;
        for (int round = 0; round < 12; ++round) {
            const int frames = sizes[round % 6];
            for (int i = 0; i < frames; ++i) {
                float out[2];
                parts[0]->process(2, out);
                single.push_back(out[0]);
                single.push_back(out[1]);
            }
            std::vector<float> left(frames), right(frames);
            parts[1]->process(2, left.data(), right.data(), frames);
            for (int i = 0; i < frames; ++i) {
                spans.push_back(left[i]);
                spans.push_back(right[i]);
            }
            size += frames;
            if (round == 5) {
                for (auto& p : parts) {
                    p->setTransposeImmediately(2, 700);
                    p->retrigger(2, 90);
                }
            }
            ASSERT_EQ(parts[0]->getVoiceLocation(2), parts[1]->getVoiceLocation(2)) << c.name;
            ASSERT_EQ(parts[0]->currentIncrement(2), parts[1]->currentIncrement(2)) << c.name;
        }
        ASSERT_EQ(single.size(), spans.size());
        for (std::size_t i = 0; i < single.size(); ++i) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(single[i]), std::bit_cast<std::uint32_t>(spans[i]))
                << c.name << " sample " << i / 2 << " channel " << i % 2;
        }
        EXPECT_GT(size, 1500) << c.name;
        const auto sounding = std::count_if(single.begin(), single.end(), [](float v) { return v != 0.0f; });
        EXPECT_GT(sounding, 1000) << c.name;
    }
}

} // namespace
