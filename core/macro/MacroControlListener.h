// Interface through which a macro control tells its controller that its curves or its value changed.
#pragma once

namespace vesk::morv {

class MacroControlListener {
public:
    virtual ~MacroControlListener() = default;
    virtual void notifyChanged() = 0;
    // The control's value became another (any thread; must not allocate or wait).
    virtual void valueChanged() {}
};

} // namespace vesk::morv
