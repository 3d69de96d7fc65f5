#include "platform/com/ClassId.h"

#include "platform/com/Error.h"
#include "platform/com/Sha1.h"

#include <string>

namespace platform::com
{

namespace
{

// The namespace of this system's ProgIDs; fixed forever, since stored identifiers depend on it.
constexpr std::array<std::uint8_t, 16> kProgIdNamespace = {
    0x59, 0x71, 0x09, 0xcc, 0x38, 0xec, 0x4c, 0xd6, 0xa1, 0x53, 0x76, 0x90, 0xef, 0x9d, 0xb6, 0xca};

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

ClassId ClassId::FromProgId(std::string_view progId)
{
    std::string name(kProgIdNamespace.begin(), kProgIdNamespace.end());
    for (char c : progId)
        name.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    const auto digest = detail::Sha1(name);
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = digest[i];
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x50);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return ClassId(bytes);
}

ClassId ClassId::Parse(std::string_view text)
{
    std::string_view body = text;
    if (body.size() == 38 && body.front() == '{' && body.back() == '}')
        body = body.substr(1, 36);
    std::array<std::uint8_t, 16> bytes{};
    bool valid = body.size() == 36;
    std::size_t byte = 0;
    for (std::size_t i = 0; valid && i < body.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            valid = body[i] == '-';
            ++i;
            continue;
        }
        const int high = HexValue(body[i]);
        const int low = i + 1 < body.size() ? HexValue(body[i + 1]) : -1;
        valid = high >= 0 && low >= 0 && byte < bytes.size();
        if (valid)
            bytes[byte++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    if (!valid || byte != bytes.size())
        throw platform::Error(platform::errors::kInvalidArgument, "ClassId",
                              "\"" + std::string(text) + "\" is not a class identifier.");
    return ClassId(bytes);
}

std::string ClassId::ToString() const
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "{";
    for (std::size_t i = 0; i < m_bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text.push_back(kDigits[m_bytes[i] >> 4]);
        text.push_back(kDigits[m_bytes[i] & 0x0F]);
    }
    text.push_back('}');
    return text;
}

} // namespace platform::com
