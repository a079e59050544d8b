// write(2) and writev(2) without the C library's cancellation bookkeeping.
// glibc's wrappers mark each call as a point where a thread may be
// cancelled, two calls into the thread library that are most of a short
// write's own cost; no thread of ours is ever cancelled, so with glibc the
// system call is made directly. Either way errno is set as write(2) sets it.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <sys/syscall.h>
#endif

namespace platform {

inline ssize_t plainWrite(int fd, const void* bytes, size_t size) {
#if defined(__GLIBC__)
  return ::syscall(SYS_write, fd, bytes, size);
#else
  return ::write(fd, bytes, size);
#endif
}

inline ssize_t plainWritev(int fd, const iovec* pieces, int count) {
#if defined(__GLIBC__)
  return ::syscall(SYS_writev, fd, pieces, count);
#else
  return ::writev(fd, pieces, count);
#endif
}

}  // namespace platform
