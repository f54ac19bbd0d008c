// Type-erased holder that carries a curve's shape between a curve and an editing screen without
// naming the curve's class.
#pragma once

#include <memory>
#include <typeinfo>
#include <utility>

namespace vesk::morv {

class any {
public:
    class placeholder {
    public:
        virtual ~placeholder() = default;
        virtual const std::type_info& type() const = 0;
        virtual placeholder* clone() const = 0;
    };

    template <class T> class holder final : public placeholder {
    public:
        explicit holder(const T& value) : held(value) {}
        const std::type_info& type() const override { return typeid(T); }
        placeholder* clone() const override { return new holder(held); }
        T held;
    };

    any() = default;
    template <class T> any(const T& value) : content_(new holder<T>(value)) {}
    any(const any& other) : content_(other.content_ ? other.content_->clone() : nullptr) {}
    any(any&& other) noexcept = default;
    any& operator=(any other) noexcept {
        content_ = std::move(other.content_);
        return *this;
    }

    bool empty() const { return !content_; }
    const std::type_info& type() const { return content_ ? content_->type() : typeid(void); }

    // The held value when it is of type T, else null.
    template <class T> const T* get() const {
        if (!content_ || content_->type() != typeid(T)) {
            return nullptr;
        }
        return &static_cast<const holder<T>*>(content_.get())->held;
    }

private:
    std::unique_ptr<placeholder> content_;
};

} // namespace vesk::morv
