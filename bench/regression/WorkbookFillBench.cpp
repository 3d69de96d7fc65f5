// The filled copy of a regression workbook (the cells of the interactive regression command)
// against a raw zip copy of the same workbook, each part copied as it is stored without
// inflating it: the least any copy of the package costs; and against the same raw copy made as
// every output is made (flushed to disk and renamed into place), which the fill does too. Prints
// the median time of each and the ratios. Not a test.
//
// Usage: workbook_fill_bench [workbook.xlsx] [repetitions] [extra DATA rows]
//   workbook: default the build's RegressionCalculator.xlsx beside the deliverables;
//   extra rows: when given, a copy of the workbook is first padded with that many rows of
//   numbers on DATA (a bigger sheet to fill), written by libxlsxwriter.
#include "platform/office/FillWorkbookCopy.h"
#include "platform/office/Workbook.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>
#include <xlsxwriter.h>

namespace
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Every part copied as stored (raw), with its name, method, level, size and CRC.
void RawZipCopy(const fs::path& from, const fs::path& to)
{
    unzFile in = unzOpen64(from.c_str());
    zipFile out = zipOpen64(to.c_str(), APPEND_STATUS_CREATE);
    if (!in || !out)
        throw std::runtime_error("cannot open " + from.string() + " or " + to.string());
    std::vector<char> bytes;
    for (int status = unzGoToFirstFile(in); status == UNZ_OK; status = unzGoToNextFile(in)) {
        unz_file_info64 info{};
        char name[1024];
        unzGetCurrentFileInfo64(in, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        int method = 0, level = 0;
        if (unzOpenCurrentFile2(in, &method, &level, 1) != UNZ_OK)
            throw std::runtime_error(std::string("cannot read ") + name);
        bytes.resize(info.compressed_size);
        const int read = unzReadCurrentFile(in, bytes.data(), unsigned(bytes.size()));
        unzCloseCurrentFile(in);
        zip_fileinfo zi{};
        if (zipOpenNewFileInZip2_64(out, name, &zi, nullptr, 0, nullptr, 0, nullptr, method, level,
                                    1, info.uncompressed_size >= 0xffffffffu) != ZIP_OK ||
            zipWriteInFileInZip(out, bytes.data(), unsigned(read)) != ZIP_OK ||
            zipCloseFileInZipRaw64(out, info.uncompressed_size, info.crc) != ZIP_OK)
            throw std::runtime_error(std::string("cannot write ") + name);
    }
    unzClose(in);
    if (zipClose(out, nullptr) != ZIP_OK)
        throw std::runtime_error("cannot close " + to.string());
}

// What the interactive command writes for one watershed.
std::vector<platform::office::CellEntry> WatershedCells(const std::string& copy)
{
    return {{"DATA", 3, 2, 1234.0, "0.00"},      {"DATA", 7, 2, 50.0, "0.0000"},
            {"DATA", 8, 2, 30.123456, "0.0000"}, {"DATA", 9, 2, 5.04, "0.0"},
            {"DATA", 11, 2, 0.5, "0.0000"},      {"DATA", 12, 2, 12.0, "0.0000"},
            {"DATA", 13, 2, 44.0, "0.0000"},     {"DATA", 15, 3, 40.0, "0.0000"},
            {"DATA", 15, 5, 60.0, "0.0000"},     {"DATA", 15, 7, 0.0, "0.0000"},
            {"DATA", 15, 9, 0.0, "0.0000"},      {"DATA", 15, 11, 0.0, "0.0000"},
            {"DATA", 31, 2, copy, ""},           {"DATA", 33, 2, std::string("Watersheds"), ""}};
}

// The raw copy made as every output of the platform is made: beside its target, flushed to
// disk, renamed over it and the folder flushed, so that a crash leaves the old file or the new.
void DurableRawZipCopy(const fs::path& from, const fs::path& to)
{
    const fs::path beside = to.parent_path() / ("." + to.filename().string() + ".new");
    RawZipCopy(from, beside);
    auto flush = [](const fs::path& path, int flags) {
        const int fd = ::open(path.c_str(), flags);
        if (fd < 0 || ::fsync(fd) != 0)
            throw std::runtime_error("cannot flush " + path.string());
        ::close(fd);
    };
    flush(beside, O_RDONLY);
    fs::rename(beside, to);
    flush(to.parent_path(), O_RDONLY | O_DIRECTORY);
}

// A workbook like the regression workbook with rows of numbers added on DATA below its cells.
void WritePaddedWorkbook(const fs::path& path, int rows)
{
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_worksheet* data = workbook_add_worksheet(book, "DATA");
    lxw_worksheet* params = workbook_add_worksheet(book, "Parameters");
    worksheet_write_string(data, 0, 0, "Regression workbook", nullptr);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 10; ++c)
            worksheet_write_number(data, lxw_row_t(100 + r), lxw_col_t(c), r * 0.5 + c, nullptr);
    worksheet_write_formula(data, 18, 1, "=B7*B8", nullptr);
    worksheet_write_number(params, 1, 1, 0.8, nullptr);
    workbook_define_name(book, "DA", "=Parameters!$B$2");
    if (workbook_close(book) != LXW_NO_ERROR)
        throw std::runtime_error("cannot write " + path.string());
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const fs::path self = fs::canonical("/proc/self/exe");
        fs::path workbook = argc > 1 && *argv[1] ? fs::path(argv[1])
                                                 : self.parent_path().parent_path() / "plugins" /
                                                       "RegressionCalculator.xlsx";
        const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
        const int extraRows = argc > 3 ? std::atoi(argv[3]) : 0;
        const fs::path folder =
            fs::temp_directory_path() / ("workbook_fill_bench_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        if (extraRows > 0) {
            workbook = folder / "padded.xlsx";
            WritePaddedWorkbook(workbook, extraRows);
        }
        std::vector<double> raw, durable, fill;
        auto since = [](Clock::time_point start) {
            return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        };
        fs::path filled;
        // Three rounds of a block of each kind: a block keeps the flushes of one kind from
        // landing on the next kind's copies, the rounds let all three see the same machine.
        // Each copy is a new file, as a user's run makes.
        int file = 0;
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < repetitions; ++i) {
                const auto start = Clock::now();
                RawZipCopy(workbook, folder / ("raw_" + std::to_string(++file) + ".xlsx"));
                raw.push_back(since(start));
            }
            for (int i = 0; i < repetitions; ++i) {
                const auto start = Clock::now();
                DurableRawZipCopy(workbook,
                                  folder / ("durable_" + std::to_string(++file) + ".xlsx"));
                durable.push_back(since(start));
            }
            for (int i = 0; i < repetitions; ++i) {
                filled = folder / ("RC_W_1234_" + std::to_string(++file) + ".xlsx");
                const auto cells = WatershedCells(filled.string());
                const auto start = Clock::now();
                platform::office::FillWorkbookCopy(workbook, filled, cells);
                fill.push_back(since(start));
            }
        }
        // The fill is checked once as a workbook reader sees it.
        const platform::office::Workbook check(filled);
        if (check.Sheet("DATA").Cell(8, 2).number != 30.1235)
            throw std::runtime_error("the filled copy does not hold its values");
        const double rawMs = Median(raw), durableMs = Median(durable), fillMs = Median(fill);
        std::printf("workbook %s (%ju bytes), 3 rounds of %d of each\n", workbook.c_str(),
                    std::uintmax_t(fs::file_size(workbook)), repetitions);
        std::printf("raw zip copy                  %.3f ms (median)\n", rawMs);
        std::printf("raw zip copy, flushed/renamed %.3f ms (median)\n", durableMs);
        std::printf("filled copy                   %.3f ms (median)\n", fillMs);
        std::printf("ratio to the raw copy         %.2f (target: at most 3)\n", fillMs / rawMs);
        std::printf("ratio to the flushed copy     %.2f\n", fillMs / durableMs);
        fs::remove_all(folder);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "workbook_fill_bench: %s\n", error.what());
        return 1;
    }
}
