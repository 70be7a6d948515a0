#pragma once
// A value that one thread writes while other threads may read it: a relaxed
// atomic used with the syntax of a plain value. Loads and stores are plain
// moves on the machine; they order nothing else (the search threads meet
// where the helpers are started and joined).

#include <atomic>

template <typename T>
class SharedValue {
 public:
  SharedValue(T value = T{}) : value_(value) {}
  SharedValue(const SharedValue& other) : value_(other.load()) {}
  SharedValue& operator=(const SharedValue& other) {
    store(other.load());
    return *this;
  }
  SharedValue& operator=(T value) {
    store(value);
    return *this;
  }
  operator T() const { return load(); }
  // Counting by the one thread that writes the value: no locked increment.
  SharedValue& operator++() {
    store(load() + 1);
    return *this;
  }

 private:
  T load() const { return value_.load(std::memory_order_relaxed); }
  void store(T value) { value_.store(value, std::memory_order_relaxed); }

  std::atomic<T> value_;
};
