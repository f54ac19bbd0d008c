/*
 * Saves takes that an earlier run, or this one, ended without saving. OfferInterruptedRecordings
 * first installs a keeper for the takes this run leaves behind, then has recover() sort the
 * left-overs into those to delete, those to leave and those to offer. The alert either deletes the
 * offered takes or moves them, on a background worker, through keep(), which the keeper uses as
 * well. Failures travel as errno values, which reason() turns into text for the console and for
 * the closing alert.
 */
#include "app/recording/InterruptedRecordings.h"

#include "app/engine/AudioRecorderFileWriter.h"
#include "app/engine/RecordingTakeFolder.h"
#include "app/recording/BramelPostRecViewController.h"
#include "app/recording/RecordingServices.h"
#include "platform/dispatch/BackgroundWork.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/AlertController.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <system_error>

namespace vesk::bramel {

namespace fs = std::filesystem;
namespace ui = orvane::platform::ui;
using orvane::platform::dispatch::BackgroundWork;
using orvane::platform::dispatch::DispatchQueue;
using vesk::morv::AudioRecorderFileWriter;
using vesk::morv::RecordingTakeFolder;

namespace {

// The take's frames once its header is right; nothing (said on the console) when it is no take that
// can be played.
std::optional<std::uint64_t> mended(const fs::path& take, const char* what) {
    // No value and zero mean different things to the callers: without a value the file is left
    // alone, while zero frames means a sound but empty take, which is deleted.
    std::string error;
    const auto frames = AudioRecorderFileWriter::mendTake(take, error);
    if (!frames)
        std::fprintf(stderr, "orvane: the %s %s %s; it stays where it is\n", what, take.c_str(),
                     error.c_str());
    return frames;
}

void say(const char* what, const fs::path& kept) {
    std::printf("orvane: %s is kept in My Recordings as \"%s\"\n", what, kept.filename().c_str());
    std::fflush(stdout);
}

// Takes an errno value; 0 stands for a failed move that gave no code. An exhausted quota reads the
// same as a full disk.
std::string reason(int why) {
    if (why == ENOSPC || why == EDQUOT)
        return "the disk is full";
    if (why == 0)
        return "the file could not be moved";
    return std::generic_category().message(why);
}

// The moves of Keep: off the main thread, as there may be thousands. Waited for when the app quits; a
// quit in the middle leaves the rest to the keeping at the end of the run.
BackgroundWork& keeping() {
    // Allocated once, on first use, and never deleted, so no destructor runs for it while the
    // process's statics are torn down.
    static auto* const work = new BackgroundWork;
    return *work;
}

} // namespace

std::vector<fs::path> InterruptedRecordings::recover() {
    // Takes that mended() has already reported with their reason; the loop below skips them so
    // that none is reported twice.
    std::set<fs::path> refused;
    std::vector<fs::path> leftBehind;
    const auto check = [&refused](const fs::path& take) {
        const auto frames = mended(take, "left-over take");
        if (!frames) {
            refused.insert(take);
            return RecordingTakeFolder::LeftOver::Leave;
        }
        if (*frames == 0)
            return RecordingTakeFolder::LeftOver::Delete;
        return RecordingTakeFolder::LeftOver::Adopt;
    };
    std::vector<fs::path> offered = RecordingTakeFolder::adoptLeftOvers(check, &leftBehind);
    for (const fs::path& left : leftBehind) {
        if (refused.count(left) != 0)
            continue;
        std::error_code ec;
        // With the error_code form a failing lookup yields false instead of throwing, so such an
        // entry is reported as no take.
        if (left.extension() == RecordingTakeFolder::kTakeExtension && fs::is_regular_file(left, ec))
            std::fprintf(stderr,
                         "orvane: the left-over take %s could not be taken over; it stays where it is\n",
                         left.c_str());
        else
            std::fprintf(stderr, "orvane: %s, left by an earlier run, is no take; it stays where it is\n",
                         left.c_str());
    }
    return offered;
}

// Returns the new path, or an empty one when the take could not be moved. *why is written only on
// failure, so callers start it at 0; it may be null.
fs::path InterruptedRecordings::keep(const fs::path& take, const fs::path& documents, int* why) {
    struct stat status {};
    // The title's date comes from the file's last write, so a take from yesterday is not dated by
    // the moment it is kept. The current time is used only if the file cannot be examined.
    const std::time_t written = ::stat(take.c_str(), &status) == 0 ? status.st_mtime : std::time(nullptr);
    std::error_code ec;
    // An error here does not end the attempt: the move decides, and this code is only the fallback
    // reason. A folder that already exists is no error.
    fs::create_directories(documents, ec);
    const fs::path destination = BramelPostRecViewController::destinationForTitle(
        documents, BramelPostRecViewController::datedTitle(written), false);
    // Library calls do not reset errno on success, so without this a stale value from earlier work
    // could be given as the reason for a failed move.
    errno = 0;
    if (MoveFileWithoutReplacing(take, destination))
        return destination;
    if (why != nullptr)
        *why = errno != 0 ? errno : ec.value();
    return {};
}

std::string InterruptedRecordings::message(std::size_t takes) {
    if (takes == 1)
        return "A recording was interrupted when Orvane last ended. Keep it in My Recordings?";
    return std::to_string(takes) +
           " recordings were interrupted when Orvane last ended. Keep them in My Recordings?";
}

// With one take the count is not used, so call this only when something failed. With 2 of 3 takes
// failing, the text begins "2 of the 3 interrupted recordings". Only one reason is given for all
// of them.
std::string InterruptedRecordings::notKeptMessage(std::size_t notKept, std::size_t takes, int why) {
    if (takes == 1)
        return "The interrupted recording could not be kept in My Recordings: " + reason(why) +
               ". It stays in the takes folder: it is kept as Orvane ends if there is room by then, and "
               "else offered again at the next start.";
    return std::to_string(notKept) + " of the " + std::to_string(takes) +
           " interrupted recordings could not be kept in My Recordings: " + reason(why) +
           ". They stay in the takes folder: they are kept as Orvane ends if there is room by then, and "
           "else offered again at the next start.";
}

std::shared_ptr<ui::AlertController>
InterruptedRecordings::makeAlert(std::vector<fs::path> takes, fs::path documents,
                                 std::function<void(const std::string& message)> tell) {
    auto alert = std::make_shared<ui::AlertController>(kAlertTitle, message(takes.size()));
    // Each action holds its own copy of the list, since the handlers run after this function has
    // returned.
    alert->addAction({kDeleteTitle, ui::AlertActionStyle::Destructive, [takes] {
                          for (const fs::path& take : takes) {
                              std::error_code ec;
                              fs::remove(take, ec);
                          }
                      }});
    // Keeping is what leaving the alert does (Escape): nothing is lost unless Delete is chosen.
    alert->addAction({kKeepTitle, ui::AlertActionStyle::Cancel, [takes, documents, tell] {
                          keeping().run([takes, documents, tell](const BackgroundWork::StopFlag& stop) {
                              std::size_t notKept = 0;
                              int firstWhy = 0;
                              for (const fs::path& take : takes) {
                                  // Looked at between takes only, so a move that has begun is
                                  // finished before the work stops.
                                  if (stop)
                                      return; // the rest is kept as the run ends
                                  int why = 0;
                                  const fs::path kept = keep(take, documents, &why);
                                  if (!kept.empty()) {
                                      say("the interrupted recording", kept);
                                      continue;
                                  }
                                  ++notKept;
                                  // Keeps the first reason that has a code: failures of 0, ENOSPC
                                  // and EACCES in turn report ENOSPC.
                                  firstWhy = firstWhy != 0 ? firstWhy : why;
                                  std::fprintf(stderr,
                                               "orvane: the interrupted recording %s could not be kept in "
                                               "My Recordings: %s; it stays where it is\n",
                                               take.c_str(), reason(why).c_str());
                              }
                              if (notKept == 0)
                                  return;
                              const std::string text = notKeptMessage(notKept, takes.size(), firstWhy);
                              // This runs on the worker, while tell presents an alert, so it is
                              // handed to the main queue with its own copy of the text.
                              if (tell)
                                  DispatchQueue::main().async([tell, text] { tell(text); });
                          });
                      }});
    return alert;
}

// The keeper is set before the early return for an empty list, so takes made in this run are
// covered even when nothing was left over.
void OfferInterruptedRecordings(ui::ViewController& presenter) {
    // Whatever this run leaves unsaved (a take still recording or open in the take editor when the app
    // ends) goes to My Recordings rather than being lost or left behind.
    RecordingTakeFolder::setKeeperAtExit([](const fs::path& take) {
        const auto frames = mended(take, "unsaved recording");
        if (!frames)
            return;
        std::error_code ec;
        // Nothing was recorded, so the file is removed rather than kept as an empty recording.
        if (*frames == 0) {
            fs::remove(take, ec);
            return;
        }
        int why = 0;
        const fs::path kept = InterruptedRecordings::keep(
            take, orvane::platform::foundation::Paths::documentsDirectory(), &why);
        if (!kept.empty())
            say("the unsaved recording", kept);
        else
            std::fprintf(stderr,
                         "orvane: the unsaved recording %s could not be kept in My Recordings: %s; it stays "
                         "where it is and is offered at the next start\n",
                         take.c_str(), reason(why).c_str());
    });
    std::vector<fs::path> takes = InterruptedRecordings::recover();
    if (takes.empty())
        return;
    std::printf("orvane: %s\n", InterruptedRecordings::message(takes.size()).c_str());
    std::fflush(stdout);
    // The moves may outlast the presenter. The weak reference does not prolong its life; once it
    // is gone, the message goes to the console alone.
    std::weak_ptr<ui::ViewController> weak = presenter.weak_from_this();
    auto tell = [weak](const std::string& text) {
        std::fprintf(stderr, "orvane: %s\n", text.c_str());
        if (auto shown = weak.lock())
            shown->present(ui::AlertController::plain("Error", text), true);
    };
    presenter.present(InterruptedRecordings::makeAlert(
                          std::move(takes), orvane::platform::foundation::Paths::documentsDirectory(), tell),
                      true);
}

} // namespace vesk::bramel
