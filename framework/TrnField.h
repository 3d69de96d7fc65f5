#pragma once

#include "platform/com/Object.h"
#include "platform/xml/XmlNode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace framework
{

/// A mapping of a source field to a target field for copying rows, with both fields' positions
/// and the quote character a value of each needs in a query text once resolved.
class TrnField : public platform::com::Object
{
  public:
    /// Reads a mapping element: the attributes TagName, FromField and ToField (names compared
    /// ignoring case). TagName defaults to the upper-case FROM-TO, and Name always is that text.
    /// Nothing for Nothing; an element without attributes gives the defaults.
    static std::shared_ptr<TrnField> FromXml(const platform::xml::XmlNode& pNodeField);

    std::string FromField;
    std::string ToField;
    std::int32_t lFromField = -1;
    std::int32_t lToField = -1;
    std::string qtF;
    std::string qtT;

    /// When empty: FromField "-" ToField, stored (later name changes no longer change it).
    const std::string& TagName();
    void SetTagName(std::string tagName) { m_tagName = std::move(tagName); }
    /// When empty: the upper-case FromField "-" ToField, stored.
    const std::string& Name();
    void SetName(std::string name) { m_name = std::move(name); }
    const std::string& Value() const noexcept { return m_value; }
    void SetValue(std::string value) { m_value = std::move(value); }
    /// Value as a number; 0 when it is not numeric.
    double GetValueAsNumber() const;
    /// The lines TagName=, Name=, FromField=, ToField=, "lFromField = ", lToField=, then Value=
    /// and "qtF,qtT=" with the quotes on one line.
    std::string toString(std::string_view LeadingSpaces = {});

  private:
    std::string m_tagName, m_name, m_value;
};

} // namespace framework
