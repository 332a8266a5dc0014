// Errors as values: every operation that can fail returns a Status (no value) or a Result<T>.
// The error carries the user-facing text (Portuguese, or the system's own message).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace raz {

struct Error {
    std::string message;
};

// Empty on success.
using Status = std::optional<Error>;

inline Status fail(std::string message) {
    return Error{std::move(message)};
}

template <class T>
class Result {
  public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const Error& error() const { return std::get<1>(v_); }
    Status status() const { return ok() ? Status{} : Status{error()}; }

  private:
    std::variant<T, Error> v_;
};

}  // namespace raz
