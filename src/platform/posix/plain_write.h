// write(2) and writev(2) without the C library's cancellation bookkeeping.
// glibc's wrappers mark each call as a point where a thread may be
// cancelled, two calls into the thread library that are most of a short
// write's own cost; no thread of ours is ever cancelled, so with glibc the
// system call is made directly. Under AddressSanitizer the wrappers stay:
// its forms of them check that the bytes written are the program's to read.
// Either way errno is set as write(2) sets it.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define MIRROW_WRITES_BY_SYSTEM_CALL 1
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#undef MIRROW_WRITES_BY_SYSTEM_CALL
#endif
#endif
#endif

#ifdef MIRROW_WRITES_BY_SYSTEM_CALL
#include <sys/syscall.h>
#endif

namespace platform {

// The system call's arguments go as the kernel reads them, whole registers
// (syscall(2) passes them through varargs).
inline ssize_t plainWrite(int fd, const void* bytes, size_t size) {
#ifdef MIRROW_WRITES_BY_SYSTEM_CALL
  return ::syscall(SYS_write, static_cast<long>(fd), bytes, size);
#else
  return ::write(fd, bytes, size);
#endif
}

inline ssize_t plainWritev(int fd, const iovec* pieces, int count) {
#ifdef MIRROW_WRITES_BY_SYSTEM_CALL
  return ::syscall(SYS_writev, static_cast<long>(fd), pieces, static_cast<unsigned long>(count));
#else
  return ::writev(fd, pieces, count);
#endif
}

}  // namespace platform
