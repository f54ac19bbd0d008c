// Boxed values of any copyable type, the arguments of engine tasks. Typed access checks the dynamic
// type: a required argument that is missing or of another type is a programming error and stops the
// program; an optional one counts as absent.
#pragma once

#include <memory>
#include <typeinfo>

namespace vesk::nubix::core::boxed {

class holder_base {
public:
    virtual ~holder_base() = default;
    virtual holder_base* clone() const = 0;
    virtual const std::type_info& type() const = 0;
};

template <typename T> class holder final : public holder_base {
public:
    explicit holder(const T& value) : value_(value) {}
    holder_base* clone() const override { return new holder(value_); }
    const std::type_info& type() const override { return typeid(T); }
    const T& value() const { return value_; }

private:
    T value_;
};

// Stops the program: the assertion of a required argument that is missing or mistyped.
[[noreturn]] void failTypedHolder();

template <typename T> std::unique_ptr<holder_base> box(const T& value) {
    return std::make_unique<holder<T>>(value);
}

// The value of a required argument.
template <typename T> const T& get(const holder_base* boxed) {
    const auto* typed = dynamic_cast<const holder<T>*>(boxed);
    if (typed == nullptr)
        failTypedHolder();
    return typed->value();
}

// The value of an optional argument, null when it is missing or of another type.
template <typename T> const T* find(const holder_base* boxed) {
    const auto* typed = dynamic_cast<const holder<T>*>(boxed);
    return typed == nullptr ? nullptr : &typed->value();
}

} // namespace vesk::nubix::core::boxed
