// A plug-in's side played from a list (for the screenshot harness and screen tests): the messages the
// plug-in sends are written with the same codec and handed to a remote, and the remote's requests are
// answered the way the plug-in answers them (a load becomes the current program, a learn arms the table).
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "extension/ui/OrvaneProRemote.h"
#include "platform/ui/ScreenCapture.h"

namespace orvane::lv2ui {

struct SamplePlugin {
    std::vector<vesk::uilayer::TotalDescriptor> programs;
    std::vector<PackageEntry> packages{{{0, 0}, true}, {{1, 1}, true}};
    CCTable cc;
    float masterTune = 440.0f;
    // Requests the remote sent, in order.
    std::vector<std::pair<MessageKind, std::vector<std::uint8_t>>> sent;
    // Values of the knobs that are not public (what the plug-in holds).
    std::map<std::pair<std::int32_t, std::int32_t>, float> knobs;
    // Public parameters the remote set (patch:Set), in order.
    std::vector<std::pair<std::size_t, float>> parameters;
    std::unique_ptr<OrvaneProRemote> remote;

    SamplePlugin();
    // Sends the list, packages, browser state, current program (entry `current` of the list), CC table
    // and master tune.
    void sendEverything(std::size_t current = 0, std::size_t pageBytes = kPageBytes);
    void sendCurrent(const vesk::uilayer::TotalDescriptor& d);
    // Answers the requests sent since the last call as the plug-in would (a knob that is not public comes
    // back as a notice when its value changed).
    void answer();
    // Knob values that are not public (as notices, or a quiet snapshot), and a status value.
    void sendKnobs(const std::vector<KnobValue>& knobs, bool notify);
    void sendStatus(std::int32_t instrument, std::int32_t kind, float value);
    // Sends back the parameters set since the last call, as the plug-in's echo does.
    void echoParameters();
    // The position of a public parameter in the table (-1 when it is not public).
    std::int32_t parameterIndex(std::int32_t type, std::int32_t index) const;
};

// A program of the sample lists.
vesk::uilayer::TotalDescriptor SampleProgram(std::int32_t instrument, std::int32_t number,
                                             std::int32_t category, const std::string& name,
                                             std::int32_t presetType = 0,
                                             vesk::uilayer::PackageDescriptor package = {1, 1});
// A small list over every instrument, with variations and a CC table of a few parameters.
void FillSample(SamplePlugin& plugin);
// Variations and programs of every instrument and the parameters of their panels (for the panels'
// screens).
void FillPanelSample(SamplePlugin& plugin);

// The plug-in's screens for `make screenshots`.
void RegisterOrvaneProScreens(platform::ui::ScreenRegistry& registry);

} // namespace orvane::lv2ui
