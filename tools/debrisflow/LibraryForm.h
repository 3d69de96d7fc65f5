#pragma once

#include "platform/com/Object.h"

#include <memory>
#include <string>

namespace tools::debrisflow
{

/// The library's one form of a kind, kept in its slot of the library's context: made on first
/// use, and loaded (a form that Cancel unloaded loads afresh), so that what the user entered last
/// is still there when the worker reads it and when the command runs again.
template <class Form> std::shared_ptr<Form> LibraryForm(platform::com::ObjectPtr& slot)
{
    auto form = std::dynamic_pointer_cast<Form>(slot);
    if (!form) {
        form = std::make_shared<Form>();
        slot = form;
    }
    form->Load();
    return form;
}

/// The command's help, handed to its form when the command is created.
template <class Form>
void HandHelpTo(Form& form, const std::string& helpFile, const std::string& topic)
{
    form.sHelpFileName = helpFile;
    form.sHelpTopic = topic;
}

} // namespace tools::debrisflow
