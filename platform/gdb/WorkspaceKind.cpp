/*
 * Sorts workspace paths into kinds and compares or refuses dataset names, by their text alone:
 * neither the disk nor a database is consulted. A path is normalised first and its kind read from
 * an upper-cased copy, so what is returned keeps the caller's letter case. No state is kept, so
 * the functions can be called in any order.
 */
#include "platform/gdb/WorkspaceKind.h"

#include "platform/gdb/SqlText.h"

#include <algorithm>
#include <cctype>

namespace platform::gdb
{

namespace
{

std::string Upper(std::string_view text)
{
    std::string out(text);
    // The lambda takes an unsigned char because std::toupper is undefined for negative values,
    // which a plain char can hold for bytes above 127.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

bool EndsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string_view Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text of nothing but blanks ends here; past this point a last non-blank character is certain
    // to exist. The result is a view into the caller's text, valid only as long as that text.
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

std::string FormatName(WorkspaceKind kind)
{
    switch (kind) {
    case WorkspaceKind::ShapefileFolder:
        return "Shapefile";
    case WorkspaceKind::PersonalGeodatabase:
        return "GeoPackage";
    case WorkspaceKind::MultiUserDatabase:
        return "PostgreSQL";
    }
    return {};
}

std::string NormalisePath(std::string_view path)
{
    std::string out(Trim(path));
    std::replace(out.begin(), out.end(), '\\', '/');
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

WorkspaceKind WorkspaceKindOfPath(std::string_view path)
{
    const std::string upper = Upper(NormalisePath(path));
    // Tested first and anywhere in the path, so it wins over the endings below:
    // "/conn/gis.dembrel/x.gpkg" is a multi-user database.
    if (upper.find(".DEMBREL") != std::string::npos)
        return WorkspaceKind::MultiUserDatabase;
    if (EndsWith(upper, ".MDB") || EndsWith(upper, ".GPKG"))
        return WorkspaceKind::PersonalGeodatabase;
    return WorkspaceKind::ShapefileFolder;
}

std::string PersonalGeodatabaseFile(std::string_view path)
{
    std::string out = NormalisePath(path);
    // Upper keeps the length, so the ending found in its copy is the last four characters of out:
    // "C:/data/basin.mdb" loses 4 of 17 and gains ".gpkg".
    if (WorkspaceKindOfPath(out) == WorkspaceKind::PersonalGeodatabase &&
        EndsWith(Upper(out), ".MDB"))
        out = out.substr(0, out.size() - 4) + ".gpkg";
    return out;
}

std::string DatasetBaseName(std::string_view name)
{
    const std::string_view trimmed = Trim(name);
    const auto dot = trimmed.rfind('.');
    return std::string(dot == std::string_view::npos ? trimmed : trimmed.substr(dot + 1));
}

bool HasSameBaseName(std::string_view a, std::string_view b)
{
    auto base = [](std::string_view name) {
        // The extension has to go before the owner is cut off at the last dot; otherwise "ai1.shp"
        // would be reduced to "SHP" and match every other ".shp" name.
        std::string upper = Upper(Trim(name));
        if (EndsWith(upper, ".SHP") || EndsWith(upper, ".DBF"))
            upper.resize(upper.size() - 4);
        return DatasetBaseName(upper);
    };
    const std::string left = base(a), right = base(b);
    // Two empty names do not count as the same dataset.
    return !left.empty() && left == right;
}

std::string DatasetNameRefusal(WorkspaceKind kind, std::string_view name,
                               std::string_view described)
{
    // The length test keeps a bare ".shp" from becoming an empty name. The shortened name is also
    // the one quoted in the refusal.
    if (kind == WorkspaceKind::ShapefileFolder && name.size() > 4 &&
        (EndsWith(Upper(name), ".SHP") || EndsWith(Upper(name), ".DBF")))
        name.remove_suffix(4);
    const std::string quoted = "The name \"" + std::string(name) + "\" ";
    if (!IsPlainIdentifier(name))
        return quoted + "is not valid for a dataset of " + std::string(described) +
               ": use letters, digits and underscores, starting with a letter.";
    const std::string upper = Upper(name);
    if (upper.rfind("QVGDB_", 0) == 0 || upper.rfind("GPKG_", 0) == 0)
        return quoted + "is reserved in " + std::string(described) + ".";
    return {};
}

} // namespace platform::gdb
