/*
 * Holds the process-wide active driver and the parts of a driver that do not depend on how it
 * shows things: default answers, message and modal-form records, and a text width estimate.
 * ActiveDriver makes a headless driver when the slot is empty; SetActiveDriver swaps the slot's
 * content. A catalogue provider that reads the file system serves a driver until another is set.
 */
#include "platform/ui/UiDriver.h"

#include "platform/ui/EventLoop.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/ICatalogProvider.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace platform::ui
{

namespace
{

// The active driver is process-wide, like the registry and the started host application. The
// slot outlives every static form, whose destructor may still ask it at the program's end.
std::shared_ptr<UiDriver>& ActiveSlot()
{
    static auto* active = new std::shared_ptr<UiDriver>();
    return *active;
}

// Classes a path by what is on disk first and by extension second, so a folder named x.tif is
// still a folder.
CatalogObject DescribePath(const std::filesystem::path& path)
{
    CatalogObject object;
    object.name = path.filename().string();
    object.fullName = path.string();
    std::string extension = path.extension().string();
    for (char& c : extension) {
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char beyond ASCII can have.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // With an error code the check returns false instead of throwing, so a path that cannot be
    // examined is classed by its extension.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        object.kind = CatalogKind::Folder;
        object.category = "Folder";
        object.isContainer = true;
    } else if (extension == ".gpkg") {
        object.kind = CatalogKind::PersonalGeodatabase;
        object.category = "Personal Geodatabase";
        object.isContainer = true;
    } else if (extension == ".dembrel") {
        object.kind = CatalogKind::ConnectionFile;
        object.category = "Database Connection";
        object.isContainer = true;
    } else if (extension == ".tif" || extension == ".tiff") {
        object.kind = CatalogKind::RasterDataset;
        object.category = "Raster Dataset";
    } else if (extension == ".shp") {
        object.kind = CatalogKind::FeatureClass;
        object.category = "Shapefile";
    } else {
        object.kind = CatalogKind::File;
        object.category = "File";
    }
    return object;
}

class FileCatalogProvider final : public ICatalogProvider
{
  public:
    std::optional<CatalogObject> Describe(const std::string& fullName) const override
    {
        std::error_code error;
        if (!std::filesystem::exists(fullName, error)) {
            return std::nullopt;
        }
        return DescribePath(fullName);
    }

    std::vector<CatalogObject> Children(const CatalogObject& container) const override
    {
        std::vector<CatalogObject> children;
        // Only folders are listed here; the other kinds marked as containers give an empty list.
        if (container.kind != CatalogKind::Folder) {
            return children;
        }
        std::error_code error;
        // A folder that cannot be opened sets the error code and gives an end iterator, so the
        // result is empty.
        for (const auto& entry : std::filesystem::directory_iterator(container.fullName, error)) {
            children.push_back(DescribePath(entry.path()));
        }
        // Directory iteration has no set order. Names compare by character code, so "B" comes
        // before "a".
        std::sort(children.begin(), children.end(),
                  [](const CatalogObject& a, const CatalogObject& b) { return a.name < b.name; });
        return children;
    }
};

} // namespace

UiDriver::UiDriver() : UiDriver(std::make_shared<EventLoop>()) {}

// m_catalog is set from the start and SetCatalogProvider keeps it from becoming null, which
// CatalogProvider() relies on when it dereferences it.
UiDriver::UiDriver(std::shared_ptr<EventLoop> loop)
    : m_loop(std::move(loop)), m_catalog(MakeFileCatalogProvider())
{
}

UiDriver::~UiDriver() = default;

std::optional<std::string> UiDriver::SettleMessageBox(const MessageBoxRequest&, bool)
{
    return std::nullopt;
}

void UiDriver::FormHidden(Form&) {}

int UiDriver::TextWidth(const std::string&, double fontSize, bool bold,
                        const std::string& text) const
{
    std::size_t characters = 0;
    for (unsigned char c : text)
        characters += (c & 0xC0) != 0x80; // code points, not the bytes of UTF-8
    // Points to pixels: 12 points are 16 pixels, so three characters give 3 * 16 * 0.55 = 26.4,
    // rounded to 26, and in bold 28.8, rounded to 29.
    const double em = fontSize * 96.0 / 72.0;
    return static_cast<int>(std::lround(double(characters) * em * (bold ? 0.6 : 0.55)));
}

void UiDriver::FormDestroyed(Form&) {}

void UiDriver::FormText(Form&, const std::string&) {}

void UiDriver::NoteMessage(std::string text, bool error)
{
    ++m_messagesShown;
    if (error) {
        ++m_errorMessagesShown;
        // The oldest text goes once the limit is reached, while the count goes on rising;
        // ErrorMessagesSince works out from the two which ones are left.
        if (m_errorMessages.size() == kErrorMessagesKept)
            m_errorMessages.erase(m_errorMessages.begin());
        m_errorMessages.push_back(text);
    }
    // Moved last, since the error list above still needs to copy the text.
    m_lastMessage = std::move(text);
}

std::vector<std::string> UiDriver::ErrorMessagesSince(std::uint64_t n) const
{
    // The number of the oldest text kept. With 20 shown and 16 kept it is 4: n = 10 skips 6 and
    // returns 10 texts, n = 2 returns all 16, and n = 25 is cut to 20 and returns none.
    const std::uint64_t first = m_errorMessagesShown - m_errorMessages.size();
    const auto skip =
        static_cast<std::size_t>(n > first ? std::min(n, m_errorMessagesShown) - first : 0);
    return {m_errorMessages.begin() + static_cast<std::ptrdiff_t>(skip), m_errorMessages.end()};
}

std::uint64_t UiDriver::ModalFormsClosed(int depth) const
{
    const auto level = static_cast<std::size_t>(depth);
    return depth >= 0 && level < m_modalLevels.size() ? m_modalLevels[level].closed : 0;
}

bool UiDriver::LastModalFormCancelled(int depth) const
{
    const auto level = static_cast<std::size_t>(depth);
    return depth >= 0 && level < m_modalLevels.size() && m_modalLevels[level].lastCancelled;
}

int UiDriver::NoteModalFormOpened()
{
    // The depth is the count before this form, so the outermost gets 0. Levels are only added, so
    // the record of a depth outlasts its forms.
    const std::size_t depth = m_modalOpen++;
    if (m_modalLevels.size() <= depth)
        m_modalLevels.resize(depth + 1);
    return static_cast<int>(depth);
}

void UiDriver::NoteModalFormClosed(int depth, bool cancelled)
{
    // Set rather than counted down, so deeper forms still counted are dropped too. depth must come
    // from NoteModalFormOpened, as the index below is not checked.
    m_modalOpen = static_cast<std::size_t>(depth);
    ModalLevel& level = m_modalLevels[static_cast<std::size_t>(depth)];
    ++level.closed;
    level.lastCancelled = cancelled;
}

void UiDriver::NoteEventError(std::string text)
{
    ++m_eventErrors;
    m_lastEventError = std::move(text);
}

void UiDriver::SetCatalogProvider(std::shared_ptr<ICatalogProvider> provider)
{
    m_catalog = provider ? std::move(provider) : MakeFileCatalogProvider();
}

UiDriver& ActiveDriver()
{
    // Taken by reference, so that the driver made here stays in the slot for later calls.
    auto& active = ActiveSlot();
    if (!active) {
        active = std::make_shared<HeadlessDriver>();
    }
    return *active;
}

UiDriver* ActiveDriverIfSet() { return ActiveSlot().get(); }

std::shared_ptr<UiDriver> SetActiveDriver(std::shared_ptr<UiDriver> driver)
{
    // The old driver is handed to the caller, who can pass it back later to restore it. With
    // nullptr the slot stays empty until ActiveDriver next fills it.
    auto previous = std::move(ActiveSlot());
    ActiveSlot() = std::move(driver);
    return previous;
}

std::shared_ptr<ICatalogProvider> MakeFileCatalogProvider()
{
    return std::make_shared<FileCatalogProvider>();
}

} // namespace platform::ui
