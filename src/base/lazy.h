// A value made at its first use, once, however many threads ask for it at
// once: the others wait for the one that makes it. A making that throws
// makes nothing; the next use tries again. An engine lends its tables this
// way, so that a solve that never reads one never pays for it.
//
//   const Lazy<NameList> names([] { return std::make_unique<NameList>(text); });
//   names.get().weight("ADA");  // read here, at the first call
#ifndef QB_BASE_LAZY_H_
#define QB_BASE_LAZY_H_

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace qb {

template <typename T>
class Lazy {
 public:
  using Make = std::function<std::unique_ptr<T>()>;

  // REQUIRES: `make` gives a value, and what it reads outlives this.
  explicit Lazy(Make make) : make_(std::move(make)) {}
  Lazy(const Lazy&) = delete;
  Lazy& operator=(const Lazy&) = delete;

  [[nodiscard]] const T& get() const {
    std::call_once(once_, [this] { value_ = make_(); });
    return *value_;
  }

 private:
  Make make_;
  mutable std::once_flag once_;
  mutable std::unique_ptr<T> value_;
};

}  // namespace qb

#endif  // QB_BASE_LAZY_H_
