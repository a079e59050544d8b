// Result: what a helper that can fail returns, the value it made or the
// error that stopped it, never both; Result<void, E> is just the error or
// none. Every layer returns its errors in this one shape (no exceptions
// cross a layer), so a caller tests it alike everywhere: `if (!result)`.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform {

// Tags an error when T and E could be taken for each other.
template <class E>
struct Error {
  E error;
};
template <class E>
Error(E) -> Error<E>;

template <class T, class E>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <class From>
    requires std::is_constructible_v<E, From&&>
  Result(Error<From> error) : state_(std::in_place_index<1>, std::move(error.error)) {}
  Result(E error)
    requires(!std::is_same_v<T, E>)
      : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  E& error() & { return std::get<1>(state_); }
  const E& error() const& { return std::get<1>(state_); }
  E&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E error) : error_(std::move(error)) {}
  template <class From>
    requires std::is_constructible_v<E, From&&>
  Result(Error<From> error) : error_(std::move(error.error)) {}

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }

  E& error() & { return *error_; }
  const E& error() const& { return *error_; }
  E&& error() && { return *std::move(error_); }

 private:
  std::optional<E> error_;
};

}  // namespace platform
