#include "app/sharing/service/SharingServiceScreens.h"

#include "app/sharing/service/VQSoundCloudAPI.h"

#include "platform/ui/ScreenCapture.h"

namespace vesk::bramel {

namespace {
// An address of the reserved example domain: the picture shows where the real one would be.
constexpr const char* kPictureAddress =
    "https://service.example/connect?client_id=orvane&redirect_uri=http%3A%2F%2F127.0.0.1%3A53682%2Fcallback"
    "&response_type=code&state=Xq3&code_challenge=E9Mel&code_challenge_method=S256";
} // namespace

void registerSharingServiceScreenshots(orvane::platform::ui::ScreenRegistry& registry) {
    registry.add({"sharing-sign-in", [](const orvane::platform::ui::ScreenEnvironment&) {
                      return VQSoundCloudAPI::makeLoginSheet(kPictureAddress);
                  }});
}

} // namespace vesk::bramel
