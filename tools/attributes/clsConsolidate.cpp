/*
 * Once the document proves to be saved, the click hands a frmConsolidate the application and help
 * references, shows it modally and unloads it.
 */
#include "tools/attributes/clsConsolidate.h"

#include "tools/attributes/frmConsolidate.h"

namespace tools::attributes
{

void clsConsolidate::Run()
{
    if (!DocumentSaved("Consolidate Attributes"))
        return;
    frmConsolidate form;
    form.pApp = Application();
    form.sHelpFileName = HelpFile();
    form.sHelpTopic = sHelpTopic();
    form.Show(platform::ui::kModal);
    form.Unload();
}

} // namespace tools::attributes
