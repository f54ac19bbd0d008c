// The voicing editor's one-off conversions of the stored programs and variations (no menu entry calls
// them): steps of the batch runner with the console lines and pauses of each.
#include "app/voicing/BramelVoicingEditorViewController.h"

#include "app/hosting/VOApplicationPaths.h"
#include "app/voicing/KnobNameFile.h"
#include "app/voicing/VoicingExportText.h"
#include "core/program/ProgramQuery.h"
#include "platform/foundation/FileManager.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <filesystem>

namespace vesk::voicing {

using vesk::uilayer::ProgramFilter;
using vesk::uilayer::ProgramNameQuery;
using vesk::uilayer::TotalDescriptor;
namespace fs = std::filesystem;

namespace {

// Which entries keep their place when the built-in content moves into packages, per instrument.
struct PackageMove {
    // Compared with VariationName in the pass over the variations; the next field is compared with
    // ProgramName in the pass over the programs. The match is exact, case included.
    const char* variation;
    const char* program;
    std::int32_t keptPackage; // 0: the entry is skipped
    // The package for entries of the instrument whose name is not the one above.
    std::int32_t otherPackage;
};
// Row t belongs to instrument type t. The last type returns before the lookup, so the table needs
// at least kBramelInstrumentCount - 1 rows, in the order of the type values.
constexpr PackageMove kPackageMoves[] = {{"Natural Grand", "Natural Grand", 0, 9},
                                         {"Tine Normal", "Natural Tine EP", 4, 10},
                                         {"Clav CA", "Clav CA", 4, 12},
                                         {"Rock Organ", "Simple Organ", 4, 11},
                                         {"Strings", "Strings", 4, 13}};
// The number is the value of the instrument type: type 2 is saved as "type_2_.zip".
constexpr const char* kTypeArchive = "type_%d_.zip";
constexpr std::int32_t kLayerSplitPackage = 14;
// Positions in the filter's list, both ends included: 63 to 72 are 10 entries, 78 to 89 are 12.
// They fit one particular order of the list; an entry added or removed before them makes the
// ranges cover other entries.
constexpr std::pair<std::int32_t, std::int32_t> kLayerSplitVariations[] = {{63, 72}, {78, 89}};
constexpr std::pair<std::int32_t, std::int32_t> kLayerSplitPrograms[] = {{66, 75}, {82, 93}};
constexpr std::size_t kMigrateCut = 5;
// The order here is the order of the lists handed to lissanoText: "CA" fills list 0, "DB" list 3.
constexpr const char* kLissanoCodes[] = {"CA", "CB", "DA", "DB"};
constexpr std::int32_t kLissanoPackage = 8;

// Everything after the first `n` characters (whole UTF-8 characters); a shorter name stays.
std::string withoutFirstCharacters(const std::string& s, std::size_t n) {
    // With n = 5, "01 - Bass" has the head "01 - " and becomes "Bass". The head's length in bytes
    // is where the rest starts, so a multi-byte character is not split.
    const std::string head = cutToCharacters(s, n);
    std::size_t count = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are passed over, so a two-byte letter
    // counts once.
    for (unsigned char c : head)
        if ((c & 0xC0) != 0x80)
            ++count;
    // Fewer than n characters means that the name was too short to cut, and it is returned whole.
    // A name of exactly n characters comes back empty.
    return count < n ? s : s.substr(head.size());
}

} // namespace

void BramelVoicingEditorViewController::saveTypeArchive_(BramelInstrumentType type) {
    char name[32];
    std::snprintf(name, sizeof name, kTypeArchive, static_cast<int>(type));
    // The result handler holds only a weak token of this controller, so a result that arrives
    // after the controller is gone is dropped instead of reaching a dead `this`.
    std::weak_ptr<const void> alive = lifetime();
    // The name goes into the handler as a string of its own, because the local buffer ends with
    // this method.
    m_programLayer->BackupVoicing(
        type, name, false, [this, alive, n = std::string(name)](const vesk::morv::FileOperationResult& r) {
            if (!alive.expired())
                reportSaveResult_(n, r.ok, r.error);
        });
}

// Queues a load step and a check step for each variation and program of each instrument, then one
// archive step per instrument, and starts the batch. The steps hold plain references to the
// program layer and its filters, so both must outlive the batch.
void BramelVoicingEditorViewController::convertBuiltinToVersion2() {
    if (m_programLayer == nullptr || m_runner.isRunning())
        return;
    auto& layer = *m_programLayer;
    for (std::int32_t t = 0; t < kBramelInstrumentCount; ++t) {
        const auto type = static_cast<BramelInstrumentType>(t);
        for (const bool program : {false, true}) {
            const ProgramFilter* f =
                program ? layer.GetPluginFactoryProgramFilter(type) : layer.GetVariationProgramFilter(type);
            m_runner.then(
                [program] { consolePrint(program ? "Processing programs\n" : "Processing variations\n"); });
            // The count is read while the queue is built, and the positions are fixed from then
            // on. Going from the end means that an entry leaving the list would shift only
            // positions already handled.
            for (std::int32_t i = layer.GetProgramCount(f) - 1; i >= 0; --i) {
                m_runner.then([&layer, f, i, program] {
                    if (program) {
                        layer.LoadProgram(f, i);
                    } else {
                        layer.LoadProgramForEditing(f, i);
                    }
                });
                m_runner.then(
                    [this, &layer, f, i, t, program] {
                        // This reads whatever is loaded at the moment, so it has to stay behind
                        // the load step of the same entry.
                        TotalDescriptor d = layer.GetCurrentProgramDescriptor();
                        // Only entries of company 1, package 1 are moved. None of the target
                        // packages is 1, so a second run passes over entries already moved. The
                        // test on t also keeps the table lookup below within its rows.
                        if (d.Program.Package.CompanyID != 1 || d.Program.Package.PackageID != 1 ||
                            t >= kBramelInstrumentCount - 1)
                            return;
                        const PackageMove& move = kPackageMoves[t];
                        const std::string& name = program ? d.Program.ProgramName : d.Program.VariationName;
                        // In row 1 the program "Natural Tine EP" goes to package 4 and any other
                        // program to 10. In row 0 "Natural Grand" stays in package 1 and the rest
                        // go to 9.
                        const bool kept = name == (program ? move.program : move.variation);
                        // This has to come before the assignment, or the marker 0 would be stored
                        // as a package number.
                        if (kept && move.keptPackage == 0)
                            return;
                        d.Program.Package.PackageID = kept ? move.keptPackage : move.otherPackage;
                        consolePrint(
                            program
                                ? "Processing {program, vendor, package, category} = {%s, %d, %d, %d}\n"
                                : "Processing {variation, vendor, package, category} = {%s, %d, %d, %d}\n",
                            name.c_str(), 1, d.Program.Package.PackageID, d.Program.CategoryID);
                        // Whether a store is needed is known only now, so it is added from inside
                        // the running step. The descriptor is copied into it because the local one
                        // ends here.
                        m_runner.next([this, f, i, d] { storeCurrent_(f, i, d); }, kLongWait);
                        m_runner.waitNext(kLongWait);
                    },
                    kLongWait);
            }
        }
    }
    // The archives come after both passes of all instruments, so they hold the moved entries. The
    // last type is saved too, although none of its entries is moved.
    for (std::int32_t j = 0; j < kBramelInstrumentCount; ++j)
        m_runner.then([this, j] { saveTypeArchive_(static_cast<BramelInstrumentType>(j)); }, kLongWait);
    runBatch_();
}

// Deletes the programs "Auto Wah EP" and "Phaser EP" of the electric piano, but only those in
// company 1, package 1 that are based on the given variation. Other programs of that variation
// stay. No archive is written at the end.
void BramelVoicingEditorViewController::removedUnwantedProgram(const std::string& variationName) {
    if (m_programLayer == nullptr || m_runner.isRunning())
        return;
    auto& layer = *m_programLayer;
    const ProgramFilter* f = layer.GetPluginFactoryProgramFilter(BramelInstrumentEPiano);
    m_runner.then([] { consolePrint("Processing programs\n"); });
    // Deleting position i moves the later entries down by one. From the end, those have already
    // been checked; counting upwards, the entry after a deleted one would be skipped.
    for (std::int32_t i = layer.GetProgramCount(f) - 1; i >= 0; --i) {
        m_runner.then([&layer, f, i] { layer.LoadProgram(f, i); });
        m_runner.then(
            [this, &layer, f, i, variationName] {
                const TotalDescriptor d = layer.GetCurrentProgramDescriptor();
                const bool unwanted =
                    d.Program.Package.CompanyID == 1 && d.Program.Package.PackageID == 1 &&
                    (d.Program.ProgramName == "Auto Wah EP" || d.Program.ProgramName == "Phaser EP") &&
                    d.Program.VariationName == variationName;
                if (!unwanted)
                    return;
                // The position is still right here, because the steps queued for lower positions
                // have not run yet.
                m_runner.next([&layer, f, i] { layer.DeleteProgram(f, i); }, kLongWait);
                m_runner.waitNext(kLongWait);
            },
            kLongWait);
    }
    m_runner.then([] { consolePrint("Done\n"); });
    runBatch_();
}

// Cleans the names of the sample instrument in two passes: programs have both their variation name
// and their program name trimmed, variations only the variation name. Entries whose names are
// already trimmed are not written.
void BramelVoicingEditorViewController::trimWhiteSpaces() {
    if (m_programLayer == nullptr || m_runner.isRunning())
        return;
    auto& layer = *m_programLayer;
    const ProgramFilter* programs = layer.GetPluginFactoryProgramFilter(BramelInstrumentSample);
    const ProgramFilter* variations = layer.GetVariationProgramFilter(BramelInstrumentSample);
    m_runner.then([] { consolePrint("Processing programs\n"); });
    for (std::int32_t i = 0; i < layer.GetProgramCount(programs); ++i) {
        m_runner.then([&layer, programs, i] { layer.LoadProgram(programs, i); });
        m_runner.then(
            [this, &layer, programs, i] {
                TotalDescriptor d = layer.GetCurrentProgramDescriptor();
                bool changed = false;
                // Both names are tested before anything is stored, so a program with two untrimmed
                // names is written once. The old name is printed before it is overwritten.
                if (const std::string v = trimmedSpace(d.Program.VariationName);
                    v != d.Program.VariationName) {
                    consolePrint("VariationName updates from \"%s\" to from \"%s\".\n",
                                 d.Program.VariationName.c_str(), v.c_str());
                    d.Program.VariationName = v;
                    changed = true;
                }
                if (const std::string p = trimmedSpace(d.Program.ProgramName); p != d.Program.ProgramName) {
                    consolePrint("ProgramName updates from \"%s\" to from \"%s\".\n",
                                 d.Program.ProgramName.c_str(), p.c_str());
                    d.Program.ProgramName = p;
                    changed = true;
                }
                // Leaving here spares an unchanged entry both the store and the pause after it.
                if (!changed)
                    return;
                m_runner.next([this, programs, i, d] { storeCurrent_(programs, i, d); }, kLongWait);
                m_runner.waitNext(kLongWait);
            },
            kLongWait);
    }
    m_runner.then([] { consolePrint("Processing variations\n"); });
    for (std::int32_t i = 0; i < layer.GetProgramCount(variations); ++i) {
        m_runner.then([&layer, variations, i] { layer.LoadProgramForEditing(variations, i); });
        m_runner.then(
            [this, &layer, variations, i] {
                TotalDescriptor d = layer.GetCurrentProgramDescriptor();
                const std::string v = trimmedSpace(d.Program.VariationName);
                if (v == d.Program.VariationName)
                    return;
                consolePrint("VariationName updates from \"%s\" to from \"%s\".\n",
                             d.Program.VariationName.c_str(), v.c_str());
                d.Program.VariationName = v;
                // The entry goes back to the position it was loaded from, with the whole
                // descriptor and only the variation name altered.
                m_runner.next([this, variations, i, d] { storeCurrent_(variations, i, d); }, kLongWait);
                m_runner.waitNext(kLongWait);
            },
            kLongWait);
    }
    // Queued last, so that the archive contains the results of both passes.
    m_runner.then([this] { saveTypeArchive_(BramelInstrumentSample); }, kLongWait);
    runBatch_();
}

// Puts fixed ranges of the sample instrument's variations and programs into package 14. The choice
// goes by position alone: neither the name nor the present package is tested. Repeating the run on
// the same list writes the same value again.
void BramelVoicingEditorViewController::setLayerSplit() {
    if (m_programLayer == nullptr || m_runner.isRunning())
        return;
    auto& layer = *m_programLayer;
    for (const bool program : {false, true}) {
        const ProgramFilter* f = program ? layer.GetPluginFactoryProgramFilter(BramelInstrumentSample)
                                         : layer.GetVariationProgramFilter(BramelInstrumentSample);
        const std::int32_t count = layer.GetProgramCount(f);
        m_runner.then(
            [program] { consolePrint(program ? "Processing programs\n" : "Processing variations\n"); });
        // Both tables must have the same number of ranges. Only then does the conditional give an
        // array that the loop can walk; with different sizes it gives a pointer and the loop does
        // not compile.
        for (const auto& [from, to] : program ? kLayerSplitPrograms : kLayerSplitVariations) {
            // The count cuts a range short in a smaller list: with 85 variations the second range
            // stops at 84, and with 60 neither range queues a step.
            for (std::int32_t i = from; i <= to && i < count; ++i) {
                m_runner.then([&layer, f, i, program] {
                    if (program) {
                        layer.LoadProgram(f, i);
                    } else {
                        layer.LoadProgramForEditing(f, i);
                    }
                });
                m_runner.then(
                    [this, &layer, f, i, program] {
                        TotalDescriptor d = layer.GetCurrentProgramDescriptor();
                        consolePrint(program ? "Program %s : pkg from %d to from %d.\n"
                                             : "Variation %s : pkg from %d to from %d.\n",
                                     (program ? d.Program.ProgramName : d.Program.VariationName).c_str(),
                                     d.Program.Package.PackageID, kLayerSplitPackage);
                        d.Program.Package.PackageID = kLayerSplitPackage;
                        // Each entry in the ranges is stored, so the store can be made here
                        // directly and its pause queued in advance, unlike the conversions that
                        // decide during the run.
                        storeCurrent_(f, i, d);
                    },
                    kLongWait);
                m_runner.wait(kLongWait);
            }
        }
    }
    m_runner.then([this] { saveTypeArchive_(BramelInstrumentSample); }, kLongWait);
    runBatch_();
}

// Takes the first five characters off the name of each factory program of the sample instrument,
// in three steps: load, rename the current descriptor, write it back. Each run cuts again, so
// names that have already been shortened lose five more characters.
void BramelVoicingEditorViewController::processMigrate() {
    if (m_programLayer == nullptr || m_runner.isRunning())
        return;
    auto& layer = *m_programLayer;
    const ProgramFilter* f = layer.GetPluginFactoryProgramFilter(BramelInstrumentSample);
    for (std::int32_t i = 0; i < layer.GetProgramCount(f); ++i) {
        m_runner.then([&layer, f, i] { layer.LoadProgram(f, i); });
        // Filled when the rename step runs, long after the steps were built. Both steps share it
        // through the pointer; a copy captured now would still be an empty descriptor in the last
        // step. Each program has its own.
        auto renamed = std::make_shared<TotalDescriptor>();
        m_runner.then(
            [&layer, renamed] {
                *renamed = layer.GetCurrentProgramDescriptor();
                consolePrint("processing %s\n", renamed->Program.ProgramName.c_str());
                renamed->Program.ProgramName =
                    withoutFirstCharacters(renamed->Program.ProgramName, kMigrateCut);
                // UpdateProgram below is given only a filter and a position, so the new name must
                // be in the current descriptor before that step.
                layer.SetCurrentProgramDescriptor(*renamed);
            },
            kLongWait);
        m_runner.then(
            [&layer, f, i, renamed] {
                consolePrint("processing %s\n", renamed->Program.ProgramName.c_str());
                layer.UpdateProgram(f, i);
            },
            kLongWait);
        m_runner.wait(kLongWait);
    }
    // Leaves the first program loaded instead of the last one renamed.
    m_runner.then([&layer] { layer.LoadProgram(layer.GetPluginFactoryProgramFilter(), 0); });
    runBatch_();
}

// Deletes one program for each name in the list. If several programs share a name, one listing
// removes one of them.
void BramelVoicingEditorViewController::removePrograms(const std::vector<std::string>& names) {
    if (m_programLayer == nullptr || m_runner.isRunning())
        return;
    auto& layer = *m_programLayer;
    m_runner.then([] { consolePrint("Processing programs\n"); });
    for (const std::string& name : names) {
        m_runner.then([this, &layer, name] {
            const ProgramFilter* f = layer.GetPluginFactoryProgramFilter();
            // The position is looked up when the step runs, so earlier deletions cannot make it
            // stale and the names may come in any order.
            const std::int32_t i = layer.FindProgram(f, ProgramNameQuery(name));
            // A name that is not found is passed over without a pause, and the batch goes on.
            if (i < 0)
                return;
            layer.DeleteProgram(f, i);
            m_runner.waitNext(kWait);
        });
    }
    runBatch_();
}

// Keeps the programs whose name is in the list, duplicates included, and deletes the rest. An
// empty list therefore deletes every program of the filter.
void BramelVoicingEditorViewController::disposeExcepts(const std::vector<std::string>& names) {
    if (m_programLayer == nullptr || m_runner.isRunning())
        return;
    auto& layer = *m_programLayer;
    const ProgramFilter* f = layer.GetPluginFactoryProgramFilter();
    m_runner.then([] { consolePrint("Processing programs\n"); });
    // With five programs, deleting position 3 moves only position 4, which has been dealt with.
    for (std::int32_t i = layer.GetProgramCount(f) - 1; i >= 0; --i) {
        m_runner.then([this, &layer, f, i, names] {
            // The name is read by position, so nothing has to be loaded before the decision.
            const std::string name = layer.GetProgramDescriptor(f, i).Program.ProgramName;
            if (std::find(names.begin(), names.end(), name) != names.end())
                return;
            layer.DeleteProgram(f, i);
            m_runner.waitNext(kWait);
        });
    }
    runBatch_();
}

// Collects the parameter values of four variations of the clavinet, one per code, and writes them
// to a text file in Documents. Loading and reading are separate steps; the lists they share are
// written out by the last step. Does nothing while another instrument is current.
void BramelVoicingEditorViewController::processExportLissano() {
    if (m_programLayer == nullptr || m_runner.isRunning() || instrument_() != BramelInstrumentClav)
        return;
    auto& layer = *m_programLayer;
    const ProgramFilter* f = layer.GetVariationProgramFilter(BramelInstrumentClav);
    // All four lists exist from the start, so a code without a variation leaves an empty list and
    // the later ones keep their places.
    auto lists = std::make_shared<std::vector<std::vector<std::uint32_t>>>(std::size(kLissanoCodes));
    for (std::size_t c = 0; c < std::size(kLissanoCodes); ++c) {
        const std::string code = kLissanoCodes[c];
        std::int32_t found = -1;
        // Stops at the first match; later variations with the same code are ignored.
        for (std::int32_t i = 0; i < layer.GetProgramCount(f) && found < 0; ++i) {
            const TotalDescriptor d = layer.GetProgramDescriptor(f, i);
            // The code may stand anywhere in the name, in capitals. The package test keeps out
            // variations elsewhere that happen to contain the same two letters.
            if (d.Program.VariationName.find(code) != std::string::npos && d.Program.Package.CompanyID == 1 &&
                d.Program.Package.PackageID == kLissanoPackage)
                found = i;
        }
        if (found >= 0) {
            m_runner.then([&layer, f, found] {
                consolePrint("Processing %s...\n",
                             layer.GetProgramDescriptor(f, found).Program.VariationName.c_str());
                layer.LoadProgramForEditing(f, found);
            });
            m_runner.then(
                [this, lists, c] {
                    auto* p = controllable_();
                    if (p == nullptr)
                        return;
                    // One entry per generator parameter, whatever the number of macro controls:
                    // with 10 parameters and 8 controls the last two entries are 0.
                    for (std::int32_t j = 0; j < p->generator->numParameters(); ++j) {
                        // The float's bit pattern is kept, not a rounded number, so 1.0 is stored
                        // as 0x3F800000 and 0.0 as 0.
                        const float v =
                            static_cast<std::size_t>(j) < p->macroController->getNumControls()
                                ? p->macroController->getControl(static_cast<std::size_t>(j)).getValue()
                                : 0.0f;
                        (*lists)[c].push_back(std::bit_cast<std::uint32_t>(v));
                    }
                },
                kLongWait);
        }
        m_runner.wait(kLongWait);
    }
    m_runner.then([this, lists] {
        const fs::path path =
            fs::path(vesk::morv::VOApplicationPaths::applicationDocumentsDirectory()) / kLissanoFileName;
        // With the error code the call does not throw; if the folder cannot be made, the write
        // below fails in its turn.
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        // A file that cannot be written is left as it was; nothing is shown.
        (void)orvane::platform::foundation::FileManager::writeFileAtomically(path, lissanoText(*lists));
        // Runs whether or not the file could be written.
        resetSoundMode(false);
    });
    runBatch_();
}

} // namespace vesk::voicing
