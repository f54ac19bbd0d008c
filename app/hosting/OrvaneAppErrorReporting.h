// The app's end of internal error reports: the first report of each kind in a run goes to the hosted
// backend as (name, code, info, version); the codes are fixed per kind. Kinds outside the app's table
// are not sent.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/container/OrvaneInternalErrorCode.h"

namespace vesk::morv {

class OrvaneAppErrorReporting {
public:
    // Receives one report: kind name, its code, info ("" when none), the app's version ("" when none).
    using Sender =
        std::function<void(const std::string&, std::int32_t, const std::string&, const std::string&)>;

    static constexpr std::int32_t kKindCount = 15;

    // The code sent for a kind; none for a kind outside the table.
    static std::optional<std::int32_t> codeForKind(OrvaneInternalErrorCode kind);

    // Makes `sender` the receiver of OrvaneErrorReporter's first reports (the backend client installs
    // it at start-up); an empty sender stops forwarding.
    static void install(Sender sender);
};

} // namespace vesk::morv
