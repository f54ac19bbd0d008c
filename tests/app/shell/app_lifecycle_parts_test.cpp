// The life-cycle policy on the real audio output (over the offline device) and the real MIDI
// connection manager (over the loopback MIDI system): going to the background stops the output and
// announces the MIDI-CI identity as invalid, unless "background_audio" lets audio keep running.
#include "app/engine/IPhoneAudioIO.h"
#include "app/shell/AppPartBindings.h"
#include "app/shell/OrvaneAppDelegate.h"
#include "core/plugin/OrvaneSharedVoiceCounter.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/OfflineAudioDevice.h"
#include "tests/app/hosting/AppFileTestSupport.h"
#include "tests/app/midi/MidiClientFixture.h"

#include <gtest/gtest.h>

#include <optional>

using orvane::platform::audio::AudioSession;
using orvane::platform::audio::OfflineAudioDevice;
using vesk::morv::OrvaneAppDelegate;

namespace {

constexpr std::uint8_t kInvalidateMuid = 0x7E;

class LifecyclePartsTest : public MidiClientFixture {
protected:
    // Start-up writes the app-group version: into this program's own folders, the ones every other
    // suite of the program uses too.
    static void SetUpTestSuite() { orvane::testsupport::appRoots(); }
    void SetUp() override {
        services.AddDestination(
            "Initiator", "Host", [this](const auto& sent) { heard.push_back(sent.bytes); }, false);
        makeClient();
        client->StartMidiCi();
        session.emplace(std::make_unique<OfflineAudioDevice>(OfflineAudioDevice::Mode::OnDemand, 44100.0),
                        notifications);
        io.emplace(44100.0f, *session, defaults);
        audioPart.emplace(*io);
        midiPart.emplace(*client);
        delegate.emplace(defaults, OrvaneAppDelegate::Folders{directory / "docs", directory / "none"});
        delegate->setNotificationCenter(notifications);
        delegate->parts().audio = &*audioPart;
        delegate->parts().midi = &*midiPart;
        ASSERT_TRUE(delegate->didFinishLaunching({}));
        ASSERT_TRUE(io->isRunning());
        heard.clear();
    }
    void TearDown() override {
        vesk::bramel::plugin::OrvaneSharedVoiceCounter::SetMaxVoice(
            vesk::bramel::plugin::OrvaneSharedVoiceCounter::kDefaultMaxVoice);
    }

    bool invalidateSent() const {
        for (const auto& bytes : heard) {
            if (bytes.size() > 4 && bytes[4] == kInvalidateMuid) {
                return true;
            }
        }
        return false;
    }

    std::vector<Bytes> heard;
    std::optional<AudioSession> session;
    std::optional<vesk::morv::IPhoneAudioIO> io;
    std::optional<vesk::morv::AudioOutputPart> audioPart;
    std::optional<vesk::morv::MidiConnectionsPart> midiPart;
    std::optional<OrvaneAppDelegate> delegate;
};

TEST_F(LifecyclePartsTest, BackgroundAudioOffStopsOutputAndInvalidatesMuid) {
    delegate->didEnterBackground();
    EXPECT_FALSE(io->isRunning());
    EXPECT_TRUE(invalidateSent());

    delegate->willEnterForeground();
    EXPECT_TRUE(io->isRunning());
}

TEST_F(LifecyclePartsTest, BackgroundAudioOnKeepsEverythingRunning) {
    defaults.setBool("background_audio", true); // set after start-up: the policy reads it as it is now
    delegate->didEnterBackground();
    EXPECT_TRUE(io->isRunning());
    EXPECT_FALSE(invalidateSent());
    EXPECT_TRUE(client->MidiCiStarted());
}

} // namespace
