// An engine task: a kind and up to three boxed arguments, posted from any thread and run on the audio
// thread at the start of the next block. Copies clone the arguments.
#pragma once

#include "app/engine/BoxedValue.h"

#include <memory>

namespace vesk::bramel {

struct EngineTask {
    using Boxed = std::unique_ptr<vesk::nubix::core::boxed::holder_base>;

    int kind = 0;
    Boxed argument1;
    Boxed argument2;
    Boxed argument3;

    EngineTask() = default;
    explicit EngineTask(int taskKind) : kind(taskKind) {}
    // Stores clones of the non-empty arguments.
    EngineTask(int taskKind, const vesk::nubix::core::boxed::holder_base* a1,
               const vesk::nubix::core::boxed::holder_base* a2 = nullptr,
               const vesk::nubix::core::boxed::holder_base* a3 = nullptr)
        : kind(taskKind), argument1(cloneOf_(a1)), argument2(cloneOf_(a2)), argument3(cloneOf_(a3)) {}
    // Takes the given boxes.
    EngineTask(int taskKind, Boxed a1, Boxed a2 = nullptr, Boxed a3 = nullptr)
        : kind(taskKind), argument1(std::move(a1)), argument2(std::move(a2)), argument3(std::move(a3)) {}

    EngineTask(const EngineTask& other)
        : kind(other.kind), argument1(cloneOf_(other.argument1.get())),
          argument2(cloneOf_(other.argument2.get())), argument3(cloneOf_(other.argument3.get())) {}
    EngineTask& operator=(const EngineTask& other) {
        if (this != &other)
            *this = EngineTask(other);
        return *this;
    }
    EngineTask(EngineTask&&) noexcept = default;
    EngineTask& operator=(EngineTask&&) noexcept = default;

private:
    static Boxed cloneOf_(const vesk::nubix::core::boxed::holder_base* boxed) {
        return Boxed(boxed == nullptr ? nullptr : boxed->clone());
    }
};

} // namespace vesk::bramel
