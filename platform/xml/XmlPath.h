#pragma once

#include <string>
#include <string_view>

namespace platform::xml
{

/// Builds a selection path from names and values that come from configurations or users, so
/// that no such text can change what the path selects:
///   XmlPath().Child("QvFunction").WhereAttribute("TagName", tag).Child("QvFields").Text()
/// gives QvFunction[@TagName='...']/QvFields with the tag quoted. Step names must be XML names
/// (or "*", ".", ".."); otherwise platform::Error (kInvalidArgument).
class XmlPath
{
  public:
    /// An empty, relative path.
    XmlPath() = default;
    /// A path that starts from trusted text written in the program ("/FrameworkConfig", "//").
    static XmlPath FromText(std::string_view trustedPath);

    /// Appends "/" and name (name alone on an empty path).
    XmlPath& Child(std::string_view name);
    /// Appends "//" and name.
    XmlPath& Descendant(std::string_view name);
    /// Appends the test [@attribute='value'] to the last step.
    XmlPath& WhereAttribute(std::string_view attribute, std::string_view value);

    const std::string& Text() const noexcept { return m_text; }

    /// value as a path literal: in single quotes, a quote inside written twice ("it''s").
    static std::string Quote(std::string_view value);

  private:
    std::string m_text;
};

} // namespace platform::xml
