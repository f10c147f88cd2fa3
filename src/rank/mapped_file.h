// A file mapped into memory, read-only, for as long as the object lives.
#ifndef QB_RANK_MAPPED_FILE_H_
#define QB_RANK_MAPPED_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qb {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the regular file at `path`, replacing what was mapped. False, with
  // nothing mapped, when it cannot be opened or mapped, is empty, or is
  // larger than `maxSize` bytes.
  bool open(const std::string& path, uint64_t maxSize);

  [[nodiscard]] std::string_view text() const { return {data_, size_}; }

 private:
  void unmap();

  const char* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace qb

#endif  // QB_RANK_MAPPED_FILE_H_
