// vesk::bramel::plugin::QTG::FloatingStackAllocator: places many per-voice arrays in one allocation.
// Requests (address of a pointer, byte count) are registered first; Allocate makes one block and points
// every registered pointer at its place in it, in registration order.
#pragma once

#include <cstddef>
#include <vector>

namespace vesk::bramel::plugin::QTG {

class FloatingStackAllocator {
public:
    // Every array starts on this boundary so vector arithmetic may load it aligned.
    static constexpr std::size_t kAlignment = 64;

    FloatingStackAllocator() = default;
    ~FloatingStackAllocator();
    FloatingStackAllocator(const FloatingStackAllocator&) = delete;
    FloatingStackAllocator& operator=(const FloatingStackAllocator&) = delete;

    template <typename T> void Register(T** pointer, std::size_t count) {
        requests_.push_back({reinterpret_cast<void**>(pointer), count * sizeof(T)});
    }
    // Makes the block (zero-filled) and sets every registered pointer; an earlier block is released.
    void Allocate();
    void Release();
    std::size_t Size() const { return size_; }

private:
    struct Request {
        void** pointer;
        std::size_t bytes;
    };
    std::vector<Request> requests_;
    void* block_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace vesk::bramel::plugin::QTG
