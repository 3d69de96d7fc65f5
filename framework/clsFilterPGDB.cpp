/*
 * Offers file databases for choosing by their extension. Only the display question reaches the
 * wrapped filter; choosing and saving are answered here.
 */
#include "framework/clsFilterPGDB.h"

#include "framework/HostStandardFilter.h"
#include "framework/common/ErrorHandling.h"
#include "platform/ui/MsgBox.h"

namespace framework
{

namespace
{
// Changes only the letters A to Z, whatever the locale, and leaves other bytes alone.
std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}
} // namespace

clsFilterPGDB::clsFilterPGDB()
    : clsFilterPGDB(
          std::make_unique<HostStandardFilter>(HostStandardFilter::Kind::DatabaseWorkspaces))
{
}

clsFilterPGDB::clsFilterPGDB(std::unique_ptr<platform::ui::IVgObjectFilter> wrapped)
    : m_wrapped(std::move(wrapped))
{
}

// Searches from the end, so "roads.v2.mdb" with length 4 gives ".mdb"; a name without a dot gives
// an empty text.
std::string clsFilterPGDB::ExtensionOf(std::string_view name, std::size_t length)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    return std::string(name.substr(dot, length));
}

bool clsFilterPGDB::CanDisplayObject(const platform::ui::CatalogObject& object)
{
    try {
        // An exception from the wrapped filter ends here as a message and a "no", and does not
        // reach the caller.
        return m_wrapped->CanDisplayObject(object);
    } catch (...) {
        const auto error = common::ErrorHandling::TrappedError(std::current_exception());
        platform::ui::MsgBox("IVgObjectFilter_CanDisplayObject - " + error.Description(),
                             platform::ui::kOkOnly, "Corelane");
        return false;
    }
}

bool clsFilterPGDB::CanChooseObject(const platform::ui::CatalogObject& object,
                                    int& doubleClickResult)
{
    // Each length counts the dot: "City.GPKG" gives ".gpk" in the first test and ".gpkg" in the
    // second, which matches.
    const bool personal = Lower(ExtensionOf(object.name, 4)) == ".mdb" ||
                          Lower(ExtensionOf(object.name, 5)) == ".gpkg";
    // Written only for an accepted file; otherwise the caller's value stays.
    if (personal)
        doubleClickResult = platform::ui::kDoubleClickChooseOk;
    return personal;
}

bool clsFilterPGDB::CanSaveObject(const platform::ui::CatalogObject&, const std::string&, bool&)
{
    return true;
}

} // namespace framework
