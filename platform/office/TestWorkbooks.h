#pragma once
// Test-only: workbook fixtures written by libxlsxwriter and openpyxl, as the tests read them.

#include "platform/office/ZipPackage.h"
#include "platform/testkit/ChildProcess.h"
#include "platform/testkit/SourceTree.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <xlsxwriter.h>

namespace platform::office::test
{

using platform::testkit::SourceFile;

/// A small regression-like workbook written by libxlsxwriter: a sheet "DATA" with a text, a
/// formatted number and a formula with its cached result; a sheet "Parameters" with an exponent
/// and names pointing into it (one of them local to "DATA").
inline void WriteXlsxWriterFixture(const std::filesystem::path& path)
{
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_worksheet* data = workbook_add_worksheet(book, "DATA");
    lxw_worksheet* params = workbook_add_worksheet(book, "Parameters");
    lxw_format* fourDecimals = workbook_add_format(book);
    format_set_num_format(fourDecimals, "0.0000");
    worksheet_write_string(data, 0, 0, "Watershed", nullptr);
    worksheet_write_number(data, 2, 1, 1234, nullptr);
    worksheet_write_number(data, 6, 1, 12.5, fourDecimals);
    worksheet_write_formula_num(data, 6, 3, "=B7*2", nullptr, 25);
    worksheet_write_formula_str(data, 7, 3, "=A1&\"!\"", nullptr, "Watershed!");
    worksheet_write_boolean(data, 3, 2, 1, nullptr);
    worksheet_write_string(params, 4, 0, "Region 3 block", nullptr);
    worksheet_write_number(params, 4, 2, 0.5, nullptr);
    worksheet_write_number(params, 0, 2, 3, nullptr);
    workbook_define_name(book, "Region3", "=Parameters!$A$5");
    workbook_define_name(book, "DRAINAGE", "=Parameters!$C$1:$C$3");
    workbook_define_name(book, "DATA!Local", "=DATA!$B$3");
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
}

/// The same workbook as openpyxl writes it (shared strings, no cached formula results).
inline void WriteOpenpyxlFixture(const std::filesystem::path& path)
{
    const auto result = testkit::ChildProcess::Run(
        {"/usr/bin/python3", SourceFile("platform/office/write_openpyxl_fixture.py").string(),
         path.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
}

/// Rewrites a package with one more part (and the lines that announce it): the calculation
/// chain that the spreadsheet leaves in the workbooks it saves.
inline void AddCalcChain(const std::filesystem::path& path)
{
    const std::filesystem::path with = path.string() + ".with.xlsx";
    {
        ZipReader reader(path, "fixture");
        ZipWriter writer(with, "fixture");
        auto insert = [](std::string text, const std::string& before, const std::string& line) {
            text.insert(text.rfind(before), line);
            return text;
        };
        for (const PackagePart& part : reader.Parts()) {
            std::string bytes = reader.Read(part.name);
            if (part.name == "[Content_Types].xml")
                bytes = insert(bytes, "</Types>",
                               "<Override PartName=\"/xl/calcChain.xml\" ContentType=\"application/"
                               "vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>");
            if (part.name == "xl/_rels/workbook.xml.rels")
                bytes = insert(bytes, "</Relationships>",
                               "<Relationship Id=\"rId99\" Type=\"http://schemas.openxmlformats."
                               "org/officeDocument/2006/relationships/calcChain\" "
                               "Target=\"calcChain.xml\"/>");
            writer.Add(part.name, bytes);
        }
        writer.Add("xl/calcChain.xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<calcChain "
                   "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><c "
                   "r=\"D7\" i=\"1\"/></calcChain>");
        writer.Close();
    }
    std::filesystem::rename(with, path);
}

} // namespace platform::office::test
