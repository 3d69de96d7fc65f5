// The engine's frame and the run's parameters read from the configuration function of the
// request (FCExport or FCImport).
#include "exchange/Shuttleway.h"
#include "exchange/Shuttleway9Context.h"
#include "exchange/modConst.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvUtilsGen.h"
#include "framework/TrnField.h"
#include "framework/TrnFields.h"
#include "framework/common/dCollection.h"
#include "framework/common/modStringHandler.h"
#include "platform/com/Error.h"
#include "platform/gdb/SqlText.h"
#include "platform/gdb/WhereClause.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/host/Application.h"
#include "platform/host/MouseCursor.h"
#include "platform/xml/XmlAttributes.h"
#include "platform/xml/XmlNodeList.h"

namespace exchange
{

namespace xml = platform::xml;
namespace gdb = platform::gdb;
using platform::com::Variant;

namespace
{

Shuttleway9Context& Context() { return Shuttleway9Context::Instance(); }

void WaitCursor()
{
    // With m_bInitAppCalled set in the context, the cursor is left as it is. Without a running
    // host application the call does nothing either.
    if (Context().m_bInitAppCalled)
        return;
    if (auto app = platform::host::Application::Running())
        app->GetMouseCursor().SetCursor(platform::host::kCursorBusy);
}

// A 16-bit number of a text, 0 when it is not numeric.
std::int16_t NumberOf(const std::string& text)
{
    // Rounds to a whole number before narrowing to 16 bits, so a REMOVERECS text of "1" gives 1
    // and "yes" gives 0.
    return modConst::IsNumeric(text) ? static_cast<std::int16_t>(modConst::RoundedNumber(text))
                                     : std::int16_t(0);
}

// An attribute number of a transfer-layer element: taken when numeric and within 0 to 32000.
std::optional<std::int16_t> AttributeNumber(const std::string& text)
{
    if (!modConst::IsNumeric(text))
        return std::nullopt;
    // The range is tested on the unrounded value, so whatever passes fits 16 bits after rounding.
    // Halves go to the even neighbour: "2.5" gives 2 and "3.5" gives 4, while "-1" and "32000.5"
    // give no number and the layer keeps its default.
    const double value = Variant(text).ToDouble();
    if (value < 0 || value > 32000)
        return std::nullopt;
    return static_cast<std::int16_t>(platform::com::RoundHalfEven(value));
}

std::string WithoutBlanks(std::string_view text)
{
    // Drops the space character alone and then upper-cases, so "Trn Fields" and "TrnFieldS" both
    // become "TRNFIELDS". Tabs and line breaks stay in the text.
    std::string out;
    for (char c : text)
        if (c != ' ')
            out += c;
    return modConst::UCase(out);
}

// The first element child whose name equals name ignoring case and blanks.
xml::XmlNode ChildLoosely(const xml::XmlNode& parent, std::string_view name)
{
    if (!parent)
        return {};
    // The wanted name goes through the same folding as the child names, so callers may write it in
    // either case. An empty node comes back for an empty parent as well as for no match, and
    // callers test the result as a condition.
    const std::string wanted = WithoutBlanks(name);
    for (const auto& child : parent.ChildNodes())
        if (child.NodeType() == xml::XmlNodeType::Element &&
            WithoutBlanks(child.NodeName()) == wanted)
            return child;
    return {};
}

// A name that does not stand up to the schema, or that the run would create, stops the run
// before anything is written.
[[noreturn]] void RefuseName(std::string_view element, std::string_view name)
{
    // GetIEParams catches this error itself, shows its text and returns false, so a refused name
    // reaches the caller as a failed read and not as an exception.
    throw platform::Error(5, "Shuttleway9",
                          "The " + std::string(element) + " \"" + std::string(name) +
                              "\" is not a valid name.");
}

// A where clause must parse, and name only fields of the source it selects from.
void CheckWhere(std::string_view element, const std::string& where, const gdb::Table* source)
{
    // A blank clause means no selection and passes without being parsed.
    if (modConst::Trim(where).empty())
        return;
    const auto refuse = [&](const std::string& why) {
        throw platform::Error(5, "Shuttleway9",
                              "The " + std::string(element) + " \"" + where +
                                  "\" is not a valid where clause: " + why);
    };
    gdb::WhereClause clause;
    // Parser errors of whatever standard type are turned into the same error as an unknown field,
    // so the message names the layer and quotes the clause in both cases.
    try {
        clause = gdb::WhereClause::Parse(where);
    } catch (const std::exception& error) {
        refuse(error.what());
    }
    // Without a source table the clause is checked for syntax alone. FindField gives a negative
    // index for a name the source does not have.
    if (source)
        for (const auto& name : clause.FieldNames())
            if (source->FindField(name) < 0)
                refuse("the field " + name + " is not in " + source->Name() + ".");
}

} // namespace

Shuttleway::ManagerPtr Shuttleway::pProgMgr()
{
    // Taken from the shared context on first use and then kept, so a manager placed in the context
    // later is not seen by an engine that already holds one. The result is null while neither init
    // nor the context has supplied a manager.
    if (!m_progMgr)
        m_progMgr = Context().m_pProgWorkMgr;
    return m_progMgr;
}

std::shared_ptr<framework::QvUtilsGen> Shuttleway::pUtils()
{
    // Fetched through the manager once and cached. A null result is not final: the next call asks
    // again, so the utilities appear as soon as a manager is available.
    if (!m_utils)
        if (auto manager = pProgMgr())
            m_utils = manager->pUtils();
    return m_utils;
}

bool Shuttleway::init(const ManagerPtr& pQvProgMgr, std::shared_ptr<platform::host::Map> pMapIn)
{
    // A null manager is refused before anything is assigned, so a failed call leaves the engine as
    // it was. The map is taken unchecked and may be null.
    if (!pQvProgMgr)
        return false;
    m_progMgr = pQvProgMgr;
    m_utils = pQvProgMgr->pUtils();
    pMap = std::move(pMapIn);
    return true;
}

// Reads the layers, opens both workspaces, spreads the function-wide defaults over the layers,
// checks the names and then stores the results in dParams. The results are stored last, so a
// refused configuration leaves the caller's entries alone, though the unique identifier names in
// the context may already have changed. m_iStep marks the stage reached.
bool Shuttleway::GetIEParams(framework::common::dCollection& dParams)
{
    auto& context = Context();
    try {
        WaitCursor();
        auto manager = pProgMgr();
        if (!manager)
            throw platform::Error(91, "Shuttleway9", std::string(modConst::kMsgNotLoaded));
        const std::string function = dParams.GetValueString("FUNCTIONTYPE");
        // The caller's value is the starting point. The RemoveRecs parameter of the function can
        // replace it below, and the outcome then serves layers that have no operation type of
        // their own.
        std::int16_t removeRecs = NumberOf(dParams.GetValueString("REMOVERECS"));
        // EXCFLDS may be missing or hold something other than an object. Both cases count as no
        // excluded fields, and the type is tested before the value is read as a field collection.
        auto excluded =
            dParams.GetValue("EXCFLDS").IsNothing() ||
                    dParams.GetValue("EXCFLDS").Type() != platform::com::VariantType::Object
                ? nullptr
                : dParams.GetValue("EXCFLDS").As<framework::QvFields>();
        m_iStep = 1;
        const xml::XmlNode functionNode = modConst::FunctionNode(function);
        const xml::XmlNode layersNode = modConst::ChildNamed(functionNode, "TrnLayers");
        if (!layersNode)
            throw platform::Error(5, "Shuttleway9",
                                  "The function " + function + " has no TrnLayers element.");
        auto layers = LoadTrnLayers(layersNode);
        if (manager->iProgDebug() == 1)
            manager->ShowMsgBox(layersNode.Xml() + modConst::kCrLf +
                                "*****************************" + layers->toString());
        m_iStep = 2;
        std::string uid = modConst::FunctionParam(function, "UniqueIDField");
        // The default gives the pair NERINID and NERINIDORG. Both names go to the context, where
        // the set-up reads them when it adds the exchange fields to the targets.
        if (uid.empty())
            uid = "NERINID";
        // The run creates fields of that name (with "ORG" after it) in its targets.
        if (!gdb::IsPlainIdentifier(uid + "ORG"))
            RefuseName("UniqueIDField", uid);
        context.m_sUniqueIDField = uid;
        context.m_sUniqueIDFieldOrg = uid + "ORG";

        const std::string removeText =
            modConst::UCase(modConst::Trim(modConst::FunctionParam(function, "RemoveRecs")));
        // TRUE or 1 gives 1, FALSE or 0 gives 0, and another number is rounded, so "2" gives 2.
        // Text that is none of these keeps the caller's REMOVERECS.
        if (removeText == "TRUE" || removeText == "1")
            removeRecs = 1;
        else if (removeText == "FALSE" || removeText == "0")
            removeRecs = 0;
        else if (modConst::IsNumeric(removeText))
            removeRecs = static_cast<std::int16_t>(modConst::RoundedNumber(removeText));
        const std::string copyText =
            modConst::UCase(modConst::Trim(modConst::FunctionParam(function, "CopyUniqueID")));
        const std::int16_t copyUniqueId = (copyText == "TRUE" || copyText == "1") ? 1 : 0;

        m_iStep = 3;
        const auto app = manager->pApp();
        // Without an application object the workspace is opened with window handle 0.
        const std::intptr_t hwnd = app ? app->hWnd() : 0;
        std::string fromPath = modConst::FunctionParam(function, "FromWorkspace");
        // A copy of the configured text, kept for the message so that it shows what the
        // configuration says even if the opener changes its path argument.
        std::string fromText = fromPath;
        auto fromWorkspace = pUtils()->OpenVectorWorkSpace(fromPath, hwnd);
        if (!fromWorkspace) {
            modConst::Message("Source workspace: " + fromText + " is not found.");
            return false;
        }
        std::string toPath = modConst::FunctionParam(function, "ToWorkspace");
        std::string toText = toPath;
        auto toWorkspace = pUtils()->OpenVectorWorkSpace(toPath, hwnd);
        if (!toWorkspace) {
            modConst::Message("Target workspace: " + toText + " is not found.");
            return false;
        }
        // The restriction holds for the target. A shapefile folder is still accepted as the
        // source.
        if (toWorkspace->Kind() == gdb::WorkspaceKind::ShapefileFolder) {
            modConst::Message(
                "Target workspace \"" + toText + "\" is incorrect." + modConst::kCrLf +
                "The target workspace must be a geodatabase (either local or Dembrel).");
            return false;
        }

        m_iStep = 4;
        // An ExcludedFields element of the function replaces the caller's EXCFLDS and is not
        // merged with it. Without the element the caller's collection stays in force.
        if (auto node = modConst::ChildWithTag(functionNode, "QvFields", "ExcludedFields")) {
            excluded = manager->GetQvFields(node);
            if (manager->iProgDebug() == 1 && excluded)
                manager->ShowMsgBox(excluded->toString());
        }
        // The function's exclusions are added to those of the layer. A field the layer already
        // lists under the same name is skipped, so the layer's own entry wins.
        if (excluded)
            for (const auto& layer : *layers)
                for (const auto& field : *excluded)
                    if (field && !layer->ExcludedFields->Item(field->Name()))
                        layer->ExcludedFields->Add(field, field->Name());
        if (auto node = modConst::ChildWithTag(functionNode, "QvFields", "RemovedFields")) {
            auto removed = manager->GetQvFields(node);
            if (manager->iProgDebug() == 1 && removed)
                manager->ShowMsgBox(removed->toString());
            for (const auto& layer : *layers) {
                if (!removed)
                    break;
                // A layer with removed fields of its own gets the missing ones added. The other
                // layers take the function's collection itself, so they share one object and a
                // later change through one of them shows in the rest.
                if (layer->RemovedFields->Count() > 0) {
                    for (const auto& field : *removed)
                        if (field && !layer->RemovedFields->Item(field->Name()))
                            layer->RemovedFields->Add(field, field->Name());
                } else {
                    layer->RemovedFields = removed;
                }
            }
        }
        const auto keyNode = modConst::ChildWithTag(functionNode, "TrnField", "KeyField");
        if (keyNode) {
            auto keyField = manager->LoadTrnField(keyNode);
            // The function's key field fills in for layers without their own. Those layers share a
            // single TrnField object.
            for (const auto& layer : *layers)
                if (!layer->KeyField)
                    layer->KeyField = keyField;
        }
        const std::string where = modConst::FunctionParam(function, "Where");
        // The function's Where becomes a default only when the function also has a KeyField
        // element, and a layer with its own clause keeps it.
        if (!modConst::Trim(where).empty() && keyNode)
            for (const auto& layer : *layers)
                if (layer->Where().empty())
                    layer->SetWhere(where);
        // The value is a set of bits as the set-up tests them: 1 puts sources on the map and 2
        // puts targets there. The default 3 does both, and a configured 0 does neither.
        std::int16_t add2Map = 3;
        const std::string add2MapText = modConst::FunctionParam(function, "Add2Map");
        if (!modConst::Trim(add2MapText).empty() && modConst::IsNumeric(add2MapText))
            add2Map = static_cast<std::int16_t>(modConst::RoundedNumber(add2MapText));
        for (const auto& layer : *layers) {
            // LoadTrnLayer accepts numbers from 0 upwards, so a negative value marks a layer for
            // which nothing usable was configured. An explicit 0 is therefore kept and not
            // overwritten by the default.
            if (layer->OperationType() < 0)
                layer->SetOperationType(removeRecs);
            if (layer->Add2Map < 0)
                layer->Add2Map = add2Map;
        }

        // Names the run takes from the configuration: a where clause must parse, a dataset or
        // field the run creates must be a plain name; names it only looks up resolve against
        // the schema later (or are reported missing there).
        m_iStep = 5;
        for (const auto& layer : *layers) {
            std::shared_ptr<gdb::Table> source;
            // A source that does not exist is no error at this point. Its clause gets the syntax
            // check, and SetInputLayers later asks the user whether to skip the layer.
            if (fromWorkspace->Exists(layer->FromLayer))
                source = fromWorkspace->OpenTable(layer->FromLayer);
            CheckWhere("Where of " + layer->Name(), layer->StoredWhere(), source.get());
            // The plain-name rule applies to a target that has yet to be created. One already in
            // the workspace is accepted under whatever name it has.
            if (!toWorkspace->Exists(layer->ToLayer) && !gdb::IsPlainIdentifier(layer->ToLayer))
                RefuseName("target layer", layer->ToLayer);
            if (layer->OperationType() == 10) {
                const std::string counter = layer->GetAdditionalParams({}, ";", "=", true)
                                                ->GetValueString("INCREMENTALFIELD");
                if (!counter.empty() && !gdb::IsPlainIdentifier(counter))
                    RefuseName("INCREMENTALFIELD", counter);
            }
            // A mapping that keeps the source name is let through unchecked, since that name comes
            // from the source. A renaming such as ROAD to STREET has its target name checked.
            for (const auto& mapping : *layer->Fields)
                if (mapping && mapping->FromField != mapping->ToField &&
                    !gdb::IsPlainIdentifier(mapping->ToField))
                    RefuseName("field mapping", mapping->ToField);
        }

        dParams.SetValue(Variant(platform::com::ObjectPtr(layers)), "TrnLayerS");
        dParams.SetValue(Variant(platform::com::ObjectPtr(fromWorkspace)), "FROMWKS");
        dParams.SetValue(Variant(platform::com::ObjectPtr(toWorkspace)), "TOWKS");
        // EXCFLDS is written even when there are no exclusions, as Nothing, so that an unusable
        // value from the caller does not survive the call.
        dParams.SetValue(
            excluded ? Variant(platform::com::ObjectPtr(excluded)) : Variant::Nothing(), "EXCFLDS");
        dParams.SetValue(Variant(removeRecs), "REMOVERECS");
        dParams.SetValue(Variant(add2Map), "Add2Map");
        dParams.SetValue(Variant(copyUniqueId), "CopyUniqueID");
        return true;
    } catch (...) {
        // Errors from the whole read end here, including those thrown by RefuseName and
        // CheckWhere. The caller gets one message and false.
        modConst::Message("GetIEParams: " + modConst::ErrorText(std::current_exception()));
        return false;
    }
}

std::shared_ptr<TrnLayers> Shuttleway::LoadTrnLayers(const xml::XmlNode& pNodeLayers)
{
    WaitCursor();
    if (auto manager = pProgMgr())
        manager->SetMsg("Loading TrnLayers...");
    if (!pNodeLayers)
        return nullptr;
    auto layers = std::make_shared<TrnLayers>();
    const auto headerAttributes = pNodeLayers.Attributes();
    // The attribute name is matched without regard to case. The text is a comma-separated list of
    // prefixes, used below for layers that ask for a header.
    for (std::int32_t i = 0; i < headerAttributes.Length(); ++i)
        if (modConst::UCase(headerAttributes.Item(i).NodeName()) == "HEADERS")
            layers->HeaderString = headerAttributes.Item(i).NodeValue();
    std::vector<std::string> prefixes;
    if (!layers->HeaderString.empty())
        framework::common::modStringHandler::SplitToArray(layers->HeaderString, ",", prefixes);
    for (const auto& child : pNodeLayers.ChildNodes()) {
        auto layer = LoadTrnLayer(child);
        // Text and comments between the elements give a null layer and are passed over.
        if (!layer)
            continue;
        if (layer->HasHeader() == 1 && !layers->HeaderString.empty()) {
            layer->TagName();
            layer->Name();
            // One configured layer becomes one clone for each prefix. With headers "A_,B_", a
            // layer from ROAD to ROADS yields A_ROAD to A_ROADS and B_ROAD to B_ROADS, and the
            // unprefixed layer itself is not added.
            for (const auto& prefix : prefixes) {
                auto clone = layer->Clone();
                clone->FromLayer = prefix + layer->FromLayer;
                clone->ToLayer = prefix + layer->ToLayer;
                layers->Add(clone, clone->FromLayer + "-" + clone->ToLayer);
            }
        } else {
            // The key joins source and target, so one source can feed several targets: ROAD-ROADS
            // and ROAD-STREETS are separate entries.
            layers->Add(layer, modConst::UCase(layer->FromLayer + "-" + layer->ToLayer));
        }
    }
    return layers;
}

std::shared_ptr<TrnLayer> Shuttleway::LoadTrnLayer(const xml::XmlNode& pNodeLayer)
{
    WaitCursor();
    if (!pNodeLayer || pNodeLayer.NodeType() != xml::XmlNodeType::Element)
        return nullptr;
    auto layer = std::make_shared<TrnLayer>();
    const auto attributes = pNodeLayer.Attributes();
    for (std::int32_t i = 0; i < attributes.Length(); ++i) {
        // Attribute names match in upper or lower case, and unknown ones are ignored. Number
        // attributes that AttributeNumber turns down leave the layer's initial value, which
        // GetIEParams may then replace with the function's default.
        const std::string name = modConst::UCase(attributes.Item(i).NodeName());
        const std::string value = attributes.Item(i).NodeValue();
        if (name == "NAME")
            layer->SetName(value);
        else if (name == "TAGNAME")
            layer->SetTagName(value);
        else if (name == "FROMLAYER")
            layer->FromLayer = value;
        else if (name == "TOLAYER")
            layer->ToLayer = value;
        else if (name == "ADDITIONALPARAMS")
            layer->AdditionalParams = value;
        else if (name == "COPYSHAPE")
            layer->CopyShape = !(modConst::UCase(value) == "FALSE" || modConst::Trim(value) == "0");
        else if (name == "WHERE")
            layer->SetWhere(value);
        else if (name == "OPERATIONTYPE") {
            if (auto number = AttributeNumber(value))
                layer->SetOperationType(*number);
        } else if (name == "HASHEADER") {
            if (auto number = AttributeNumber(value))
                layer->SetHasHeader(*number);
        } else if (name == "ADD2MAP") {
            if (auto number = AttributeNumber(value))
                layer->Add2Map = *number;
        }
    }
    // Done after the loop because the name may come later among the attributes than the source
    // layer.
    if (layer->FromLayer.empty())
        layer->FromLayer = layer->Name();
    auto manager = pProgMgr();
    // The nested elements need the manager to be read. Without one, the layer is returned with its
    // attributes alone.
    if (!manager)
        return layer;
    // The loaded mappings replace the layer's initial collection only when loading succeeds, so a
    // failure does not leave Fields null for the code that walks it.
    if (auto fields = ChildLoosely(pNodeLayer, "TrnFieldS"))
        if (auto loaded = manager->LoadTrnFields(fields))
            layer->Fields = loaded;
    if (auto key = modConst::ChildNamed(pNodeLayer, "TrnField", true))
        layer->KeyField = manager->LoadTrnField(key);
    // Each pair holds the address of the layer's own collection pointer, so one loop fills both
    // lists. Fields are added to the existing collection, keyed by name, which lets GetIEParams
    // find duplicates when it merges the function's lists.
    for (const auto& [tag, target] : {std::pair{"ExcludedFields", &layer->ExcludedFields},
                                      std::pair{"RemovedFields", &layer->RemovedFields}})
        if (auto node = modConst::ChildWithTag(pNodeLayer, "QvFields", tag))
            if (auto fields = manager->GetQvFields(node))
                for (const auto& field : *fields)
                    if (field)
                        (*target)->Add(field, field->Name());
    return layer;
}

} // namespace exchange
