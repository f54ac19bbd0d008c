// A generic parameter holder: a list of descriptions (with private copies of their names) and one stored
// value per description. The slot keeps its parameter descriptions here.
#pragma once

#include "effects/framework/IParameter.h"

#include <memory>
#include <string>
#include <vector>

namespace vesk::bramel::effect {

class Q52190DrumGenericParameter final : public IParameter {
public:
    Q52190DrumGenericParameter() = default;
    ~Q52190DrumGenericParameter() override = default;

    // Appends deep copies of `count` records and their default values.
    void addParameterDescriptions(const ParameterDescription* records, int count);

    int getNumParameter() override;
    // Stores the value unchanged for a known index; nothing otherwise.
    void setParameter(int index, int& value) override;
    int getParameter(int index) override;
    std::string getValueExpression(int index, int value) override;
    const ParameterDescription* getParameterDescription(int index) override;
    // Position of the last stored name equal to `name`, -1 when none.
    int getIdFromName(const std::string& name) override;

private:
    bool IsKnown_(int index) const {
        return index >= 0 && static_cast<std::size_t>(index) < descriptions_.size();
    }

    std::vector<ParameterDescription> descriptions_;
    std::vector<int> values_;
    std::vector<std::string> names_;
    std::vector<std::unique_ptr<char[]>> nameCopies_; // the names the descriptions point to
};

} // namespace vesk::bramel::effect
