// The descriptor inside a File or FileRef, for the Linux and macOS sources
// (and the tests of those forms) alone: no layer above the platform sees it.
#pragma once

#include "platform/file.h"

namespace platform {

struct NativeFile {
  static int descriptorOf(FileRef file) { return static_cast<int>(file.native_); }
  static File adopt(int descriptor) { return File(descriptor < 0 ? FileRef::kNone : descriptor); }
  static FileRef borrow(int descriptor) { return FileRef(descriptor < 0 ? FileRef::kNone : descriptor); }
};

// The descriptor of an open file; -1 for none.
inline int descriptorOf(FileRef file) { return NativeFile::descriptorOf(file); }
// A File that owns `descriptor` from now on; an empty one for -1.
inline File adoptDescriptor(int descriptor) { return NativeFile::adopt(descriptor); }
// `descriptor`, borrowed: the standard streams, a pipe's end a test made.
inline FileRef borrowDescriptor(int descriptor) { return NativeFile::borrow(descriptor); }

}  // namespace platform
