#pragma once
// A value, or the Error that says why there is none: how every layer reports a failure
// (opening the port or the window, connecting, reading and writing the settings, reading
// the settings' JSON, opening the firmware image), so that the caller can tell a refused
// port from a silent device and say which to the user. This is the small part of C++23's
// std::expected that the program needs; the toolchain (C++20, and clang 14 for the fuzz
// targets, which cannot use libstdc++'s <expected>) does not offer it yet.
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/error.hpp"

namespace vek {

// What a function returns to report a failure (std::unexpected's role).
template <typename E>
struct Failure {
  E error;
};

template <typename E>
Failure<std::decay_t<E>> failure(E&& error) {
  return {std::forward<E>(error)};
}

inline Failure<Error> failure(std::errc error) { return {Error(error)}; }

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <typename F>
    requires std::is_constructible_v<Error, F>
  Result(Failure<F> failed) : state_(std::in_place_index<1>, Error(std::move(failed.error))) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // Only when there is no value.
  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

// Success with nothing to hand back, or the reason for the failure.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  template <typename F>
    requires std::is_constructible_v<Error, F>
  Result(Failure<F> failed) : error_(std::in_place, Error(std::move(failed.error))) {}

  bool has_value() const { return !error_.has_value(); }
  explicit operator bool() const { return has_value(); }
  // Only when there is no value.
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

}  // namespace vek
