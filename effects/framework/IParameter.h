// Abstract parameter interface of effect slots: a numbered list of integer parameters with names,
// ranges and value texts.
#pragma once

#include <cstddef>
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
    // The index's description written into the caller's record, its name into the caller's buffer of
    // `nameSize` bytes (cut to fit, always NUL-terminated when nameSize > 0; out.name points at the
    // buffer, or at an empty text when there is none). Allocates nothing and writes nothing the
    // parameter interface owns, so a render thread may call it while another thread reads
    // descriptions. False (the unknown record, named "----") for an index without a description.
    virtual bool describeParameter(int index, ParameterDescription& out, char* name, std::size_t nameSize);
    virtual int getIdFromName(const std::string& name) = 0;

protected:
    // Copies `text` into the caller's buffer for describeParameter and points out.name at it.
    static void CopyName(const char* text, ParameterDescription& out, char* name, std::size_t nameSize);

    // The shared record returned for an index without a description.
    static const ParameterDescription sm_unknownDescription;
};

} // namespace vesk::bramel::effect
