#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::office
{

/// The value a cell holds, as the workbook stored it (for a formula: the value last computed).
struct CellValue {
    enum class Kind { Empty, Number, Text, Boolean, Error };
    Kind kind = Kind::Empty;
    double number = 0; // Number; Boolean as 0 or 1
    std::string text;  // Text; Error as its code ("#DIV/0!")

    bool IsNumber() const noexcept { return kind == Kind::Number; }
    /// The value as text: a number in the general form of a double (up to 15 significant
    /// digits), a Boolean as "True" or "False", "" when empty.
    std::string ToText() const;
};

/// A cell on a worksheet, rows and columns numbered from 1.
struct CellAddress {
    std::string sheet;
    int row = 0;
    int column = 0;
};

/// "B3" or "$B$3" as (row, column); nullopt when the text is not one cell reference.
std::optional<std::pair<int, int>> ParseCellReference(std::string_view text);
/// (3, 2) as "B3".
std::string CellReference(int row, int column);
/// The general text form of a double (platform::com::FormatDouble): up to 15 significant digits,
/// no trailing zeros, "1E+20".
std::string NumberText(double value);

/// One worksheet: its cells' values and, for formula cells, the formula text.
class Worksheet
{
  public:
    const std::string& Name() const noexcept { return m_name; }
    CellValue Cell(int row, int column) const;
    /// The formula of a cell without its "=", "" when the cell holds none.
    std::string Formula(int row, int column) const;

  private:
    friend class Workbook;
    std::string m_name;
    std::map<std::pair<int, int>, CellValue> m_values;
    std::map<std::pair<int, int>, std::string> m_formulas;
};

/// Why a file is not a workbook that the system reads or fills; the same checks serve both.
/// Throws platform::Error: a missing file, one that is not a regular file, a legacy .xls (asking
/// for .xlsx), a workbook with macros (.xlsm: nothing in a workbook is ever run) and anything but
/// an .xlsx.
void CheckWorkbookFile(const std::filesystem::path& path);

/// An .xlsx workbook opened for reading: its worksheets by name, their cells' stored values
/// (shared and inline strings, numbers, Booleans, errors, the cached results of formulas) and
/// its defined names resolved to their cell. Nothing in the workbook is computed or run.
class Workbook
{
  public:
    /// Reads the package's directory, the workbook part, its relationships and the shared
    /// strings; worksheets are read when first asked for. Throws platform::Error
    /// (CheckWorkbookFile's texts, or a damaged or oversized part).
    explicit Workbook(const std::filesystem::path& path);
    ~Workbook();
    Workbook(Workbook&&) noexcept;
    Workbook& operator=(Workbook&&) noexcept;

    const std::filesystem::path& Path() const noexcept;
    /// The worksheets' names in the workbook's order.
    std::vector<std::string> SheetNames() const;
    /// The worksheet of that name (letter case ignored, as the spreadsheet does), or nullptr.
    const Worksheet* FindSheet(std::string_view name) const;
    /// The worksheet of that name; throws "The workbook <path> has no worksheet <name>.".
    const Worksheet& Sheet(std::string_view name) const;
    /// The first cell of a defined name (a workbook-wide name before a sheet's own), letter case
    /// ignored; nullopt when the name is not defined or refers to no cell.
    std::optional<CellAddress> FindName(std::string_view name) const;
    /// The value of a defined name's cell; throws "The workbook <path> has no name <name>.".
    CellValue NameValue(std::string_view name) const;
    /// The package part of a worksheet ("xl/worksheets/sheet1.xml"), "" when there is none.
    std::string SheetPart(std::string_view name) const;

  private:
    struct Data;
    std::unique_ptr<Data> m_data;
};

} // namespace platform::office
