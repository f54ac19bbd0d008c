// Learnt control-change bindings: the binding table, MIDI learn, the factory defaults, the file
// "UserCCAssign.json" and the global state document that carries them with the master tune.
#include "extension/audiounit/OrvaneAUv3ProgramLayer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

#include "core/container/OrvaneAppGroupContainer.h"
#include "extension/audiounit/OrvaneAUv3Notifications.h"
#include "platform/foundation/NotificationCenter.h"

using namespace orvane::extension;
namespace fs = std::filesystem;

namespace {

// Part of the path under the container where the bindings are saved; with another name here,
// loadUserCCAssign_ no longer finds the bindings saved before and the table stays unbound.
constexpr const char* kProductFolder = "Orvane Pro";
constexpr const char* kCCAssignFileName = "UserCCAssign.json";

// Guards the indexing of ccAssigns_. Types and indexes also arrive as plain integers from the
// saved file, a state document or the learn atomics, so they may lie outside the table.
bool inTable(std::int32_t type, std::int32_t index) {
    return type >= 0 && type < kBramelInstrumentCount && index >= 0 &&
           index < OrvaneAUv3ProgramLayer::kMaxKnobs;
}

// The factory default numbers: each level knob CC 11, the four effect edit knobs CC 12, 13, 16, 17.
// Never destroyed: a plug-in's service thread may still read it while the process exits.
const std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t>& defaultAssigns() {
    static const auto* table = new std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t>([] {
        // A row's position is the instrument type; each pair is a public parameter index and its
        // number. In row 0, {4, 71} gives type 0, index 4 the default 71, while index 7 is not
        // listed and so has no default.
        const std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> rows = {
            {{1, 100}, {2, 101}, {3, 102}, {4, 71}, {5, 72}, {6, 11}, {8, 12}, {9, 13}, {11, 16}, {12, 17}},
            {{1, 71},
             {2, 72},
             {3, 100},
             {4, 101},
             {5, 102},
             {6, 103},
             {7, 104},
             {8, 105},
             {9, 106},
             {10, 11},
             {12, 12},
             {13, 13},
             {15, 16},
             {16, 17}},
            {{1, 100},
             {2, 101},
             {3, 102},
             {4, 103},
             {5, 11},
             {6, 71},
             {7, 104},
             {9, 12},
             {10, 13},
             {12, 16},
             {13, 17}},
            {{1, 100}, {2, 101}, {3, 102}, {4, 103}, {5, 11}, {7, 12}, {8, 13}, {10, 16}, {11, 17}},
            {{1, 100},
             {2, 101},
             {3, 102},
             {4, 103},
             {5, 73},
             {6, 72},
             {7, 11},
             {9, 12},
             {10, 13},
             {12, 16},
             {13, 17}},
            {{1, 20},
             {2, 21},
             {3, 22},
             {4, 23},
             {5, 24},
             {6, 25},
             {7, 26},
             {8, 27},
             {9, 11},
             {11, 12},
             {12, 13},
             {14, 16},
             {15, 17}},
        };
        std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> built;
        // The type comes from the row's position alone, so inserting or reordering rows moves the
        // defaults to other instruments.
        for (std::int32_t type = 0; type < static_cast<std::int32_t>(rows.size()); ++type) {
            for (const auto& [index, cc] : rows[type]) {
                built[{type, index}] = cc;
            }
        }
        return built;
    }());
    return *table;
}

} // namespace

// The same rule gates setUserCCAssign, setMIDILearn and the saved file, so a screen can ask
// beforehand whether a number would be taken.
bool OrvaneAUv3ProgramLayer::isValidAssignableMIDICCNumber(std::uint8_t cc) const {
    return IsValidAssignableCC(cc);
}

std::int32_t OrvaneAUv3ProgramLayer::getUserCCAssign(BramelInstrumentType type, std::int32_t index) const {
    if (!inTable(type, index)) {
        // Outside the table the answer is the same as for an unbound parameter, so callers need no
        // range check of their own.
        return -1;
    }
    return ccAssigns_[type][static_cast<std::size_t>(index)].load(std::memory_order_acquire);
}

// True when the binding changed.
bool OrvaneAUv3ProgramLayer::bind_(BramelInstrumentType type, std::int32_t index, std::int32_t cc) {
    // Reporting "unchanged" for an entry outside the table keeps the callers from saving or
    // announcing anything.
    if (!inTable(type, index)) {
        return false;
    }
    // The exchange stores and fetches the old number in one step without a lock, as the render
    // thread needs. Going from -1 to 11 returns true, 11 to 11 false. Other parameters bound to
    // the same number keep it.
    return ccAssigns_[type][static_cast<std::size_t>(index)].exchange(cc, std::memory_order_acq_rel) != cc;
}

void OrvaneAUv3ProgramLayer::setUserCCAssign(BramelInstrumentType type, std::int32_t index, std::uint8_t cc) {
    // A number that cannot be assigned leaves the existing binding alone; unbinding goes through
    // clearUserCCAssign.
    if (!IsValidAssignableCC(cc)) {
        return;
    }
    bool changed;
    {
        // Keeps the change from landing between the clearing and refilling in setBindings_. The
        // lock ends before the save, so it is not held during the file write.
        std::lock_guard<std::recursive_mutex> lock(ccAssignMutex_);
        changed = bind_(type, index, cc);
    }
    if (changed) {
        saveAndAnnounceBindings_();
    }
}

void OrvaneAUv3ProgramLayer::clearUserCCAssign(BramelInstrumentType type, std::int32_t index) {
    bool changed;
    {
        std::lock_guard<std::recursive_mutex> lock(ccAssignMutex_);
        // -1 marks an unbound entry; bindings_ skips it, so the binding also disappears from the
        // next saved file.
        changed = bind_(type, index, -1);
    }
    if (changed) {
        saveAndAnnounceBindings_();
    }
}

void OrvaneAUv3ProgramLayer::enterMIDILearnMode(BramelInstrumentType type, std::int32_t index) {
    midiLearnMode_.store(true);
    midiLearnType_.store(type);
    midiLearnIndex_.store(index);
}

void OrvaneAUv3ProgramLayer::exitMIDILearnMode() {
    midiLearnMode_.store(false);
}

// Learn mode stays on after a binding: a second assignable controller replaces the first on the
// same parameter until exitMIDILearnMode is called.
void OrvaneAUv3ProgramLayer::setMIDILearn(std::uint8_t cc) {
    if (!midiLearnMode_.load() || !IsValidAssignableCC(cc)) {
        return;
    }
    if (bind_(static_cast<BramelInstrumentType>(midiLearnType_.load()), midiLearnIndex_.load(), cc)) {
        // The render thread must not write files or post notices, so it only counts the change;
        // invokeParameterChangeNotification saves and announces it later on the main thread.
        learntChanges_.fetch_add(1, std::memory_order_acq_rel);
    }
}

std::int32_t OrvaneAUv3ProgramLayer::getDefaultUserCCAssign(BramelInstrumentType type,
                                                            std::int32_t index) const {
    const auto& table = defaultAssigns();
    const auto it = table.find({type, index});
    // Reads only the fixed factory table, so the answer does not depend on what the user has
    // bound.
    return it == table.end() ? -1 : it->second;
}

std::vector<OrvaneCCAssignInfo> OrvaneAUv3ProgramLayer::bindings_() const {
    std::vector<OrvaneCCAssignInfo> out;
    for (std::int32_t type = 0; type < kBramelInstrumentCount; ++type) {
        for (std::int32_t index = 0; index < kMaxKnobs; ++index) {
            const std::int32_t cc =
                ccAssigns_[type][static_cast<std::size_t>(index)].load(std::memory_order_acquire);
            if (cc >= 0) {
                out.push_back({type, index, cc});
            }
        }
    }
    return out;
}

// Replaces the whole table: parameters the list does not name end up unbound, entries outside the
// table are dropped by bind_, and of two entries for one parameter the later wins. Neither saves
// nor announces.
void OrvaneAUv3ProgramLayer::setBindings_(const std::vector<OrvaneCCAssignInfo>& bindings) {
    std::lock_guard<std::recursive_mutex> lock(ccAssignMutex_);
    for (auto& row : ccAssigns_) {
        for (auto& cc : row) {
            cc.store(-1, std::memory_order_release);
        }
    }
    for (const OrvaneCCAssignInfo& b : bindings) {
        bind_(static_cast<BramelInstrumentType>(b.instType), b.paramIndex, b.ccValue);
    }
}

void OrvaneAUv3ProgramLayer::saveAndAnnounceBindings_() {
    // Saved before the notice, so an observer asking lastUserCCAssignSaveSucceeded gets this
    // save's result. The notice goes out even if the save failed, because the table in memory has
    // changed.
    saveUserCCAssign_();
    orvane::platform::foundation::NotificationCenter::defaultCenter().post(
        OrvaneAUv3ExtensionNotificationUserCCAssignDidChange);
}

std::string OrvaneAUv3ProgramLayer::getUserCCAssignFilePath() const {
    // A directory given at construction takes precedence over the app-group container.
    if (!containerDirectory_.empty()) {
        return (containerDirectory_ / kProductFolder / kCCAssignFileName).string();
    }
    OrvaneAppGroupContainer* container = OrvaneAppGroupContainer::orvaneContainer();
    const std::optional<std::string> root = container != nullptr ? container->rootDirectory() : std::nullopt;
    if (!root || root->empty()) {
        return {};
    }
    return (fs::path(*root) / kProductFolder / kCCAssignFileName).string();
}

// Written to a temporary file that is renamed into place: a failed write leaves the old file whole.
bool OrvaneAUv3ProgramLayer::saveUserCCAssign_() {
    const std::string path = getUserCCAssignFilePath();
    if (path.empty()) {
        lastSaveSucceeded_ = false;
        return false;
    }
    std::vector<OrvaneCCAssignInfo> valid;
    {
        // Held while the list is gathered, so a restore on another thread cannot be caught half
        // done.
        std::lock_guard<std::recursive_mutex> lock(ccAssignMutex_);
        for (const OrvaneCCAssignInfo& b : bindings_()) {
            // Only the low byte is checked and written: 267 would count as 11.
            if (IsValidAssignableCC(b.ccValue & 0xFF)) {
                valid.push_back({b.instType, b.paramIndex, b.ccValue & 0xFF});
            }
        }
    }
    const std::string text = WriteCCAssignFile(valid);
    std::error_code folderError;
    // The error needs no check here: without the folder the stream below cannot open, and the save
    // fails there.
    fs::create_directories(fs::path(path).parent_path(), folderError);
    const std::string temporary = path + ".tmp";
    bool written;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Pushes buffered bytes out so that a write error shows in the stream's state before it is
        // read. The block's end then closes the file ahead of the rename.
        out.flush();
        written = static_cast<bool>(out);
    }
    std::error_code error;
    if (written) {
        fs::rename(temporary, path, error);
    }
    lastSaveSucceeded_ = written && !error;
    if (!lastSaveSucceeded_) {
        // Reusing the error variable is harmless here, since the result was already stored in
        // lastSaveSucceeded_.
        fs::remove(temporary, error);
        std::fprintf(stderr, "Orvane Pro: could not save the control-change bindings to %s\n", path.c_str());
    }
    return lastSaveSucceeded_;
}

void OrvaneAUv3ProgramLayer::loadUserCCAssign_() {
    const std::string path = getUserCCAssignFilePath();
    if (path.empty()) {
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.empty()) {
        return;
    }
    // A missing, empty or unreadable file leaves the table as it was.
    if (const auto assigns = ReadCCAssignFile(text)) {
        setBindings_(*assigns);
    }
}

void OrvaneAUv3ProgramLayer::getGlobalState(std::vector<std::uint8_t>& out) const {
    out.clear();
    OrvaneGlobalState state;
    state.masterTune = getMasterTune();
    state.ccAssigns = bindings_();
    const std::string text = WriteGlobalState(state);
    out.assign(text.begin(), text.end());
}

bool OrvaneAUv3ProgramLayer::setGlobalState(const std::vector<std::uint8_t>& bytes,
                                            OrvaneRestoreNotes* notes) {
    const std::optional<OrvaneGlobalState> state = ReadGlobalState(std::string(bytes.begin(), bytes.end()));
    // A stored 480 Hz becomes 460 and is noted below. The 0 for an unreadable document is never
    // applied, because the function returns before using it.
    const float hz = state ? std::clamp(state->masterTune, kMinMasterTune, kMaxMasterTune) : 0.0f;
    if (notes != nullptr) {
        *notes = {};
        if (!state) {
            notes->missing.push_back(
                "the master tune and learnt controllers (not a readable state document)");
        } else if (hz != state->masterTune) {
            notes->clamped.push_back("the master tune clamped (" + StateNumberText(state->masterTune) +
                                     " to " + StateNumberText(hz) + " Hz)");
        }
    }
    // Leaves before the tune or the bindings are touched, which keeps the restore whole or not at
    // all.
    if (!state) {
        return false;
    }
    // The flag is raised only for a different tune, and after the value is stored, so whoever sees
    // the flag finds the new value.
    if (masterTune_.exchange(hz, std::memory_order_relaxed) != hz) {
        masterTunePending_.store(true, std::memory_order_release);
    }
    setBindings_(state->ccAssigns);
    return true;
}
