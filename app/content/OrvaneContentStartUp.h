// The program's content set-up at start: the backend client bound as the hosted services (off while
// its settings are empty), the shared package store created, and the package downloads asked for on
// the command line started, with one line on the console as each one ends.
#pragma once

#include "app/content/OrvaneBackendServices.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvane::platform::foundation {
class UserDefaults;
}

namespace vesk::morv {

class OrvaneContentStartUp {
public:
    explicit OrvaneContentStartUp(orvane::platform::foundation::UserDefaults& defaults);
    ~OrvaneContentStartUp();
    OrvaneContentStartUp(const OrvaneContentStartUp&) = delete;
    OrvaneContentStartUp& operator=(const OrvaneContentStartUp&) = delete;

    // Handed to the app delegate before start-up.
    AppHostedServices& services() { return services_; }
    // After start-up: creates the package store and starts the downloads of `packages` (titles).
    void start(const std::vector<std::string>& packages);
    // Once the instruments play: the audio set-up for the backend.
    void reportAudioSetUp(std::int32_t bufferFrames, std::int64_t voices) {
        services_.reportAudioSetUp(bufferFrames, voices);
    }
    // Downloads started here that have not ended yet.
    int pendingDownloads() const { return pending_; }

private:
    OrvaneBackendServices services_;
    std::vector<std::uint64_t> observers_;
    int pending_ = 0;
};

} // namespace vesk::morv
