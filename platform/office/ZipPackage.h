#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace platform::office
{

/// One part of a package as its central directory lists it.
struct PackagePart {
    std::string name;
    std::uint64_t size = 0;           // uncompressed, as the directory says
    std::uint64_t compressedSize = 0; // as stored
};

/// What the parts of a package may inflate to. A zip bomb needs a high ratio of inflated to
/// stored bytes and many of them; an honest sheet of millions of cells has neither, however
/// large it is.
struct InflateLimits {
    /// No part is larger than this (a part read is held whole).
    std::uint64_t partBytes = 1ull << 30;
    /// Every part read by one reader, together.
    std::uint64_t totalBytes = 2ull << 30;
    /// A part above plainBytes inflates to at most this many times its stored size (a
    /// worksheet's text deflates to a tenth or so, deflate's limit is about a thousandth).
    std::uint64_t ratio = 200;
    std::uint64_t plainBytes = 1ull << 20;
};

/// A zip package opened for reading. The parts' names are taken as the package means them
/// ("./xl/a.xml" is "xl/a.xml"); what they inflate to is judged against the limits, from the
/// directory's sizes and again from the data as they come (a directory may lie).
class ZipReader
{
  public:
    /// Throws platform::Error naming the file (what) when it is not a zip package, or when a
    /// part's name lies outside the package or names a part twice.
    ZipReader(const std::filesystem::path& path, std::string what, InflateLimits limits = {});
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    const std::vector<PackagePart>& Parts() const noexcept { return m_parts; }
    bool Has(const std::string& name) const;
    /// The uncompressed bytes of a part; throws when it is missing, damaged or beyond the
    /// limits.
    std::string Read(const std::string& name) const;

    /// The stored bytes of a part as they are (compressed), with what a raw copy needs.
    struct RawPart {
        std::string bytes;
        int method = 0;
        int level = 0;
        std::uint64_t size = 0;
        std::uint32_t crc = 0;
    };
    RawPart ReadRaw(const std::string& name) const;

  private:
    void ReadDirectory();
    /// Refuses a part that inflates to that many bytes from those stored.
    void CheckInflation(const std::string& name, std::uint64_t inflated,
                        std::uint64_t stored) const;
    void GoTo(const std::string& name) const;
    void* m_zip = nullptr;
    std::string m_what;
    InflateLimits m_limits;
    /// The bytes the parts read so far inflated to.
    mutable std::uint64_t m_inflated = 0;
    std::vector<PackagePart> m_parts;
    /// Where each part's directory entry lies (offset in the directory, entry number), so that
    /// a part is found without reading the directory again.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_positions;
};

/// A zip package being written.
class ZipWriter
{
  public:
    ZipWriter(const std::filesystem::path& path, std::string what);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    /// Adds a part, deflated at the fastest level.
    void Add(const std::string& name, const std::string& bytes);
    /// Adds a part copied as it was stored in another package, without inflating it.
    void AddRaw(const std::string& name, const ZipReader::RawPart& part);
    /// Writes the central directory; throws when the package could not be completed.
    void Close();

  private:
    void* m_zip = nullptr;
    std::string m_what;
};

/// The most parts a workbook may have.
inline constexpr std::size_t kPartCountCap = 10000;

} // namespace platform::office
