#pragma once

#include "platform/host/IVariantStream.h"

#include <cstddef>
#include <string>
#include <vector>

namespace platform::host
{

/// An in-memory stream of values: what an extension wrote, read back in the same order.
class VariantStream final : public IVariantStream
{
  public:
    /// owner names the stream in errors (the persistence id).
    explicit VariantStream(std::string owner, std::vector<com::Variant> values = {})
        : m_owner(std::move(owner)), m_values(std::move(values))
    {
    }

    com::Variant Read() override;
    void Write(const com::Variant& value) override;

    const std::vector<com::Variant>& Values() const { return m_values; }
    std::size_t Position() const { return m_position; }

  private:
    std::string m_owner;
    std::vector<com::Variant> m_values;
    std::size_t m_position = 0;
};

} // namespace platform::host
