// The host-visible parameter tree as the program layer reaches it: the audio unit implements it, so a
// change made on a screen shows in the host (and reaches the layer through the unit's value observer),
// and a gesture on a screen becomes a host automation touch and release. Main thread only.
#pragma once

#include <cstdint>

class OrvaneAUv3ParameterHost {
public:
    enum class Gesture { Touch, Release };

    virtual ~OrvaneAUv3ParameterHost() = default;
    // Whether the tree holds a parameter at this address (type << 16 | index).
    virtual bool hasParameter(std::uint64_t address) const = 0;
    virtual float parameterValue(std::uint64_t address) const = 0;
    // Sets the value with no originator: the unit's observer hands it on as a host change.
    virtual void setParameterValue(std::uint64_t address, float value) = 0;
    // Sets the value again at the current host time, marked as the start or end of a gesture.
    virtual void setParameterGesture(std::uint64_t address, float value, Gesture gesture) = 0;
};
