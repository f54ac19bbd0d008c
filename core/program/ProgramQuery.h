// Program queries: predicates over one vesk::uilayer::TotalDescriptor that the program layers take for
// their filters, counts and searches. Each holds its own copy of the wanted value and looks only at the
// descriptor's Program part (never at Macro or Version).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "core/program/TotalDescriptor.h"

namespace vesk::uilayer {

class ProgramQueryBase {
public:
    virtual ~ProgramQueryBase() = default;

protected:
    ProgramQueryBase() = default;
    ProgramQueryBase(const ProgramQueryBase&) = default;
    ProgramQueryBase& operator=(const ProgramQueryBase&) = default;
};

// Program name equal byte for byte (case-sensitive, no trimming).
class ProgramNameQuery : public ProgramQueryBase {
public:
    explicit ProgramNameQuery(std::string name) : name_(std::move(name)) {}
    bool operator()(const TotalDescriptor& d) const { return d.Program.ProgramName == name_; }

private:
    std::string name_;
};

// Variation name equal byte for byte.
class VariationNameQuery : public ProgramQueryBase {
public:
    explicit VariationNameQuery(std::string name) : name_(std::move(name)) {}
    bool operator()(const TotalDescriptor& d) const { return d.Program.VariationName == name_; }

private:
    std::string name_;
};

class PresetTypeQuery : public ProgramQueryBase {
public:
    explicit PresetTypeQuery(std::int32_t presetType) : presetType_(presetType) {}
    bool operator()(const TotalDescriptor& d) const { return d.Program.PresetType == presetType_; }

private:
    std::int32_t presetType_;
};

class CategoryQuery : public ProgramQueryBase {
public:
    explicit CategoryQuery(std::int32_t categoryId) : categoryId_(categoryId) {}
    bool operator()(const TotalDescriptor& d) const { return d.Program.CategoryID == categoryId_; }

private:
    std::int32_t categoryId_;
};

// Both the company and the package id equal those of the wanted package.
class PackageQuery : public ProgramQueryBase {
public:
    explicit PackageQuery(const PackageDescriptor& package) : package_(package) {}
    bool operator()(const TotalDescriptor& d) const { return d.Program.Package == package_; }

private:
    PackageDescriptor package_;
};

// True when both queries are true. Holds one query of each type by value (first, then second).
template <typename First, typename Second> class CombinedQuery {
public:
    CombinedQuery(First first, Second second) : first_(std::move(first)), second_(std::move(second)) {}
    bool operator()(const TotalDescriptor& d) const { return first_(d) && second_(d); }

private:
    First first_;
    Second second_;
};

} // namespace vesk::uilayer
