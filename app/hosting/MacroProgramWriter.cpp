/*
 * Keeps a macro controller's program banks at the record size its control count calls for, both
 * when a bank is written to a file and when a control is appended.
 */
#include "app/hosting/MacroProgramWriter.h"

#include "core/macro/MacroFormat.h"
#include "core/macro/MacroProgramFile.h"

namespace vesk::morv {

namespace {

using Controller = MacroController<Generator<float>>;

std::uint64_t recordSizeFor(std::size_t controls) {
    return macroformat::kRecordValuesOffset + macroformat::kWordBytes * controls;
}

void resizeBanks(Controller& controller) {
    const auto controls = static_cast<std::uint32_t>(controller.getNumControls());
    for (std::size_t b = 0; b < Controller::kBankCount; ++b) {
        controller.getBank(b).resizePrograms(controls);
    }
}

} // namespace

bool writeMacroProgramFile(AppPluginControllable& plugin, const std::string& path, std::uint32_t bank) {
    if (!plugin.macroController || bank >= Controller::kBankCount) {
        return false;
    }
    Controller& controller = *plugin.macroController;
    MacroProgramDatabase& programs = controller.getBank(bank);
    const std::size_t controls = controller.getNumControls();
    // A bank already in step is left untouched; only a differing record size triggers the resize.
    if (programs.getRecordSize() != recordSizeFor(controls)) {
        programs.resizePrograms(static_cast<std::uint32_t>(controls));
    }
    return MacroProgramFile::writeFile(path, programs);
}

// The order matters: resizeBanks reads the control count, so the control must exist first, and the
// owner is told only once both banks match it.
void appendMacroSet(Controller& controller) {
    controller.appendControl();
    resizeBanks(controller);
    controller.notifyChanged();
}

} // namespace vesk::morv
