// The parameter interface of one effect slot: 0 "Effect Type", 1 "Effect Switch", 2..11 the edit values
// of the current unit. Owned by its slot (OrvaneMultiEffect).
//
// Threads: setParameter, getParameter and describeParameter may be called from the render thread and
// any other thread at once (values travel through the slot's atomics, descriptions go into the caller's
// buffers). getParameterDescription and getValueExpression fill buffers of this object or allocate:
// they belong to one thread at a time that is not the render thread (the app's text and screen code).
#pragma once

#include "effects/framework/EffectConstants.h"
#include "effects/framework/IParameter.h"
#include "effects/framework/Q52190DrumGenericParameter.h"

#include <memory>
#include <string>

namespace vesk::bramel::effect {

class OrvaneMultiEffect;

class MultiEffectorParam final : public IParameter {
public:
    static constexpr int kNameBufferSize = 32;

    MultiEffectorParam(OrvaneMultiEffect& owner, std::unique_ptr<Q52190DrumGenericParameter> holder);
    ~MultiEffectorParam() override = default;

    int getNumParameter() override;
    // Clamps the value in place to the index's range (0..45, 0..1, 0..127), then hands it to the slot.
    void setParameter(int index, int& value) override;
    int getParameter(int index) override;
    std::string getValueExpression(int index, int value) override;
    // Writes the index's name into its own buffer and returns its own record; not for two threads at once.
    const ParameterDescription* getParameterDescription(int index) override;
    bool describeParameter(int index, ParameterDescription& out, char* name, std::size_t nameSize) override;
    int getIdFromName(const std::string& name) override;

    // The range maximum of a slot parameter: 45 for the type, 1 for the switch, 127 for the edits.
    static int MaximumOf(int index);

private:
    OrvaneMultiEffect& owner_;
    std::unique_ptr<Q52190DrumGenericParameter> descriptionHolder_;
    char nameBuffers_[kSlotParameterCount][kNameBufferSize] = {};
    ParameterDescription descriptions_[kSlotParameterCount] = {};
};

} // namespace vesk::bramel::effect
