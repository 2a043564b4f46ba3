// The traits of the two listers, and the small name and label forms that
// only the DOS program uses.
#include "lister/variant.h"

#include <algorithm>

#include "lister/context.h"

namespace qx {

namespace {

constexpr VariantTraits OS2_TRAITS = {
    "Quorvex/2 ",  // title
    true,          // fs_query
    true,          // os2_switches
    false,         // ten_columns_six
    true,          // tree_drive_second_arg
    true,          // ea_column
    false,         // name_fields
    false,         // dos_cells
    false,         // kind_color_final
    true,          // volume_fsname
    false,         // dos_label
    false,         // total_ffff_rule
    false,         // crlf_line_ends
    false,         // blank_erase
    false,         // walked_tree
    false,         // closing_steps
    false,         // drive_error_message
    "\nNot Enough Memory\n",
};

constexpr VariantTraits DOS_TRAITS = {
    "Quorvex ",  // title
    false,       // fs_query
    false,       // os2_switches
    true,        // ten_columns_six
    false,       // tree_drive_second_arg
    false,       // ea_column
    true,        // name_fields
    true,        // dos_cells
    true,        // kind_color_final
    false,       // volume_fsname
    true,        // dos_label
    true,        // total_ffff_rule
    true,        // crlf_line_ends
    true,        // blank_erase
    true,        // walked_tree
    true,        // closing_steps
    true,        // drive_error_message
    "\r\nOut of memory",
};

}  // namespace

const VariantTraits& traits_of(Variant v) { return v == Variant::Dos ? DOS_TRAITS : OS2_TRAITS; }

std::string name_fields(std::string_view name) {
    std::string out(12, ' ');
    if (name == "." || name == "..") {
        out.replace(0, name.size(), name);
        return out;
    }
    size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    out.replace(0, std::min<size_t>(base.size(), 8), base.substr(0, 8));
    if (dot != std::string_view::npos) out[8] = '.';
    out.replace(9, std::min<size_t>(ext.size(), 3), ext.substr(0, 3));
    return out;
}

std::string dos_label(std::string_view found) {
    std::string label(found);
    size_t dot = label.find('.');
    if (dot != std::string::npos && dot < 8) label.insert(dot, 8 - dot, ' ');
    std::string out;
    for (char ch : label)
        if (ch != '.') out.push_back(ch);
    return out;
}

const char* drive_error_text(int code) {
    switch (code) {
    case 2: return "Not Ready";
    case 4: return "Bad CRC";
    case 8: return "Sector Not Found";
    case 12: return "General Failure";
    default: return "(Unknown/Unrecoverable)";
    }
}

}  // namespace qx
