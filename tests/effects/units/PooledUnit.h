// Test helper: an effect unit together with its own delay-memory pool (built first, destroyed last), so
// that every unit in a test gets a pool sized by its own reservation, as in a fresh slot.
#pragma once

#include "effects/framework/FxMemoryAllocator.h"

#include <memory>
#include <utility>

namespace orvane::testsupport {

struct PoolHolder {
    vesk::bramel::effect::FxMemoryAllocator pool;
};

template <class Unit> class PooledUnit : public PoolHolder, public Unit {
public:
    template <class... Args>
    explicit PooledUnit(Args&&... args) : PoolHolder(), Unit(pool, std::forward<Args>(args)...) {}
};

template <class Unit, class... Args> std::unique_ptr<PooledUnit<Unit>> MakePooled(Args&&... args) {
    return std::make_unique<PooledUnit<Unit>>(std::forward<Args>(args)...);
}

} // namespace orvane::testsupport
