#include <cerrno>
#include <cstring>
#include <string>

#include "base/failure.h"

namespace qtally {

// The C runtime of Windows words some reasons its own way ("Not enough
// space", "Improper link") and has none for others (ELOOP); a message is to
// read as on Linux, so the reasons the file system gives are worded here.
std::string errorText(int error) {
  switch (error) {
    case EPERM:
      return "Operation not permitted";
    case ENOENT:
      return "No such file or directory";
    case EIO:
      return "Input/output error";
    case ENXIO:
      return "No such device or address";
    case EBADF:
      return "Bad file descriptor";
    case ENOMEM:
      return "Cannot allocate memory";
    case EACCES:
      return "Permission denied";
    case EBUSY:
      return "Device or resource busy";
    case EEXIST:
      return "File exists";
    case EXDEV:
      return "Invalid cross-device link";
    case ENOTDIR:
      return "Not a directory";
    case EISDIR:
      return "Is a directory";
    case EINVAL:
      return "Invalid argument";
    case EMFILE:
      return "Too many open files";
    case ETXTBSY:
      return "Text file busy";
    case ENOSPC:
      return "No space left on device";
    case EROFS:
      return "Read-only file system";
    case ENAMETOOLONG:
      return "File name too long";
    case ENOTEMPTY:
      return "Directory not empty";
    case EILSEQ:
      return "Invalid or incomplete multibyte or wide character";
    case ENOTSUP:
      return "Operation not supported";
    case EWOULDBLOCK:
      return "Resource temporarily unavailable";
    case ELOOP:
      return "Too many levels of symbolic links";
    default:
      return std::strerror(error);
  }
}

}  // namespace qtally
