// The instrument audio unit "Orvane Pro": one stereo output bus, the 68 public parameters, one factory
// preset per program of the master program list, the saved state ("kernelData" and "globalData"), and
// the render block that runs the render kernel.
//
// Threads: the host's main thread creates the unit and calls the preset, state, bus and resource
// methods; the render thread calls render(). A host value set before the first render is applied at once
// on the host's thread; from the unit's first render on, host values are scheduled and reach the kernel
// as parameter events at the start of the next render call.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "extension/audiounit/OrvaneAUv3Kernel.h"
#include "extension/audiounit/OrvaneAUv3ParameterHost.h"
#include "extension/audiounit/OrvaneAUv3StateDocuments.h"
#include "platform/audiounit/AudioUnitBase.h"

class OrvaneAudioUnit : public orvane::platform::audiounit::AudioUnitBase, public OrvaneAUv3ParameterHost {
public:
    using Preset = orvane::platform::audiounit::Preset;
    using StateDictionary = orvane::platform::audiounit::StateDictionary;
    using Bus = orvane::platform::audiounit::Bus;

    static constexpr std::uint32_t kMaximumFramesToRender = 2048;
    static constexpr double kDefaultSampleRate = 44100.0;
    static constexpr std::uint32_t kChannelCount = 2;
    static constexpr const char* kKernelDataKey = "kernelData";
    static constexpr const char* kGlobalDataKey = "globalData";

    // The unit's identity: a music device.
    static orvane::platform::audiounit::ComponentDescription Description();

    // Builds kernel, buses, parameters and presets; the instrument folders are read from
    // `resourceDirectory` (the main bundle's resource folder when empty), user programs and bindings
    // from `containerDirectory` (the process's app-group container when empty).
    explicit OrvaneAudioUnit(const std::filesystem::path& resourceDirectory = {},
                             const std::filesystem::path& containerDirectory = {});
    ~OrvaneAudioUnit() override;

    OrvaneAUv3ProgramLayer* programLayer() const { return kernel_.programLayer(); }
    float sampleRateOnHost() const { return kernel_.hostSampleRate(); }
    OrvaneAUv3Kernel& kernel() { return kernel_; }

    const std::vector<Bus*>& outputBusses() const override { return outputBusArray_; }
    orvane::platform::audiounit::ParameterTree* parameterTree() const override {
        return parameterTree_.get();
    }

    std::vector<Preset> factoryPresets() const override { return synthPresets_; }
    std::optional<Preset> currentPreset() const override;
    void setCurrentPreset(const std::optional<Preset>& preset) override;
    // Loads factory preset `number` (queued program change); false when there is no such preset.
    bool selectPresetProgram(std::int64_t number);
    std::int64_t currentFactoryPresetIndex() const { return currentFactoryPresetIndex_; }

    std::optional<std::vector<std::uint8_t>> getKernelData() const;
    // `notes`, when given, is set to what of the data could not be restored and what was held to its
    // range (empty when the data was taken as it is, or when there was nothing to restore).
    void setKernelData(const std::optional<std::vector<std::uint8_t>>& data,
                       orvane::extension::OrvaneRestoreNotes* notes = nullptr);
    std::optional<std::vector<std::uint8_t>> getGlobalData() const;
    void setGlobalData(const std::optional<std::vector<std::uint8_t>>& data,
                       orvane::extension::OrvaneRestoreNotes* notes = nullptr);
    StateDictionary fullState() const override;
    void setFullState(const StateDictionary& state) override;
    StateDictionary fullStateForDocument() const override;
    void setFullStateForDocument(const StateDictionary& state) override;

    bool allocateRenderResources(std::string* error) override;
    void deallocateRenderResources() override;

    // OrvaneAUv3ParameterHost (the program layer's screens reach the host's tree through it).
    bool hasParameter(std::uint64_t address) const override;
    float parameterValue(std::uint64_t address) const override;
    void setParameterValue(std::uint64_t address, float value) override;
    void setParameterGesture(std::uint64_t address, float value, Gesture gesture) override;

protected:
    InternalRenderBlock internalRenderBlock() override;

private:
    using DocumentWriter = void (OrvaneAUv3ProgramLayer::*)(std::vector<std::uint8_t>&) const;
    using DocumentReader = bool (OrvaneAUv3ProgramLayer::*)(const std::vector<std::uint8_t>&,
                                                            orvane::extension::OrvaneRestoreNotes*);
    std::optional<std::vector<std::uint8_t>> document_(DocumentWriter write) const;
    void restore_(DocumentReader read, const std::optional<std::vector<std::uint8_t>>& data,
                  orvane::extension::OrvaneRestoreNotes* notes);
    void setupKernel_(const std::filesystem::path& resourceDirectory,
                      const std::filesystem::path& containerDirectory);
    void setupBuses_();
    void setupParameterTree_();
    void setupFactoryPresets_();
    void teardownFactoryPresets_();
    std::int32_t render_(const orvane::platform::audiounit::AudioTimeStamp& timeStamp, std::uint32_t frames,
                         orvane::platform::audiounit::AudioBufferList* output,
                         const orvane::platform::audiounit::RenderEvent* events);

    OrvaneAUv3Kernel kernel_;
    std::unique_ptr<Bus> outputBus_;
    std::vector<Bus*> outputBusArray_;
    // The unit's own output memory (two channels of maxFrames_), for hosts that give no memory.
    std::uint32_t maxFrames_ = 0;
    std::vector<float> pcmBuffer_;
    std::unique_ptr<orvane::platform::audiounit::ParameterTree> parameterTree_;
    std::vector<Preset> synthPresets_;
    std::optional<Preset> currentSynthPreset_;
    std::int64_t currentFactoryPresetIndex_ = -1;
    // Set by the first render call: host values are scheduled from then on.
    std::atomic<bool> scheduleHostValues_{false};
    ScheduleParameterBlock scheduleParameter_;
};
