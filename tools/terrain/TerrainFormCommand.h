#pragma once

#include "tools/terrain/TerrainCommand.h"

#include <memory>

namespace tools::terrain
{

/// A terrain command with a parameter form of its own (a TerrainParameterForm): the form is
/// made with the command, loaded when the command is created and handed the command's help, and
/// shown by the framework in place of its layer dialog; it stays loaded while the command lives,
/// so that the worker reads the user's numbers from it.
template <class LayerForm> class TerrainFormCommand : public TerrainCommand
{
  public:
    /// The command's form.
    LayerForm& Form() const { return *m_form; }

  protected:
    platform::com::ObjectPtr UserForm() override { return m_form; }
    void OnCreated() override
    {
        m_form->Load();
        m_form->sHelpFileName = HelpFile();
        m_form->sHelpTopic = sHelpTopic();
    }
    /// The form, loaded (a form unloaded by Cancel loads afresh), for the click to set it.
    LayerForm& LoadedForm()
    {
        m_form->Load();
        return *m_form;
    }

  private:
    std::shared_ptr<LayerForm> m_form = std::make_shared<LayerForm>();
};

} // namespace tools::terrain
