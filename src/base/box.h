// Box<T>: an optional value kept on the heap, with value semantics (copying
// a Box copies what it holds). Records use it for optional members that hold
// other records: such members are mostly absent, a record can refer to its
// own type (a job and the job it depends on), and T may still be incomplete
// where the member is declared.
#pragma once

#include <memory>
#include <utility>

namespace calmora {

template <typename T>
class Box {
 public:
  using value_type = T;

  Box() = default;
  Box(std::nullptr_t) {}
  Box(const T& v) : p_(std::make_unique<T>(v)) {}
  Box(T&& v) : p_(std::make_unique<T>(std::move(v))) {}
  Box(const Box& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& o) {
    if (this == &o) return *this;
    if (p_ && o.p_) {
      *p_ = *o.p_;  // the value held keeps its storage
    } else {
      p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
    }
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;

  bool has_value() const { return p_ != nullptr; }
  explicit operator bool() const { return has_value(); }

  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  T* get() { return p_.get(); }
  const T* get() const { return p_.get(); }

  template <typename... Args>
  T& emplace(Args&&... args) {
    p_ = std::make_unique<T>(std::forward<Args>(args)...);
    return *p_;
  }
  void reset() { p_.reset(); }

  // Equal when both are absent, or both hold equal values.
  friend bool operator==(const Box& a, const Box& b) {
    if (!a.p_ || !b.p_) return !a.p_ && !b.p_;
    return *a.p_ == *b.p_;
  }

 private:
  std::unique_ptr<T> p_;
};

}  // namespace calmora
