// The DOS program's view of the host file system: every name in its 8.3 form.
//
// A name that is a valid 8.3 name is shown upper-cased; any other gets an
// alias in the VFAT manner: up to six valid characters of the name, "~" and
// a number that makes it unique in the directory, and the first three valid
// characters of the last extension. Aliases are assigned per directory in
// byte order of the real names, so the same directory contents always give
// the same aliases, and they are accepted wherever a path is given. Patterns
// match the DOS way: name and extension fields compared separately, "*"
// filling the rest of its field with "?".
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace qx::dos {

// True when `name`, upper-cased, is a valid 8.3 name.
bool valid_83(std::string_view name);

// The 8.3 names of one directory's entries, given the real names; the
// result has one name per input, in the same order, all different.
std::vector<std::string> make_aliases(const std::vector<std::string>& names);
std::vector<std::string> make_aliases(const NameList& names);

// An 8.3 name for `name`, one more name of a directory whose names have
// the 8.3 names `taken`: made as make_aliases makes one, and none of those.
std::string alias_beside(std::string_view name, const std::vector<std::string>& taken);

// The 11-character field form of a DOS pattern or 8.3 name: base padded to
// 8, extension padded to 3, "*" filling the rest of its field with "?".
std::string fcb_form(std::string_view name);

// DOS wildcard match of an 8.3 name against a pattern.
bool dos_match(std::string_view pattern, std::string_view name83);
// The same against a pattern already in its field form (see fcb_form).
bool fields_match(const std::string& pattern_fields, std::string_view name83);

// Wraps `inner` (which must outlive the view) to show 8.3 names.
std::unique_ptr<FileSystem> make_dos_view(FileSystem& inner);

}  // namespace qx::dos
