/*
 * Keeps the audio unit in step with the audio session, the app's move between foreground and
 * background, and the routing connection. Notifications from the session's center drive the
 * handlers, which stop, restart or resize the unit behind io_; while io_ is null they leave the
 * audio alone. The buffer size comes from the user settings and is validated, and stored back if
 * it had to change. Connection state is cached in connected_ and iaaConnected_, so that work is
 * done only on a change, and backgroundAudioRunnable() combines the cached flags with the
 * controller's live state.
 */
#include "app/engine/BramelAudioSession.h"

#include "app/engine/IPhoneAudioIO.h"
#include "platform/audio/AudioSession.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace vesk::bramel {

using orvane::platform::audio::AudioSession;
using orvane::platform::foundation::Notification;

// False until the port holds a unit; after that the unit itself is asked each time.
bool BramelRoutingController::interAppAudioConnected() const {
    return port_.unit != nullptr && port_.unit->isInterAppConnected();
}

BramelAudioSession::BramelAudioSession(AudioSession& session,
                                       orvane::platform::foundation::UserDefaults& settings,
                                       bool inForeground)
    : inForeground_(inForeground), session_(session), settings_(settings) {
    auto& center = session_.notificationCenter();
    // The two session observers are limited to notifications from session_, while the two
    // application observers below take them from any sender.
    observers_[0] = center.addObserver(
        AudioSession::kInterruptionNotification, [this](const Notification& n) { sessionDidInterrupt(n); },
        &session_);
    observers_[1] = center.addObserver(
        AudioSession::kRouteChangeNotification, [this](const Notification& n) { sessionRouteDidChange(n); },
        &session_);
    observers_[2] = center.addObserver(kApplicationDidEnterBackgroundNotification,
                                       [this](const Notification&) { appHasGoneInBackground(); });
    observers_[3] = center.addObserver(kApplicationWillEnterForegroundNotification,
                                       [this](const Notification&) { appHasGoneForeground(); });
}

BramelAudioSession::~BramelAudioSession() {
    // The handlers capture this, so they must be gone before the object is.
    for (auto token : observers_) {
        session_.notificationCenter().removeObserver(token);
    }
}

// Zero asks for the device's default. A listed power of two is clamped to the allowed range, and
// anything else, such as 300, becomes kFallbackBufferSize.
std::uint32_t BramelAudioSession::validateBufferSize(std::uint32_t frames) {
    switch (frames) {
    case 0:
        return defaultAudioBufferSizeByDevice();
    case 32:
    case 64:
    case 128:
    case 256:
    case 512:
    case 1024:
        return std::clamp(frames, kMinBufferSize, kMaxBufferSize);
    default:
        return kFallbackBufferSize;
    }
}

std::uint32_t BramelAudioSession::defaultAudioBufferSize() {
    // A missing key is told apart from a stored 0, though both lead to the device's default.
    const bool present = settings_.objectForKey(kAudioLatencySetting).has_value();
    const std::int64_t stored =
        present ? settings_.integerForKey(kAudioLatencySetting) : defaultAudioBufferSizeByDevice();
    // Values outside 32 bits are no valid size either: they take the fallback, not a wrapped value.
    const std::uint32_t asked = stored >= 0 && stored <= static_cast<std::int64_t>(UINT32_MAX)
                                    ? static_cast<std::uint32_t>(stored)
                                    : 1;
    // A stored -5 arrives here as 1, which is no listed size, and so gives the fallback.
    const std::uint32_t frames = validateBufferSize(asked);
    // Writes back only when the key was missing or its value was corrected, so a valid setting
    // causes no store.
    if (!present || static_cast<std::int64_t>(frames) != stored) {
        settings_.setInteger(kAudioLatencySetting, frames);
        settings_.synchronize();
    }
    return frames;
}

// A setting that was never stored counts as off.
bool BramelAudioSession::isRunInBacground() {
    return settings_.objectForKey(kBackgroundAudioSetting).has_value() &&
           settings_.boolForKey(kBackgroundAudioSetting);
}

void BramelAudioSession::setActive(bool active) {
    session_.setActive(active);
}

void BramelAudioSession::appHasGoneInBackground() {
    inForeground_ = false;
    runBackground_ = isRunInBacground();
}

void BramelAudioSession::appHasGoneForeground() {
    inForeground_ = true;
    // The setting is read again here because it is cached only at these two transitions.
    runBackground_ = isRunInBacground();
    reapplyBufferSize_();
}

void BramelAudioSession::reapplyBufferSize_() {
    if (io_ == nullptr) {
        return;
    }
    const std::uint32_t frames = defaultAudioBufferSize();
    // With the size unchanged the unit keeps running and only its latency is refreshed.
    if (frames == io_->GetBufferSize()) {
        io_->UpdateLatencyFromSession();
        return;
    }
    // A running unit is stopped and deactivated before its size changes, then brought back; an
    // idle one stays idle.
    if (io_->isRunning()) {
        io_->stop();
        io_->deactivate();
        io_->SetBufferSize(frames);
        io_->ApplyBufferSize();
        io_->activate();
        io_->start();
    } else {
        io_->SetBufferSize(frames);
        io_->ApplyBufferSize();
    }
}

void BramelAudioSession::sessionDidInterrupt(const Notification& notification) {
    const int* type = notification.value<int>(AudioSession::kInterruptionTypeKey);
    if (type == nullptr || io_ == nullptr) {
        return;
    }
    if (*type == AudioSession::kInterruptionBegan) {
        // The interrupted mark is set only if the unit was running, so the end of an interruption
        // never starts a unit that was idle before it.
        if (io_->isRunning()) {
            io_->stop();
            io_->setInterrupted(true);
        }
    } else if (*type == AudioSession::kInterruptionEnded && io_->interrupted()) {
        // The session category is restored before the unit is activated and started again.
        io_->setInterrupted(false);
        io_->ResumeSessionCategory();
        io_->activate();
        io_->start();
    }
}

void BramelAudioSession::sessionRouteDidChange(const Notification&) {
    if (io_ == nullptr) {
        return;
    }
    io_->ResumeSessionCategory();
    io_->ApplyBufferSize();
}

bool BramelAudioSession::backgroundAudioRunnable() const {
    // Any one of three grounds is enough: the cached background setting, a connected routing
    // controller whose app is running, or the cached inter-app connection.
    const bool routed = routingController_ != nullptr && routingController_->connected() &&
                        routingController_->appIsRunning();
    return runBackground_ || routed || iaaConnected_;
}

std::string BramelAudioSession::retrieveRoutingAPIKey() {
    return settings_.stringForKey(kRoutingApiKeySetting).value_or("");
}

void BramelAudioSession::setupRoutingClient(orvane::platform::audio::AudioDevice* unit) {
    au_ = unit;
    routingController_ = std::make_unique<BramelRoutingController>(retrieveRoutingAPIKey());
    auWrapper_ = std::make_unique<BramelRoutingSenderPort>(
        BramelRoutingSenderPort{kSenderPortName, kSenderPortTitle, kRoutingComponentType,
                                retrieveAUComponentSubType(), kRoutingComponentManufacturer, unit});
    // The controller and port must be in place before the check below, which reports no connection
    // while routingController_ is null.
    routingController_->addSenderPort(*auWrapper_);
    checkIAAConnection();
}

void BramelAudioSession::routingConnectionChanged() {
    const bool now = routingController_ != nullptr && routingController_->connected();
    // Repeated calls with the same state leave the unit alone.
    if (now != connected_) {
        connected_ = now;
        if (io_ != nullptr) {
            if (now && !io_->isRunning()) {
                io_->start();
                io_->activate();
            } else if (!now && !inForeground_ && io_->isRunning()) {
                io_->stop();
                io_->deactivate();
            }
        }
    }
    // Runs even when connected_ did not change, since the inter-app state can change on its own.
    checkIAAConnection();
}

bool BramelAudioSession::isIAAConnected() const {
    return routingController_ != nullptr && routingController_->interAppAudioConnected();
}

void BramelAudioSession::checkIAAConnection() {
    const bool now = isIAAConnected();
    if (now != iaaConnected_) {
        // Stored before posting, so an observer that calls backgroundAudioRunnable() from the
        // notification sees the new state.
        iaaConnected_ = now;
        notifyIAAConnectionChanged();
    }
}

void BramelAudioSession::notifyIAAConnectionChanged() {
    session_.notificationCenter().post(BramelEventIAAConnectionChanged);
}

} // namespace vesk::bramel
