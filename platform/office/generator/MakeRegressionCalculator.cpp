// Writes the regression workbook "RegressionCalculator.xlsx" that the regression tools copy and
// read, from the equations of the demo regression database (the one the tests and the demo
// share). Run at build time: make_regression_calculator <output.xlsx>.
//
// Sheet "DATA" (the cells the interactive regression command fills):
//   B3 NERINID, B7 drainage area, B8 25-year precipitation, B9 10-85 slope, B11 permeability,
//   B12 snowfall or storage, B13 forest; C15, E15, G15, I15, K15 the percentage of the
//   watershed in the workbook's regions 1 to 5 (the state's regions in the database's order);
//   B31 the copy's own path, B33 the watershed's database and table. Rows 19 to 24 hold the
//   flows Q2 to Q100 as formulas: the share-weighted sum of the regions' 10^(B0 + sum of terms).
// Sheet "Parameters" (read by the basin comparison): row 2 holds, under each parameter code,
//   its column number (the name <code> points there); from row 4 on each region has a block of
//   six rows, one per return period 2, 5, 10, 25, 50, 100, with B0 and the exponents of its
//   log10 terms; the name Region<id> points at the block's first cell in column A, which holds
//   that row's number. Terms taken on the value itself (not its log10) sit in columns of their
//   own headed "<code> (linear)" and are no exponents.

#include "platform/outside/QrfProject.h"
#include "platform/outside/QrfTestDatabase.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>
#include <xlsxwriter.h>

namespace
{

namespace fs = std::filesystem;
using platform::outside::QrfRegion;

constexpr int kReturnPeriods[] = {2, 5, 10, 25, 50, 100};
constexpr int kFirstBlockRow = 4; // worksheet rows, from 1
constexpr int kFirstFlowRow = 19;
constexpr int kShareRow = 15;
constexpr int kMaxRegions = 5;

// The DATA row that takes a regression parameter, by its code.
int InputRow(const std::string& code)
{
    static const std::map<std::string, int> rows = {
        {"DA", 7},         {"DRNAREA", 7},     {"AREA2MI", 7},   {"PREC", 8},
        {"PRECIP25YR", 8}, {"SL", 9},          {"SLP1085FM", 9}, {"PERMEAB", 11},
        {"SNOWFALL", 12},  {"STORAGEPCT", 12}, {"FOREST", 13},   {"FORESTPCT", 13}};
    const auto found = rows.find(code);
    return found == rows.end() ? 0 : found->second;
}

std::string ColumnLetters(int column) // from 1
{
    std::string letters;
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters;
}

std::string Absolute(int row, int column)
{
    return "$" + ColumnLetters(column) + "$" + std::to_string(row);
}

int ShareColumn(std::size_t region) { return 3 + 2 * static_cast<int>(region); }

int Fail(const std::string& text)
{
    std::fprintf(stderr, "make_regression_calculator: %s\n", text.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return Fail("usage: make_regression_calculator <output.xlsx>");
    const fs::path output = argv[1];
    const fs::path database = fs::temp_directory_path() /
                              ("qv-regression-demo-" + std::to_string(::getpid()) + ".sqlite");
    const fs::path partial = output.string() + ".partial";

    std::vector<std::shared_ptr<const QrfRegion>> regions;
    try {
        fs::remove(database);
        platform::outside::testing_support::WriteRegressionDatabase(database.string());
        platform::outside::QrfProject project;
        project.OpenDatabase(database.string());
        fs::remove(database);
        for (const auto& state : project.States())
            for (const auto& region : state->regions)
                regions.push_back(region);
    } catch (const std::exception& error) {
        fs::remove(database);
        return Fail(error.what());
    }
    if (regions.empty() || regions.size() > kMaxRegions)
        return Fail("the demo database must hold 1 to 5 regions");

    // The parameter columns: log10 terms first (their exponents), then the linear ones.
    std::vector<std::string> powerCodes, linearCodes;
    std::map<std::string, std::string> codeOfId; // region id + parameter id -> code
    for (const auto& region : regions)
        for (const auto& depVar : region->depVars)
            for (const auto& term : depVar.coefficients) {
                std::string code;
                for (const auto& parameter : region->parameters)
                    if (parameter.id == term.parameterId)
                        code = parameter.code;
                if (InputRow(code) == 0)
                    return Fail("no DATA cell for the parameter " + code);
                auto& list = term.log10 ? powerCodes : linearCodes;
                if (std::find(list.begin(), list.end(), code) == list.end())
                    list.push_back(code);
            }
    std::map<std::string, int> powerColumn, linearColumn; // from 1
    int column = 5;
    for (const auto& code : powerCodes)
        powerColumn[code] = column++;
    for (const auto& code : linearCodes)
        linearColumn[code] = column++;

    lxw_workbook* book = workbook_new(partial.c_str());
    if (!book)
        return Fail("cannot write " + partial.string());
    lxw_worksheet* data = workbook_add_worksheet(book, "DATA");
    lxw_worksheet* params = workbook_add_worksheet(book, "Parameters");
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format* flow = workbook_add_format(book);
    format_set_num_format(flow, "0.0");

    auto text = [](lxw_worksheet* sheet, int row, int col, const std::string& value,
                   lxw_format* format = nullptr) {
        worksheet_write_string(sheet, static_cast<lxw_row_t>(row - 1),
                               static_cast<lxw_col_t>(col - 1), value.c_str(), format);
    };
    auto number = [](lxw_worksheet* sheet, int row, int col, double value) {
        worksheet_write_number(sheet, static_cast<lxw_row_t>(row - 1),
                               static_cast<lxw_col_t>(col - 1), value, nullptr);
    };

    // DATA: labels beside the cells the command fills.
    text(data, 1, 1, "Regional regression flows", bold);
    const std::pair<int, const char*> labels[] = {{3, "Watershed (NERINID)"},
                                                  {7, "Drainage area (square miles)"},
                                                  {8, "25-year precipitation"},
                                                  {9, "10-85 slope (ft/mi)"},
                                                  {11, "Permeability"},
                                                  {12, "Snowfall or storage (percent)"},
                                                  {13, "Forest (percent)"},
                                                  {15, "Area in region (percent)"},
                                                  {18, "Return period (years)"},
                                                  {31, "This workbook"},
                                                  {33, "Watershed database and table"}};
    for (const auto& [row, label] : labels)
        text(data, row, 1, label, row == 18 ? bold : nullptr);
    text(data, 18, 2, "Q (cubic feet per second)", bold);
    for (std::size_t k = 0; k < regions.size(); ++k)
        text(data, kShareRow - 1, ShareColumn(k),
             regions[k]->name + " (" + std::to_string(regions[k]->id) + ")", bold);

    // Parameters: the column numbers under their codes, named by the codes.
    text(params, 1, 1, "Block row", bold);
    text(params, 1, 2, "Region", bold);
    text(params, 1, 3, "Return period", bold);
    text(params, 1, 4, "B0", bold);
    text(params, 2, 1, "Column");
    for (const auto& [code, col] : powerColumn) {
        text(params, 1, col, code, bold);
        number(params, 2, col, col);
        workbook_define_name(book, code.c_str(), ("=Parameters!" + Absolute(2, col)).c_str());
    }
    for (const auto& [code, col] : linearColumn)
        text(params, 1, col, code + " (linear)", bold);

    std::string shareSum;
    for (std::size_t k = 0; k < kMaxRegions; ++k)
        shareSum += (k ? "," : "") + Absolute(kShareRow, ShareColumn(k));
    shareSum = "SUM(" + shareSum + ")";

    std::vector<std::string> regionTerms(std::size(kReturnPeriods));
    std::vector<bool> complete(std::size(kReturnPeriods), true);
    for (std::size_t k = 0; k < regions.size(); ++k) {
        const QrfRegion& region = *regions[k];
        const int start = kFirstBlockRow + 6 * static_cast<int>(k);
        number(params, start, 1, start);
        workbook_define_name(book, ("Region" + std::to_string(region.id)).c_str(),
                             ("=Parameters!" + Absolute(start, 1)).c_str());
        for (std::size_t p = 0; p < std::size(kReturnPeriods); ++p) {
            const int row = start + static_cast<int>(p);
            text(params, row, 2, region.name);
            number(params, row, 3, kReturnPeriods[p]);
            const platform::outside::QrfDepVar* depVar = nullptr;
            for (const auto& candidate : region.depVars)
                if (static_cast<int>(candidate.returnPeriod) == kReturnPeriods[p])
                    depVar = &candidate;
            if (!depVar) {
                complete[p] = false;
                continue;
            }
            number(params, row, 4, depVar->b0);
            std::string logQ = "Parameters!" + Absolute(row, 4);
            for (const auto& term : depVar->coefficients) {
                std::string code;
                for (const auto& parameter : region.parameters)
                    if (parameter.id == term.parameterId)
                        code = parameter.code;
                const int col = term.log10 ? powerColumn[code] : linearColumn[code];
                number(params, row, col, term.b);
                const std::string input = Absolute(InputRow(code), 2);
                logQ += "+Parameters!" + Absolute(row, col) + "*" +
                        (term.log10 ? "LOG10(" + input + ")" : input);
            }
            const std::string share = Absolute(kShareRow, ShareColumn(k));
            regionTerms[p] += (regionTerms[p].empty() ? "" : "+") + std::string("IF(") + share +
                              "=0,0," + share + "*10^(" + logQ + "))";
        }
    }

    for (std::size_t p = 0; p < std::size(kReturnPeriods); ++p) {
        const int row = kFirstFlowRow + static_cast<int>(p);
        text(data, row, 1, "Q" + std::to_string(kReturnPeriods[p]));
        if (!complete[p])
            continue;
        const std::string formula =
            "=IF(" + shareSum + "=0,\"\",(" + regionTerms[p] + ")/" + shareSum + ")";
        worksheet_write_formula_str(data, static_cast<lxw_row_t>(row - 1), 1, formula.c_str(), flow,
                                    "");
    }
    worksheet_set_column(data, 0, 0, 32, nullptr);
    worksheet_set_column(data, 1, 1, 26, nullptr);

    if (workbook_close(book) != LXW_NO_ERROR)
        return Fail("cannot write " + partial.string());
    std::error_code error;
    fs::rename(partial, output, error);
    if (error)
        return Fail("cannot put " + output.string() + " in place: " + error.message());
    return 0;
}
