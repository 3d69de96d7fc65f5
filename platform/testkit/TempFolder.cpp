/*
 * Creates a uniquely named directory on construction and deletes it on destruction.
 */
#include "platform/testkit/TempFolder.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace platform::testkit
{

TempFolder::TempFolder(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("cannot create a temporary folder from " + pattern);
    m_path = buffer.data();
}

TempFolder::~TempFolder()
{
    // With an error code remove_all reports failures without throwing a filesystem error out of
    // the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

} // namespace platform::testkit
