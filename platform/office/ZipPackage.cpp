/*
 * Reads and writes workbook zip packages through minizip and turns failures into platform::Error.
 * Opening a ZipReader walks the whole directory once, refusing bad names, and keeps an index of
 * parts and positions. Read and ReadRaw then look a part up in that index, move the handle to it
 * and check its sizes before fetching bytes. Read inflates and adds to a running total that counts
 * against the limits, while ReadRaw returns the stored bytes in the form ZipWriter::AddRaw takes.
 * A package being written is finished by Close, the step that reports whether its directory could
 * be written.
 */
#include "platform/office/ZipPackage.h"

#include "platform/com/Error.h"

#include <algorithm>
#include <ctime>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <string_view>
#include <vector>

namespace platform::office
{

namespace
{

constexpr const char* kSource = "Workbook";

// The two strings are joined into one sentence, so reason starts with a verb and ends with a full
// stop: "Book.xlsx" gives "Book.xlsx has too many parts."
[[noreturn]] void Fail(const std::string& what, const std::string& reason)
{
    throw platform::Error(platform::errors::kIo, kSource, what + " " + reason);
}

// A part's name as the package means it: "." and empty segments dropped, ".." taken back
// ("./xl/./a.xml" and "xl/x/../a.xml" are "xl/a.xml"); a folder's entry keeps its trailing "/".
// Empty when the name lies outside the package to whoever unpacks it: absolute ("/x", "C:/x"),
// climbing above its root ("xl/../../x"), or with a backslash or a NUL, which name other paths
// on other systems.
std::string NormalPartName(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return {};
    // The views point into name, so nothing is copied until the segments are joined.
    std::vector<std::string_view> segments;
    const std::string_view text = name;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('/', start), text.size());
        const std::string_view segment = text.substr(start, end - start);
        if (segments.empty() && start == 0 && segment.find(':') != std::string_view::npos)
            return {};
        // In "xl/../../x" the first ".." removes "xl" and the second finds nothing left to remove,
        // so the name is refused.
        if (segment == "..") {
            if (segments.empty())
                return {};
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string normal;
    for (const std::string_view segment : segments)
        normal.append(normal.empty() ? "" : "/").append(segment);
    // "./" has no segments left and must stay empty here: with a "/" added it would no longer be
    // empty and ReadDirectory would accept it.
    if (!normal.empty() && name.back() == '/')
        normal += '/';
    return normal;
}

// The header holds the handles as void*, so its users need no minizip headers; these two cast them
// back.
unzFile Unz(void* zip) { return static_cast<unzFile>(zip); }
zipFile Zip(void* zip) { return static_cast<zipFile>(zip); }

} // namespace

ZipReader::ZipReader(const std::filesystem::path& path, std::string what, InflateLimits limits)
    : m_what(std::move(what)), m_limits(limits)
{
    m_zip = unzOpen64(path.c_str());
    if (!m_zip)
        Fail(m_what, "is not a workbook package (.xlsx).");
    // A refused package throws out of the constructor, where no destructor closes the handle.
    try {
        ReadDirectory();
    } catch (...) {
        unzClose(Unz(m_zip));
        m_zip = nullptr;
        throw;
    }
}

void ZipReader::ReadDirectory()
{
    for (int status = unzGoToFirstFile(Unz(m_zip)); status == UNZ_OK;
         status = unzGoToNextFile(Unz(m_zip))) {
        unz_file_info64 info{};
        // minizip cuts a longer name to the buffer, so a name of 1023 bytes or more is refused
        // below rather than indexed truncated.
        char name[1024] = {};
        if (unzGetCurrentFileInfo64(Unz(m_zip), &info, name, sizeof name - 1, nullptr, 0, nullptr,
                                    0) != UNZ_OK ||
            info.size_filename >= sizeof name - 1)
            Fail(m_what, "has a damaged part directory.");
        // Nothing is read or copied from a package with a part outside it.
        const std::string stored(name, info.size_filename);
        // The stored name was built from its length, not up to the first NUL, so an embedded NUL
        // is still there to be refused.
        const std::string normal = NormalPartName(stored);
        if (normal.empty())
            Fail(m_what, "has a part named \"" + stored +
                             "\", which would lie outside the workbook package.");
        // Normalised names are compared, so "xl/a.xml" and "./xl/a.xml" count as the same part.
        if (Has(normal))
            Fail(m_what, "has two parts named " + normal + ".");
        if (m_parts.size() >= kPartCountCap)
            Fail(m_what, "has too many parts.");
        unz64_file_pos position{};
        if (unzGetFilePos64(Unz(m_zip), &position) != UNZ_OK)
            Fail(m_what, "has a damaged part directory.");
        // m_parts and m_positions grow together: GoTo uses one index for both, so an entry must
        // never be added to just one.
        m_parts.push_back(PackagePart{normal, info.uncompressed_size, info.compressed_size});
        m_positions.emplace_back(position.pos_in_zip_directory, position.num_of_file);
    }
}

ZipReader::~ZipReader()
{
    if (m_zip)
        unzClose(Unz(m_zip));
}

bool ZipReader::Has(const std::string& name) const
{
    for (const PackagePart& part : m_parts)
        if (part.name == name)
            return true;
    return false;
}

// Matches normalised names exactly, so "./xl/a.xml" is not found even if the package stores it
// that way. Although const, it moves the handle's current entry, which the following minizip calls
// act on; two reads on one reader must therefore not overlap.
void ZipReader::GoTo(const std::string& name) const
{
    for (std::size_t i = 0; i < m_parts.size(); ++i)
        if (m_parts[i].name == name) {
            unz64_file_pos position{m_positions[i].first, m_positions[i].second};
            if (unzGoToFilePos64(Unz(m_zip), &position) != UNZ_OK)
                Fail(m_what, "has a damaged part directory.");
            return;
        }
    Fail(m_what, "has no part " + name + ".");
}

// With the default limits, 100,000,000 bytes inflated give 100,000,000 / 200 = 500,000, so a part
// stored in 400,000 bytes is refused and one stored in 500,000 passes. Dividing avoids the
// overflow that multiplying a huge stored size could cause. Parts up to plainBytes skip the ratio
// test, since small repetitive ones may deflate very well.
void ZipReader::CheckInflation(const std::string& name, std::uint64_t inflated,
                               std::uint64_t stored) const
{
    if (inflated > m_limits.partBytes)
        Fail(m_what, "has a part " + name + " larger than a workbook part may be.");
    if (inflated > m_limits.plainBytes && inflated / m_limits.ratio > stored)
        Fail(m_what, "has a part " + name + " that inflates to more than " +
                         std::to_string(m_limits.ratio) +
                         " times its stored size, as no workbook part does.");
    if (m_inflated + inflated > m_limits.totalBytes)
        Fail(m_what, "has parts larger together than a workbook may be.");
}

std::string ZipReader::Read(const std::string& name) const
{
    GoTo(name);
    unz_file_info64 info{};
    unzGetCurrentFileInfo64(Unz(m_zip), &info, nullptr, 0, nullptr, 0, nullptr, 0);
    CheckInflation(name, info.uncompressed_size, info.compressed_size);
    if (unzOpenCurrentFile(Unz(m_zip)) != UNZ_OK)
        Fail(m_what, "has a damaged part " + name + ".");
    std::string bytes;
    // Reserving comes after CheckInflation, so a false directory size cannot request more memory
    // than partBytes.
    bytes.reserve(static_cast<std::size_t>(info.uncompressed_size));
    char buffer[65536];
    // Declared outside the loop because its last value is tested after closing: 0 is the end of
    // the part, a negative value an error.
    int n = 0;
    // The directory's sizes are not trusted: the data inflated are judged as they come.
    while ((n = unzReadCurrentFile(Unz(m_zip), buffer, sizeof buffer)) > 0) {
        try {
            // Checked before the append, so the string never grows past the limits.
            CheckInflation(name, bytes.size() + static_cast<std::size_t>(n), info.compressed_size);
        } catch (...) {
            unzCloseCurrentFile(Unz(m_zip));
            throw;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    // unzCloseCurrentFile checks the CRC once the whole part was read.
    if (unzCloseCurrentFile(Unz(m_zip)) != UNZ_OK || n < 0)
        Fail(m_what, "has a damaged part " + name + ".");
    // Counted only once the part is complete; during the loop CheckInflation adds the bytes so far
    // to the total itself.
    m_inflated += bytes.size();
    return bytes;
}

ZipReader::RawPart ZipReader::ReadRaw(const std::string& name) const
{
    GoTo(name);
    unz_file_info64 info{};
    unzGetCurrentFileInfo64(Unz(m_zip), &info, nullptr, 0, nullptr, 0, nullptr, 0);
    // Copied as stored, a bomb would still be one to whoever opens the copy.
    if (info.compressed_size > m_limits.partBytes)
        Fail(m_what, "has a part " + name + " larger than a workbook part may be.");
    CheckInflation(name, info.uncompressed_size, info.compressed_size);
    RawPart part;
    // The final 1 asks for raw mode: the bytes come out still compressed, and method and level are
    // filled in for the copy.
    if (unzOpenCurrentFile2(Unz(m_zip), &part.method, &part.level, 1) != UNZ_OK)
        Fail(m_what, "has a damaged part " + name + ".");
    part.bytes.resize(static_cast<std::size_t>(info.compressed_size));
    std::size_t done = 0;
    while (done < part.bytes.size()) {
        // The read takes an unsigned length and returns an int, so it goes in slices of at most 1
        // MiB; a part of 2.5 MiB takes at least three.
        const int n = unzReadCurrentFile(
            Unz(m_zip), part.bytes.data() + done,
            static_cast<unsigned>(std::min<std::size_t>(part.bytes.size() - done, 1u << 20)));
        // An error and an early end both leave done short, which is reported after the entry is
        // closed.
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    unzCloseCurrentFile(Unz(m_zip));
    if (done != part.bytes.size())
        Fail(m_what, "has a damaged part " + name + ".");
    part.size = info.uncompressed_size;
    part.crc = static_cast<std::uint32_t>(info.crc);
    return part;
}

ZipWriter::ZipWriter(const std::filesystem::path& path, std::string what) : m_what(std::move(what))
{
    m_zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!m_zip)
        Fail(m_what, "cannot be written.");
}

// Runs zipClose only if Close was not called, and drops its result. The file may then look like a
// finished package with parts absent, so only a Close that returns means success.
ZipWriter::~ZipWriter()
{
    if (m_zip)
        zipClose(Zip(m_zip), nullptr);
}

namespace
{

zip_fileinfo Stamp()
{
    // Zeroing leaves dosDate at 0, which makes minizip use the tmz_date fields.
    zip_fileinfo info{};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    // tm_year counts from 1900, so 124 becomes 2024; months run from 0 to 11 in both structures.
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    return info;
}

} // namespace

void ZipWriter::Add(const std::string& name, const std::string& bytes)
{
    const zip_fileinfo info = Stamp();
    // The fastest deflate: a rewritten worksheet is most of a fill's time at the default level,
    // and its text shrinks nearly as well.
    if (zipOpenNewFileInZip64(Zip(m_zip), name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, Z_BEST_SPEED, bytes.size() >= 0xffffffffu) != ZIP_OK ||
        zipWriteInFileInZip(Zip(m_zip), bytes.data(), static_cast<unsigned>(bytes.size())) !=
            ZIP_OK ||
        zipCloseFileInZip(Zip(m_zip)) != ZIP_OK)
        Fail(m_what, "cannot be written (part " + name + ").");
}

// Since minizip deflates nothing here, it cannot work out the inflated size and CRC; both come
// from the part and are handed over when the entry is closed.
void ZipWriter::AddRaw(const std::string& name, const ZipReader::RawPart& part)
{
    const zip_fileinfo info = Stamp();
    if (zipOpenNewFileInZip2_64(Zip(m_zip), name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                part.method, part.level, 1, part.size >= 0xffffffffu) != ZIP_OK ||
        zipWriteInFileInZip(Zip(m_zip), part.bytes.data(),
                            static_cast<unsigned>(part.bytes.size())) != ZIP_OK ||
        zipCloseFileInZipRaw64(Zip(m_zip), part.size, part.crc) != ZIP_OK)
        Fail(m_what, "cannot be written (part " + name + ").");
}

void ZipWriter::Close()
{
    void* zip = m_zip;
    // Cleared before zipClose, so that the destructor does not close the handle again when Fail
    // throws.
    m_zip = nullptr;
    if (zipClose(Zip(zip), nullptr) != ZIP_OK)
        Fail(m_what, "cannot be written.");
}

} // namespace platform::office
