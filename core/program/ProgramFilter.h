// vesk::uilayer::ProgramFilter: a view over a program layer's list of programs: a predicate that picks
// programs and the order they are shown in. The program layer that makes a filter owns it and keeps
// its entries; screens only hand filters back to it.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "core/program/TotalDescriptor.h"

namespace vesk::uilayer {

class ProgramFilter {
public:
    enum SortType : std::int32_t {
        SortTypeListOrder = 0, // the program list's order
        SortTypeName = 1,      // by program name, byte by byte, stable
    };
    using Predicate = std::function<bool(const TotalDescriptor&)>;

    ProgramFilter(Predicate predicate, SortType sortType)
        : predicate_(std::move(predicate)), sortType_(sortType) {}

    bool accepts(const TotalDescriptor& program) const { return predicate_ && predicate_(program); }
    SortType sortType() const { return sortType_; }

private:
    Predicate predicate_;
    SortType sortType_;
};

} // namespace vesk::uilayer
