// The process-wide reporter of internal failures. In the extension a report ends here; in the app the
// first report of each code in a run is handed to the installed forwarder (the hosted-backend client)
// with the code's report name, the info text and the bundle's version string, and later reports of that
// code are dropped. Safe to use from any thread.
#pragma once

#include "core/container/OrvaneInternalErrorCode.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class OrvaneErrorReporter {
public:
    // Receives a first report: code, report name, info text (or none), version string (or none).
    using Forwarder =
        std::function<void(OrvaneInternalErrorCode, std::string_view, const std::optional<std::string>&,
                           const std::optional<std::string>&)>;

    static OrvaneErrorReporter& sharedInstance();

    static void reportError(OrvaneInternalErrorCode code) { reportError(code, std::nullopt); }
    static void reportError(OrvaneInternalErrorCode code, const std::optional<std::string>& info);
    // "CFBundleShortVersionString" of the main bundle's information dictionary.
    static std::optional<std::string> versionString();

    // The app's build installs its forwarder at start-up; without one (the extension's build) reports do
    // nothing at all. An empty function returns to the extension's behaviour.
    static void setForwarder(Forwarder forwarder);

    // True when the code was reported before; otherwise records it and answers false, in one step.
    bool isAlreadyReported(OrvaneInternalErrorCode code);
    std::vector<OrvaneInternalErrorCode> reportedErrors() const;
    void setReportedErrors(const std::vector<OrvaneInternalErrorCode>& errors);

private:
    OrvaneErrorReporter() = default;

    mutable std::mutex mutex_;
    std::vector<OrvaneInternalErrorCode> reportedErrors_;
    Forwarder forwarder_;
};
