// Interface through which a macro control tells its controller that its curves changed.
#pragma once

namespace vesk::morv {

class MacroControlListener {
public:
    virtual ~MacroControlListener() = default;
    virtual void notifyChanged() = 0;
};

} // namespace vesk::morv
