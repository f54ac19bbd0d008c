/*
 * Passes the first failed settings write from whichever thread hit it to an alert on the main
 * queue. The failure and the window can come in either order: report() stores the message,
 * setPresenter() stores the window, and each then posts showPending_(), which acts only once both
 * are there. One mutex guards the shared state.
 */
#include "app/mainwindow/SettingsWriteAlert.h"

#include "app/mainwindow/BramelMainViewController.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"

#include <cstdio>
#include <mutex>
#include <optional>

namespace vesk::bramel {

namespace {

// The presenter is held weakly, so a waiting message does not keep the window alive.
struct State {
    std::mutex mutex;
    bool reported = false;
    std::optional<std::string> pending; // the message not shown yet
    std::weak_ptr<BramelMainViewController> presenter;
};

State& state() {
    static State* const s = new State; // never destroyed: writes may fail while the process ends
    return *s;
}

} // namespace

std::string SettingsWriteAlert::messageFor(const std::filesystem::path& file, const std::error_code& error) {
    return "The settings file \"" + file.string() + "\" cannot be written (" + error.message() +
           "). Settings changed while the program runs are lost when it ends.";
}

void SettingsWriteAlert::install() {
    orvane::platform::foundation::UserDefaults::setWriteFailureHandler(
        [](const std::string&, const std::filesystem::path& file, const std::error_code& error) {
            report(file, error);
        });
}

void SettingsWriteAlert::report(const std::filesystem::path& file, const std::error_code& error) {
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        // This flag is never cleared, so a second failure leaves the first message in place.
        if (s.reported)
            return;
        s.reported = true;
        s.pending = messageFor(file, error);
        std::fprintf(stderr, "orvane: %s\n", s.pending->c_str());
    }
    orvane::platform::dispatch::DispatchQueue::main().async([] { showPending_(); });
}

void SettingsWriteAlert::setPresenter(std::weak_ptr<BramelMainViewController> main) {
    {
        std::lock_guard lock(state().mutex);
        state().presenter = std::move(main);
    }
    orvane::platform::dispatch::DispatchQueue::main().async([] { showPending_(); });
}

void SettingsWriteAlert::showPending_() {
    State& s = state();
    std::shared_ptr<BramelMainViewController> main;
    std::string message;
    {
        std::lock_guard lock(s.mutex);
        main = s.presenter.lock();
        if (!main || !s.pending)
            return;
        message = std::move(*s.pending);
        // Emptied under the lock, so when both posts run, the second finds nothing to show.
        s.pending.reset();
    }
    // Called with the lock released, so a settings write that fails while the alert goes up can
    // enter report() without deadlock.
    main->presentErrorAlert(kTitle, message);
}

} // namespace vesk::bramel
