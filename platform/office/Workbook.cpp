/*
 * Reads an .xlsx package and answers questions about its cells and defined names from what it has
 * stored. The constructor checks the file, locates the parts, then loads the shared strings and
 * the names; a worksheet is parsed when FindSheet first needs it and is then kept by its part
 * name. The strings must be loaded before a sheet is parsed, because a shared-string cell holds
 * just an index into them. Cell positions and name references go through the same
 * ParseCellReference, so both use (row, column) pairs counted from 1.
 */
#include "platform/office/Workbook.h"

#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/office/WorkbookParts.h"
#include "platform/office/ZipPackage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pugixml.hpp>
#include <sys/stat.h>

namespace platform::office
{

namespace fs = std::filesystem;
using detail::ParsePart;
using detail::SameName;

namespace
{

constexpr const char* kSource = "Workbook";

std::string What(const fs::path& path) { return "The workbook " + path.string(); }

// Folds ASCII letters only, whatever the locale; other bytes of a name stay as they are.
std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return text;
}

// Being noreturn, it lets Sheet end with this call and no return statement after it.
[[noreturn]] void Refuse(std::int32_t number, const std::string& text)
{
    throw platform::Error(number, kSource, text);
}

bool StartsWithOleSignature(const fs::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    unsigned char head[4] = {};
    stream.read(reinterpret_cast<char*>(head), sizeof head);
    // A file of fewer than four bytes, or one that cannot be opened, fails the count and is simply
    // not taken for a legacy workbook.
    return stream.gcount() == 4 && head[0] == 0xD0 && head[1] == 0xCF && head[2] == 0x11 &&
           head[3] == 0xE0;
}

// The concatenated text runs of a string item (<si> or <is>), phonetic runs left out.
std::string ItemText(pugi::xml_node item)
{
    std::string text;
    // Just direct t children and the t of each r run are taken, so runs "Wa" and "ter" give
    // "Water", while text nested in another element is never reached.
    for (pugi::xml_node child : item.children()) {
        if (std::strcmp(child.name(), "t") == 0)
            text += child.text().get();
        else if (std::strcmp(child.name(), "r") == 0)
            text += child.child("t").text().get();
    }
    return text;
}

std::optional<double> ParseNumber(const char* text)
{
    if (!text || !*text)
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // The whole text must be a number: strtod stops at the first character it cannot use, so
    // "12abc" leaves end on "a" and gives nullopt.
    if (*end != '\0')
        return std::nullopt;
    return value;
}

// "Parameters!$C$4", "'My sheet'!C4:D9" or "$C$4" as a sheet and the first cell.
std::optional<CellAddress> ParseNameReference(std::string_view text, std::string_view localSheet)
{
    CellAddress address;
    std::string_view cells = text;
    // The last "!" is the separator, since a quoted sheet name may contain one itself.
    const auto bang = text.rfind('!');
    if (bang != std::string_view::npos) {
        std::string_view sheet = text.substr(0, bang);
        cells = text.substr(bang + 1);
        if (sheet.size() >= 2 && sheet.front() == '\'' && sheet.back() == '\'') {
            sheet = sheet.substr(1, sheet.size() - 2);
            // A doubled quote inside the quotes stands for one: 'It''s'!$C$4 gives the sheet It's,
            // row 4, column 3.
            for (std::size_t i = 0; i < sheet.size(); ++i) {
                address.sheet += sheet[i];
                if (sheet[i] == '\'' && i + 1 < sheet.size() && sheet[i + 1] == '\'')
                    ++i;
            }
        } else {
            address.sheet = std::string(sheet);
        }
    } else {
        // Without a sheet in the text, a sheet's own name refers to that sheet; for a
        // workbook-wide name localSheet is empty and the check below gives nullopt.
        address.sheet = std::string(localSheet);
    }
    const auto colon = cells.find(':');
    if (colon != std::string_view::npos)
        cells = cells.substr(0, colon);
    const auto cell = ParseCellReference(cells);
    // This is also where constants and broken references end: "#REF!" leaves nothing after its
    // "!", which is no cell.
    if (!cell || address.sheet.empty())
        return std::nullopt;
    address.row = cell->first;
    address.column = cell->second;
    return address;
}

} // namespace

std::string NumberText(double value) { return platform::com::FormatDouble(value); }

std::string CellValue::ToText() const
{
    switch (kind) {
    case Kind::Number:
        return NumberText(number);
    case Kind::Boolean:
        return number != 0 ? "True" : "False";
    case Kind::Text:
    case Kind::Error:
        return text;
    case Kind::Empty:
        break;
    }
    return {};
}

// Reads an optional "$", letters, an optional "$" and digits, and must use up the whole text. The
// letters count in base 26 with A as 1, so "AA7" goes 1, then 1 * 26 + 1 = 27, and gives (7, 27).
std::optional<std::pair<int, int>> ParseCellReference(std::string_view text)
{
    std::size_t i = 0;
    if (i < text.size() && text[i] == '$')
        ++i;
    long column = 0;
    std::size_t letters = 0;
    for (; i < text.size(); ++i, ++letters) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        if (c < 'A' || c > 'Z')
            break;
        column = column * 26 + (c - 'A' + 1);
        // The limit, column XFD, is tested after each letter, so a long run of letters is refused
        // before column can overflow. The row below is guarded in the same way.
        if (column > 16384)
            return std::nullopt;
    }
    if (letters == 0)
        return std::nullopt;
    if (i < text.size() && text[i] == '$')
        ++i;
    long row = 0;
    std::size_t digits = 0;
    for (; i < text.size(); ++i, ++digits) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        row = row * 10 + (text[i] - '0');
        if (row > 1048576)
            return std::nullopt;
    }
    // Rows start at 1, so "A0" is refused as well as "A".
    if (digits == 0 || row == 0)
        return std::nullopt;
    return std::make_pair(static_cast<int>(row), static_cast<int>(column));
}

std::string CellReference(int row, int column)
{
    std::string letters;
    // There is no zero digit in column letters, hence the c - 1 in both places: 27 gives 26 % 26 =
    // 0, an "A", then c = 26 / 26 = 1 gives another "A". A column below 1 yields no letters at
    // all.
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters + std::to_string(row);
}

CellValue Worksheet::Cell(int row, int column) const
{
    const auto found = m_values.find({row, column});
    // ReadSheet stores no Empty values, so a cell missing from the map and a blank cell look the
    // same to the caller.
    return found == m_values.end() ? CellValue{} : found->second;
}

std::string Worksheet::Formula(int row, int column) const
{
    const auto found = m_formulas.find({row, column});
    return found == m_formulas.end() ? std::string() : found->second;
}

void CheckWorkbookFile(const fs::path& path)
{
    const std::string extension = Lower(path.extension().string());
    struct stat info {
    };
    // stat follows symbolic links, so a link to a regular file passes the checks here.
    if (::stat(path.c_str(), &info) != 0)
        Refuse(platform::errors::kNotFound, What(path) + " does not exist.");
    if (!S_ISREG(info.st_mode))
        Refuse(platform::errors::kInvalidArgument, What(path) + " is not a file.");
    // The signature is tested before the .xlsx extension is accepted, so that a legacy workbook
    // renamed to .xlsx gets this advice and not an error about a damaged package.
    if (extension == ".xls" || StartsWithOleSignature(path))
        Refuse(platform::errors::kNotSupported,
               What(path) + " is a legacy .xls workbook, which is not read. Save it as an "
                            ".xlsx workbook.");
    // Judges by the extension alone; macros inside a file named .xlsx are found later by
    // ReadWorkbookParts.
    if (extension == ".xlsm" || extension == ".xltm" || extension == ".xlam")
        Refuse(platform::errors::kNotSupported,
               What(path) + " holds macros and is not opened: nothing in a workbook is run. "
                            "Save it as an .xlsx workbook.");
    if (extension != ".xlsx")
        Refuse(platform::errors::kNotSupported,
               "The file " + path.string() + " is not an .xlsx workbook.");
}

struct Workbook::Data {
    fs::path path;
    std::string what;
    // Stays open for the life of the workbook, because sheets are read from it on demand.
    std::unique_ptr<ZipReader> zip;
    detail::WorkbookParts parts;
    std::vector<std::string> strings;
    struct Name {
        std::string name;
        bool local = false;
        // Empty when the name refers to no cell; the name is kept all the same.
        std::optional<CellAddress> address;
    };
    std::vector<Name> names;
    // The map owns each sheet through a pointer, so references handed out by FindSheet stay valid
    // while further sheets are added.
    mutable std::map<std::string, std::unique_ptr<Worksheet>> sheets; // by part

    void ReadSharedStrings()
    {
        // A workbook without shared strings is accepted; a cell that refers to one then reads as
        // Empty.
        if (parts.sharedStringsPart.empty() || !zip->Has(parts.sharedStringsPart))
            return;
        pugi::xml_document document;
        ParsePart(document, zip->Read(parts.sharedStringsPart), what, parts.sharedStringsPart);
        // Empty items are pushed too, since cells refer to strings by position and a gap would
        // shift all later ones.
        for (pugi::xml_node item : document.document_element().children("si"))
            strings.push_back(ItemText(item));
    }

    void ReadNames()
    {
        pugi::xml_document document;
        ParsePart(document, zip->Read(parts.workbookPart), what, parts.workbookPart);
        for (pugi::xml_node node :
             document.document_element().child("definedNames").children("definedName")) {
            Name name;
            name.name = node.attribute("name").value();
            std::string localSheet;
            if (pugi::xml_attribute local = node.attribute("localSheetId")) {
                name.local = true;
                // localSheetId is a position, from 0, in the workbook's sheet list. If it is out
                // of range, localSheet stays empty and only a reference that names its sheet can
                // resolve.
                const std::size_t index = local.as_uint();
                if (index < parts.sheets.size())
                    localSheet = parts.sheets[index].first;
            }
            name.address = ParseNameReference(node.text().get(), localSheet);
            names.push_back(std::move(name));
        }
    }

    std::unique_ptr<Worksheet> ReadSheet(const std::string& name, const std::string& part) const
    {
        auto sheet = std::make_unique<Worksheet>();
        sheet->m_name = name;
        pugi::xml_document document;
        ParsePart(document, zip->Read(part), what, part);
        int rowNumber = 0;
        for (pugi::xml_node row : document.document_element().child("sheetData").children("row")) {
            // The r attributes of rows and cells are optional; without one, the position follows
            // the previous element. After a cell "B2", a cell without r is in column 3.
            rowNumber = row.attribute("r") ? row.attribute("r").as_int() : rowNumber + 1;
            int columnNumber = 0;
            for (pugi::xml_node cell : row.children("c")) {
                const auto reference = ParseCellReference(cell.attribute("r").value());
                columnNumber = reference ? reference->second : columnNumber + 1;
                const std::pair<int, int> key{reference ? reference->first : rowNumber,
                                              columnNumber};
                // An f element without text adds no entry, so Formula returns "" for that cell.
                if (pugi::xml_node formula = cell.child("f"); formula && *formula.text().get())
                    sheet->m_formulas[key] = formula.text().get();
                const std::string type = cell.attribute("t").value();
                // pugixml gives "" and not null when the v element is missing, so v can be
                // compared and copied below without a check.
                const char* v = cell.child("v").text().get();
                CellValue value;
                if (type == "s") {
                    const auto index = ParseNumber(v);
                    // The range is tested on the double before the cast, as converting a value
                    // that does not fit is undefined; a NaN fails the comparisons too. A bad index
                    // leaves the cell Empty.
                    if (index && *index >= 0 && *index < static_cast<double>(strings.size())) {
                        value.kind = CellValue::Kind::Text;
                        value.text = strings[static_cast<std::size_t>(*index)];
                    }
                } else if (type == "inlineStr") {
                    value.kind = CellValue::Kind::Text;
                    value.text = ItemText(cell.child("is"));
                } else if (type == "str") {
                    value.kind = CellValue::Kind::Text;
                    value.text = v;
                } else if (type == "b") {
                    value.kind = CellValue::Kind::Boolean;
                    value.number = std::strcmp(v, "1") == 0 ? 1 : 0;
                } else if (type == "e") {
                    value.kind = CellValue::Kind::Error;
                    value.text = v;
                } else if (const auto number = ParseNumber(v)) {
                    value.kind = CellValue::Kind::Number;
                    value.number = *number;
                }
                // Text of zero length is still Kind::Text and is stored; only cells without a
                // usable value are dropped.
                if (value.kind != CellValue::Kind::Empty)
                    sheet->m_values[key] = std::move(value);
            }
        }
        return sheet;
    }
};

Workbook::Workbook(const fs::path& path) : m_data(std::make_unique<Data>())
{
    // Must come before the package is opened, so that a missing, legacy or macro file is refused
    // with its own message.
    CheckWorkbookFile(path);
    m_data->path = path;
    m_data->what = What(path);
    m_data->zip = std::make_unique<ZipReader>(path, m_data->what);
    m_data->parts = detail::ReadWorkbookParts(*m_data->zip, m_data->what);
    m_data->ReadSharedStrings();
    // Needs parts.sheets, filled above, to turn localSheetId into a sheet name.
    m_data->ReadNames();
}

// Defined here, where Data is complete, as unique_ptr needs for deleting it. A workbook that was
// moved from has no Data and can only be assigned to or destroyed.
Workbook::~Workbook() = default;
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;

const fs::path& Workbook::Path() const noexcept { return m_data->path; }

std::vector<std::string> Workbook::SheetNames() const
{
    std::vector<std::string> names;
    for (const auto& [name, part] : m_data->parts.sheets)
        names.push_back(name);
    return names;
}

std::string Workbook::SheetPart(std::string_view name) const
{
    for (const auto& [sheet, part] : m_data->parts.sheets)
        if (SameName(sheet, name))
            return part;
    // "" stands both for an unknown sheet and for a listed one whose relationship was not found.
    return {};
}

const Worksheet* Workbook::FindSheet(std::string_view name) const
{
    for (const auto& [sheet, part] : m_data->parts.sheets) {
        if (!SameName(sheet, name) || part.empty() || !m_data->zip->Has(part))
            continue;
        // Creates an empty slot on first use. If ReadSheet throws, the slot stays null and the
        // next call tries again.
        auto& cached = m_data->sheets[part];
        if (!cached)
            cached = m_data->ReadSheet(sheet, part);
        return cached.get();
    }
    return nullptr;
}

const Worksheet& Workbook::Sheet(std::string_view name) const
{
    if (const Worksheet* sheet = FindSheet(name))
        return *sheet;
    Refuse(platform::errors::kNotFound,
           m_data->what + " has no worksheet " + std::string(name) + ".");
}

std::optional<CellAddress> Workbook::FindName(std::string_view name) const
{
    const Data::Name* found = nullptr;
    // The first match is held, and only a workbook-wide name replaces a sheet's own: a local
    // "Area" found first gives way to a later global "Area", never the reverse.
    for (const Data::Name& candidate : m_data->names)
        if (SameName(candidate.name, name) && (!found || (found->local && !candidate.local)))
            found = &candidate;
    return found ? found->address : std::nullopt;
}

CellValue Workbook::NameValue(std::string_view name) const
{
    const auto address = FindName(name);
    const Worksheet* sheet = address ? FindSheet(address->sheet) : nullptr;
    // An undefined name, a name without a cell and a name whose sheet cannot be found all end
    // here; a blank cell does not, and returns an Empty value.
    if (!sheet)
        Refuse(platform::errors::kNotFound,
               m_data->what + " has no name " + std::string(name) + ".");
    return sheet->Cell(address->row, address->column);
}

} // namespace platform::office
