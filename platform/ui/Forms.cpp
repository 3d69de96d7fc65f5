/*
 * Answers which forms are loaded by locking weak references in the order the forms were tracked,
 * so a destroyed form drops out of the answers while its expired entry stays in the list until
 * Reset.
 */
#include "platform/ui/Forms.h"

#include <algorithm>

namespace platform::ui
{

namespace
{

std::string TrimLower(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    std::string result(text.substr(first, last - first + 1));
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

} // namespace

void Forms::Track(const std::shared_ptr<Form>& form) { m_tracked.push_back(form); }

bool Forms::IsLoaded(std::string_view name) const { return Find(name) != nullptr; }

std::shared_ptr<Form> Forms::Find(std::string_view name) const
{
    const std::string wanted = TrimLower(name);
    for (const auto& weak : m_tracked) {
        auto form = weak.lock();
        if (form && form->IsLoaded() && TrimLower(form->Name()) == wanted) {
            return form;
        }
    }
    return nullptr;
}

std::vector<std::shared_ptr<Form>> Forms::Loaded() const
{
    std::vector<std::shared_ptr<Form>> loaded;
    for (const auto& weak : m_tracked) {
        auto form = weak.lock();
        if (form && form->IsLoaded()) {
            loaded.push_back(std::move(form));
        }
    }
    return loaded;
}

void Forms::UnloadAll(int reason)
{
    // Loaded() returns its own list of shared pointers, so forms stay alive through the loop even
    // if an unload handler tracks or releases some.
    for (const auto& form : Loaded()) {
        form->Unload(reason);
    }
}

void Forms::Reset()
{
    // A default instance held elsewhere survives this, but the next Default call makes a new one.
    m_defaults.clear();
    m_tracked.clear();
}

} // namespace platform::ui
