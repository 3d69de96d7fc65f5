#pragma once

#include "platform/office/ZipPackage.h"

#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

namespace platform::office::detail
{

/// Where a workbook package keeps its parts: the workbook part and its relationships, and the
/// part of each worksheet in the workbook's order.
struct WorkbookParts {
    std::string workbookPart;                                // "xl/workbook.xml"
    std::string relationshipsPart;                           // "xl/_rels/workbook.xml.rels"
    std::vector<std::pair<std::string, std::string>> sheets; // name, part
    std::string sharedStringsPart;                           // "" when the workbook has none
};

/// Reads the package's relationships and the workbook part's sheet list; refuses a package with
/// macros. what names the workbook in errors ("The workbook /x/a.xlsx").
WorkbookParts ReadWorkbookParts(const ZipReader& zip, const std::string& what);

/// Parses a part's XML; throws naming the part when it is not well formed.
void ParsePart(pugi::xml_document& document, const std::string& bytes, const std::string& what,
               const std::string& part);

/// Compares two names as the spreadsheet does: letter case ignored (ASCII).
bool SameName(std::string_view a, std::string_view b);

} // namespace platform::office::detail
