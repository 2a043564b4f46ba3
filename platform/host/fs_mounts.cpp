/*
 * Finds the mount that holds a host directory, names its file-system type, reads its volume label,
 * and picks how a directory read should be spread over threads. /proc/self/mountinfo is read whole
 * and scanned line by line; each line is taken apart by parse_mountinfo_line, and the searches
 * keep the best match. mount_of tries the mount ID from statx first, then the device and real
 * path. read_label tries the kernel's label ioctl first, then the links under /dev/disk/by-label.
 */
#include "platform/host/fs_mounts.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/io.h"
#include "platform/text.h"

namespace qx::host {

namespace fs {
namespace {

// Gives the value of one hex digit in either case, or -1 when the character is not one;
// decode_label_name relies on the -1.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes the \ooo escapes mountinfo writes for blanks, tabs, newlines and
// backslashes.
std::string unescape_octal(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // An escape needs a backslash and three octal digits, so "\040" gives 4*8+0 = 32, a blank;
        // anything else is copied as it stands.
        if (s[i] == '\\' && i + 3 < s.size()) {
            bool digits = true;
            int v = 0;
            for (size_t k = 1; k <= 3; ++k) {
                if (s[i + k] < '0' || s[i + k] > '7') {
                    digits = false;
                    break;
                }
                v = v * 8 + (s[i + k] - '0');
            }
            // Three octal digits reach 0777 = 511, so values above 255, which fit no char, are
            // left undecoded.
            if (digits && v < 256) {
                out += static_cast<char>(v);
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Compares whole path components: "/mnt" holds "/mnt" and "/mnt/x" but not "/mntx". The root holds
// any absolute path.
bool holds(std::string_view mount_point, std::string_view real) {
    if (mount_point == "/") return !real.empty() && real[0] == '/';
    if (real.substr(0, mount_point.size()) != mount_point) return false;
    return real.size() == mount_point.size() || real[mount_point.size()] == '/';
}

std::string read_proc_file(const char* path) {
    std::string out;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    read_all(fd, out);  // a failed read keeps what came before it
    ::close(fd);
    return out;
}

}  // namespace

// Splits on blanks, dropping empty words, so runs of blanks count as one.
std::optional<MountEntry> parse_mountinfo_line(std::string_view line) {
    std::vector<std::string_view> f;
    while (!line.empty()) {
        size_t sp = line.find(' ');
        std::string_view word = line.substr(0, sp);
        if (!word.empty()) f.push_back(word);
        line = sp == std::string_view::npos ? std::string_view() : line.substr(sp + 1);
    }
    // id parent major:minor root mount-point options [optional...] - type source super-options
    if (f.size() < 9) return std::nullopt;
    // The optional fields begin at index 6, after the options, so the "-" separator is looked for
    // from there. For "36 35 98:0 /a /b rw m:1 - ext3 /dev/r rw", dash is 7, fstype is f[8] and
    // source is f[9].
    size_t dash = 6;
    while (dash < f.size() && f[dash] != "-") ++dash;
    // Both the type and the source must follow the dash, or the line is rejected.
    if (dash + 2 >= f.size()) return std::nullopt;
    MountEntry m;
    char* end = nullptr;
    // A copy is needed because strtoul wants a null-terminated string, and a view gives none.
    // Trailing garbage after the number rejects the line.
    const std::string id(f[0]);
    m.id = std::strtoul(id.c_str(), &end, 10);
    if (*end != '\0') return std::nullopt;
    std::string devs(f[2]);
    // "98:0" gives major 98; end must stop on ':' before minor 0 is read from the rest.
    m.major = static_cast<unsigned>(std::strtoul(devs.c_str(), &end, 10));
    if (*end != ':') return std::nullopt;
    m.minor = static_cast<unsigned>(std::strtoul(end + 1, &end, 10));
    if (*end != '\0') return std::nullopt;
    m.mount_point = unescape_octal(f[4]);
    m.fstype = unescape_octal(f[dash + 1]);
    m.source = unescape_octal(f[dash + 2]);
    return m;
}

std::optional<MountEntry> find_mount(std::string_view mountinfo, dev_t dev, std::string_view real) {
    std::optional<MountEntry> by_dev, by_path;
    size_t by_dev_len = 0, by_path_len = 0;
    bool by_dev_holds = false;
    while (!mountinfo.empty()) {
        size_t nl = mountinfo.find('\n');
        auto m = parse_mountinfo_line(mountinfo.substr(0, nl));
        mountinfo = nl == std::string_view::npos ? std::string_view() : mountinfo.substr(nl + 1);
        if (!m) continue;
        // For example, with device 8:1 mounted on /a and /b and real path /b/c, the by-device pick
        // ends on /b because it holds the path.
        bool in = holds(m->mount_point, real);
        size_t len = m->mount_point.size();
        if (m->major == major(dev) && m->minor == minor(dev)) {
            // Among the mounts of the device, the one that holds the path
            // (the longest, the latest among equals); else the latest.
            if (!by_dev || (in && (!by_dev_holds || len >= by_dev_len)) || (!in && !by_dev_holds)) {
                by_dev = *m;
                by_dev_len = len;
                by_dev_holds = in;
            }
        }
        if (in && (!by_path || len >= by_path_len)) {
            by_path = std::move(*m);
            by_path_len = len;
        }
    }
    // A mount of the directory's own device wins over the longest path prefix, which only serves
    // devices that no line lists.
    return by_dev ? by_dev : by_path;
}

std::optional<MountEntry> find_mount_by_id(std::string_view mountinfo, unsigned long id) {
    while (!mountinfo.empty()) {
        size_t nl = mountinfo.find('\n');
        auto m = parse_mountinfo_line(mountinfo.substr(0, nl));
        mountinfo = nl == std::string_view::npos ? std::string_view() : mountinfo.substr(nl + 1);
        if (m && m->id == id) return m;
    }
    return std::nullopt;
}

std::optional<MountEntry> mount_of(const std::string& dir) {
    // One statx names the mount; a kernel without mount IDs (before 5.8)
    // leaves the device and the real path to find it by.
    struct statx sx;
    if (::statx(AT_FDCWD, dir.c_str(), AT_STATX_DONT_SYNC, STATX_MNT_ID, &sx) != 0) return std::nullopt;
    // The mask says whether the kernel filled in the mount ID. When the ID lookup finds nothing,
    // the device and path search still runs.
    if (sx.stx_mask & STATX_MNT_ID) {
        std::string info = read_proc_file("/proc/self/mountinfo");
        if (auto m = find_mount_by_id(info, sx.stx_mnt_id)) return m;
    }
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) return std::nullopt;
    char real[PATH_MAX];
    if (!::realpath(dir.c_str(), real)) return std::nullopt;
    std::string info = read_proc_file("/proc/self/mountinfo");
    if (info.empty()) return std::nullopt;
    return find_mount(info, st.st_dev, real);
}

bool waits_by_kind(long magic) {
    constexpr unsigned long kWaiting[] = {
        NFS_SUPER_MAGIC,  SMB_SUPER_MAGIC, 0xFF534D42 /* CIFS */, 0xFE534D42 /* SMB2 */, V9FS_MAGIC,
        0x00C36400 /* Ceph */, AFS_SUPER_MAGIC, 0x6B414653 /* kAFS */, CODA_SUPER_MAGIC, 0x65735546 /* FUSE */};
    // The statfs magic is compared as unsigned long against each entry of the list.
    for (unsigned long kind : kWaiting)
        if (static_cast<unsigned long>(magic) == kind) return true;
    return false;
}

// Only ext4 gets the early end-of-directory test; every other type reads until a read returns
// nothing.
DirEnd DirEnd::of_kind(long magic) { return DirEnd{magic == EXT4_SUPER_MAGIC}; }

ReadPlan read_plan(bool kind_waits, long call_ns, unsigned working, unsigned waiting) {
    constexpr size_t kWorkingFrom = 2048;  // below, threads cost more than they save
    constexpr size_t kWaitingFrom = 16;
    // For example, a call_ns of 80000 is above 50000 and gives the waiting plan. std::max keeps at
    // least one thread even when a count of 0 is passed.
    if (kind_waits || call_ns > kWaitingCallNs) return {std::max(1u, waiting), kWaitingFrom, true};
    return {std::max(1u, working), kWorkingFrom, false};
}

std::string fs_display_name(std::string_view host_type) {
    std::string t = ascii_lower_copy(host_type);
    if (t == "vfat" || t == "msdos") return "FAT";
    if (t == "iso9660" || t == "udf") return "CDFS";
    return ascii_upper_copy(host_type);
}

std::string decode_label_name(std::string_view name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        // For example, "My\x20Disk" decodes to "My Disk"; a backslash without two hex digits after
        // "x" stays literal.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && hex_digit(name[i + 2]) >= 0 &&
            hex_digit(name[i + 3]) >= 0) {
            out += static_cast<char>(hex_digit(name[i + 2]) * 16 + hex_digit(name[i + 3]));
            i += 3;
        } else {
            out += name[i];
        }
    }
    return out;
}

std::optional<std::string> label_by_links(const std::string& by_label_dir, dev_t dev) {
    DIR* d = ::opendir(by_label_dir.c_str());
    if (!d) return std::nullopt;
    std::optional<std::string> label;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        struct stat st;
        // fstatat with flags 0 follows the link, so st describes the device node it points at. The
        // first link whose st_rdev matches gives the label.
        if (::fstatat(::dirfd(d), e->d_name, &st, 0) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == dev) {
            label = decode_label_name(e->d_name);
            break;
        }
    }
    ::closedir(d);
    return label;
}

std::optional<std::string> read_label(int fd, const std::string& dir) {
    // The buffer is zeroed and one byte longer than FSLABEL_MAX, and strnlen bounds the length
    // even if no terminator arrives.
    char buf[FSLABEL_MAX + 1] = {};
    if (::ioctl(fd, FS_IOC_GETFSLABEL, buf) == 0) return std::string(buf, ::strnlen(buf, FSLABEL_MAX));
    struct stat st;
    if (::fstat(fd, &st) != 0) return std::nullopt;

    // The device the mount reads: its source when that is a block device,
    // else the device the directory reports.
    std::vector<dev_t> devs{st.st_dev};
    // The source's block device is put first, so it is tried before the directory's st_dev.
    if (auto m = mount_of(dir); m && m->source.rfind("/dev/", 0) == 0) {
        struct stat src;
        if (::stat(m->source.c_str(), &src) == 0 && S_ISBLK(src.st_mode)) devs.insert(devs.begin(), src.st_rdev);
    }
    for (dev_t dev : devs)
        if (auto label = label_by_links("/dev/disk/by-label", dev)) return label;
    // No label was found: "" here, unlike nullopt, means the fd could be examined.
    return std::string();
}

}  // namespace fs
}  // namespace qx::host
