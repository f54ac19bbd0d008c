/*
 * Turns an internal error kind into a fixed number and passes the report to the installed sender.
 * install wraps the sender in a closure and registers that with OrvaneErrorReporter, so a
 * forwarded report goes through codeForKind before it reaches the sender.
 */
#include "app/hosting/OrvaneAppErrorReporting.h"

#include <array>

#include "core/container/OrvaneErrorReporter.h"

namespace vesk::morv {

namespace {

// Indexed by the numeric value of the kind, so the order must follow the enum: kind 2 gives
// -194016848.
constexpr std::array<std::int32_t, OrvaneAppErrorReporting::kKindCount> kCodes = {
    -812785394,  577312007, -194016848, 965112308,   -1992548168, -890475520,  -750845384, 1240640931,
    -1766348771, 39190966,  -62250762,  -1716114611, 1328473353,  -1303957623, 92044217,
};

} // namespace

std::optional<std::int32_t> OrvaneAppErrorReporting::codeForKind(OrvaneInternalErrorCode kind) {
    const auto index = static_cast<std::int32_t>(kind);
    // Tested while still signed; a cast to size_t first would turn -1 into a huge index.
    if (index < 0 || index >= kKindCount) {
        return std::nullopt;
    }
    return kCodes[static_cast<std::size_t>(index)];
}

void OrvaneAppErrorReporting::install(Sender sender) {
    if (!sender) {
        OrvaneErrorReporter::setForwarder({});
        return;
    }
    OrvaneErrorReporter::setForwarder([sender = std::move(sender)](
                                          OrvaneInternalErrorCode kind, std::string_view name,
                                          const std::optional<std::string>& info,
                                          const std::optional<std::string>& version) {
        if (const auto code = codeForKind(kind)) {
            sender(std::string(name), *code, info.value_or(std::string()), version.value_or(std::string()));
        }
    });
}

} // namespace vesk::morv
