// Shared fixture of the container tests: a temporary container root and a recorder of the error reports
// forwarded by OrvaneErrorReporter (acting as the app's build).
#pragma once

#include "core/container/OrvaneErrorReporter.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

// Captures what the shared error reporter forwards, so that a test can compare codes and details;
// the recorder installs itself on construction and must outlive the calls it observes.
struct ForwardedReport {
    OrvaneInternalErrorCode code;
    std::string name;
    std::optional<std::string> info;
};

class ReportRecorder {
public:
    ReportRecorder() {
        // The reporter is shared by all tests and forwards a repeated code once, so codes left
        // from an earlier test would hide new ones.
        OrvaneErrorReporter::sharedInstance().setReportedErrors({});
        OrvaneErrorReporter::setForwarder([this](OrvaneInternalErrorCode code, std::string_view name,
                                                 const std::optional<std::string>& info,
                                                 const std::optional<std::string>&) {
            std::lock_guard lock(mutex);
            reports.push_back({code, std::string(name), info});
        });
    }
    ~ReportRecorder() {
        // The forwarder captures this, so it has to be removed before the members it writes to are
        // destroyed.
        OrvaneErrorReporter::setForwarder({});
        OrvaneErrorReporter::sharedInstance().setReportedErrors({});
    }
    std::vector<OrvaneInternalErrorCode> codes() {
        // Copies under the lock that the forwarder also takes.
        std::lock_guard lock(mutex);
        std::vector<OrvaneInternalErrorCode> out;
        for (const auto& r : reports) {
            out.push_back(r.code);
        }
        return out;
    }

    std::mutex mutex;
    std::vector<ForwardedReport> reports;
};
