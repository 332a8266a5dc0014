// Errors as values. An operation that can fail returns Result<T> (a value or an Error) or
// Status (success or an Error): std::expected, marked [[nodiscard]] so a forgotten failure
// is a compiler warning. Both read the right way round: true means it worked.
//
//     if (auto r = f(); !r) emit("err", r.error().message);
//
// The error carries the user-facing text (Portuguese, or the system's own message).
#pragma once

#include <string>
#include <utility>
#if __has_include(<expected>)
#include <expected>
#endif

#if !defined(__cpp_lib_expected)
#include <optional>
#include <variant>
#endif

namespace raz {

struct Error {
    std::string message;
};

namespace detail {

#if defined(__cpp_lib_expected)

template <class T>
using Expected = std::expected<T, Error>;
inline constexpr std::unexpect_t unexpect{};

#else

// The same interface for compilers whose library lacks std::expected (clang with
// libstdc++ 12 in the fuzzing build): only what the program uses.
struct Unexpect {
    explicit Unexpect() = default;
};
inline constexpr Unexpect unexpect{};

template <class T>
class Expected {
  public:
    Expected() requires std::is_default_constructible_v<T> : state_(std::in_place_index<0>) {}
    template <class U = T>
    requires std::is_constructible_v<T, U&&> Expected(U&& value)
        : state_(std::in_place_index<0>, std::forward<U>(value)) {}
    Expected(Unexpect, Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    Error& error() { return std::get<1>(state_); }
    const Error& error() const { return std::get<1>(state_); }
    template <class U>
    T value_or(U&& other) const {
        return has_value() ? value() : static_cast<T>(std::forward<U>(other));
    }

  private:
    std::variant<T, Error> state_;
};

template <>
class Expected<void> {
  public:
    Expected() = default;
    Expected(Unexpect, Error error) : error_(std::move(error)) {}

    bool has_value() const { return !error_; }
    explicit operator bool() const { return has_value(); }
    void value() const {}
    Error& error() { return *error_; }
    const Error& error() const { return *error_; }

  private:
    std::optional<Error> error_;
};

#endif

}  // namespace detail

template <class T = void>
class [[nodiscard]] Result : public detail::Expected<T> {
    using Base = detail::Expected<T>;

  public:
    using Base::Base;
    Result() = default;
    // A failure: lets `return Error{...};` and `return fail(...);` read naturally.
    Result(Error error) : Base(detail::unexpect, std::move(error)) {}
};

using Status = Result<void>;

inline Error fail(std::string message) {
    return Error{std::move(message)};
}

}  // namespace raz
