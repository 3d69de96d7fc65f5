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

/// A zip package opened for reading. Parts read whole are capped in size: a workbook whose
/// directory or data claim more than the cap is refused, whatever the directory says.
class ZipReader
{
  public:
    /// Throws platform::Error naming the file (what) when it is not a zip package.
    ZipReader(const std::filesystem::path& path, std::string what);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    const std::vector<PackagePart>& Parts() const noexcept { return m_parts; }
    bool Has(const std::string& name) const;
    /// The uncompressed bytes of a part; throws when it is missing, damaged or above cap.
    std::string Read(const std::string& name, std::uint64_t cap) const;

    /// The stored bytes of a part as they are (compressed), with what a raw copy needs.
    struct RawPart {
        std::string bytes;
        int method = 0;
        int level = 0;
        std::uint64_t size = 0;
        std::uint32_t crc = 0;
    };
    RawPart ReadRaw(const std::string& name, std::uint64_t cap) const;

  private:
    void ReadDirectory();
    void GoTo(const std::string& name) const;
    void* m_zip = nullptr;
    std::string m_what;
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

/// The largest part of a workbook that is read or copied (the sheets and names of a regression
/// workbook are a few hundred kilobytes).
inline constexpr std::uint64_t kPartCap = 64ull << 20;
/// The most parts a workbook may have.
inline constexpr std::size_t kPartCountCap = 10000;

} // namespace platform::office
