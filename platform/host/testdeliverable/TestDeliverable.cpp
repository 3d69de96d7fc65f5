// A deliverable built only for the host's tests: a command with a form, a command that runs
// another, a command that writes an output, a map tool, a menu, a toolbar and an extension that
// keeps a stream in the document.
#include "platform/com/ComponentRegistry.h"
#include "platform/com/DateTime.h"
#include "platform/host/Application.h"
#include "platform/host/HostRegistration.h"
#include "platform/host/ICommand.h"
#include "platform/host/IExtension.h"
#include "platform/host/IMenuDef.h"
#include "platform/host/IPersistVariant.h"
#include "platform/host/ITool.h"
#include "platform/host/IToolBarDef.h"
#include "platform/host/MapDocument.h"
#include "platform/host/MsgBoxWhenInPlace.h"
#include "platform/sys/OutputRun.h"
#include "platform/sys/SiblingFile.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/ControlArray.h"
#include "platform/ui/Form.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/OptionButton.h"
#include "platform/ui/TextBox.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{

using platform::com::ObjectPtr;
using platform::com::Variant;
namespace host = platform::host;
namespace ui = platform::ui;

// The first half of each ProgId here: with "clsHello" it makes "QvHostTest.clsHello". The ids
// written out in full elsewhere must change along with it.
constexpr const char* kLibrary = "QvHostTest";

// Holds the last greeting and the running count that clsHello updates, and carries both through
// the document's stream.
class clsTestExt final : public host::IExtension, public host::IPersistVariant
{
  public:
    std::string Name() override { return "QvHostTest.clsTestExt"; }
    void Startup(const ObjectPtr& initializationData) override
    {
        // Held weakly, so the extension does not keep the application alive. An object of another
        // type leaves it empty.
        m_app = std::dynamic_pointer_cast<host::Application>(initializationData);
    }
    void Shutdown() override { m_app.reset(); }
    std::string ID() override { return "QvHostTest.clsTestExt"; }
    void Load(host::IVariantStream& stream) override
    {
        // Reads must follow the order of the writes in Save: version, greeting, count. The values
        // after these are left unread.
        const auto version = stream.Read().ToInteger();
        if (version != 2) {
            return; // a stream of another version is left alone, as the document keeps it
        }
        greeting = stream.Read().ToString();
        greetings = stream.Read().ToLong();
    }
    void Save(host::IVariantStream& stream) override
    {
        // The version goes first because Load decides by it whether to read on. A change to the
        // order or types of the first three values needs a new number here and in Load.
        stream.Write(Variant(std::int16_t{2}));
        stream.Write(Variant(greeting));
        stream.Write(Variant(greetings));
        // From here on the values only give the stream more types to carry. 0.1 + 0.2 is not
        // exactly the double 0.3, so a text form with too few digits would change it.
        stream.Write(Variant(0.1 + 0.2));
        stream.Write(Variant(true));
        stream.Write(Variant(platform::com::DateSerial(2026, 12, 31)));
        // A nested array with a float, a text holding a tab, a line break and a trailing space,
        // and a default-made Variant: details that a careless round trip would lose.
        stream.Write(
            Variant(std::vector<Variant>{Variant(1.5f), Variant("a\tb\r\nc "), Variant()}));
        stream.Write(Variant::Null());
    }

    std::string greeting;
    std::int32_t greetings = 0;

  private:
    std::weak_ptr<host::Application> m_app;
};

// The greeting form: a row of option buttons loaded at run time, a list, a name box, OK/Cancel.
class frmHello final : public ui::Form
{
  public:
    // The controls are members, built before this body runs, so they can be set up here. The
    // handlers capture this and are valid only while the form lives.
    frmHello() : ui::Form("frmHello")
    {
        SetCaption("Say Hello");
        SetSize(4800, 3600);
        optTone.Add(0, {120, 120, 1200, 255}).SetCaption("Plain");
        lstPlaces.AddItem("Basin");
        lstPlaces.AddItem("Ridge");
        cmdOK.SetCaption("OK");
        cmdOK.SetDefault(true);
        cmdCancel.SetCaption("Cancel");
        OnLoad = [this] {
            // Element 1 exists only once the form has loaded, so optTone(1) must not be used
            // before the form is shown.
            optTone.Load(1);
            optTone(1).SetLeft(1440);
            optTone(1).SetCaption("Loud");
            optTone(1).SetVisible(true);
            optTone(0).SetValue(-1);
        };
        cmdOK.Click = [this] {
            // The index is below 0 while nothing is chosen. Returning here keeps the form open, so
            // bOK is never set without a place that clsHello can look up.
            if (lstPlaces.ListIndex() < 0) {
                ui::MsgBox("Choose a place.", ui::kOkOnly + ui::kExclamation, "QvHostTest");
                return;
            }
            // Hide, unlike Unload in the Cancel handler, leaves the form loaded, so clsHello can
            // still read the tone, name and place afterwards.
            bOK = true;
            Hide();
        };
        cmdCancel.Click = [this] { Unload(); };
    }

    bool bOK = false;
    ui::ControlArray<ui::OptionButton> optTone{*this, "optTone"};
    ui::ListBox lstPlaces{*this, "lstPlaces", {120, 500, 2000, 900}};
    ui::TextBox txtName{*this, "txtName", {120, 1500, 2000, 315}};
    ui::CommandButton cmdOK{*this, "cmdOK", {2400, 2600, 1000, 375}};
    ui::CommandButton cmdCancel{*this, "cmdCancel", {3500, 2600, 1000, 375}};
};

// Shared answers for the commands below, which add their own names and click. It also keeps the
// application handed to OnCreate.
class CommandBase : public host::ICommand
{
  public:
    std::int32_t Bitmap() override { return 0; }
    std::string Category() override { return "QvHostTest"; }
    bool Checked() override { return false; }
    bool Enabled() override { return true; }
    std::int32_t HelpContextID() override { return 93; }
    std::string HelpFile() override { return {}; }
    void OnCreate(const ObjectPtr& hook) override
    {
        m_app = std::dynamic_pointer_cast<host::Application>(hook);
    }

  protected:
    // Null before OnCreate and once the application is gone. The clicks below use the result
    // directly, so they count on a live application.
    std::shared_ptr<host::Application> App() const { return m_app.lock(); }

  private:
    std::weak_ptr<host::Application> m_app;
};

class clsHello final : public CommandBase
{
  public:
    std::string Caption() override { return "Say Hello"; }
    std::string Message() override { return "Greets a place"; }
    std::string Name() override { return "QvHostTest_Hello"; }
    std::string Tooltip() override { return "Hello"; }
    void OnClick() override
    {
        auto app = App();
        // Cast to the concrete class because greeting and greetings are its own fields. The result
        // is null if the extension is not found or is of another type.
        auto ext = std::dynamic_pointer_cast<clsTestExt>(
            app->FindExtensionByCLSID(platform::com::ClassId::FromProgId("QvHostTest.clsTestExt")));
        if (!ext) {
            ui::MsgBox("QvHostTest is not loaded.");
            return;
        }
        app->GetStatusBar().SetMessage(0, "Greeting...");
        frmHello form;
        form.Show(ui::kModal, app->hWnd());
        // bOK starts false and only the OK button sets it, so leaving the form by Cancel ends here
        // with the extension unchanged.
        if (!form.bOK) {
            app->GetStatusBar().SetMessage(0, "Greeting cancelled.");
            return;
        }
        const std::string tone = form.optTone(1).Value() != 0 ? "Loud" : "Plain";
        // With Loud, the name "Ann" and Basin this gives "Loud hello, Ann of Basin". The name is
        // not checked, so an empty one leaves a gap.
        ext->greeting = tone + " hello, " + form.txtName.Text() + " of " +
                        form.lstPlaces.List(form.lstPlaces.ListIndex());
        // The count goes on from whatever Load restored, so it runs across savings of the
        // document.
        ++ext->greetings;
        ui::MsgBox(ext->greeting, ui::kOkOnly + ui::kInformation, "QvHostTest");
        app->GetStatusBar().SetMessage(0, "Greeted " + std::to_string(ext->greetings) + " times.");
    }
};

// Starts another command while its own click is still running, so the two clicks are nested.
class clsRunHello final : public CommandBase
{
  public:
    std::string Caption() override { return "Hello Twice"; }
    std::string Message() override { return "Runs Say Hello from its own click"; }
    std::string Name() override { return "QvHostTest_RunHello"; }
    std::string Tooltip() override { return "Hello twice"; }
    void OnClick() override
    {
        // Two spellings of one ProgId, the first all in lower case. The second call does not
        // depend on how the first greeting ended, so cancelling one still offers the other.
        App()->ExecuteCommand("qvhosttest.clshello");
        App()->ExecuteCommand("QvHostTest.clsHello");
    }
};

// A long loop of the usual shape: a step progressor, a status text per step, Esc between steps.
class clsCount final : public CommandBase
{
  public:
    std::string Caption() override { return "Count"; }
    std::string Message() override { return "Counts to five"; }
    std::string Name() override { return "QvHostTest_Count"; }
    std::string Tooltip() override { return "Count"; }
    void OnClick() override
    {
        auto app = App();
        auto& progress = app->GetStatusBar().Progressor();
        // From a fresh progressor (position 0, step 1) the five steps land on 1 to 5, the last one
        // filling the range.
        progress.SetMinRange(1);
        progress.SetMaxRange(5);
        progress.Show();
        app->GetMouseCursor().SetCursor(host::kCursorBusy);
        auto& tracker = app->GetCancelTracker();
        // Reset before the loop so that a cancel left from earlier work does not end this count at
        // its first step.
        tracker.Reset();
        for (int i = 1; i <= 5; ++i) {
            // Asked before each step, so a cancel during step 2 stops the count before step 3. The
            // bar and cursor are put back before the box appears, as it waits for an answer.
            if (!tracker.Continue()) {
                progress.Hide();
                app->GetMouseCursor().SetCursor(host::kCursorDefault);
                ui::MsgBox("Operation cancelled by the user!", ui::kOkOnly, "QvHostTest");
                return;
            }
            // This goes to the progressor's own listener, not to pane 0, so the status bar's
            // history gets only the closing "Counted to 5." text.
            progress.SetMessage("Counting " + std::to_string(i) + ".. Hit Esc to Cancel");
            progress.Step();
        }
        progress.Hide();
        app->GetMouseCursor().SetCursor(host::kCursorDefault);
        app->GetStatusBar().SetMessage(0, "Counted to 5.");
    }
};

// Writes "noted" to note.txt beside the document, an output of its run, and closes with two
// boxes once the note is in place: one that says so, its answer settled before, and a question
// that nothing settles, as a box shown only after the outputs went in place.
class clsWriteNote final : public CommandBase
{
  public:
    std::string Caption() override { return "Write Note"; }
    std::string Message() override { return "Writes a note beside the document"; }
    std::string Name() override { return "QvHostTest_WriteNote"; }
    std::string Tooltip() override { return "Note"; }
    void OnClick() override
    {
        // A document /maps/a.doc gives /maps/note.txt. A name without a folder gives plain
        // note.txt, which is relative to the current directory.
        const auto note =
            std::filesystem::path(App()->Document()->FullName()).parent_path() / "note.txt";
        platform::sys::SiblingFile file(note, "The note " + note.string() + ":");
        // The stream is a temporary that closes at the end of this statement, so the text is
        // written out before Commit.
        std::ofstream(file.Path()) << "noted";
        file.Commit();
        host::MsgBoxWhenInPlace("The note is written.", ui::kOkOnly, kLibrary);
        // The function captures nothing from the click, so it can run after OnClick has returned.
        platform::sys::OutputRun::WhenInPlace(
            [] { ui::MsgBox("Read the note now?", ui::kYesNo, kLibrary); });
    }
};

// A command and a tool in one object: the click itself does nothing, and the work is done when a
// mouse button is released over the map.
class clsPointTool final : public CommandBase, public host::ITool
{
  public:
    std::string Caption() override { return "Pick Point"; }
    std::string Message() override { return "Picks a point of the map"; }
    std::string Name() override { return "QvHostTest_PickPoint"; }
    std::string Tooltip() override { return "Pick"; }
    void OnClick() override {}
    std::int32_t Cursor() override { return 3; }
    bool Deactivate() override { return true; }
    bool OnContextMenu(std::int32_t, std::int32_t) override { return false; }
    void OnDblClick() override {}
    void OnKeyDown(std::int32_t, std::int32_t) override {}
    void OnKeyUp(std::int32_t, std::int32_t) override {}
    void OnMouseDown(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void OnMouseMove(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void OnMouseUp(std::int32_t button, std::int32_t, std::int32_t x, std::int32_t y) override
    {
        auto app = App();
        // The mouse position is turned into map units by the display of the map that has the focus
        // at this moment.
        const auto point = app->Document()->FocusMap()->Display().ToMapPoint(x, y);
        // The casts cut toward zero, so a point at 12.9, -3.7 is reported as "12, -3".
        app->GetStatusBar().SetMessage(0, "Picked " + std::to_string(button) + " at " +
                                              std::to_string(static_cast<int>(point.x)) + ", " +
                                              std::to_string(static_cast<int>(point.y)));
    }
    void Refresh(std::intptr_t) override {}
};

// Serves a fixed list of items through whichever interface Def names, so the menu and the toolbar
// share one implementation.
template <class Def> class ItemsDef : public Def
{
  public:
    ItemsDef(std::string caption, std::string name, std::vector<host::ItemDef> items)
        : m_caption(std::move(caption)), m_name(std::move(name)), m_items(std::move(items))
    {
    }
    std::string Caption() override { return m_caption; }
    std::string Name() override { return m_name; }
    std::int32_t ItemCount() override { return static_cast<std::int32_t>(m_items.size()); }
    void GetItemInfo(std::int32_t pos, host::ItemDef& itemDef) override
    {
        // With three items, positions 0 to 2 are answered. For another position itemDef stays as
        // the caller passed it.
        if (pos >= 0 && pos < ItemCount()) {
            itemDef = m_items[pos];
        }
    }

  private:
    std::string m_caption;
    std::string m_name;
    std::vector<host::ItemDef> m_items;
};

class clsTestMenu final : public ItemsDef<host::IMenuDef>
{
  public:
    // The last item names a class that qv_register_components does not add, so the menu includes
    // an entry with nothing behind it.
    clsTestMenu()
        : ItemsDef("Test Tools", "TestTools",
                   {{"QvHostTest.clsHello", 0, false},
                    {"QvHostTest.clsRunHello", 0, false},
                    {"QvHostTest.clsNotThere", 0, true}})
    {
    }
};

// Mixes a command, a menu and a tool in one bar. Its caption and name differ, so a mix-up of the
// two would show.
class clsTestToolBar final : public ItemsDef<host::IToolBarDef>
{
  public:
    clsTestToolBar()
        : ItemsDef("Host Test 9", "Host Test",
                   {{"QvHostTest.clsHello", 0, false},
                    {"QvHostTest.clsTestMenu", 0, false},
                    {"QvHostTest.clsPointTool", 0, true}})
    {
    }
};

} // namespace

// C linkage keeps the function's name unmangled, so it can be looked up by that name in the built
// library. The class names given here must match the ProgIds used in the menu, the toolbar and the
// commands.
extern "C" void qv_register_components(platform::com::ComponentRegistry* registry)
{
    host::AddExtension<clsTestExt>(*registry, kLibrary, "clsTestExt");
    // The older ProgId leads to the same extension class, so a lookup by either name finds it.
    registry->AddAlias("QvHostTestOld.clsTestExt", "QvHostTest.clsTestExt");
    host::AddCommand<clsHello>(*registry, kLibrary, "clsHello");
    host::AddCommand<clsRunHello>(*registry, kLibrary, "clsRunHello");
    host::AddCommand<clsPointTool>(*registry, kLibrary, "clsPointTool");
    host::AddCommand<clsCount>(*registry, kLibrary, "clsCount");
    host::AddCommand<clsWriteNote>(*registry, kLibrary, "clsWriteNote");
    host::AddMenu<clsTestMenu>(*registry, kLibrary, "clsTestMenu");
    host::AddToolBar<clsTestToolBar>(*registry, kLibrary, "clsTestToolBar");
}
