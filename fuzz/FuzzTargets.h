// Coverage-guided fuzz targets over every reader of outside bytes and every host entry point. Each
// target is one function of (bytes, size); the libFuzzer program (fuzz/FuzzMain.cpp, one link per target)
// and the regression test that replays saved findings (tests/fuzz) both run them through this table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace orvane::fuzz {

using FuzzFunction = void (*)(const std::uint8_t* data, std::size_t size);

struct FuzzTarget {
    const char* name;
    FuzzFunction run;
};

// Every target, in a fixed order.
std::span<const FuzzTarget> FuzzTargets();
// The target of that name; null when there is none.
const FuzzTarget* FindFuzzTarget(const char* name);

// The targets, one per file under fuzz/targets.
void FuzzAllDataChunk(const std::uint8_t* data, std::size_t size);
void FuzzMacroChunk(const std::uint8_t* data, std::size_t size);
void FuzzProgramBank(const std::uint8_t* data, std::size_t size);
void FuzzSamplePackage(const std::uint8_t* data, std::size_t size);
void FuzzAudioFile(const std::uint8_t* data, std::size_t size);
void FuzzPropertyList(const std::uint8_t* data, std::size_t size);
void FuzzContentManifest(const std::uint8_t* data, std::size_t size);
void FuzzSampleHost(const std::uint8_t* data, std::size_t size);
void FuzzSynthHost(const std::uint8_t* data, std::size_t size);
// The app and the plug-in.
void FuzzSmf(const std::uint8_t* data, std::size_t size);
void FuzzSmfReader(const std::uint8_t* data, std::size_t size);
void FuzzMidiInput(const std::uint8_t* data, std::size_t size);
void FuzzMidiCi(const std::uint8_t* data, std::size_t size);
void FuzzSettingsFile(const std::uint8_t* data, std::size_t size);
void FuzzProgramBundle(const std::uint8_t* data, std::size_t size);
void FuzzBundleReadme(const std::uint8_t* data, std::size_t size);
void FuzzUserProgram(const std::uint8_t* data, std::size_t size);
void FuzzArchiveImport(const std::uint8_t* data, std::size_t size);
void FuzzPluginState(const std::uint8_t* data, std::size_t size);
void FuzzLv2Control(const std::uint8_t* data, std::size_t size);
void FuzzCcAssign(const std::uint8_t* data, std::size_t size);
// The app's documents and the sharing service.
void FuzzSetList(const std::uint8_t* data, std::size_t size);
void FuzzSetListBackup(const std::uint8_t* data, std::size_t size);
void FuzzSharingAnswers(const std::uint8_t* data, std::size_t size);
void FuzzActivityFeed(const std::uint8_t* data, std::size_t size);
void FuzzSessionPackage(const std::uint8_t* data, std::size_t size);
void FuzzPackageInstall(const std::uint8_t* data, std::size_t size);
// The recovery of the takes of runs that ended.
void FuzzTakeRecovery(const std::uint8_t* data, std::size_t size);

} // namespace orvane::fuzz
