/*
 * Refills a stream buffer from a descriptor, one read at a time, and turns a stop flag raised
 * during a wait into end of input.
 */
#include "cli/descriptor_input.h"

#include <unistd.h>

#include <cerrno>

namespace qb {

DescriptorInput::int_type DescriptorInput::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  for (;;) {
    const ssize_t got = ::read(descriptor_, buffer_.data(), buffer_.size());
    if (got > 0) {
      setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
      return traits_type::to_int_type(buffer_[0]);
    }
    // A signal without the stop flag only restarts the read.
    if (got < 0 && errno == EINTR && !(stop_ && stop_->load())) continue;
    return traits_type::eof();  // the end, an error, or a stop
  }
}

}  // namespace qb
