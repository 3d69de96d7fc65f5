// Private to platform/gdb: what a shapefile's dBASE table cannot keep of the fields it was
// given, kept in a file of the shapefile's set beside it.
#pragma once

#include "platform/com/Variant.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace platform::gdb
{

class WorkspaceImpl;

/// The characters of a field name a dBASE table keeps.
inline constexpr std::size_t kDbaseNameLength = 10;

/// The extension of the file that keeps a shapefile's fields ("BndEWA.qvfields").
inline constexpr const char* kKeptFieldsExtension = ".qvfields";

/// What a field of a shapefile was given that its dBASE table cannot keep: a name longer than
/// a dBASE name, a default value, and that every row needs a value.
struct KeptField {
    std::string column; ///< the field's name in the dBASE table
    std::string name;   ///< the name it was given ("" when that is the column's)
    bool required = false;
    platform::com::Variant defaultValue; ///< Empty when none

    bool KeepsAnything() const { return !name.empty() || required || !defaultValue.IsEmpty(); }
};

/// The column a new field takes in a dBASE table with these columns: its name when that fits
/// and is free, else its name cut to fit, numbered ("_1", "_2", ...) until no column has it
/// (names compared ignoring case, as the table compares them).
std::string DbaseColumnName(const std::string& name, const std::vector<std::string>& columns);

/// The kept fields of a layer of a shapefile folder, read from "<layer>.qvfields" in the folder
/// the workspace works on (none without the file). The file is text, one line a field: its
/// column, then tab-separated entries "name=<name>", "required" and "default=<value>" (an SQL
/// literal: a number, or text in single quotes with '' for a quote). Lines that do not read so
/// are passed over.
std::vector<KeptField> KeptFieldsOf(const WorkspaceImpl& w, const std::string& layer);

/// Keeps what a field needs kept in place of what was kept for its column (nothing kept
/// removes the line; the last line removes the file). The file is replaced in one step, so a
/// reader sees the old one or the new one. Throws platform::Error with the system's reason.
void KeepField(WorkspaceImpl& w, const std::string& layer, const KeptField& field);
/// The field of the column is deleted, or renamed (to a column of its own, keeping what was
/// kept, the new name given as `name`).
void ForgetKeptField(WorkspaceImpl& w, const std::string& layer, const std::string& column);
void RenameKeptField(WorkspaceImpl& w, const std::string& layer, const std::string& column,
                     const std::string& newColumn, const std::string& name);
/// The layer is deleted: its file goes too (else a class of the same name made later would
/// take its fields' names).
void ForgetKeptFields(WorkspaceImpl& w, const std::string& layer);

} // namespace platform::gdb
