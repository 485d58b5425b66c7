#pragma once

#include <optional>
#include <string>
#include <utility>

namespace rocof {

// What a step that can fail gives back: its value, or the problem to tell
// (a whole sentence, without the program's name). The one convention for a
// failure that the caller must look at; it cannot be ignored silently.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  static Result failure(std::string problem) { return Result(Failure{std::move(problem)}); }

  [[nodiscard]] bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  T& value() & { return *value_; }
  T&& value() && { return std::move(*value_); }
  const T& value() const& { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T& operator*() & { return *value_; }
  // Empty when the step succeeded.
  [[nodiscard]] const std::string& problem() const { return problem_; }

 private:
  struct Failure {
    std::string problem;
  };
  explicit Result(Failure failure) : problem_(std::move(failure.problem)) {}

  std::optional<T> value_;
  std::string problem_;
};

// A step that gives nothing back but may fail: empty when it succeeded.
class [[nodiscard]] Problem {
 public:
  Problem() = default;
  explicit Problem(std::string text) : text_(std::move(text)) {}
  explicit operator bool() const { return !text_.empty(); }
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace rocof
