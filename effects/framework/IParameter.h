// Abstract parameter interface of effect slots: a numbered list of integer parameters with names,
// ranges and value texts.
#pragma once

#include <cstdint>
#include <string>

namespace vesk::bramel::effect {

class IParameter {
public:
    struct ParameterDescription {
        const char* name; // NUL-terminated
        std::int32_t minimum;
        std::int32_t maximum;
        std::int32_t defaultValue;
    };

    virtual ~IParameter() = default;

    virtual int getNumParameter() = 0;
    // May change `value` in place (a slot clamps it to the parameter's range).
    virtual void setParameter(int index, int& value) = 0;
    virtual int getParameter(int index) = 0;
    virtual std::string getValueExpression(int index, int value) = 0;
    virtual const ParameterDescription* getParameterDescription(int index) = 0;
    virtual int getIdFromName(const std::string& name) = 0;

protected:
    // The shared record returned for an index without a description.
    static const ParameterDescription sm_unknownDescription;
};

} // namespace vesk::bramel::effect
