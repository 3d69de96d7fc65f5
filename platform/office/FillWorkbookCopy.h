#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::office
{

/// One cell to set in a workbook's copy: a number (stored as a number, so that the workbook's
/// formulas compute with it) or a text.
struct CellEntry {
    std::string sheet;
    int row = 0;    // from 1
    int column = 0; // from 1
    std::variant<double, std::string> value;
    /// The number format the value is shown with ("0.0000"): a number is stored rounded as the
    /// format shows it. "" keeps the number as it is.
    std::string format;
};

/// value rounded as the number format shows it: "0.000" to three decimals (half away from zero),
/// "0" to a whole number, "0.0%" to three decimals of the value, "0.00E+00" to three significant
/// digits. A format with no digit placeholder ("General", "") leaves the value as it is. Only the
/// first section of a format ("0.00;[Red]-0.00") counts.
double RoundByFormat(double value, std::string_view format);

/// Writes a copy of the template workbook with cells set. Every cell is checked before anything
/// is written (its worksheet exists, its row and column lie on a worksheet); the other parts are
/// copied as they are stored; the copy asks the spreadsheet to compute everything when it opens
/// it (fullCalcOnLoad) and leaves out the template's calculation chain, which the new values make
/// stale. The copy is made beside copyPath and put in place when complete, through the open
/// output run when there is one; the template is never changed. Throws platform::Error (the
/// template's, a cell's or the copy's reason); nothing is then put in place.
void FillWorkbookCopy(const std::filesystem::path& templatePath,
                      const std::filesystem::path& copyPath, const std::vector<CellEntry>& cells);

} // namespace platform::office
