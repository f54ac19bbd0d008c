// Integer parameter value to the text a control shows. Formatters hold no state: one instance serves
// any number of controls.
#pragma once

#include <cstdint>
#include <string>

// The base class is usable by itself and shows the plain decimal number; subclasses replace
// getValueDisplay. The method is const, so controls can share an instance through a pointer to
// const.
class KnobValueFormatter {
public:
    // Virtual so that a subclass can be deleted through a base pointer.
    virtual ~KnobValueFormatter() = default;
    virtual std::string getValueDisplay(std::int32_t value) const;
};

// Declares a subclass with just the one override and no body. A new formatter therefore needs a
// line in the list below and its own getValueDisplay definition in the source file, or linking
// fails once it is used.
#define ORVANE_FORMATTER(Name)                                                                               \
    class Name : public KnobValueFormatter {                                                                 \
    public:                                                                                                  \
        std::string getValueDisplay(std::int32_t value) const override;                                      \
    };

ORVANE_FORMATTER(BaseNoteKnobValueFormatter)
ORVANE_FORMATTER(KeyKnobValueFormatter)
ORVANE_FORMATTER(RootKeyKnobValueFormatter)
ORVANE_FORMATTER(PanKnobValueFormatter)
ORVANE_FORMATTER(ComplexPanKnobValueFormatter)
ORVANE_FORMATTER(DryWetKnobValueFormatter)
ORVANE_FORMATTER(TempoTimesKnobValueFormatter)
ORVANE_FORMATTER(ReverbTimeKnobValueFormatter)
ORVANE_FORMATTER(EarlyRefTimeKnobValueFormatter)
ORVANE_FORMATTER(ModSpeedKnobValueFormatter)
ORVANE_FORMATTER(AttackTimeKnobValueFormatter)
ORVANE_FORMATTER(LowFcKnobValueFormatter)
ORVANE_FORMATTER(HighFcKnobValueFormatter)
ORVANE_FORMATTER(EmphaticPointKnobValueFormatter)
ORVANE_FORMATTER(MasterTuneKnobValueFormatter)
ORVANE_FORMATTER(TempoKnobValueFormatter)

#undef ORVANE_FORMATTER
