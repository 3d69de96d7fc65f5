/*
 * Fills cells of an .xlsx template by editing the XML of the few parts concerned and copying the
 * rest of the package as stored bytes. FillWorkbookCopy checks all input first, then collects the
 * new text of edited parts in one map and the names of omitted parts in one set, and only then
 * writes the package from the two. SetCell edits one cell within a parsed sheet and rounds numbers
 * through RoundByFormat. That rounding reads the format with ReadFormat and works on decimal
 * digits in RoundToDecimals, so the stored number equals the displayed one.
 */
#include "platform/office/FillWorkbookCopy.h"

#include "platform/com/Error.h"
#include "platform/office/Workbook.h"
#include "platform/office/WorkbookParts.h"
#include "platform/office/ZipPackage.h"
#include "platform/sys/SiblingFile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <pugixml.hpp>
#include <set>

namespace platform::office
{

namespace fs = std::filesystem;

namespace
{

constexpr const char* kSource = "FillWorkbookCopy";
constexpr int kLastRow = 1048576;
constexpr int kLastColumn = 16384;

[[noreturn]] void Fail(std::int32_t number, const std::string& text)
{
    throw platform::Error(number, kSource, text);
}

// A double in the shortest text that reads back as the same double.
std::string ExactNumber(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// format_raw adds no indentation or line breaks, so the part gains no whitespace that was not in
// the parsed document.
std::string Serialize(const pugi::xml_document& document)
{
    struct Writer : pugi::xml_writer {
        std::string text;
        void write(const void* data, size_t size) override
        {
            text.append(static_cast<const char*>(data), size);
        }
    } writer;
    document.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return writer.text;
}

int RowOf(pugi::xml_node row) { return row.attribute("r").as_int(); }

// Gives 0 for a cell without a readable reference. Real columns start at 1, so FindOrInsert
// neither matches such a cell nor inserts before it.
int ColumnOf(pugi::xml_node cell)
{
    const auto reference = ParseCellReference(cell.attribute("r").value());
    return reference ? reference->second : 0;
}

// Relies on the children standing in ascending key order and keeps them so: with rows 2 and 5,
// asking for 3 inserts a new row before 5, and asking for 7 appends one. A new element comes back
// without its "r" attribute, which the caller must set, or later searches would not find it.
pugi::xml_node FindOrInsert(pugi::xml_node parent, const char* name, int key,
                            int (*keyOf)(pugi::xml_node))
{
    for (pugi::xml_node child : parent.children(name)) {
        const int childKey = keyOf(child);
        if (childKey == key)
            return child;
        if (childKey > key)
            return parent.insert_child_before(name, child);
    }
    return parent.append_child(name);
}

// Widens the sheet's dimension to take in the cell.
void Extend(pugi::xml_node worksheet, int row, int column)
{
    pugi::xml_node dimension = worksheet.child("dimension");
    if (!dimension)
        return;
    std::string ref = dimension.attribute("ref").value();
    const auto colon = ref.find(':');
    // Without a colon the whole text is one reference, and first and last are the same cell. For
    // example "A1:D10" extended by row 12, column 2 becomes "A1:D12". A reference that cannot be
    // read is replaced by the new cell alone.
    auto first = ParseCellReference(ref.substr(0, colon));
    auto last = colon == std::string::npos ? first : ParseCellReference(ref.substr(colon + 1));
    if (!first || !last) {
        first = last = std::make_pair(row, column);
    }
    const int top = std::min(first->first, row), left = std::min(first->second, column);
    const int bottom = std::max(last->first, row), right = std::max(last->second, column);
    const std::string from = CellReference(top, left), to = CellReference(bottom, right);
    dimension.attribute("ref").set_value((from == to ? from : from + ":" + to).c_str());
}

// Replaces the content of one cell, creating sheetData, the row and the cell where they do not
// exist yet. The other attributes of an existing cell stay, among them the style, so the number
// format of the template still applies.
void SetCell(pugi::xml_node worksheet, const CellEntry& entry)
{
    pugi::xml_node data = worksheet.child("sheetData");
    if (!data)
        data = worksheet.append_child("sheetData");
    pugi::xml_node row = FindOrInsert(data, "row", entry.row, RowOf);
    if (!row.attribute("r"))
        row.append_attribute("r").set_value(entry.row);
    row.remove_attribute("spans"); // a hint of the columns used, which may no longer hold
    pugi::xml_node cell = FindOrInsert(row, "c", entry.column, ColumnOf);
    const std::string reference = CellReference(entry.row, entry.column);
    if (!cell.attribute("r"))
        cell.append_attribute("r").set_value(reference.c_str());
    // The old type must go with the old content: a number stored under a leftover "s" would be
    // read as an index into the shared strings. Removing all children also removes a formula,
    // which would otherwise overwrite the new value when the workbook is computed.
    cell.remove_attribute("t");
    while (pugi::xml_node child = cell.first_child())
        cell.remove_child(child);
    if (const double* number = std::get_if<double>(&entry.value)) {
        const double stored = entry.format.empty() ? *number : RoundByFormat(*number, entry.format);
        cell.append_child("v").text().set(ExactNumber(stored).c_str());
    } else {
        // The text is stored in the cell itself, so the shared strings part needs no change and
        // can be copied as it is.
        cell.append_attribute("t").set_value("inlineStr");
        pugi::xml_node text = cell.append_child("is").append_child("t");
        // Without this attribute a reader may drop leading and trailing spaces.
        text.append_attribute("xml:space").set_value("preserve");
        text.text().set(std::get<std::string>(entry.value).c_str());
    }
    Extend(worksheet, entry.row, entry.column);
}

// The calculation properties come after the names and before the elements that follow them in
// the workbook part's schema.
void SetFullCalcOnLoad(pugi::xml_node workbook)
{
    pugi::xml_node calc = workbook.child("calcPr");
    if (!calc) {
        static const char* const kAfter[] = {
            "oleSize",        "customWorkbookViews", "pivotCaches",
            "smartTagPr",     "smartTagTypes",       "webPublishing",
            "fileRecoveryPr", "webPublishObjects",   "extLst"};
        pugi::xml_node before;
        // Walks the children in document order and stops at the first one that has to follow
        // calcPr, whichever name that is. Without one, calcPr goes to the end.
        for (pugi::xml_node child : workbook.children()) {
            for (const char* name : kAfter)
                if (std::strcmp(child.name(), name) == 0)
                    before = child;
            if (before)
                break;
        }
        calc = before ? workbook.insert_child_before("calcPr", before)
                      : workbook.append_child("calcPr");
    }
    if (!calc.attribute("fullCalcOnLoad"))
        calc.append_attribute("fullCalcOnLoad");
    calc.attribute("fullCalcOnLoad").set_value("1");
}

struct Placeholders {
    int decimals = 0;
    bool any = false;
    bool percent = false;
    bool scientific = false;
    int integerDigits = 0;
};

// Counts the digit placeholders of the first section: "#,##0.00" gives four integer digits and two
// decimals, "0.0%" one decimal and percent. Literal text is skipped so that a 0 within it does not
// count as a placeholder.
Placeholders ReadFormat(std::string_view format)
{
    Placeholders found;
    bool afterPoint = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == ';')
            break;
        if (c == '"') { // quoted text
            // Leaves i on the closing quote, and the loop's own step moves past it. The npos test
            // has to come before that step, which would wrap i round to 0 and start over. The
            // bracket branch below works the same way.
            i = format.find('"', i + 1);
            if (i == std::string_view::npos)
                break;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i; // an escaped or spacing character
        } else if (c == '[') {
            i = format.find(']', i + 1);
            if (i == std::string_view::npos)
                break;
        } else if (c == '0' || c == '#' || c == '?') {
            found.any = true;
            if (afterPoint && !found.scientific)
                ++found.decimals;
            else if (!afterPoint)
                ++found.integerDigits;
        } else if (c == '.' && !found.scientific) {
            afterPoint = true;
        } else if (c == '%') {
            found.percent = true;
        } else if ((c == 'E' || c == 'e') && i + 1 < format.size() &&
                   (format[i + 1] == '+' || format[i + 1] == '-')) {
            found.scientific = true;
            ++i;
        }
    }
    return found;
}

// Negative decimals round to the left of the point: -3 rounds to thousands. The sign is set aside
// and put back at the end, which makes the rounding symmetric. Example: 2.675 at two decimals has
// the digits 267500000000000 and exponent 0, so three digits are kept, the next one is 5, 267
// becomes 268, and "268e-2" is read back as 2.68.
double RoundToDecimals(double value, int decimals)
{
    // Through the decimal text, so that 2.675 at two decimals gives 2.68 as the format shows it
    // (the binary double lies just below 2.675): 15 significant digits first, then half away
    // from zero on those digits.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
    std::string digits;
    int exponent = 0;
    for (const char* p = buffer; *p; ++p) {
        if (*p >= '0' && *p <= '9')
            digits += *p;
        else if (*p == 'e') {
            exponent = std::atoi(p + 1);
            break;
        }
    }
    // digits[0] has the place value 10^exponent; keep the places down to 10^-decimals.
    const int keep = exponent + 1 + decimals;
    // No digit is kept. With keep at 0 the first digit lies just below the last place and decides
    // alone: 0.5 at no decimals gives 1, 0.004 at two decimals gives 0. With keep below 0 the
    // value is less than a tenth of the last place and gives 0.
    if (keep <= 0) {
        const bool up = keep == 0 && digits[0] >= '5';
        const double result = up ? std::pow(10.0, -decimals) : 0.0;
        return value < 0 ? -result : result;
    }
    // All 15 digits would be kept, so there is nothing to round. The value itself is returned, as
    // the digits could have lost its last bits.
    if (keep >= static_cast<int>(digits.size()))
        return value;
    const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
    std::string kept = digits.substr(0, static_cast<std::size_t>(keep));
    if (up) {
        // Carries through trailing nines. For 9.995 at two decimals 999 turns into 000, the loop
        // runs off the front, and a leading 1 gives 1000 with the exponent raised to 1; the text
        // is then "1000e-2", which is 10.
        int i = keep - 1;
        while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9')
            kept[static_cast<std::size_t>(i--)] = '0';
        if (i < 0) {
            kept.insert(kept.begin(), '1');
            ++exponent;
        } else {
            ++kept[static_cast<std::size_t>(i)];
        }
    }
    // The kept digits are written as a whole number, so the exponent is that of the last digit,
    // not the first. Reading the text back gives the double nearest to the decimal result.
    const std::string text =
        kept + "e" + std::to_string(exponent - (static_cast<int>(kept.size()) - 1));
    const double result = std::strtod(text.c_str(), nullptr);
    return value < 0 ? -result : result;
}

// Throws at the first entry that does not fit, with the sheet tested before the position. A sheet
// counts only if its part is really in the package, because that part is read and edited later.
void CheckCells(const detail::WorkbookParts& parts, const ZipReader& zip, const std::string& what,
                const std::vector<CellEntry>& cells)
{
    for (const CellEntry& entry : cells) {
        bool found = false;
        for (const auto& [name, part] : parts.sheets)
            found =
                found || (detail::SameName(name, entry.sheet) && !part.empty() && zip.Has(part));
        if (!found)
            Fail(platform::errors::kNotFound, what + " has no worksheet " + entry.sheet + ".");
        if (entry.row < 1 || entry.row > kLastRow || entry.column < 1 || entry.column > kLastColumn)
            Fail(platform::errors::kInvalidArgument,
                 "The cell (" + std::to_string(entry.row) + ", " + std::to_string(entry.column) +
                     ") lies outside the worksheet " + entry.sheet + ".");
    }
}

} // namespace

double RoundByFormat(double value, std::string_view format)
{
    const Placeholders found = ReadFormat(format);
    // Infinity and NaN have no decimal digits to round, so they leave here before RoundToDecimals.
    if (!found.any || !std::isfinite(value))
        return value;
    if (found.scientific) {
        // Zero has no logarithm, and the exponent below could not be computed from it.
        if (value == 0)
            return 0;
        const int significant = std::max(1, found.integerDigits) + found.decimals;
        const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
        // Turns significant digits into decimals. For 123456 with "0.00E+00" there are 3
        // significant digits and the exponent is 5, so the decimals are 3 - 1 - 5 = -3 and the
        // result is 123000.
        return RoundToDecimals(value, significant - 1 - exponent);
    }
    // A percent format shows the value times 100, so two more decimals of the value are visible:
    // 0.12345 with "0.0%" is rounded at three decimals to 0.123.
    return RoundToDecimals(value, found.decimals + (found.percent ? 2 : 0));
}

void FillWorkbookCopy(const fs::path& templatePath, const fs::path& copyPath,
                      const std::vector<CellEntry>& cells)
{
    CheckWorkbookFile(templatePath);
    {
        std::string extension = copyPath.extension().string();
        for (char& c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension != ".xlsx")
            Fail(platform::errors::kInvalidArgument,
                 "The copy " + copyPath.string() + " must be an .xlsx workbook.");
    }
    // weakly_canonical also accepts a path whose last parts do not exist yet, as is usual for the
    // copy, and resolves links and ".." so that two spellings of one file are recognized.
    if (fs::weakly_canonical(templatePath) == fs::weakly_canonical(copyPath))
        Fail(platform::errors::kInvalidArgument,
             "The copy of the workbook " + templatePath.string() + " cannot replace it.");
    const std::string what = "The workbook " + templatePath.string();
    ZipReader zip(templatePath, what);
    const detail::WorkbookParts parts = detail::ReadWorkbookParts(zip, what);
    CheckCells(parts, zip, what, cells);

    std::map<std::string, std::string> changed; // part, new bytes
    std::set<std::string> dropped;

    // Grouped by part, so that each sheet is parsed and serialized once however many cells it
    // gets. The pointers refer into cells, which outlives them. Entries keep their order, so the
    // later of two for the same cell wins.
    std::map<std::string, std::vector<const CellEntry*>> bySheetPart;
    for (const CellEntry& entry : cells)
        for (const auto& [name, part] : parts.sheets)
            if (detail::SameName(name, entry.sheet)) {
                bySheetPart[part].push_back(&entry);
                break;
            }
    for (const auto& [part, entries] : bySheetPart) {
        pugi::xml_document sheet;
        detail::ParsePart(sheet, zip.Read(part), what, part);
        for (const CellEntry* entry : entries)
            SetCell(sheet.document_element(), *entry);
        changed[part] = Serialize(sheet);
    }

    pugi::xml_document workbook;
    detail::ParsePart(workbook, zip.Read(parts.workbookPart), what, parts.workbookPart);
    SetFullCalcOnLoad(workbook.document_element());
    changed[parts.workbookPart] = Serialize(workbook);

    // The calculation chain lists the formula cells in the order last computed; the spreadsheet
    // rebuilds it, and one that names cells which no longer hold formulas makes it repair the file.
    if (zip.Has(parts.relationshipsPart)) {
        pugi::xml_document rels;
        detail::ParsePart(rels, zip.Read(parts.relationshipsPart), what, parts.relationshipsPart);
        bool any = false;
        for (pugi::xml_node rel = rels.document_element().first_child(); rel;) {
            // The next sibling is fetched before the removal, since a removed node can no longer
            // lead to it. The loop over the content types does the same.
            pugi::xml_node next = rel.next_sibling();
            const std::string type = rel.attribute("Type").value();
            if (type.size() >= 10 && type.ends_with("/calcChain")) {
                rels.document_element().remove_child(rel);
                any = true;
            }
            rel = next;
        }
        if (any)
            changed[parts.relationshipsPart] = Serialize(rels);
    }
    // The part, its relationship and its content type entry have to go together; a leftover entry
    // would point at a part that the copy does not contain.
    for (const PackagePart& part : zip.Parts())
        if (part.name.ends_with("calcChain.xml"))
            dropped.insert(part.name);
    if (!dropped.empty()) {
        pugi::xml_document types;
        detail::ParsePart(types, zip.Read("[Content_Types].xml"), what, "[Content_Types].xml");
        for (pugi::xml_node node = types.document_element().first_child(); node;) {
            pugi::xml_node next = node.next_sibling();
            // Content types name parts with a leading slash, the package without one. Nodes that
            // describe a file extension have no PartName, give "" here and so stay.
            std::string name = node.attribute("PartName").value();
            if (!name.empty() && name[0] == '/')
                name.erase(0, 1);
            if (dropped.count(name))
                types.document_element().remove_child(node);
            node = next;
        }
        changed["[Content_Types].xml"] = Serialize(types);
    }

    const std::string copyWhat = "The workbook copy " + copyPath.string();
    platform::sys::SiblingFile file(copyPath, copyWhat + ":");
    {
        // The writer has its own scope, so that it is closed and gone before Commit opens the
        // finished file for checking.
        ZipWriter writer(file.Path(), copyWhat);
        // Following the template's part list keeps the parts in their order. Parts with new text
        // are added from the map; the others are handed over raw, without being parsed.
        for (const PackagePart& part : zip.Parts()) {
            if (dropped.count(part.name))
                continue;
            if (const auto found = changed.find(part.name); found != changed.end())
                writer.Add(part.name, found->second);
            else
                writer.AddRaw(part.name, zip.ReadRaw(part.name));
        }
        writer.Close();
    }
    const std::size_t expected = zip.Parts().size() - dropped.size();
    // Opens the written package again and compares its number of parts with the template's less
    // the dropped ones, then reads the workbook part. An exception here makes the whole call fail.
    file.Commit([&](const fs::path& written) {
        ZipReader check(written, copyWhat);
        if (check.Parts().size() != expected)
            Fail(platform::errors::kIo, copyWhat + " is incomplete.");
        check.Read(parts.workbookPart);
    });
}

} // namespace platform::office
