#include "app/recording/InterruptedRecordings.h"

#include "app/engine/AudioRecorderFileWriter.h"
#include "app/engine/RecordingTakeFolder.h"
#include "app/recording/BramelPostRecViewController.h"
#include "app/recording/RecordingServices.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/AlertController.h"

#include <sys/stat.h>

#include <cstdio>

namespace vesk::bramel {

namespace fs = std::filesystem;
namespace ui = orvane::platform::ui;
using vesk::morv::AudioRecorderFileWriter;
using vesk::morv::RecordingTakeFolder;

namespace {

// The take's frames once its header is right; nothing (said on the console) when it is no take.
std::optional<std::uint64_t> mended(const fs::path& take) {
    std::string error;
    const auto frames = AudioRecorderFileWriter::mendTake(take, error);
    if (!frames)
        std::fprintf(stderr, "orvane: the left-over take %s %s; it is left where it is\n", take.c_str(),
                     error.c_str());
    return frames;
}

void say(const char* what, const fs::path& kept) {
    std::printf("orvane: %s is kept in My Recordings as \"%s\"\n", what, kept.filename().c_str());
    std::fflush(stdout);
}

} // namespace

std::vector<fs::path> InterruptedRecordings::recover() {
    std::vector<fs::path> offered;
    for (const fs::path& take : RecordingTakeFolder::adoptLeftOvers()) {
        const auto frames = mended(take);
        if (!frames)
            continue;
        if (*frames == 0) {
            std::error_code ec;
            fs::remove(take, ec);
            continue;
        }
        offered.push_back(take);
    }
    return offered;
}

fs::path InterruptedRecordings::keep(const fs::path& take, const fs::path& documents) {
    struct stat status {};
    const std::time_t written = ::stat(take.c_str(), &status) == 0 ? status.st_mtime : std::time(nullptr);
    std::error_code ec;
    fs::create_directories(documents, ec);
    const fs::path destination = BramelPostRecViewController::destinationForTitle(
        documents, BramelPostRecViewController::datedTitle(written), false);
    return MoveFileWithoutReplacing(take, destination) ? destination : fs::path();
}

std::string InterruptedRecordings::message(std::size_t takes) {
    if (takes == 1)
        return "A recording was interrupted when Orvane last ended. Keep it in My Recordings?";
    return std::to_string(takes) +
           " recordings were interrupted when Orvane last ended. Keep them in My Recordings?";
}

std::shared_ptr<ui::AlertController> InterruptedRecordings::makeAlert(std::vector<fs::path> takes,
                                                                      fs::path documents) {
    auto alert = std::make_shared<ui::AlertController>(kAlertTitle, message(takes.size()));
    alert->addAction({kDeleteTitle, ui::AlertActionStyle::Destructive, [takes] {
                          for (const fs::path& take : takes) {
                              std::error_code ec;
                              fs::remove(take, ec);
                          }
                      }});
    // Keeping is what leaving the alert does (Escape): nothing is lost unless Delete is chosen.
    alert->addAction({kKeepTitle, ui::AlertActionStyle::Cancel, [takes, documents] {
                          for (const fs::path& take : takes) {
                              const fs::path kept = keep(take, documents);
                              if (!kept.empty())
                                  say("the interrupted recording", kept);
                          }
                      }});
    return alert;
}

void OfferInterruptedRecordings(ui::ViewController& presenter) {
    // Whatever this run leaves unsaved (a take still recording or open in the take editor when the app
    // ends) goes to My Recordings rather than being lost or left behind.
    RecordingTakeFolder::setKeeperAtExit([](const fs::path& take) {
        const auto frames = mended(take);
        if (!frames)
            return;
        std::error_code ec;
        if (*frames == 0) {
            fs::remove(take, ec);
            return;
        }
        const fs::path kept =
            InterruptedRecordings::keep(take, orvane::platform::foundation::Paths::documentsDirectory());
        if (!kept.empty())
            say("the unsaved recording", kept);
    });
    std::vector<fs::path> takes = InterruptedRecordings::recover();
    if (takes.empty())
        return;
    std::printf("orvane: %s\n", InterruptedRecordings::message(takes.size()).c_str());
    std::fflush(stdout);
    presenter.present(InterruptedRecordings::makeAlert(
                          std::move(takes), orvane::platform::foundation::Paths::documentsDirectory()),
                      true);
}

} // namespace vesk::bramel
