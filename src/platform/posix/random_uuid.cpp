#include "platform/random_uuid.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/posix/eintr.h"

namespace platform {

namespace {

constexpr std::size_t kUuidBytes = 16;

// Fills `bytes` from the kernel's generator: getentropy, which blocks only
// before the generator is first seeded, or /dev/urandom where there is no
// getrandom (a kernel before 3.17, a sandbox that forbids the call). Without
// either no row id can be made, and the process ends.
void fillRandom(std::uint8_t* bytes, std::size_t size) {
  if (::getentropy(bytes, size) == 0) return;
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  while (fd >= 0 && size > 0) {
    const ssize_t got = retryOnInterrupt([&] { return ::read(fd, bytes, size); });
    if (got <= 0) break;
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  if (fd >= 0) ::close(fd);
  if (size > 0) std::abort();
}

// Random bytes for the next ids. getentropy hands out at most 256 bytes a
// call: sixteen ids for one system call instead of one each.
class RandomBytes {
 public:
  const std::uint8_t* take() {
    if (next_ == pool_.size()) {
      fillRandom(pool_.data(), pool_.size());
      next_ = 0;
    }
    const std::uint8_t* bytes = pool_.data() + next_;
    next_ += kUuidBytes;
    return bytes;
  }

 private:
  std::array<std::uint8_t, 256> pool_{};
  std::size_t next_ = pool_.size();
};

}  // namespace

std::string newRandomUuid() {
  // Each thread draws from its own pool, so no two ever share bytes.
  thread_local RandomBytes random;
  std::array<std::uint8_t, kUuidBytes> id;
  const std::uint8_t* bytes = random.take();
  for (std::size_t i = 0; i < kUuidBytes; ++i) id[i] = bytes[i];
  // RFC 4122: version 4 (random) in the high nibble of byte 6, the variant
  // 10 in the two high bits of byte 8; the other 122 bits stay random.
  id[6] = static_cast<std::uint8_t>((id[6] & 0x0F) | 0x40);
  id[8] = static_cast<std::uint8_t>((id[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < kUuidBytes; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHex[id[i] >> 4]);
    text.push_back(kHex[id[i] & 0x0F]);
  }
  return text;
}

}  // namespace platform
