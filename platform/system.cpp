// The file operations of System that have a plain form in terms of the
// others; a host back-end gives them their safe forms.
#include "platform/platform.h"

namespace qx {

std::optional<std::string> System::find_host_file(const std::string& path) {
    if (file_exists(path)) return path;
    return std::nullopt;
}

bool System::can_create_host_file(const std::string&) { return true; }

System::FileKind System::file_kind(const std::string& path) {
    return file_exists(path) ? FileKind::Regular : FileKind::Missing;
}

System::Replaced System::replace_host_file(const std::string& path, std::string_view data,
                                           const std::string& backup) {
    if (file_kind(path) == FileKind::Other) return Replaced::NotRegular;
    if (!backup.empty()) {
        std::string old;
        if (file_exists(backup) || !read_host_file(path, old) || !write_host_file(backup, old))
            return Replaced::BackupFailed;
    }
    if (write_host_file(path, data)) return Replaced::Done;
    if (!backup.empty()) remove_file(backup);
    return Replaced::WriteFailed;
}

}  // namespace qx
