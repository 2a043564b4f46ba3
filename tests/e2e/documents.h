// The project's documents as the end-to-end tests read them: a file's text
// whole, and a replacement of every occurrence (for the escapes of a manual
// page's source).
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace qx::e2e {

// The whole text of a file; "" when it cannot be read.
inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces every `from` in `text` by `to`, left to right.
inline void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace qx::e2e
