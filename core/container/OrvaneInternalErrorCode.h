// The fixed codes under which failures the user can't act on are reported to OrvaneErrorReporter, with
// the report name the app sends for each.
#pragma once

#include <cstdint>
#include <string_view>

enum class OrvaneInternalErrorCode : std::int32_t {
    Test = 0,
    AppGroupNotAccessible = 1,
    AppGroupDirectoryCreationFailed = 2,
    AppGroupResourceFileSizeAttrFailed = 3,
    AppGroupResourceFileSizeAttrThrow = 4,
    AppGroupResourceCopyFailed = 5,
    AppGroupResourceCopyThrow = 6,
    AppGroupResourceMoveFailed = 7,
    AppGroupResourceMoveThrow = 8,
    AppGroupResourceRemoveFailed = 9,
    AppGroupResourceRemoveThrow = 10,
    AppGroupResourceBackupAttrFileNotFound = 11,
    AppGroupResourceBackupAttrFailed = 12,
    AppGroupResourceBackupAttrThrow = 13,
    AppGroupResourceInvalidExpansionDirectory = 14,
    // A sound-data package holds zone records outside its sample data (they play silence).
    PcmInvalidZoneRecord = 15,
    // All file slots of the streaming engine hold other files: a further data file can't stream.
    PcmStreamFileSlotsExhausted = 16,
};

inline constexpr std::int32_t kOrvaneInternalErrorCodeCount = 17;

// The report name of a code ("app_group.resource_copy_failed"); empty for a value outside the table.
std::string_view OrvaneInternalErrorCodeReportName(OrvaneInternalErrorCode code);
