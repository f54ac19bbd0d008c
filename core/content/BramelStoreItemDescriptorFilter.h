// The package page's filter buttons: "All", "New" when anything is new, then each category tag that has
// titles, with the catalogue's titles under each in display order.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

class BramelStoreItemDescriptorFilter {
public:
    static constexpr const char* kAll = "All";
    static constexpr const char* kNew = "New";

    // Builds the filters and selects "All".
    BramelStoreItemDescriptorFilter();

    // Titles under the current filter (0 for a name without a list).
    std::size_t numOfItems() const;
    // The title at a position 0..numOfItems()-1 under the current filter; empty outside.
    std::string titleWithItemOrder(std::size_t position) const;

    const std::string& currentFilter() const { return currentFilter_; }
    void setCurrentFilter(const std::string& name) { currentFilter_ = name; }
    const std::vector<std::string>& filters() const { return filters_; }
    const std::map<std::string, std::vector<std::string>>& descs() const { return descs_; }
    void setDescs(std::map<std::string, std::vector<std::string>> descs) { descs_ = std::move(descs); }

private:
    std::string currentFilter_;
    std::vector<std::string> filters_;
    std::map<std::string, std::vector<std::string>> descs_;
};
