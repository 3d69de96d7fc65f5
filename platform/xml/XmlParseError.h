#pragma once

#include "platform/com/Error.h"

#include <cstdint>
#include <string>

namespace platform::xml
{

/// Why the last load of a document failed. None (0) after a load that succeeded.
enum class XmlParseErrorCode : std::int32_t {
    None = 0,
    FileNotFound = 1,      // no such file, or not a regular file
    ReadFailed = 2,        // the file exists but could not be read
    RemoteRefused = 3,     // a URL that is not a local file
    Malformed = 4,         // the text is not well-formed XML
    UndefinedEntity = 5,   // a reference to an entity other than the five predefined ones
    NoDocumentElement = 6, // no element, or more than one, at the top
    TooDeep = 7,           // elements nested deeper than a document may be
    UnsupportedEncoding = 8,
};

/// The outcome of the last load: the code, a sentence saying why, and where (line and position
/// from 1; 0 when the failure is not at a place in the text).
struct XmlParseError {
    XmlParseErrorCode errorCode = XmlParseErrorCode::None;
    std::string reason;
    std::string url; // what was loaded: the URL or path given, empty for text
    std::int32_t line = 0;
    std::int32_t linePosition = 0;
    std::int64_t filePosition = 0; // bytes from the start, from 0
    /// The name of the element the text opened as its document element before the failure ("" when
    /// it got no farther): what a text cut short was meant to be.
    std::string documentElement;

    bool Failed() const noexcept { return errorCode != XmlParseErrorCode::None; }

    /// The failure as the platform's error: kIo for files that could not be read or were
    /// refused, kInvalidArgument for text that does not parse.
    platform::Error ToError(std::string source) const
    {
        const bool io = errorCode == XmlParseErrorCode::FileNotFound ||
                        errorCode == XmlParseErrorCode::ReadFailed ||
                        errorCode == XmlParseErrorCode::RemoteRefused;
        std::string description = url.empty()
                                      ? std::string("The XML text could not be loaded: ")
                                      : "The XML document '" + url + "' could not be loaded: ";
        description += reason;
        if (line > 0) {
            description += " (line " + std::to_string(line) + ", position " +
                           std::to_string(linePosition) + ")";
        }
        description += ".";
        return platform::Error(io ? platform::errors::kIo : platform::errors::kInvalidArgument,
                               std::move(source), std::move(description));
    }
};

} // namespace platform::xml
