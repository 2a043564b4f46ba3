// One directory entry as the PC find services see it: name matching,
// attributes, packed dates and extended-attribute sizes.
//
// The pure rules (wildcards, the user.DOSATTRIB decoder, the date packing,
// the EA size figure, the critical-error code of a host errno) are kept apart
// from the calls that read the host, so that each can be checked on its own.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qx::host::fs {

// Long-name wildcard match, ignoring ASCII case: "*" matches any run of
// characters (dots included), "?" exactly one character (one UTF-8 sequence),
// anything else itself. A pattern ending in ".*" also matches what the
// pattern without those two characters matches, so "*.*" matches every name
// and "README.*" finds README.
bool match_wildcard(std::string_view pattern, std::string_view name);

// The attribute word stored in a user.DOSATTRIB value, text form ("0x" and
// hex digits, optionally NUL-terminated) or binary form (16-bit version
// twice, little-endian; version 1: the attribute word; versions 2 to 5: a
// valid-flags word, then the attribute word). Empty when the value is
// neither.
std::optional<uint32_t> decode_dosattrib(std::string_view value);

// The packed DOS date and time of a broken-down local time. The year field
// holds 1980 to 2107: an earlier year is packed as 1980, a later one as
// 2107, with its own month, day and time (the full time stamp of the entry
// tells the real year).
void pack_dos_time(const std::tm& t, uint16_t& fdate, uint16_t& ftime);
// The same for a host time stamp, taken in local time.
void pack_dos_time(time_t when, uint16_t& fdate, uint16_t& ftime);

// The EA size figure of an entry whose extended attributes have these names
// and value sizes: half the size of the list OS/2 would report (4 bytes,
// then per attribute 8 bytes, the name, a NUL and the value, rounded up to 4
// bytes). user.DOSATTRIB is left out; no attribute at all gives 0.
int easize_figure(const std::vector<std::pair<std::string, size_t>>& attrs);

// The PC critical-error code that a host errno stands for (2 not ready for
// a missing medium or device, 4 bad CRC for a checksum the file system found
// wrong, 12 general failure for an I/O error or a corrupted structure), or 0
// when the errno is an ordinary failure.
int drive_error_code(int host_errno);

// Where the H, S and A bits of the entries of one directory come from.
enum class AttrSource {
    DosAttrib,  // the user.DOSATTRIB extended attribute
    Fat,        // the FAT attribute byte, by ioctl
    None,       // nowhere: the file system keeps no extended attributes
};

// The source to use for a directory open as `dirfd`: the FAT byte on FAT
// mounts, else user.DOSATTRIB.
AttrSource attr_source(int dirfd);

// The attribute byte of the entry at host `path`, in the directory open as
// `dirfd`, whose status (links followed; a dangling link's own) is `st`. Reads the extended attribute or the FAT
// byte as `src` says; a name beginning with "." (not "." or "..") carries
// the hidden bit as well. A file system that cannot hold extended attributes
// turns `src` to None for the rest of the directory. `*host_errno` gets an
// errno that stands for a drive error, else 0.
int read_attrib(int dirfd, const std::string& path, const struct stat& st, AttrSource& src, int* host_errno);

// The attribute byte of the FAT file open as `fd` (FAT_IOCTL_GET_ATTRIBUTES).
bool fat_attributes(int fd, uint32_t& attrib);

// The EA size figure of the host entry `path` (links followed); 0 when it
// has none or they cannot be read.
int read_easize(const std::string& path, int* err = nullptr, int dirfd = -1);

}  // namespace qx::host::fs
