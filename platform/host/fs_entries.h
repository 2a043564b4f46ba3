// One directory entry as the PC find services see it: name matching,
// attributes, packed dates and extended-attribute sizes.
//
// The pure rules (wildcards, the user.DOSATTRIB decoder, the date packing,
// the EA size figure, the critical-error code of a host errno) are kept apart
// from the calls that read the host, so that each can be checked on its own.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_set>
#include <vector>

#include "platform/host/fs_mounts.h"
#include "platform/platform.h"
#include "platform/workers.h"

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

// The code of the access-error message for a failure met while reading
// what was already opened (a directory's next names, an entry's status or
// attributes): any errno is one, since what is listed would otherwise be
// less than the directory holds. drive_error_code's code where it has one,
// else kUnknownDriveError.
int failure_code(int host_errno);
inline constexpr int kUnknownDriveError = 0xFF;  // "(Unknown/Unrecoverable)"

// Where the H, S and A bits of the entries of one directory come from.
enum class AttrSource {
    DosAttrib,  // the user.DOSATTRIB extended attribute
    Fat,        // the FAT attribute byte, by ioctl
    None,       // nowhere: the file system keeps no extended attributes
};

// The source to use for a directory on a file system of the statfs type
// `magic`: the FAT byte on FAT mounts, else user.DOSATTRIB.
AttrSource attr_source(long magic);

// What the reading of an entry's attributes learnt of its extended
// attributes: whether its list was read, whether it names any besides
// user.DOSATTRIB, and which description attributes it names (DESC_ATTR_*).
struct XattrFacts {
    bool known = false;
    bool others = false;
    uint8_t desc = 0;
};

// An entry as the host's attribute calls reach it: by the descriptor of its
// directory and its name; its whole path is made only for a kernel without
// the calls relative to a directory, or where there is no descriptor (-1).
struct HostEntry {
    int dirfd = -1;
    std::string_view dir;  // host path of the directory
    const char* name = "";
    std::string path() const;
};

// The attribute byte of the entry `e`, whose mode (links followed; a dangling link's own) is `mode`.
// Reads the extended-attribute list and, only when it names user.DOSATTRIB,
// that value; or the FAT byte; as `src` says; a name beginning with "."
// (not "." or "..") carries the hidden bit as well. A file system that cannot hold
// extended attributes turns `src` to None for the rest of the directory.
// `*host_errno` gets an errno that stands for a drive error, else 0.
int read_attrib(const HostEntry& e, unsigned mode, AttrSource& src, int* host_errno, XattrFacts* eas = nullptr);

// The attribute byte of the FAT file open as `fd` (FAT_IOCTL_GET_ATTRIBUTES).
bool fat_attributes(int fd, uint32_t& attrib);

// The EA size figure of the host entry `e` (links followed); 0 when it has
// none or they cannot be read.
int read_easize(const HostEntry& e, int* err = nullptr);

// The value of the first description attribute among `which` (DESC_ATTR_*
// bits, comment first) that the host entry `e` has; nullopt when none.
std::optional<std::string> read_description_attr(const HostEntry& e, uint8_t which);

// One directory read for searches: the names and types of its entries, read
// in one pass of getdents64 with a large buffer, and the directory kept open
// so that each entry is examined relative to it. The searches of one
// directory in a run (the listing, the description files, the existence
// tests) share one read.
class Folder {
public:
    // Reads the host directory `host_dir`; nullptr, with the errno in
    // `*err`, when it cannot be opened or read. `fd`, when given, is that
    // directory opened already; the folder takes it over either way.
    static std::shared_ptr<Folder> read(const std::string& host_dir, int* err, int fd = -1);
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::string& host_dir() const { return host_dir_; }
    int fd() const { return fd_; }
    size_t size() const { return offsets_.size(); }
    const char* name(size_t i) const { return names_.data() + offsets_[i]; }
    // Whether its file system's calls wait by its kind (a file server, FUSE),
    // and what its first calls took (the faster of two, in nanoseconds).
    bool kind_waits() const { return kind_waits_; }
    long call_ns() const { return call_ns_; }
    unsigned char type(size_t i) const { return types_[i]; }

    // Whether the entry `name` may have extended attributes besides
    // user.DOSATTRIB: false only when a search read its list and found none.
    bool may_have_eas(const std::string& name) const { return !eas_known_ || with_eas_.count(name) != 0; }

private:
    friend class FolderSearch;
    Folder() = default;

    std::string host_dir_;
    int fd_ = -1;
    uint64_t dev_ = 0, mnt_ = 0;  // device and mount ID of the directory (mount ID 0: none known)
    bool kind_waits_ = false;
    long call_ns_ = 0;
    std::atomic<AttrSource> src_{AttrSource::DosAttrib};
    std::vector<char> names_;       // every name, NUL-terminated
    std::vector<uint32_t> offsets_;  // where each name starts in names_
    std::vector<unsigned char> types_;  // the d_type of each
    bool eas_known_ = true;                   // every entry searched had its attribute list read
    std::unordered_set<std::string> with_eas_;  // names searched whose list names other attributes
};

// A search of one folder for a wildcard and an attribute mask: the entries
// that match, in directory order. Each costs a statx and the attribute list
// (the DOS attributes read only when the list names them). A search of
// many entries, or of a few where the calls wait (see read_plan), has them
// read by the pool's threads a window at a time, the next window read while
// the caller takes the entries of the last; a window is read in blocks
// taken in order, and the caller takes each entry, in the same order, as
// soon as its block is read.
class FolderSearch {
public:
    // A search whose entries are read by the threads of `pool` when it has
    // more than one and the matches are many, as `plan` says, or by default
    // as the folder's first calls say (see read_plan); by the caller's
    // thread else.
    FolderSearch(std::shared_ptr<Folder> folder, std::string pattern, int mask, bool skip_dots,
                 Workers* pool = nullptr, const ReadPlan* plan = nullptr);
    ~FolderSearch();
    FolderSearch(const FolderSearch&) = delete;
    FolderSearch& operator=(const FolderSearch&) = delete;
    // The next match into `out`: true when found. A host errno that stands
    // for a drive error ends the search and is left in `*drive_errno`.
    bool next(FindData& out, int* drive_errno);
    // With threads, the names of the matches, in order (see
    // FileSystem::search_names); nullptr without.
    std::shared_ptr<const NameList> names() const;

private:
    struct Slot {
        FindData data;
        int status = 0;  // 0 read, -1 gone, else a drive error's errno
        bool eas = false, eas_known = false;
    };
    struct Window;
    std::shared_ptr<Folder> f_;
    std::string pattern_;
    int mask_;
    bool skip_dots_;
    Workers* pool_;
    size_t pos_ = 0;                // next name to look at
    bool threaded_ = false;         // the matches are read ahead by threads
    bool ended_ = false;            // a drive error ended the search
    unsigned shares_ = 1;           // threads that read a window
    size_t block_ = 64;             // entries a thread reads at a time
    std::shared_ptr<const std::vector<uint32_t>> matches_;  // with threads: the names that match, in order
    size_t window_pos_ = 0;         // the next slot of `cur_` to take
    // Declared last, so that their reading ends before the rest goes.
    std::unique_ptr<Window> cur_;    // the window being taken
    std::unique_ptr<Window> ahead_;  // the next one, being read

    bool name_matches(size_t i) const;
    void read_slot(size_t i, Slot& s) const;
    bool take(Slot& s, FindData& out, int* drive_errno);
    std::unique_ptr<Window> start_window(size_t start);
    void wait_block(Window& w, size_t b);
};

}  // namespace qx::host::fs
