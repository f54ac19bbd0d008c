// Takes that never reached the take editor's Save or Back: those an earlier run left in its take folder
// when it ended in the middle (a crash, a kill) are offered back at the next start, their headers mended,
// and kept in Documents, where My Recordings lists them; those this run leaves unsaved are kept there when
// it ends.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane::platform::ui {
class AlertController;
class ViewController;
} // namespace orvane::platform::ui

namespace vesk::bramel {

class InterruptedRecordings {
public:
    static constexpr const char* kAlertTitle = "Interrupted Recording";
    static constexpr const char* kKeepTitle = "Keep";
    static constexpr const char* kDeleteTitle = "Delete";

    // The takes earlier runs left, their headers mended and adopted into this run's take folder, oldest
    // first. Takes without a frame are deleted; a file that is no take (or no take that can be played)
    // stays where it is, and the console says so.
    static std::vector<std::filesystem::path> recover();
    // Moves `take` into `documents` as "Recording at <its last write time>.wav" under a free name; the new
    // path, or empty when it could not be moved (with the system's reason in `why` when given).
    static std::filesystem::path keep(const std::filesystem::path& take,
                                      const std::filesystem::path& documents, int* why = nullptr);
    // "A recording was interrupted ..." for one take, "N recordings were interrupted ..." for more.
    static std::string message(std::size_t takes);
    // What the user is told when `notKept` of `takes` could not be kept, `why` as the system said it.
    static std::string notKeptMessage(std::size_t notKept, std::size_t takes, int why);
    // The alert that offers `takes`: Keep moves them into `documents` on a worker, Delete deletes them.
    // When some could not be kept, `tell` is handed what to say, on the main thread.
    static std::shared_ptr<orvane::platform::ui::AlertController>
    makeAlert(std::vector<std::filesystem::path> takes, std::filesystem::path documents,
              std::function<void(const std::string& message)> tell = {});
};

// At the start of the app with a window: offers the recovered takes with the alert on `presenter`, and
// has the takes this run leaves unsaved kept in Documents when it ends.
void OfferInterruptedRecordings(orvane::platform::ui::ViewController& presenter);

} // namespace vesk::bramel
