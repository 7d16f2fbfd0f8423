#pragma once
// A value, or the reason why there is none. Failures at the device boundary (opening the
// port, connecting, reading and writing the settings, opening the firmware image) come
// back as a Result with a std::error_code, so that the caller can tell a refused port
// from a silent device and say which to the user. This is the small part of C++23's
// std::expected that the program needs; the toolchain (C++20, and clang 14 for the fuzz
// targets, which cannot use libstdc++'s <expected>) does not offer it yet.
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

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

inline Failure<std::error_code> failure(std::errc error) { return {std::make_error_code(error)}; }

template <typename T, typename E = std::error_code>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <typename F>
    requires std::is_constructible_v<E, F>
  Result(Failure<F> failed) : state_(std::in_place_index<1>, std::move(failed.error)) {}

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
  const E& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};

// Success with nothing to hand back, or the reason for the failure.
template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  template <typename F>
    requires std::is_constructible_v<E, F>
  Result(Failure<F> failed) : error_(std::in_place, std::move(failed.error)) {}

  bool has_value() const { return !error_.has_value(); }
  explicit operator bool() const { return has_value(); }
  // Only when there is no value.
  const E& error() const { return *error_; }

 private:
  std::optional<E> error_;
};

}  // namespace vek
