/*
 * Compares the sizes and record counts that a shapefile's headers and index state with what lies
 * on the disk, and returns the first disagreement as text. The .shp is looked at first, then the
 * .shx, whose entries are measured against the .shp's size, then the .dbf. The counts gathered on
 * the way are compared last, with each other and with the number written. Files are only read, and
 * those absent from the map skip their checks, except that a .shp needs its .shx.
 */
#include "platform/gdb/ShapefileCheck.h"

#include <fstream>
#include <vector>

namespace platform::gdb
{

namespace
{

namespace fs = std::filesystem;

// Widened to 64 bits before shifting, so that a high first byte cannot overflow and callers can
// double the result.
std::uint64_t BigEndian32(const unsigned char* bytes)
{
    return (std::uint64_t(bytes[0]) << 24) | (std::uint64_t(bytes[1]) << 16) |
           (std::uint64_t(bytes[2]) << 8) | std::uint64_t(bytes[3]);
}

// Goes from the last byte down, the most significant one: 2C 01 gives 1, then 1 * 256 + 44 = 300.
std::uint64_t LittleEndian(const unsigned char* bytes, int count)
{
    std::uint64_t value = 0;
    for (int i = count; i-- > 0;)
        value = (value << 8) | bytes[i];
    return value;
}

std::vector<unsigned char> Bytes(const fs::path& file, std::size_t count)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> bytes(count);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(count));
    // A short or failed read leaves fewer bytes, none when the file does not open; callers tell a
    // cut header by this size.
    bytes.resize(std::size_t(in.gcount()));
    return bytes;
}

std::string Quoted(const fs::path& file) { return "\"" + file.filename().string() + "\""; }

std::string HoldsOtherThanSaid(const fs::path& file, std::uint64_t size, std::uint64_t said)
{
    return Quoted(file) + " holds " + std::to_string(size) + " bytes where its header says " +
           std::to_string(said);
}

// A .shp or .shx: its header gives its length in 16-bit words.
std::string MainFileFault(const fs::path& file, std::uint64_t size)
{
    const auto header = Bytes(file, 100);
    if (header.size() < 100)
        return Quoted(file) + " holds " + std::to_string(size) + " bytes, less than its header";
    // The length stands big-endian at byte 24: a value of 64 means 128 bytes, the 100 of the
    // header included.
    const std::uint64_t said = BigEndian32(header.data() + 24) * 2;
    return size == said ? std::string() : HoldsOtherThanSaid(file, size, said);
}

} // namespace

std::string ShapefileFault(const std::map<std::string, fs::path>& files,
                           std::optional<std::int64_t> recordsWritten)
{
    std::error_code error;
    std::optional<std::uint64_t> shpSize, indexed, tableRecords;
    const auto shp = files.find(".SHP"), shx = files.find(".SHX"), dbf = files.find(".DBF");
    if (shp != files.end()) {
        shpSize = fs::file_size(shp->second, error);
        // Tested before the size is used, as a failed file_size returns the largest value.
        if (error)
            return Quoted(shp->second) + " cannot be read (" + error.message() + ")";
        if (const std::string fault = MainFileFault(shp->second, *shpSize); !fault.empty())
            return fault;
        if (shx == files.end())
            return "it has no \".shx\"";
    }
    if (shx != files.end()) {
        const std::uint64_t size = fs::file_size(shx->second, error);
        if (error)
            return Quoted(shx->second) + " cannot be read (" + error.message() + ")";
        if (const std::string fault = MainFileFault(shx->second, size); !fault.empty())
            return fault;
        // Cannot wrap below zero, since the header check has already read 100 bytes. A .shx of 124
        // bytes indexes (124 - 100) / 8 = 3 records.
        indexed = (size - 100) / 8;
        if (shpSize) {
            const auto index = Bytes(shx->second, std::size_t(size));
            for (std::uint64_t record = 0; record < *indexed; ++record) {
                const unsigned char* entry = index.data() + 100 + record * 8;
                // An entry holds the record's offset and content length in 16-bit words, and the 8
                // bytes are the record's own header. Offset 50 and length 10 end at 100 + 8 + 20 =
                // 128, which a .shp of 128 bytes just holds.
                const std::uint64_t end = BigEndian32(entry) * 2 + 8 + BigEndian32(entry + 4) * 2;
                if (end > *shpSize)
                    return "record " + std::to_string(record + 1) + " of " + Quoted(shx->second) +
                           " lies beyond the end of " + Quoted(shp->second);
            }
        }
    }
    if (dbf != files.end()) {
        const std::uint64_t size = fs::file_size(dbf->second, error);
        if (error)
            return Quoted(dbf->second) + " cannot be read (" + error.message() + ")";
        const auto header = Bytes(dbf->second, 32);
        if (header.size() < 32)
            return Quoted(dbf->second) + " holds " + std::to_string(size) +
                   " bytes, less than its header";
        tableRecords = LittleEndian(header.data() + 4, 4);
        // Header length plus records times record length: 97 + 3 * 20 = 157, so 157 or 158 bytes
        // pass.
        const std::uint64_t said = LittleEndian(header.data() + 8, 2) +
                                   *tableRecords * LittleEndian(header.data() + 10, 2);
        // The end-of-file mark after the last record is optional.
        if (size != said && size != said + 1)
            return HoldsOtherThanSaid(dbf->second, size, said);
    }
    if (indexed && tableRecords && *indexed != *tableRecords)
        return Quoted(shx->second) + " indexes " + std::to_string(*indexed) + " records and " +
               Quoted(dbf->second) + " holds " + std::to_string(*tableRecords);
    // When both counts exist they are equal by now, so either serves; with neither, the number
    // written is not compared.
    const auto records = tableRecords ? tableRecords : indexed;
    if (recordsWritten && records && std::int64_t(*records) != *recordsWritten)
        return "they hold " + std::to_string(*records) + " records where " +
               std::to_string(*recordsWritten) + " were written";
    return {};
}

} // namespace platform::gdb
