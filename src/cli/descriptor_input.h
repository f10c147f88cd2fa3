// Input read straight from a file descriptor, so that Ctrl-C can end a wait
// for input.
//
// A std::filebuf reads again when a signal interrupts its read; this one
// ends the input instead when the stop flag is up, so that a program waiting
// for its next line (from a terminal, say) while searches run stops with
// them.
#ifndef QB_CLI_DESCRIPTOR_INPUT_H_
#define QB_CLI_DESCRIPTOR_INPUT_H_

#include <array>
#include <atomic>
#include <streambuf>

namespace qb {

class DescriptorInput : public std::streambuf {
 public:
  // REQUIRES: the descriptor is open for reading while this lives; stop,
  // when set, too. The descriptor is not closed.
  DescriptorInput(int descriptor, const std::atomic<bool>* stop)
      : descriptor_(descriptor), stop_(stop) {}

 protected:
  int_type underflow() override;

 private:
  const int descriptor_;
  const std::atomic<bool>* const stop_;
  std::array<char, 65536> buffer_;
};

}  // namespace qb

#endif  // QB_CLI_DESCRIPTOR_INPUT_H_
