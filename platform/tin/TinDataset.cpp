/*
 * Turns a TIN into one block of bytes and back. Writing gathers the whole file in memory, adds a
 * hash of it, saves it through a sibling file and has the reading half parse the result as part of
 * the commit. Reading loads everything and checks magic, size, version and checksum, in that
 * order, before it parses the contents. Both halves must keep the same field order.
 */
#include "platform/tin/TinDataset.h"

#include "platform/com/Error.h"
#include "platform/sys/SiblingFile.h"

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace platform::tin
{
namespace
{

constexpr std::array<char, 8> kMagic = {'Q', 'V', 'T', 'I', 'N', '\0', '\r', '\n'};
constexpr std::uint32_t kVersion = 1;

[[noreturn]] void Refuse(const std::filesystem::path& path, const std::string& why)
{
    throw platform::Error(5, "TinDataset", "TIN " + path.string() + ": " + why);
}

/// FNV-1a over the bytes: a cut or changed file no longer matches.
std::uint64_t Checksum(const char* data, std::size_t size)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < size; ++i) {
        // Where char is signed, a byte of 0x80 or more would widen with all its high bits set and
        // give another hash, hence the cast.
        hash ^= static_cast<unsigned char>(data[i]);
        hash *= 1099511628211ull;
    }
    return hash;
}

class Writer
{
  public:
    // Copies the value as it lies in memory, so its type fixes width and byte order in the file
    // and must match the type given to Reader::Get for that field.
    template <class T> void Put(const T& value)
    {
        const char* bytes = reinterpret_cast<const char*>(&value);
        m_bytes.insert(m_bytes.end(), bytes, bytes + sizeof(T));
    }
    void PutBytes(const char* data, std::size_t size)
    {
        m_bytes.insert(m_bytes.end(), data, data + size);
    }
    std::vector<char>& Bytes() { return m_bytes; }

  private:
    std::vector<char> m_bytes;
};

// Holds references to the bytes and the path, so both must outlive it. m_at never passes m_end,
// which keeps m_end - m_at from wrapping.
class Reader
{
  public:
    Reader(const std::vector<char>& bytes, std::size_t end, const std::filesystem::path& path)
        : m_bytes(bytes), m_end(end), m_path(path)
    {
    }
    template <class T> T Get()
    {
        T value;
        Take(reinterpret_cast<char*>(&value), sizeof(T));
        return value;
    }
    void Take(char* out, std::size_t size)
    {
        if (size > m_end - m_at)
            Refuse(m_path, "the file is cut short.");
        std::memcpy(out, m_bytes.data() + m_at, size);
        m_at += size;
    }
    /// A count of items of that size that the rest of the file can hold.
    std::uint64_t Count(std::size_t itemSize)
    {
        const auto n = Get<std::uint64_t>();
        // Dividing the remainder instead of multiplying n cannot overflow. With 50 bytes left and
        // items of 24, 50 / 24 = 2, so a count of 3 is refused before anything is allocated for
        // it.
        if (n > (m_end - m_at) / itemSize)
            Refuse(m_path, "the file is cut short.");
        return n;
    }
    bool AtEnd() const { return m_at == m_end; }

  private:
    const std::vector<char>& m_bytes;
    std::size_t m_end;
    std::size_t m_at = 0;
    const std::filesystem::path& m_path;
};

} // namespace

void TinDataset::Write(const Tin& tin, std::filesystem::path path)
{
    // terrain becomes terrain.tin, and terrain.v2 becomes terrain.v2.tin because its extension is
    // .v2.
    if (path.extension() != kExtension)
        path += kExtension;
    Writer out;
    out.PutBytes(kMagic.data(), kMagic.size());
    out.Put(kVersion);
    const std::string& wkt = tin.SpatialReferenceWkt();
    out.Put(std::uint64_t(wkt.size()));
    out.PutBytes(wkt.data(), wkt.size());
    const auto nodes = tin.Nodes();
    out.Put(std::uint64_t(nodes.size()));
    for (const auto& n : nodes) {
        out.Put(n.x);
        out.Put(n.y);
        out.Put(n.z);
    }
    const auto triangles = tin.Triangles();
    out.Put(std::uint64_t(triangles.size()));
    for (const auto& t : triangles)
        for (const auto i : t)
            out.Put(i);
    const auto constraints = tin.ConstraintEdges();
    out.Put(std::uint64_t(constraints.size()));
    for (const auto& [a, b] : constraints) {
        out.Put(a);
        out.Put(b);
    }
    // The argument is computed before Put appends, so the hash covers all bytes ahead of itself
    // and has to come last.
    out.Put(Checksum(out.Bytes().data(), out.Bytes().size()));

    platform::sys::SiblingFile file(path, "TIN " + path.string() + ":");
    {
        std::ofstream stream(file.Path(), std::ios::binary | std::ios::trunc);
        stream.write(out.Bytes().data(), std::streamsize(out.Bytes().size()));
        // A failed open or write leaves the stream in a failed state, so this one test covers them
        // and the flush. The block then closes the file before Commit runs.
        if (!stream.flush())
            Refuse(path, "cannot be written.");
    }
    file.Commit([](const std::filesystem::path& written) { Read(written); });
}

Tin TinDataset::Read(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        Refuse(path, "the file cannot be opened.");
    const std::vector<char> bytes((std::istreambuf_iterator<char>(stream)),
                                  std::istreambuf_iterator<char>());
    if (bytes.size() < kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin()))
        Refuse(path, "not a TIN file.");
    // At least 8 + 4 + 8 = 20 bytes, so that the subtraction below cannot wrap.
    if (bytes.size() < kMagic.size() + sizeof(std::uint32_t) + sizeof(std::uint64_t))
        Refuse(path, "the file is cut short.");
    const std::size_t end = bytes.size() - sizeof(std::uint64_t);
    std::uint64_t stored;
    std::memcpy(&stored, bytes.data() + end, sizeof stored);
    Reader in(bytes, end, path);
    std::array<char, 8> magic;
    in.Take(magic.data(), magic.size());
    if (const auto version = in.Get<std::uint32_t>(); version != kVersion)
        Refuse(path, "version " + std::to_string(version) + " of the format is not known.");
    if (stored != Checksum(bytes.data(), end))
        Refuse(path, "the file is damaged (its checksum does not match).");
    std::string wkt(in.Count(1), '\0');
    in.Take(wkt.data(), wkt.size());
    std::vector<Node> nodes(in.Count(3 * sizeof(double)));
    for (auto& n : nodes) {
        n.x = in.Get<double>();
        n.y = in.Get<double>();
        n.z = in.Get<double>();
    }
    const auto triangles = in.Count(3 * sizeof(std::uint32_t));
    // The indices are only checked and then dropped. Count has bounded the number, so 3 *
    // triangles cannot overflow.
    for (std::uint64_t t = 0; t < 3 * triangles; ++t)
        if (in.Get<std::uint32_t>() >= nodes.size())
            Refuse(path, "a triangle names a node the file does not hold.");
    std::vector<std::pair<std::uint32_t, std::uint32_t>> constraints(
        in.Count(2 * sizeof(std::uint32_t)));
    for (auto& [a, b] : constraints) {
        a = in.Get<std::uint32_t>();
        b = in.Get<std::uint32_t>();
    }
    if (!in.AtEnd())
        Refuse(path, "the file holds more than a TIN.");
    Tin tin = Tin::FromStored(nodes, constraints, std::move(wkt));
    // The stored triangles are not handed to FromStored, so their count serves as a check on the
    // TIN made from nodes and constraints.
    if (tin.TriangleCount() != triangles)
        Refuse(path, "its triangles do not match its nodes.");
    return tin;
}

} // namespace platform::tin
