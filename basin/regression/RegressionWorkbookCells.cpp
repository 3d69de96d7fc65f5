/*
 * Works out where a workbook field is written, how its number is shown and what a copy of the
 * workbook is called. A field's own R and C go before the table of tags, and both routes end in
 * the same conversion to 16-bit numbers. The copy's stem is exact only to the minute, so the path
 * search sets copies with equal stems apart by a number.
 */
#include "basin/regression/RegressionWorkbookCells.h"

#include "framework/QvField.h"
#include "framework/common/dCollection.h"
#include "platform/com/Variant.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace basin::regression
{

namespace
{

struct BuiltInCell {
    std::string_view tag;
    const char* row;
    const char* column;
};

// The workbook's own layout of the watershed's values: the cells its formulas read.
constexpr std::array<BuiltInCell, 15> kBuiltInCells = {{
    {"NERINID", "3", "2"},
    {"AREA2MI", "7", "2"},
    {"PRECIP25YR", "8", "2"},
    {"SLP1085FM", "9", "2"},
    {"PERMEAB", "11", "2"},
    {"SNOWFALL", "12", "2"},
    {"STORAGEPCT", "12", "2"},
    {"FORESTPCT", "13", "2"},
    {"A1", "15", "3"},
    {"A2", "15", "5"},
    {"A3", "15", "7"},
    {"A4", "15", "9"},
    {"A5", "15", "11"},
    {"MDBPATH", "33", "2"},
    {"TABLENAME", "33", "2"},
}};

std::string Upper(std::string text)
{
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A coordinate text as the 16-bit number it names; 0 when it is no number. Overflow throws.
std::int16_t Coordinate(const std::string& text)
{
    if (!platform::com::IsNumericText(text))
        return 0;
    return platform::com::Variant(text).ToInteger();
}

} // namespace

WorkbookCell GetCellAddress(framework::QvField& field)
{
    const auto pairs = field.GetAdditionalParams(nullptr, ";", "=");
    std::string row = pairs ? pairs->GetValueString("R") : std::string();
    std::string column = pairs ? pairs->GetValueString("C") : std::string();
    // The two count as a pair: R=20 without C on AREA2MI gives row 7, column 2. A tag outside the
    // table keeps what was given, here row 20 and column 0.
    if (row.empty() || column.empty()) {
        const std::string tag = Upper(field.TagName());
        for (const auto& cell : kBuiltInCells)
            if (cell.tag == tag) {
                row = cell.row;
                column = cell.column;
                break;
            }
    }
    WorkbookCell cell;
    cell.format = pairs ? pairs->GetValueString("FORMAT") : std::string();
    cell.row = Coordinate(row);
    cell.column = Coordinate(column);
    return cell;
}

std::string AutomaticNumberFormat(double value)
{
    // The limits rise and the first that holds decides, so 1234.5 gets "0.00". The unrounded value
    // is tested: 99.99999 still gets four decimals.
    if (value < 100)
        return "0.0000";
    if (value < 1000)
        return "0.000";
    if (value < 10000)
        return "0.00";
    if (value < 100000)
        return "0.0";
    return "0";
}

std::string WorkbookCopyStem(std::int32_t watershedId, std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    // tm_year counts from 1900 and tm_mon from 0, so a tm_mon of 2 is written as 03.
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
    return "RC_W_" + std::to_string(watershedId) + "_" + stamp;
}

std::string FreeWorkbookCopyPath(const std::string& folder, const std::string& stem)
{
    std::error_code error;
    // Nothing is put between folder and stem, so folder must end in its separator.
    std::string path = folder + stem + ".xlsx";
    // symlink_status does not follow links, so a link whose target is gone still counts as a taken
    // name.
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(path, error)); ++n)
        path = folder + stem + "_" + std::to_string(n) + ".xlsx";
    return path;
}

} // namespace basin::regression
