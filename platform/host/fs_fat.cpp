// The FAT attribute byte. Kept apart: the kernel's FAT header defines
// ATTR_* macros that would replace the attribute names of platform.h.
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>

#include <cstdint>

namespace qx::host::fs {

bool fat_attributes(int fd, uint32_t& attrib) { return ::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attrib) == 0; }

}  // namespace qx::host::fs
