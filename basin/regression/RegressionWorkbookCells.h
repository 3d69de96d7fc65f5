#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace framework
{
class QvField;
}

namespace basin::regression
{

/// Where a workbook field is written and how its number is shown. Row and column count from 1;
/// 0 means "not given", and a field is written only when both are given.
struct WorkbookCell {
    std::int16_t row = 0;
    std::int16_t column = 0;
    /// FORMAT of the field's additional parameters; "" when it has none.
    std::string format;
};

/// The cell of a workbook field: R and C of its additional parameters, or, when either is
/// missing or empty, the built-in cell of its tag (NERINID at B3, AREA2MI at B7, ..., A1 to A5
/// in row 15, MDBPATH and TABLENAME at B33). A row or column that is no number stays 0. Throws
/// platform::Error for a number beyond the 16-bit range.
WorkbookCell GetCellAddress(framework::QvField& field);

/// The number format of a value whose field gives none: four decimals below 100 (negative
/// values included), one decimal fewer for each further power of ten, none from 100000 on.
std::string AutomaticNumberFormat(double value);

/// "RC_W_<id>_<yyyymmddhhmm>" for a watershed at a local time.
std::string WorkbookCopyStem(std::int32_t watershedId, std::chrono::system_clock::time_point when);

/// folder + stem + ".xlsx", or, when a file of that name exists, the first free of
/// stem + "_2.xlsx", stem + "_3.xlsx", ...: an earlier copy is never overwritten.
std::string FreeWorkbookCopyPath(const std::string& folder, const std::string& stem);

} // namespace basin::regression
