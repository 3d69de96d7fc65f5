/*
 * Follows an .xlsx package from its root relationships to the workbook part, and from there to the
 * shared strings and the worksheets, refusing packages with macros on the way. ReadWorkbookParts
 * makes the macro checks first, before it follows a relationship, then resolves targets to plain
 * part names that can be looked up in the ZipReader. ParsePart and SameName also serve the
 * workbook reader, so both sides treat XML errors and letter case alike.
 */
#include "platform/office/WorkbookParts.h"

#include "platform/com/Error.h"

#include <cstring>

namespace platform::office::detail
{

namespace
{

constexpr const char* kSource = "Workbook";

// The folder of a part ("xl/" for "xl/workbook.xml"), for its relative targets.
std::string FolderOf(const std::string& part)
{
    const auto slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relationship's target as a part name: absolute targets start at the package root; relative
// ones start at the source part's folder and may climb with "..".
std::string ResolveTarget(const std::string& folder, const std::string& target)
{
    // From the folder "xl/", "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml",
    // "../docs/a.xml" becomes "docs/a.xml" and "/xl/a.xml" becomes "xl/a.xml".
    std::string joined = !target.empty() && target[0] == '/' ? target.substr(1) : folder + target;
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= joined.size()) {
        const auto end = joined.find('/', start);
        const std::string piece =
            joined.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (piece == "..") {
            // A ".." at the root is dropped, so a resolved name never climbs out of the package.
            if (!pieces.empty())
                pieces.pop_back();
        } else if (!piece.empty() && piece != ".") {
            pieces.push_back(piece);
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    std::string resolved;
    for (const std::string& piece : pieces)
        resolved += (resolved.empty() ? "" : "/") + piece;
    return resolved;
}

// Relationships lie in a _rels folder beside their part; for a part at the root, "workbook.xml",
// that gives "_rels/workbook.xml.rels".
std::string RelationshipsOf(const std::string& part)
{
    const auto slash = part.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    return folder + "_rels/" + file + ".rels";
}

bool EndsWith(std::string_view text, std::string_view tail)
{
    // The sizes are compared first, because the subtraction would wrap around for a text shorter
    // than the tail.
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

[[noreturn]] void RefuseMacros(const std::string& what)
{
    throw platform::Error(platform::errors::kNotSupported, kSource,
                          what + " holds macros and is not opened: nothing in a workbook is run. "
                                 "Save it as an .xlsx workbook.");
}

} // namespace

// Only A to Z are folded, byte by byte, so names that differ in the case of an accented letter
// count as different.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

void ParsePart(pugi::xml_document& document, const std::string& bytes, const std::string& what,
               const std::string& part)
{
    // load_buffer works on its own copy, so callers may pass the temporary that ZipReader::Read
    // returns. parse_ws_pcdata keeps text made only of blanks, which would otherwise vanish from
    // string cells.
    const pugi::xml_parse_result result =
        document.load_buffer(bytes.data(), bytes.size(),
                             pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata);
    if (!result)
        throw platform::Error(platform::errors::kIo, kSource,
                              what + " has a damaged part " + part + " (" + result.description() +
                                  ").");
}

WorkbookParts ReadWorkbookParts(const ZipReader& zip, const std::string& what)
{
    // A macro project is refused under any name and in any folder, by its file name or by the
    // content type the package gives it.
    for (const PackagePart& part : zip.Parts()) {
        // Only the last segment is compared, which makes the folder irrelevant.
        const auto slash = part.name.rfind('/');
        if (SameName(slash == std::string::npos ? part.name : part.name.substr(slash + 1),
                     "vbaProject.bin"))
            RefuseMacros(what);
    }
    pugi::xml_document types;
    ParsePart(types, zip.Read("[Content_Types].xml"), what, "[Content_Types].xml");
    // Goes through all children, so that types given by file extension count as well as those
    // given for a single part.
    for (pugi::xml_node node : types.document_element().children()) {
        std::string type = node.attribute("ContentType").value();
        for (char& c : type)
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        // Both words are in lower case because the type was folded above; "macroEnabled" would
        // never match here.
        if (type.find("macroenabled") != std::string::npos ||
            type.find("vbaproject") != std::string::npos)
            RefuseMacros(what);
    }

    WorkbookParts parts;
    pugi::xml_document root;
    ParsePart(root, zip.Read("_rels/.rels"), what, "_rels/.rels");
    // Types are matched by their tail, since the transitional and strict forms of the format use
    // different namespaces before it.
    for (pugi::xml_node rel : root.document_element().children("Relationship"))
        if (EndsWith(rel.attribute("Type").value(), "/officeDocument"))
            parts.workbookPart = ResolveTarget("", rel.attribute("Target").value());
    if (parts.workbookPart.empty() || !zip.Has(parts.workbookPart))
        throw platform::Error(platform::errors::kIo, kSource,
                              what + " is not an .xlsx workbook (it has no workbook part).");
    parts.relationshipsPart = RelationshipsOf(parts.workbookPart);

    std::vector<std::pair<std::string, std::string>> targets; // id, part
    // Without relationships the sheets are still listed, but with empty parts, and FindSheet
    // passes over them.
    if (zip.Has(parts.relationshipsPart)) {
        pugi::xml_document rels;
        ParsePart(rels, zip.Read(parts.relationshipsPart), what, parts.relationshipsPart);
        const std::string folder = FolderOf(parts.workbookPart);
        for (pugi::xml_node rel : rels.document_element().children("Relationship")) {
            const std::string target = ResolveTarget(folder, rel.attribute("Target").value());
            targets.emplace_back(rel.attribute("Id").value(), target);
            if (EndsWith(rel.attribute("Type").value(), "/sharedStrings"))
                parts.sharedStringsPart = target;
        }
    }

    pugi::xml_document workbook;
    ParsePart(workbook, zip.Read(parts.workbookPart), what, parts.workbookPart);
    for (pugi::xml_node sheet : workbook.document_element().child("sheets").children("sheet")) {
        std::string id;
        // The prefix is whatever the file binds to the relationships namespace, usually "r", so
        // only ":id" is matched; sheetId has no colon and is left out.
        for (pugi::xml_attribute attribute : sheet.attributes())
            if (EndsWith(attribute.name(), ":id"))
                id = attribute.value();
        std::string part;
        for (const auto& [key, target] : targets)
            if (key == id)
                part = target;
        // A sheet without a part is listed too: dropping it would shift the positions that
        // localSheetId counts.
        parts.sheets.emplace_back(sheet.attribute("name").value(), part);
    }
    return parts;
}

} // namespace platform::office::detail
