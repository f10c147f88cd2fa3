#include "neural/safetensors.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>

namespace qb {

namespace {

// A header larger than this is not one a model ships (gpt2's is 15 kB).
constexpr uint64_t kMaxHeader = 100'000'000;

size_t dtypeBytes(std::string_view dtype) {
  if (dtype == "F64" || dtype == "I64" || dtype == "U64") return 8;
  if (dtype == "F32" || dtype == "I32" || dtype == "U32") return 4;
  if (dtype == "F16" || dtype == "BF16" || dtype == "I16" || dtype == "U16") return 2;
  if (dtype == "I8" || dtype == "U8" || dtype == "BOOL" || dtype == "F8_E4M3" ||
      dtype == "F8_E5M2") {
    return 1;
  }
  return 0;
}

}  // namespace

int64_t TensorView::elements() const {
  int64_t n = 1;
  for (int64_t d : shape) n *= d;
  return n;
}

const float* TensorView::inPlace() const { return reinterpret_cast<const float*>(bytes.data()); }

std::vector<float> TensorView::copied() const {
  std::vector<float> floats(bytes.size() / sizeof(float));
  std::memcpy(floats.data(), bytes.data(), floats.size() * sizeof(float));
  return floats;
}

SafetensorsFile::~SafetensorsFile() { unmap(); }

SafetensorsFile::SafetensorsFile(SafetensorsFile&& other) noexcept
    : mapped_(std::exchange(other.mapped_, nullptr)),
      mappedBytes_(std::exchange(other.mappedBytes_, 0)),
      tensors_(std::move(other.tensors_)) {}

SafetensorsFile& SafetensorsFile::operator=(SafetensorsFile&& other) noexcept {
  if (this != &other) {
    unmap();
    mapped_ = std::exchange(other.mapped_, nullptr);
    mappedBytes_ = std::exchange(other.mappedBytes_, 0);
    tensors_ = std::move(other.tensors_);
  }
  return *this;
}

void SafetensorsFile::unmap() {
  tensors_.clear();
  if (mapped_) munmap(const_cast<char*>(mapped_), mappedBytes_);
  mapped_ = nullptr;
  mappedBytes_ = 0;
}

std::string SafetensorsFile::open(const std::string& path) {
  unmap();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "cannot open " + path + ": " + std::strerror(errno);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    ::close(fd);
    return path + " is not a weights file";
  }
  void* mapped = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (mapped == MAP_FAILED) return "cannot map " + path + ": " + std::strerror(errno);
  std::string error = parse({static_cast<const char*>(mapped), static_cast<size_t>(st.st_size)});
  if (!error.empty()) {
    munmap(mapped, static_cast<size_t>(st.st_size));
    return path + ": " + error;
  }
  mapped_ = static_cast<const char*>(mapped);
  mappedBytes_ = static_cast<size_t>(st.st_size);
  return {};
}

std::string SafetensorsFile::parse(std::string_view bytes) {
  tensors_.clear();
  if (bytes.size() < 8) return "too short for a safetensors header";
  uint64_t headerBytes = 0;
  for (int i = 7; i >= 0; --i) {
    headerBytes = (headerBytes << 8) | static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
  }
  if (headerBytes > kMaxHeader || headerBytes > bytes.size() - 8) {
    return "the safetensors header runs past the end";
  }
  const std::string_view data = bytes.substr(8 + headerBytes);
  const nlohmann::json header =
      nlohmann::json::parse(bytes.substr(8, headerBytes), nullptr, /*allow_exceptions=*/false);
  if (!header.is_object()) return "the safetensors header is not a JSON object";
  std::map<std::string, TensorView, std::less<>> tensors;
  for (const auto& [name, entry] : header.items()) {
    if (name == "__metadata__") continue;
    const auto dtype = entry.find("dtype");
    const auto shape = entry.find("shape");
    const auto offsets = entry.find("data_offsets");
    if (!entry.is_object() || dtype == entry.end() || !dtype->is_string() || shape == entry.end() ||
        !shape->is_array() || offsets == entry.end() || !offsets->is_array() ||
        offsets->size() != 2 || !(*offsets)[0].is_number_unsigned() ||
        !(*offsets)[1].is_number_unsigned()) {
      return "tensor " + name + " is not described as safetensors describes one";
    }
    TensorView view;
    view.dtype = dtype->get<std::string>();
    uint64_t elements = 1;
    for (const auto& d : *shape) {
      if (!d.is_number_unsigned() || d.get<uint64_t>() > (uint64_t{1} << 40)) {
        return "tensor " + name + " has a bad shape";
      }
      view.shape.push_back(d.get<int64_t>());
      elements *= d.get<uint64_t>();
      if (elements > (uint64_t{1} << 40)) return "tensor " + name + " has a bad shape";
    }
    const uint64_t begin = (*offsets)[0].get<uint64_t>();
    const uint64_t end = (*offsets)[1].get<uint64_t>();
    const size_t width = dtypeBytes(view.dtype);
    if (width == 0) return "tensor " + name + " has an unknown type " + view.dtype;
    if (begin > end || end > data.size() || end - begin != elements * width) {
      return "tensor " + name + "'s bytes do not match its shape or lie past the end";
    }
    view.bytes = data.substr(begin, end - begin);
    tensors.emplace(name, std::move(view));
  }
  tensors_ = std::move(tensors);
  return {};
}

const TensorView* SafetensorsFile::find(std::string_view name) const {
  const auto it = tensors_.find(name);
  return it == tensors_.end() ? nullptr : &it->second;
}

}  // namespace qb
