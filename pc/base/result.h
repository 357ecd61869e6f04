// What an operation of the emulated PC gives back: its value, or why it failed. This is the
// PC's one shape of failure, shaped as std::expected is, so that it can become std::expected
// once every compiler that builds the PC has it.
//
//   Result<int> OpenSocket(...);          return fd;  or  return Fail("socket: " + reason);
//   Result<void> Listen(...);             return {};  or  return Fail(...);
//   if (auto fd = OpenSocket(...)) Use(*fd); else Report(fd.error().message);
#pragma once

#include <cassert>
#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace pc {

// Why something failed, in words for the sysop, as the program prints them after its name.
struct Error {
  std::string message;
};

// The failure side of a result, as std::unexpected is: `return Unexpected(OpenError{...})`.
template <typename E>
struct Unexpected {
  explicit Unexpected(E failure) : error(std::move(failure)) {}
  E error;
};

// A failure with words only: `return Fail("eventfd: " + reason)`.
inline Unexpected<Error> Fail(std::string message) {
  return Unexpected<Error>(Error{std::move(message)});
}

template <typename T, typename E = Error>
class [[nodiscard]] Result {
  static_assert(!std::is_same_v<std::remove_cv_t<T>, E>, "a value and a failure of one type");

 public:
  // Not explicit: a value is a result, as with std::expected.
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <typename F>
  requires std::is_constructible_v<E, F> Result(Unexpected<F> failure)
      : state_(std::in_place_index<1>, std::move(failure.error)) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  // The value; a result that failed ends the program here, as a caller that did not look is a
  // fault of the program. The operators do not look, as std::expected's do not.
  T& value() & {
    if (!has_value()) std::abort();
    return *std::get_if<0>(&state_);
  }
  const T& value() const& {
    if (!has_value()) std::abort();
    return *std::get_if<0>(&state_);
  }
  T&& value() && { return std::move(value()); }
  T& operator*() & {
    assert(has_value());
    return *std::get_if<0>(&state_);
  }
  const T& operator*() const& {
    assert(has_value());
    return *std::get_if<0>(&state_);
  }
  T&& operator*() && { return std::move(**this); }
  T* operator->() { return &**this; }
  const T* operator->() const { return &**this; }
  template <typename U>
  T value_or(U&& other) const& {
    return has_value() ? **this : static_cast<T>(std::forward<U>(other));
  }

  const E& error() const {
    assert(!has_value());
    return *std::get_if<1>(&state_);
  }

 private:
  std::variant<T, E> state_;
};

// A result that has no value: success, or why it failed.
template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;  // success
  template <typename F>
  requires std::is_constructible_v<E, F> Result(Unexpected<F> failure)
      : error_(std::move(failure.error)) {}

  bool has_value() const { return !error_.has_value(); }
  explicit operator bool() const { return has_value(); }

  const E& error() const {
    assert(!has_value());
    return *error_;
  }

 private:
  std::optional<E> error_;
};

}  // namespace pc
