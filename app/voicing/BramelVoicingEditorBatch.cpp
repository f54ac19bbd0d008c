// The voicing editor's batch checks and exports: steps of the batch runner, with the console lines and
// pauses of each tool.
#include "app/voicing/BramelVoicingEditorViewController.h"

#include "app/hosting/ProgramChange.h"
#include "app/hosting/VOApplicationPaths.h"
#include "app/voicing/VoicingExportText.h"
#include "app/widgets/BramelCustomAlertController.h"
#include "core/macro/MacroFormat.h"
#include "core/program/ProgramQuery.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/AlertController.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace vesk::voicing {

using namespace orvane::platform::ui;
using vesk::uilayer::ProgramFilter;
using vesk::uilayer::TotalDescriptor;
namespace fs = std::filesystem;

namespace {

// Title shared by the alerts of `exportPreparation_` and `processFix`, so a refused export shows
// the same heading whichever of the two stopped it.
constexpr const char* kExportTitle = "Export Pindle Macro";

} // namespace

// ---- Name checks ----

bool BramelVoicingEditorViewController::variationNameCheck() {
    // Without a program layer nothing is compared and the answer is false, the same as for a list
    // without duplicates.
    if (m_programLayer == nullptr)
        return false;
    auto& layer = *m_programLayer;
    // One list serves both loops below, so a VA factory program whose variation name equals that
    // of a variation counts as a duplicate too, not just two equal names within one filter.
    std::vector<std::string> seen;
    bool found = false;
    // The first use of a name is only recorded; each later one is reported. A name found three
    // times therefore prints two warnings.
    const auto check = [&](const std::string& name, bool allowSuction) {
        if (std::find(seen.begin(), seen.end(), name) == seen.end()) {
            seen.push_back(name);
            return;
        }
        // The exception holds only for the factory programs, which pass `allowSuction` as true.
        // The name is forgiven without a warning and without setting `found`; among the variations
        // the same repetition is still reported.
        if (allowSuction && name == kAllowedDuplicate)
            return;
        consolePrint("[warning] duplication found : %s\n", name.c_str());
        found = true;
    };
    consolePrint("[variationNameCheck] start\n");
    // The variations of each instrument type go first, so in a clash between a variation and a
    // factory program it is the program that gets reported.
    for (std::int32_t t = 0; t < kBramelInstrumentCount; ++t) {
        const auto* f = layer.GetVariationProgramFilter(static_cast<BramelInstrumentType>(t));
        for (std::int32_t i = 0; i < layer.GetProgramCount(f); ++i)
            check(layer.GetProgramDescriptor(f, i).Program.VariationName, false);
    }
    const auto* programs = layer.GetPluginFactoryProgramFilter(BramelInstrumentVA);
    for (std::int32_t i = 0; i < layer.GetProgramCount(programs); ++i)
        check(layer.GetProgramDescriptor(programs, i).Program.VariationName, true);
    consolePrint("[variationNameCheck] end\n");
    return found;
}

bool BramelVoicingEditorViewController::programNameCheck() {
    if (m_programLayer == nullptr)
        return false;
    auto& layer = *m_programLayer;
    std::vector<std::string> seen;
    bool found = false;
    consolePrint("[program name check] start\n");
    // Unlike the variation check, this one goes through a single filter and compares
    // `ProgramName`, with no name excepted.
    const auto* master = layer.GetMasterProgramFilter();
    for (std::int32_t i = 0; i < layer.GetProgramCount(master); ++i) {
        const std::string name = layer.GetProgramDescriptor(master, i).Program.ProgramName;
        if (std::find(seen.begin(), seen.end(), name) == seen.end()) {
            seen.push_back(name);
            continue;
        }
        consolePrint("[warning] duplication found : %s\n", name.c_str());
        found = true;
    }
    consolePrint("[program name check] end\n");
    return found;
}

void BramelVoicingEditorViewController::printVariationNames() {
    if (m_programLayer == nullptr)
        return;
    // Reads the descriptors directly and loads no program, so it needs neither the runner nor its
    // pauses and leaves the current program as it was.
    const auto* f = m_programLayer->GetPluginFactoryProgramFilter();
    for (std::int32_t i = 0; i < m_programLayer->GetProgramCount(f); ++i)
        consolePrint("%s\n", m_programLayer->GetProgramDescriptor(f, i).Program.VariationName.c_str());
}

// ---- Renaming and packages ----

void BramelVoicingEditorViewController::storeCurrent_(const ProgramFilter* filter, std::int32_t index,
                                                      const TotalDescriptor& d) {
    // The descriptor has to be made current first: `UpdateProgram` is given only the filter and
    // index, so what it stores comes from the layer's current program. Callers load the entry in
    // an earlier step, otherwise another program's data would go into this slot.
    m_programLayer->SetCurrentProgramDescriptor(d);
    m_programLayer->UpdateProgram(filter, index);
}

void BramelVoicingEditorViewController::setUniqueVariationName() {
    // A batch already under way refuses this one, since both would append to the same runner and
    // change the same current program.
    if (m_programLayer == nullptr || m_runner.isRunning())
        return;
    auto& layer = *m_programLayer;
    // The steps capture this filter pointer and an index by value, because they run after the
    // loop's variables are gone. The steps rewrite entries in place and neither add nor delete, so
    // the indexes counted here stay valid.
    const ProgramFilter* f = layer.GetPluginFactoryProgramFilter();
    m_runner.then([] { consolePrint("setUniqueVariationName\n"); });
    for (std::int32_t i = 0; i < layer.GetProgramCount(f); ++i) {
        // Loading has its own step, apart from the reading of the current descriptor, so that the
        // runner's pauses can come between the two.
        m_runner.then([&layer, f, i] { layer.LoadProgramForEditing(f, i); });
        m_runner.then(
            [this, &layer, f, i] {
                TotalDescriptor d = layer.GetCurrentProgramDescriptor();
                // The new name is the program name with both package numbers appended without
                // separators: "Pad" with company 3 and package 12 becomes "Pad312". The program
                // name itself is unchanged.
                d.Program.VariationName = d.Program.ProgramName +
                                          std::to_string(d.Program.Package.CompanyID) +
                                          std::to_string(d.Program.Package.PackageID);
                storeCurrent_(f, i, d);
            },
            kWait);
        m_runner.wait(kWait);
    }
    m_runner.then([] { consolePrint("Done\n"); });
    runBatch_();
}

void BramelVoicingEditorViewController::openPackageDialog() {
    auto field = [](const char* placeholder) {
        auto t = std::make_shared<TextField>(Rect(0, 0, BramelCustomSettingsAlertController::kComponentWidth,
                                                  BramelCustomSettingsAlertController::kComponentHeight - 8));
        t->setPlaceholder(placeholder);
        t->setBorderStyle(TextBorderStyle::RoundedRect);
        return t;
    };
    auto company = field("CompanyID");
    auto package = field("PackageID");
    auto target = field("blank means all");
    // The handler runs long after this method has returned and uses `this`, so it checks this
    // lifetime token first and does nothing once the controller is gone.
    std::weak_ptr<const void> alive = lifetime();
    std::weak_ptr<BramelCustomSettingsAlertController> weakDialog;
    auto dialog = BramelCustomSettingsAlertController::customAlertController(
        "Set Package ID", {{"Company ID", company}, {"Package ID", package}, {"Target", target}}, {});
    // Filled before `setHandler`, because the lambda copies the weak pointer as it is at that
    // moment; assigned later, the handler's copy would stay empty and the dialog would not close.
    // It is weak so that a dialog holding its own handler does not keep itself alive.
    weakDialog = dialog;
    dialog->setHandler([this, alive, weakDialog, company, package, target] {
        if (alive.expired())
            return;
        // `std::stol` skips leading spaces and stops at the first character that is no digit, so "
        // 12" and "12a" both give 12. Blank text, or a number too large for `long`, throws and
        // ends as 0.
        const auto integer = [](const std::string& s) {
            try {
                return static_cast<std::int32_t>(std::stol(s));
            } catch (const std::exception&) {
                return 0; // no number reads as 0
            }
        };
        const std::int32_t c = integer(company->text()), p = integer(package->text());
        // The target field chooses the scope: blank rewrites the variations and the factory
        // programs, while a list of numbers touches factory programs only.
        if (target->text().empty()) {
            setPackageInfo(instrument_(), c, p);
        } else {
            // The target is split at commas, so "3, 5" gives the indexes 3 and 5. Their range is
            // not checked here; `setProgramPackageInfo` drops those outside the program list.
            std::vector<std::int32_t> indexes;
            std::stringstream parts(target->text());
            for (std::string part; std::getline(parts, part, ',');)
                indexes.push_back(integer(part));
            setProgramPackageInfo(instrument_(), c, p, indexes);
        }
        // Dismissal is queued on the main queue rather than called from inside the dialog's own
        // handler, and the weak pointer turns it into nothing if the dialog has gone by then.
        MainQueue::async([weakDialog] {
            if (auto d = weakDialog.lock())
                d->dismiss(true);
        });
    });
    presentOver_(dialog);
}

void BramelVoicingEditorViewController::setPackageStep_(bool program, std::int32_t index,
                                                        std::int32_t company, std::int32_t package) {
    // Queues the steps for one entry and relies on the caller for the rest: the layer must exist,
    // the index must lie within the chosen filter, and the caller has to end the batch with
    // `runBatch_`.
    auto& layer = *m_programLayer;
    const ProgramFilter* f =
        program ? layer.GetPluginFactoryProgramFilter() : layer.GetVariationProgramFilter();
    // The way of loading must match the filter: variations go through `LoadProgramForEditing`,
    // factory programs through `LoadProgram`. The following step works on whatever this one made
    // current.
    m_runner.then([&layer, f, index, program] {
        if (program) {
            layer.LoadProgram(f, index);
        } else {
            layer.LoadProgramForEditing(f, index);
        }
    });
    m_runner.then(
        [this, &layer, f, index, program, company, package] {
            TotalDescriptor d = layer.GetCurrentProgramDescriptor();
            // Printed before the package is replaced, so the descriptor still supplies the old
            // number. Only package numbers appear in the line, though the company number changes
            // as well.
            consolePrint("%03d %s %s : pkg from %d to from %d.\n", index, program ? "Program" : "Variation",
                         (program ? d.Program.ProgramName : d.Program.VariationName).c_str(),
                         d.Program.Package.PackageID, package);
            d.Program.Package = {company, package};
            storeCurrent_(f, index, d);
        },
        kWait);
    m_runner.wait(kWait);
}

void BramelVoicingEditorViewController::setPackageInfo(BramelInstrumentType, std::int32_t company,
                                                       std::int32_t package) {
    if (m_programLayer == nullptr || m_runner.isRunning())
        return;
    auto& layer = *m_programLayer;
    m_runner.then([] { consolePrint("Processing variations\n"); });
    // Variations come before programs, and both lists run from the last index down to 0: with
    // three entries the console shows 002, 001, 000. An empty list starts at -1 and queues
    // nothing.
    for (std::int32_t i = layer.GetProgramCount(layer.GetVariationProgramFilter()) - 1; i >= 0; --i)
        setPackageStep_(false, i, company, package);
    m_runner.then([] { consolePrint("Processing programs\n"); });
    for (std::int32_t i = layer.GetProgramCount(layer.GetPluginFactoryProgramFilter()) - 1; i >= 0; --i)
        setPackageStep_(true, i, company, package);
    m_runner.then([] { consolePrint("Done.\n"); });
    runBatch_();
}

void BramelVoicingEditorViewController::setProgramPackageInfo(BramelInstrumentType, std::int32_t company,
                                                              std::int32_t package,
                                                              const std::vector<std::int32_t>& indexes) {
    if (m_programLayer == nullptr || m_runner.isRunning())
        return;
    // The count is the exclusive upper limit for the indexes: with 128 programs, 127 is the last
    // one accepted.
    const std::int32_t count =
        m_programLayer->GetProgramCount(m_programLayer->GetPluginFactoryProgramFilter());
    m_runner.then([] { consolePrint("Processing programs\n"); });
    // Indexes out of range are skipped without a message, and an index listed twice is processed
    // twice, with the same result. An empty list prints just the heading.
    for (std::int32_t index : indexes)
        if (index >= 0 && index < count)
            setPackageStep_(true, index, company, package);
    runBatch_();
}

void BramelVoicingEditorViewController::processV2P(BramelInstrumentType) {
    if (m_programLayer == nullptr || m_runner.isRunning())
        return;
    auto& layer = *m_programLayer;
    const ProgramFilter* f = layer.GetVariationProgramFilter();
    m_runner.then([] { consolePrint("Processing variations\n"); });
    // The count is read once, while queuing, so whatever the steps write later does not lengthen
    // this loop.
    for (std::int32_t i = 0; i < layer.GetProgramCount(f); ++i) {
        m_runner.then([&layer, f, i] { layer.LoadProgramForEditing(f, i); });
        m_runner.then(
            [this, &layer] {
                TotalDescriptor d = layer.GetCurrentProgramDescriptor();
                auto* p = controllable_();
                consolePrint("desc\n");
                consolePrint("%s, %d, #variation params = %d\n", d.Program.VariationName.c_str(),
                             d.Program.CategoryID,
                             p != nullptr ? static_cast<int>(p->macroController->getNumControls()) : 0);
                // Category 0 is replaced by 7 before the program is written; other categories are
                // carried over unchanged.
                if (d.Program.CategoryID == 0)
                    d.Program.CategoryID = 7;
                d.Program.ProgramName = d.Program.VariationName;
                d.Program.PresetType = vesk::uilayer::kPresetTypeFactory;
                // `d` is a copy, so the new name, category and preset type count only once it is
                // made current. `WriteCurrentProgram` takes no arguments and must therefore come
                // after this line.
                layer.SetCurrentProgramDescriptor(d);
                layer.WriteCurrentProgram();
            },
            kLongWait);
        m_runner.wait(kLongWait);
    }
    m_runner.then([] { consolePrint("done\n"); });
    runBatch_();
}

// ---- Merge ----

void BramelVoicingEditorViewController::prepareMerge(std::shared_ptr<MergeSnapshot> snapshot) {
    // Queues the reading of the present programs and variations into the snapshot. These steps
    // have to be queued before the one that loads the other file, since from then on the layer
    // holds that file's contents.
    auto& layer = *m_programLayer;
    const ProgramFilter* programs = layer.GetPluginFactoryProgramFilter();
    const ProgramFilter* variations = layer.GetVariationProgramFilter();
    for (std::int32_t i = 0; i < layer.GetProgramCount(programs); ++i) {
        m_runner.then([&layer, programs, snapshot, i] {
            // The descriptor is kept in this step and the knob values in the next one, so
            // `programs[i]` and `programKnobs[i]` describe the same entry. `processMerge` depends
            // on the two lists staying in step.
            const TotalDescriptor d = layer.GetProgramDescriptor(programs, i);
            snapshot->programs.push_back(d);
            consolePrint("Loading %s ...\n", d.Program.ProgramName.c_str());
            layer.LoadProgram(programs, i);
        });
        m_runner.then(
            [this, snapshot] {
                std::vector<float> knobs;
                for (std::int32_t k = 0; m_uilayer != nullptr && k < m_uilayer->GetKnobCount(); ++k)
                    knobs.push_back(m_uilayer->GetParameter(k));
                // Pushed even when there is no UI layer and the list is empty, as a skipped entry
                // would shift the knob values of the programs after it.
                snapshot->programKnobs.push_back(std::move(knobs));
            },
            kWait);
        m_runner.wait(kWait);
    }
    for (std::int32_t i = 0; i < layer.GetProgramCount(variations); ++i) {
        m_runner.then([&layer, variations, snapshot, i] {
            const TotalDescriptor d = layer.GetProgramDescriptor(variations, i);
            snapshot->variations.push_back(d);
            consolePrint("Loading %s ...\n", d.Program.VariationName.c_str());
            layer.LoadProgramForEditing(variations, i);
        });
        m_runner.then(
            [this, snapshot] {
                // Programs are kept by their knob values, variations by the values of the macro
                // controls. Without an instrument an empty list is still pushed, which keeps
                // `variationControls[i]` matched to `variations[i]`.
                std::vector<float> values;
                if (auto* p = controllable_())
                    for (std::size_t j = 0; j < p->macroController->getNumControls(); ++j)
                        values.push_back(p->macroController->getControl(j).getValue());
                snapshot->variationControls.push_back(std::move(values));
            },
            kWait);
        m_runner.wait(kWait);
    }
    // The loop above leaves the last variation loaded for editing; going back to the first factory
    // program ends that before the file is loaded.
    m_runner.then([&layer, programs] { layer.LoadProgram(programs, 0); });
    m_runner.wait(kWait);
}

void BramelVoicingEditorViewController::processMerge(std::shared_ptr<MergeSnapshot> snapshot) {
    auto& layer = *m_programLayer;
    m_runner.wait(kWait);
    // The loops have to sit inside a step: when `processMerge` is called the snapshot is still
    // empty, and looping over it then would queue nothing. The code counts on `next` keeping the
    // order of calls made within one step, so that setting, writing and pausing follow one another
    // for each entry.
    m_runner.then([this, &layer, snapshot] {
        // The kept entries are known only now: their steps go in front of the rest.
        for (std::size_t i = 0; i < snapshot->variations.size(); ++i) {
            m_runner.next([this, &layer, snapshot, i] {
                const TotalDescriptor& d = snapshot->variations[i];
                consolePrint("Saving %s ...\n", d.Program.VariationName.c_str());
                if (auto* p = controllable_()) {
                    const auto& kept = snapshot->variationControls[i];
                    // Limited by both counts, because the loaded file may bring an instrument with
                    // a different number of controls: 40 kept values against 32 controls apply the
                    // first 32.
                    for (std::size_t j = 0; j < p->macroController->getNumControls() && j < kept.size(); ++j)
                        p->macroController->getControl(j).applyValue(kept[j]);
                }
                // Descriptor and control values must both be in place before the write step that
                // follows, which stores the current program.
                layer.SetCurrentProgramDescriptor(d);
            });
            m_runner.next([&layer] { layer.WriteCurrentProgram(); }, kWait);
            m_runner.waitNext(kWait);
        }
        // Programs are written back after the variations. Here the knob values travel with the
        // descriptor in one call, so no controls are set separately.
        for (std::size_t i = 0; i < snapshot->programs.size(); ++i) {
            m_runner.next([&layer, snapshot, i] {
                const TotalDescriptor& d = snapshot->programs[i];
                consolePrint("Saving %s ...\n", d.Program.ProgramName.c_str());
                layer.LoadProgramByDescriptor(d, snapshot->programKnobs[i]);
            });
            m_runner.next([&layer] { layer.WriteCurrentProgram(); }, kWait);
            m_runner.waitNext(kWait);
        }
        m_runner.next([&layer] { layer.LoadProgram(layer.GetPluginFactoryProgramFilter(), 0); });
        m_runner.waitNext(kWait);
    });
}

void BramelVoicingEditorViewController::mergeLoadedFile_(const std::string& path) {
    if (m_programLayer == nullptr || m_runner.isRunning())
        return;
    // The reading, loading and writing steps share this snapshot through their captured pointers,
    // so it stays alive until the last of them is dropped. The order of the calls below is the
    // order of the merge: keep, load, write back.
    auto snapshot = std::make_shared<MergeSnapshot>();
    m_mergeSnapshot = snapshot;
    prepareMerge(snapshot);
    // The result is known only when this step runs, after the writing steps have been queued,
    // which is why a failure has to cancel them from here.
    m_runner.then([this, path] {
        const bool loaded = m_programLayer->LoadProgramFile(path);
        updateTitle();
        if (loaded)
            return;
        // A file that does not load takes nothing over: the rest is dropped.
        m_runner.cancel();
        // With the rest of the batch cancelled, the busy display and the sound mode are put back
        // here instead of being left to the end of the batch.
        showBusy_(false);
        presentAlert_("Error", "");
        resetSoundMode(true);
    });
    processMerge(snapshot);
    // The mode's program once the merge is over.
    runBatch_([this] { resetSoundMode(true); });
}

// ---- Deleting ----

void BramelVoicingEditorViewController::processRemoveAllVariations() {
    // There is no check for a running batch and no `runBatch_` here, as the exports also queue
    // this between steps of their own. The caller makes the check beforehand and starts the batch
    // afterwards.
    if (m_programLayer == nullptr)
        return;
    auto& layer = *m_programLayer;
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, &layer, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        const auto* f = layer.GetVariationProgramFilter();
        // With no variation left, index 0 would name nothing, so the step ends before the delete.
        if (layer.GetProgramCount(f) == 0)
            return;
        layer.DeleteProgram(f, 0);
        if (auto s = weakStep.lock(); s && layer.GetProgramCount(f) > 0)
            m_runner.next(*s, kWait);
    };
    m_runner.then([this, step] { (*step)(); });
    m_runner.wait(kWait);
}

void BramelVoicingEditorViewController::processRemoveVariations() {
    if (m_programLayer == nullptr || m_runner.isRunning())
        return;
    // Only the queuing is shared with the exports; this wrapper adds the check and the start that
    // make it a batch of its own.
    processRemoveAllVariations();
    runBatch_();
}

void BramelVoicingEditorViewController::processRemoveAllPrograms() {
    if (m_programLayer == nullptr || m_runner.isRunning())
        return;
    auto& layer = *m_programLayer;
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, &layer, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        const auto* f = layer.GetPluginFactoryProgramFilter();
        // The last factory program is kept: a list of one entry, or none, is left as it is.
        if (layer.GetProgramCount(f) <= 1)
            return;
        layer.DeleteProgram(f, 0);
        if (auto s = weakStep.lock(); s && layer.GetProgramCount(f) > 1)
            m_runner.next(*s, kWait);
    };
    m_runner.then([step] { (*step)(); });
    m_runner.wait(kWait);
    runBatch_();
}

// ---- Exports ----

bool BramelVoicingEditorViewController::exportPreparation_(std::int32_t switchControl) {
    // The checks come first and change nothing, so a refusal up to that point leaves the
    // instrument untouched. Names and step counts are written only after they have passed.
    auto* p = controllable_();
    if (p == nullptr || !p->generator || !p->macroController || m_uilayer == nullptr) {
        presentAlert_(kExportTitle, "No instrument to export.");
        return false;
    }
    auto& assigns = m_dspAssigns[instrument_()];
    const auto controls = static_cast<std::int32_t>(p->macroController->getNumControls());
    const std::int32_t knobs = m_uilayer->GetKnobCount();
    // The assigns hold one macro control index per knob, at the knob's own position. A different
    // length would give controls the names and steps of the wrong knobs.
    if (static_cast<std::int32_t>(assigns.size()) != knobs) {
        presentAlert_(kExportTitle, "The knob assigns (" + std::to_string(assigns.size()) +
                                        ") do not match the " + std::to_string(knobs) +
                                        " knobs. Nothing was exported.");
        return false;
    }
    // Only indexes that are too high are refused. A negative value means the knob has no control,
    // and the loop over the knobs below skips it.
    if (std::any_of(assigns.begin(), assigns.end(), [controls](std::int32_t c) { return c >= controls; })) {
        presentAlert_(
            kExportTitle,
            "A knob is assigned to a macro control the instrument does not have. Nothing was exported.");
        return false;
    }
    if (switchControl >= controls) {
        presentAlert_(kExportTitle, "The instrument has no macro control " + std::to_string(switchControl) +
                                        ". Nothing was exported.");
        return false;
    }
    // `processFix` shows its own alert when a control does not fit, so none is added here.
    if (!processFix())
        return false;
    for (std::int32_t k = 0; k < knobs; ++k)
        if (assigns[static_cast<std::size_t>(k)] >= 0)
            p->macroController->getControl(static_cast<std::size_t>(assigns[static_cast<std::size_t>(k)]))
                .setStepCount(m_uilayer->GetKnobInfo(k).steps);
    // Set after the knob loop, so the switch keeps its two steps even if a knob is assigned to the
    // same control.
    p->macroController->getControl(static_cast<std::size_t>(switchControl)).setStepCount(2);
    return true;
}

bool BramelVoicingEditorViewController::processFix() {
    auto* p = controllable_();
    if (p == nullptr || !p->generator || !p->macroController || m_uilayer == nullptr)
        return false;
    auto& controller = *p->macroController;
    const std::int32_t parameters = p->generator->numParameters();
    // The whole range is checked before the first name is written, so a misfit at the last
    // parameter does not leave half of the controls renamed.
    for (std::int32_t i = 0; i < parameters; ++i) {
        // The order of the conditions matters: the control must exist before its curves are
        // counted, and have a curve before curve 0 is read.
        const bool fits = static_cast<std::size_t>(i) < controller.getNumControls() &&
                          controller.getControl(static_cast<std::size_t>(i)).getNumCurves() > 0 &&
                          controller.getControl(static_cast<std::size_t>(i)).getCurve(0).getIndex() == i;
        if (!fits) {
            presentAlert_(kExportTitle,
                          "Macro control " + std::to_string(i) + " does not drive parameter " +
                              std::to_string(i) +
                              " first (Initialize gives every parameter its control). Nothing was exported.");
            return false;
        }
    }
    const auto& assigns = m_dspAssigns[instrument_()];
    for (std::int32_t i = 0; i < parameters; ++i) {
        std::string name;
        // The position found is the knob's number. With assigns of {4, 7}, parameter 7 is found at
        // position 1 and its control takes the name of knob 1. If several knobs share a control,
        // the first one names it.
        const auto at = std::find(assigns.begin(), assigns.end(), i);
        if (at != assigns.end()) {
            name = m_uilayer->GetKnobInfo(static_cast<std::int32_t>(at - assigns.begin())).name;
        } else {
            vesk::morv::ParameterDescription d{};
            p->generator->getParameterDescription(i, d);
            // The length is bounded by the array, so a name that fills it without a terminating
            // zero is not read past its end.
            name = std::string(d.name, strnlen(d.name, sizeof d.name));
        }
        name = cutToBytes(name, vesk::morv::macroformat::kControlNameBytes);
        auto& control = controller.getControl(static_cast<std::size_t>(i));
        auto header = control.header();
        // The name field is cleared first, so a short name leaves no tail of a longer old one:
        // "Cut" over "Resonance" would otherwise read "Cutonance". The header bytes after the
        // field keep their values.
        std::fill_n(header.begin(), vesk::morv::macroformat::kControlNameBytes, std::uint8_t{0});
        std::copy(name.begin(), name.end(), header.begin());
        control.setHeader(header);
    }
    return true;
}

void BramelVoicingEditorViewController::pushControl_(std::int32_t control, float value) {
    // The index is not checked, so callers must pass one below `getNumControls()`. Without an
    // instrument the call does nothing.
    if (auto* p = controllable_())
        p->macroController->getControl(static_cast<std::size_t>(control)).applyValue(value);
}

void BramelVoicingEditorViewController::processExport() {
    if (m_programLayer == nullptr || m_runner.isRunning())
        return;
    // The preparation must succeed before anything is queued. It also makes sure that control j
    // drives parameter j, which the value comparison below takes for granted.
    if (!exportPreparation_(kSampleSwitchControl))
        return;
    auto& layer = *m_programLayer;
    const ProgramFilter* f = layer.GetPluginFactoryProgramFilter();
    m_runner.wait(kWait);
    for (std::int32_t i = 0; i < layer.GetProgramCount(f); ++i) {
        m_runner.then([&layer, f, i] {
            consolePrint("Processing %s ...\n", layer.GetProgramDescriptor(f, i).Program.ProgramName.c_str());
            layer.LoadProgram(f, i);
        });
        m_runner.then(
            [this] {
                auto* p = controllable_();
                if (p == nullptr)
                    return;
                const auto parameters = static_cast<std::size_t>(p->generator->numParameters());
                for (std::size_t j = 0; j < p->macroController->getNumControls() && j < parameters; ++j) {
                    // After loading, the generator holds the program's values while a macro
                    // control may still show another. Only controls that differ are moved, so that
                    // the update step finds both in agreement.
                    const float v = p->generator->getParameter(static_cast<std::int32_t>(j));
                    if (v != p->macroController->getControl(j).getValue())
                        pushControl_(static_cast<std::int32_t>(j), v);
                }
            },
            kWait);
        // Stores the program in its own slot, in a step after the controls have been matched, so
        // the stored entry includes the values just pushed.
        m_runner.then([&layer, f, i] { layer.UpdateProgram(f, i); }, kWait);
        m_runner.wait(kWait);
    }
    // Queued behind the program loop, so the variations are still there while the programs are
    // loaded and updated.
    processRemoveAllVariations();
    finishPindleExport_(0, kLongWait, kPindleExportName);
}

void BramelVoicingEditorViewController::processPindleExportVA() {
    if (m_programLayer == nullptr || m_runner.isRunning())
        return;
    if (!exportPreparation_(kSynthesizerSwitchControl))
        return;
    m_runner.wait(kWait);
    // The VA export does not reload and update the programs one by one as `processExport` does; it
    // goes straight on to removing the variations and saving.
    processRemoveAllVariations();
    finishPindleExport_(2, kWait, kPindleExportVAName);
}

void BramelVoicingEditorViewController::finishPindleExport_(std::uint32_t program, std::int32_t pauseMs,
                                                            const char* name) {
    // The change hook goes, the instrument takes the program, and the program file is written.
    m_runner.then([this, program] {
        auto* p = controllable_();
        if (p == nullptr)
            return;
        // The observer is taken off before the program change is posted, so the controls moved by
        // that change are not reported to it.
        p->macroController->setChangeObserver(nullptr);
        vesk::morv::postProgramChange(*p, vesk::morv::makeProgramSelection(0, program));
    });
    // Saving is a separate step with the caller's pause, because the program change is only posted
    // in the step before. The name decides which file the export produces.
    m_runner.then([this, name] { processSave(name); }, pauseMs);
    runBatch_();
}

void BramelVoicingEditorViewController::processExportCsv() {
    auto* p = controllable_();
    if (m_programLayer == nullptr || m_runner.isRunning() || p == nullptr || m_uilayer == nullptr)
        return;
    auto& layer = *m_programLayer;
    const BramelInstrumentType instrument = instrument_();
    // The predicate holds the instrument by value, as the filter goes on being used after this
    // method has returned. The filter is created for this export alone and belongs to it until the
    // final step deletes it.
    ProgramFilter* f = layer.CreateProgramFilter(
        [instrument](const TotalDescriptor& d) { return d.Macro.Instrument == instrument; },
        ProgramFilter::SortTypeListOrder);
    // Shared by the queued steps: the columns are filled in now, the rows as the programs are
    // loaded, and the last step turns the whole into text.
    auto table = std::make_shared<CsvTable>();
    table->ambienceTypeParameter = kAmbienceTypeParameter;
    table->modulationTypeParameter = kModulationTypeParameter;
    for (std::int32_t k = 0; k < m_uilayer->GetKnobCount(); ++k) {
        const auto info = m_uilayer->GetKnobInfo(k);
        table->knobs.push_back({info.name, info.fromVariation});
    }
    for (std::int32_t j = 0; j < p->generator->numParameters(); ++j) {
        vesk::morv::ParameterDescription d{};
        p->generator->getParameterDescription(j, d);
        table->parameterNames.emplace_back(d.name, strnlen(d.name, sizeof d.name));
    }
    // The extension is appended, not exchanged: a program file name "Lead" gives "Lead.csv". The
    // instrument's own name stands in when no program file name is set.
    const std::string fileName =
        (m_plugin->programFileName.empty() ? p->name : m_plugin->programFileName) + ".csv";
    for (std::int32_t i = 0; i < layer.GetProgramCount(f); ++i) {
        m_runner.then([&layer, f, i] { layer.LoadProgram(f, i); });
        m_runner.then(
            [this, &layer, f, i, table] {
                auto* plugin = controllable_();
                CsvEntry e;
                // A row joins the stored descriptor with displays and knob values read from the
                // live instrument, so it is right only while program i is the one loaded by the
                // preceding step.
                e.descriptor = layer.GetProgramDescriptor(f, i);
                for (std::int32_t j = 0; j < plugin->generator->numParameters(); ++j)
                    e.displays.push_back(plugin->generator->getParameterDisplay(j));
                for (std::int32_t k = 0; k < m_uilayer->GetKnobCount(); ++k)
                    e.knobs.push_back(m_uilayer->GetParameter(k));
                table->entries.push_back(std::move(e));
            },
            kShortWait);
    }
    m_runner.then([this, &layer, f, table, fileName] {
        // A name that is no plain file name is not written outside Documents.
        const fs::path name = fs::path(fileName).filename();
        if (!name.empty() && name != "." && name != "..") {
            const fs::path path =
                fs::path(vesk::morv::VOApplicationPaths::applicationDocumentsDirectory()) / name;
            // An error in creating the folder is not handled here; it shows up as the write below
            // failing.
            std::error_code ec;
            fs::create_directories(path.parent_path(), ec);
            // A file that cannot be written is left as it was; nothing is shown.
            (void)orvane::platform::foundation::FileManager::writeFileAtomically(path,
                                                                                 voicingCsvText(*table));
        }
        // The filter can go only now, since the loading and reading steps before this one still
        // used the pointer.
        layer.DeleteProgramFilter(f);
        resetSoundMode(false);
    });
    runBatch_();
}

} // namespace vesk::voicing
