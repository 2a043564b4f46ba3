// The parts of a PC path.
#pragma once

#include <string>
#include <string_view>

namespace qx {

// A path split into drive ("C:"), directory (with its final separator),
// name and extension (with its dot).
struct PathParts {
    std::string drive, dir, name, ext;
};

// Splits a path into its parts; "\" and "/" are both separators.
PathParts split_path(std::string_view path);

}  // namespace qx
