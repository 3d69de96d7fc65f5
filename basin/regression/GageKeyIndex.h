#pragma once

#include <map>
#include <memory>
#include <string>

namespace platform::gdb
{
class FeatureClass;
class Row;
} // namespace platform::gdb

namespace basin::regression
{

/// The gage points of a class by their key field, read in one pass: for each key the first
/// gage in the order the class stores them, which is the one a query of the key field for that
/// key returns first. Keys compare as the key field's type: text exactly ("0101" is not "101"),
/// numbers as numbers ("2.0" is 2).
class GageKeyIndex
{
  public:
    /// Throws what reading the class throws.
    GageKeyIndex(platform::gdb::FeatureClass& gages, const std::string& keyField);

    /// The gage of the key; nothing for an empty key, a key no gage has, or text that is no
    /// number for a numeric key field.
    std::shared_ptr<platform::gdb::Row> Find(const std::string& key) const;

  private:
    bool m_text = true;
    std::map<std::string, std::shared_ptr<platform::gdb::Row>> m_byText;
    std::map<double, std::shared_ptr<platform::gdb::Row>> m_byNumber;
};

} // namespace basin::regression
