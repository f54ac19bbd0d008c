// The cells of a list or grid: those in sight by index path, and pools of cells that left sight, by
// reuse identifier, to be handed out again. Tables and collections share it.
#pragma once

#include "platform/ui/View.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvane::platform::ui {

template <class Path, class Cell> class CellReuse {
public:
    // A pooled cell of `identifier`, prepared for reuse, or null.
    std::shared_ptr<Cell> dequeue(const std::string& identifier) {
        auto it = m_pool.find(identifier);
        if (it == m_pool.end() || it->second.empty())
            return nullptr;
        auto cell = it->second.back();
        it->second.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    // Takes the cell of `path` out of sight and into its pool.
    void recycle(const Path& path) {
        auto it = m_visible.find(path);
        if (it == m_visible.end())
            return;
        auto cell = it->second;
        m_visible.erase(it);
        cell->removeFromSuperview();
        m_pool[cell->reuseIdentifier()].push_back(cell);
    }
    void recycleAll() {
        for (auto& [path, cell] : std::map(m_visible))
            recycle(path);
    }
    void show(const Path& path, std::shared_ptr<Cell> cell) { m_visible[path] = std::move(cell); }
    std::shared_ptr<Cell> visible(const Path& path) const {
        auto it = m_visible.find(path);
        return it == m_visible.end() ? nullptr : it->second;
    }
    const std::map<Path, std::shared_ptr<Cell>>& visibleCells() const { return m_visible; }
    std::vector<Path> visiblePaths() const {
        std::vector<Path> out;
        for (auto& [p, c] : m_visible)
            out.push_back(p);
        return out;
    }
    // Cells in sight plus cells in the pools.
    std::size_t liveCount() const {
        std::size_t n = m_visible.size();
        for (auto& [id, cells] : m_pool)
            n += cells.size();
        return n;
    }

private:
    std::map<Path, std::shared_ptr<Cell>> m_visible;
    std::map<std::string, std::vector<std::shared_ptr<Cell>>> m_pool;
};

} // namespace orvane::platform::ui
