/*
 * Maps errno values to the classic codes, with the printer flag often deciding whether withRetry
 * may offer a retry: ENOSPC gives recoverable 27 for the printer but fatal 61 for a file.
 */
#include "base/error.h"

#include <cerrno>

namespace korva {

int errorCodeFromErrno(int err, bool printer) {
  switch (err) {
    case EIO:
      return printer ? kErrDeviceFault : kErrDiskMedia;
    case ETIMEDOUT:
    case EAGAIN:
    case EBUSY:
      return kErrDeviceTimeout;
    case ENOENT:
      return printer ? kErrDeviceTimeout : kErrFileNotFound;
    case ENOSPC:
      return printer ? kErrOutOfPaper : kErrDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
      return printer ? kErrDeviceFault : kErrPermission;
    case ENOTDIR:
      return kErrPathNotFound;
    case ENAMETOOLONG:
    case EINVAL:
      return kErrBadFileName;
    case EPIPE:
    case ENXIO:
    case ENODEV:
      return printer ? kErrDeviceFault : kErrDeviceIo;
    default:
      // An unlisted errno stays recoverable on the printer and is fatal elsewhere.
      return printer ? kErrDeviceFault : kErrPathAccess;
  }
}

}  // namespace korva
