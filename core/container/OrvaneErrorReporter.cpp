/*
 * Turns an internal failure code into at most one call of the installed forwarder per run. A
 * report copies the forwarder, asks whether the code was seen before, and only then looks up the
 * name and version to pass on. The forwarder and the list of seen codes live in the one shared
 * instance and are guarded by its mutex, which is released before the forwarder runs.
 */
#include "core/container/OrvaneErrorReporter.h"

#include "platform/foundation/Bundle.h"

#include <algorithm>
#include <array>

namespace {

// Indexed by the numeric value of the code, so the order must follow the enum. A missing entry at
// the end would still compile and leave that code with an empty name.
constexpr std::array<std::string_view, kOrvaneInternalErrorCodeCount> kReportNames = {
    "test.test",
    "app_group.not_accessible",
    "app_group.directory_creation_failed",
    "app_group.resource_file_size_attr_failed",
    "app_group.resource_file_size_attr_throw",
    "app_group.resource_copy_failed",
    "app_group.resource_copy_throw",
    "app_group.resource_move_failed",
    "app_group.resource_move_throw",
    "app_group.resource_remove_failed",
    "app_group.resource_remove_throw",
    "app_group.resource_backup_attr_file_not_found",
    "app_group.resource_backup_attr_failed",
    "app_group.resource_backup_attr_throw",
    "app_group_resource_invalid_expansion_directory",
    "pcm.invalid_zone_record",
    "pcm_stream.file_slots_exhausted",
};

constexpr const char* kVersionKey = "CFBundleShortVersionString";

} // namespace

std::string_view OrvaneInternalErrorCodeReportName(OrvaneInternalErrorCode code) {
    const auto index = static_cast<std::int32_t>(code);
    // The enum has a fixed underlying type, so a cast can yield values outside the table; both
    // ends are checked before indexing.
    if (index < 0 || index >= kOrvaneInternalErrorCodeCount) {
        return {};
    }
    return kReportNames[static_cast<std::size_t>(index)];
}

OrvaneErrorReporter& OrvaneErrorReporter::sharedInstance() {
    // A function-local static is made exactly once, even when two threads ask first together.
    static OrvaneErrorReporter instance;
    return instance;
}

void OrvaneErrorReporter::setForwarder(Forwarder forwarder) {
    OrvaneErrorReporter& shared = sharedInstance();
    std::lock_guard lock(shared.mutex_);
    shared.forwarder_ = std::move(forwarder);
}

void OrvaneErrorReporter::reportError(OrvaneInternalErrorCode code, const std::optional<std::string>& info) {
    OrvaneErrorReporter& shared = sharedInstance();
    Forwarder forwarder;
    {
        // The lock covers just the copy. isAlreadyReported takes the same non-recursive mutex, so
        // holding it further would deadlock, as would a forwarder that reports an error itself.
        std::lock_guard lock(shared.mutex_);
        forwarder = shared.forwarder_;
    }
    // The forwarder is tested first so that a code reported while none is installed isn't recorded
    // and can still be sent later.
    if (!forwarder || shared.isAlreadyReported(code)) {
        return;
    }
    forwarder(code, OrvaneInternalErrorCodeReportName(code), info, versionString());
}

std::optional<std::string> OrvaneErrorReporter::versionString() {
    auto value = orvane::platform::foundation::Bundle::infoDictionaryValue(kVersionKey);
    // A missing key and a value that isn't a string both end as no version.
    if (const auto* s = value ? value->getIf<std::string>() : nullptr) {
        return *s;
    }
    return std::nullopt;
}

bool OrvaneErrorReporter::isAlreadyReported(OrvaneInternalErrorCode code) {
    std::lock_guard lock(mutex_);
    if (std::find(reportedErrors_.begin(), reportedErrors_.end(), code) != reportedErrors_.end()) {
        return true;
    }
    reportedErrors_.push_back(code);
    return false;
}

std::vector<OrvaneInternalErrorCode> OrvaneErrorReporter::reportedErrors() const {
    std::lock_guard lock(mutex_);
    return reportedErrors_;
}

// Replaces the whole list: a code left out can be forwarded again, and an empty list re-arms them
// all.
void OrvaneErrorReporter::setReportedErrors(const std::vector<OrvaneInternalErrorCode>& errors) {
    std::lock_guard lock(mutex_);
    reportedErrors_ = errors;
}
