// A safetensors file as the Hugging Face hub ships model weights: an 8-byte
// little-endian header length, a JSON header naming each tensor's type,
// shape and byte range, then the tensors' bytes. The file is mapped read
// only and never copied: the tensors are views into the mapping, whose pages
// are those the kernel caches for the file, shared by every process that
// reads it, and read from disk only when first touched.
#ifndef QB_NEURAL_SAFETENSORS_H_
#define QB_NEURAL_SAFETENSORS_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

struct TensorView {
  std::string dtype;           // as the header names it: "F32", "F16", ...
  std::vector<int64_t> shape;  // outermost first
  std::string_view bytes;      // within the mapping

  [[nodiscard]] int64_t elements() const;
  // The elements of an "F32" tensor where they lie. The format aligns
  // nothing (the hub's gpt2 has its floats at odd addresses), so this is
  // for BLAS, which reads a matrix at any address, and never to be
  // dereferenced here.
  [[nodiscard]] const float* inPlace() const;
  // The elements of an "F32" tensor, copied: for the small ones.
  [[nodiscard]] std::vector<float> copied() const;
};

class SafetensorsFile {
 public:
  SafetensorsFile() = default;
  ~SafetensorsFile();
  SafetensorsFile(SafetensorsFile&& other) noexcept;
  SafetensorsFile& operator=(SafetensorsFile&& other) noexcept;
  SafetensorsFile(const SafetensorsFile&) = delete;
  SafetensorsFile& operator=(const SafetensorsFile&) = delete;

  // Maps the file at `path` and reads its header. On failure, a one-line
  // error naming the file, and the object stays empty.
  [[nodiscard]] std::string open(const std::string& path);
  // The same for bytes the caller keeps alive (tests, fuzzing): nothing is
  // mapped.
  [[nodiscard]] std::string parse(std::string_view bytes);

  // The tensor of that name, or null.
  [[nodiscard]] const TensorView* find(std::string_view name) const;
  [[nodiscard]] const std::map<std::string, TensorView, std::less<>>& tensors() const {
    return tensors_;
  }

 private:
  void unmap();

  const char* mapped_ = nullptr;
  size_t mappedBytes_ = 0;
  std::map<std::string, TensorView, std::less<>> tensors_;
};

}  // namespace qb

#endif  // QB_NEURAL_SAFETENSORS_H_
