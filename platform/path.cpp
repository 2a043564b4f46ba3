// The parts of a PC path.
#include "platform/path.h"

namespace qx {

PathParts split_path(std::string_view path) {
    PathParts parts;
    // A drive is taken only when a letter precedes the colon: "C:\WORK\A.TXT" gives "C:", then
    // "\WORK\" as dir, "A" and ".TXT".
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        parts.drive.assign(path.substr(0, 2));
        path.remove_prefix(2);
    }
    const size_t last = path.find_last_of("\\/");
    if (last != std::string_view::npos) {
        parts.dir.assign(path.substr(0, last + 1));
        path.remove_prefix(last + 1);
    }
    // The last dot splits: "A.B.C" gives name "A.B" and ext ".C"; ".profile" gives an empty name.
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) {
        parts.name.assign(path);
    } else {
        parts.name.assign(path.substr(0, dot));
        parts.ext.assign(path.substr(dot));
    }
    return parts;
}

}  // namespace qx
