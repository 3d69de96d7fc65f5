/*
 * Shows a list in a modal form that lives on the stack and reads the choice back once the form is
 * hidden. The load handler fills the list, and OK and a double click share one handler that stores
 * the position before hiding. Leaving by Cancel never touches the stored result, so it stays
 * empty.
 */
#include "platform/ui/ListDialog.h"

#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/ListBox.h"

namespace platform::ui
{

namespace
{

class frmHostList final : public Form
{
  public:
    frmHostList() : Form(kListDialogName)
    {
        SetSize(4200, 4200);
        cmdOK.SetCaption("OK");
        cmdOK.SetDefault(true);
        cmdCancel.SetCaption("Cancel");
        cmdCancel.SetCancel(true);
        cmdOK.Click = [this] { Choose(); };
        lstItems.DblClick = [this] { Choose(); };
        cmdCancel.Click = [this] { Hide(); };
    }

    std::optional<int> chosen;
    ListBox lstItems{*this, "lstItems", {120, 120, 3840, 2880}};
    CommandButton cmdOK{*this, "cmdOK", {1560, 3180, 1140, 375}};
    CommandButton cmdCancel{*this, "cmdCancel", {2820, 3180, 1140, 375}};

  private:
    void Choose()
    {
        // ListIndex is negative while no row is selected; the result then stays empty, but the
        // form still closes.
        if (lstItems.ListIndex() >= 0) {
            chosen = lstItems.ListIndex();
        }
        Hide();
    }
};

} // namespace

std::optional<int> ShowListDialog(const std::string& title, const std::vector<std::string>& entries,
                                  int preselected, std::intptr_t owner)
{
    frmHostList form;
    form.SetCaption(title.empty() ? "The list:" : title);
    // Capturing by reference works because the form, the entries and the modal Show all stay
    // within this call.
    form.OnLoad = [&] {
        for (const std::string& entry : entries) {
            form.lstItems.AddItem(entry);
        }
        // The default -1, or 3 in a list of three, makes no preselection.
        if (preselected >= 0 && preselected < form.lstItems.ListCount()) {
            form.lstItems.SetListIndex(preselected);
        }
    };
    form.Show(kModal, owner);
    const auto chosen = form.chosen;
    form.Unload();
    return chosen;
}

} // namespace platform::ui
