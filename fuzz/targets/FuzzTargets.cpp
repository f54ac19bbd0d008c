/*
 * Ties each fuzz target's name to the function that runs it, in one constant table private to this
 * file. Callers either take the whole table as a span or ask for one entry by name. Both hand out
 * views of the same static entries, so nothing has to be freed.
 */
#include "fuzz/FuzzTargets.h"

#include <cstring>

namespace orvane::fuzz {

namespace {
// Names should stay unique, because the lookup stops at the first match and would hide a later
// duplicate.
constexpr FuzzTarget kTargets[] = {
    {"alldata_chunk", FuzzAllDataChunk},
    {"macro_chunk", FuzzMacroChunk},
    {"program_bank", FuzzProgramBank},
    {"sample_package", FuzzSamplePackage},
    {"audio_file", FuzzAudioFile},
    {"property_list", FuzzPropertyList},
    {"content_manifest", FuzzContentManifest},
    {"sample_host", FuzzSampleHost},
    {"synth_host", FuzzSynthHost},
    {"smf", FuzzSmf},
    {"midi_input", FuzzMidiInput},
    {"midi_ci", FuzzMidiCi},
    {"settings_file", FuzzSettingsFile},
    {"program_bundle", FuzzProgramBundle},
    {"bundle_readme", FuzzBundleReadme},
    {"user_program", FuzzUserProgram},
    {"archive_import", FuzzArchiveImport},
    {"plugin_state", FuzzPluginState},
    {"lv2_control", FuzzLv2Control},
    {"cc_assign", FuzzCcAssign},
    {"smf_reader", FuzzSmfReader},
    {"set_list", FuzzSetList},
    {"set_list_backup", FuzzSetListBackup},
    {"sharing_answers", FuzzSharingAnswers},
    {"activity_feed", FuzzActivityFeed},
    {"session_package", FuzzSessionPackage},
    {"package_install", FuzzPackageInstall},
    {"take_recovery", FuzzTakeRecovery},
};
} // namespace

std::span<const FuzzTarget> FuzzTargets() {
    return kTargets;
}

// Matches the whole name, case included: "smf" does not find "smf_reader". An unknown name gives
// null, which the caller must check.
const FuzzTarget* FindFuzzTarget(const char* name) {
    for (const FuzzTarget& target : kTargets) {
        if (std::strcmp(target.name, name) == 0) {
            return &target;
        }
    }
    return nullptr;
}

} // namespace orvane::fuzz
