/*
 * Keeps field properties in a small text file per layer, and picks column names that fit a dBASE
 * table. Each change reads the whole file into a list, alters the entry of one column and writes
 * the list back through Write, which replaces the file or removes it when the list is empty.
 * Columns are matched ignoring case throughout. No state is held between calls, and nothing here
 * locks the file, so two changes made at once could lose one of them.
 */
#include "platform/gdb/ShapefileFields.h"

#include "platform/com/Error.h"
#include "platform/gdb/SqlText.h"
#include "platform/gdb/WorkspaceImpl.h"
#include "platform/sys/SiblingFile.h"

#include <algorithm>
#include <fstream>
#include <optional>

namespace platform::gdb
{

namespace fs = std::filesystem;

namespace
{

// Each line starts with '#', which KeptFieldsOf skips; a line added here must do so too.
constexpr const char* kHeader =
    "# The fields of this shapefile as they were given, where its dBASE table cannot keep them:\n"
    "# a line a field, its column, then tab-separated: name=<name>, required, "
    "default=<SQL literal>.\n";

bool Taken(const std::vector<std::string>& columns, const std::string& name)
{
    const std::string upper = Upper(name);
    return std::any_of(columns.begin(), columns.end(),
                       [&](const std::string& column) { return Upper(column) == upper; });
}

fs::path FileOf(const WorkspaceImpl& w, const std::string& layer)
{
    return fs::path(w.ActiveFolder()) / (layer + kKeptFieldsExtension);
}

std::vector<std::string> Split(const std::string& line, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find(separator, start);
        // Without a further separator the count is npos, which takes the rest of the line. An
        // empty line gives one empty part, and two separators in a row give an empty part between
        // them.
        parts.push_back(line.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// One bad entry drops the whole line, so a field is never read with half of what was kept for it.
std::optional<KeptField> ParseLine(const std::string& line)
{
    const auto parts = Split(line, '\t');
    if (parts.empty() || !IsPlainIdentifier(parts[0]) || parts[0].size() > kDbaseNameLength)
        return std::nullopt;
    KeptField field;
    field.column = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part == "required") {
            field.required = true;
        } else if (part.rfind("name=", 0) == 0) {
            field.name = part.substr(5);
            // An empty "name=" is refused here too if it is no plain identifier, so a name read
            // back has passed the same test as the column.
            if (!IsPlainIdentifier(field.name))
                return std::nullopt;
        } else if (part.rfind("default=", 0) == 0) {
            field.defaultValue = DefaultFromLiteral(part.substr(8));
            if (field.defaultValue.IsEmpty())
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return field;
}

// Must stay readable by ParseLine: the column comes first, and entries that hold nothing are left
// out.
std::string LineOf(const KeptField& field)
{
    std::string line = field.column;
    if (!field.name.empty())
        line += "\tname=" + field.name;
    if (field.required)
        line += "\trequired";
    if (!field.defaultValue.IsEmpty() && !field.defaultValue.IsNull())
        line += "\tdefault=" + DefaultLiteral(field.defaultValue);
    return line;
}

void Write(WorkspaceImpl& w, const std::string& layer, const std::vector<KeptField>& fields)
{
    const fs::path file = FileOf(w, layer);
    std::error_code ec;
    if (fields.empty()) {
        // A file that is already missing is no error to fs::remove, so an empty list can be
        // written where nothing was kept.
        fs::remove(file, ec);
        if (ec)
            w.Fail(errors::kIo, "The file \"" + file.filename().string() + "\" of " + w.Describe() +
                                    " cannot be removed: " + ec.message() + ".");
        return;
    }
    std::string text = kHeader;
    for (const KeptField& field : fields)
        text += LineOf(field) + "\n";
    // Written beside it and renamed over it: a reader sees the old file or the new one.
    const fs::path temporary = sys::SiblingPath(file, "new");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Closed before the test, so that a failure to write out buffered text shows in the
        // stream's state, and before the file is flushed and renamed.
        out.close();
        if (!out)
            ec = std::make_error_code(std::errc::io_error);
    }
    // Flushed before the rename, so that the old file is not given up for text that has not
    // reached the disk. Each step runs only if those before it succeeded.
    if (!ec)
        ec = sys::FlushToDisk(temporary);
    if (!ec)
        ec = sys::RenameOver(temporary, file);
    if (ec) {
        // A separate code, so that removing the temporary file does not overwrite the reason
        // reported below.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        w.Fail(errors::kIo, "The file \"" + file.filename().string() + "\" of " + w.Describe() +
                                " cannot be written: " + ec.message() + ".");
    }
}

} // namespace

std::string DbaseColumnName(const std::string& name, const std::vector<std::string>& columns)
{
    std::string column = name.substr(0, kDbaseNameLength);
    // The suffix takes its room from the name: with "Population" taken, "PopulationDensity"
    // becomes "Populati_1", and at the tenth try "Populat_10". A short name is not cut, so "Name"
    // becomes "Name_1".
    for (int n = 1; Taken(columns, column); ++n) {
        const std::string suffix = "_" + std::to_string(n);
        column = name.substr(0, kDbaseNameLength - suffix.size()) + suffix;
    }
    return column;
}

std::vector<KeptField> KeptFieldsOf(const WorkspaceImpl& w, const std::string& layer)
{
    std::vector<KeptField> fields;
    std::vector<std::string> columns;
    std::ifstream in(FileOf(w, layer), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // The file is read as binary, so a line ending in CR LF still carries its CR, which would
        // otherwise spoil the last entry.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        auto field = ParseLine(line);
        // The first readable line of a column wins; later ones for it are passed over.
        if (!field || Taken(columns, field->column))
            continue;
        columns.push_back(field->column);
        fields.push_back(std::move(*field));
    }
    return fields;
}

namespace
{

// The kept fields of the layer, with the one of the column replaced (by nothing when the
// replacement keeps nothing), written.
void Replace(WorkspaceImpl& w, const std::string& layer, const std::string& column,
             const std::optional<KeptField>& replacement)
{
    auto fields = KeptFieldsOf(w, layer);
    const auto before = fields.size();
    // The old entry goes before the new one is appended, so a column has one line at most and a
    // replaced field moves to the end. Lines that could not be read are not in the list and vanish
    // with the rewrite.
    std::erase_if(fields,
                  [&](const KeptField& kept) { return Upper(kept.column) == Upper(column); });
    if (replacement && replacement->KeepsAnything())
        fields.push_back(*replacement);
    else if (fields.size() == before)
        return; // nothing kept before, nothing now
    Write(w, layer, fields);
}

} // namespace

// A field that keeps nothing just removes its column's entry, as ForgetKeptField does.
void KeepField(WorkspaceImpl& w, const std::string& layer, const KeptField& field)
{
    Replace(w, layer, field.column, field);
}

void ForgetKeptField(WorkspaceImpl& w, const std::string& layer, const std::string& column)
{
    Replace(w, layer, column, std::nullopt);
}

void RenameKeptField(WorkspaceImpl& w, const std::string& layer, const std::string& column,
                     const std::string& newColumn, const std::string& name)
{
    auto fields = KeptFieldsOf(w, layer);
    // Stays blank when nothing was kept for the old column; the rename may still need an entry,
    // when the new name differs from its column.
    KeptField renamed;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        if (Upper(it->column) == Upper(column)) {
            renamed = *it;
            fields.erase(it);
            break;
        }
    renamed.column = newColumn;
    // A name equal to its column needs no keeping. Renamed to "Population" in column "Population",
    // a field with no default and not required loses its line; "PopulationDensity" in that column
    // keeps one with the full name.
    renamed.name = name == newColumn ? std::string() : name;
    if (renamed.KeepsAnything())
        fields.push_back(renamed);
    Write(w, layer, fields);
}

void ForgetKeptFields(WorkspaceImpl& w, const std::string& layer)
{
    std::error_code ec;
    // An empty list makes Write remove the file.
    if (fs::exists(FileOf(w, layer), ec))
        Write(w, layer, {});
}

} // namespace platform::gdb
