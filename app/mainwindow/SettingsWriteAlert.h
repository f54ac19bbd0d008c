// Tells the user once per run that the settings cannot be saved (a directory in the settings file's place,
// a read-only folder, a full disk): the first failed write of any settings store goes to stderr and, once
// the main window is there, into an alert over it. Later failures say nothing more.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace vesk::bramel {

class BramelMainViewController;

class SettingsWriteAlert {
public:
    static constexpr const char* kTitle = "Settings Cannot Be Saved";

    // Installs the handler of failed settings writes; call before the first store is written.
    static void install();
    // The window the alert is shown over; a failure before this shows as soon as it is set.
    static void setPresenter(std::weak_ptr<BramelMainViewController> main);
    // The alert's text for a failed write of `file`.
    static std::string messageFor(const std::filesystem::path& file, const std::error_code& error);
    // Any thread: reports a failed write (the handler install() sets up).
    static void report(const std::filesystem::path& file, const std::error_code& error);

private:
    static void showPending_();
};

} // namespace vesk::bramel
