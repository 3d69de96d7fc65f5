/*
 * Collects layer and field definitions in a form and writes them as QvLayer elements. AddLayers or
 * EditLayer must set the node and mode before the form loads, because Form_Load starts from both.
 * The data lives in m_layers; the controls show one layer and one field of it, picked by
 * m_currentLayer and m_currentField, with -1 for none. Store methods copy controls into records
 * and Show methods copy them back, so storing must come before either index moves. m_showing
 * silences the list and tag name handlers while code fills the controls. cmdWrite_Click checks the
 * numbers before it touches the XML.
 */
#include "viewer/frmXmlCreator.h"

#include "platform/com/Error.h"
#include "platform/ui/MsgBox.h"
#include "platform/xml/XmlAttributes.h"
#include "platform/xml/XmlDocument.h"
#include "viewer/DefinitionCodes.h"

#include <charconv>
#include <cmath>

namespace leafscope
{

namespace ui = platform::ui;
using platform::xml::XmlNodeType;

namespace
{

// Yes/No of AllowNull and 0/1 of HasZ and HasM: the label shown, the text stored, and another
// text that means the same entry when read (the digits the framework itself writes for
// AllowNull, which an earlier Creator wrote too).
struct TextEntry {
    const char* label;
    const char* stored;
    const char* alsoRead = nullptr;
};
const std::vector<TextEntry> kAllowNull{{"Yes", "Yes", "1"}, {"No", "No", "0"}};
const std::vector<TextEntry> kHas{{"0", "0"}, {"1", "1"}};

// Items are added in the order of the list, because SelectStored and Stored use the box index
// directly as an index into the same list.
void Fill(ui::ComboBox& box, const CodeList& list)
{
    box.Clear();
    for (const auto& entry : list.entries)
        box.AddItem(entry.label);
}

void Fill(ui::ComboBox& box, const std::vector<TextEntry>& list)
{
    box.Clear();
    for (const auto& entry : list)
        box.AddItem(entry.label);
}

// Accepts a text only if all of it is a decimal number from -32768 to 32767. "-3" gives -3, while
// "", " 12", "+5", "12a" and "40000" give no value.
std::optional<std::int16_t> ToInt16(const std::string& text)
{
    std::int16_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Selects the entry of a stored code; none when the list does not know it (or it is absent).
void SelectStored(ui::ComboBox& box, const CodeList& list, const frmXmlCreator::Text& stored)
{
    // An index of -1 is what keeps an unknown code alive: the box shows no choice, and Stored then
    // returns the old text unchanged.
    int index = -1;
    if (stored) {
        if (const auto code = ToInt16(*stored)) {
            for (std::size_t i = 0; i < list.entries.size(); ++i)
                if (list.entries[i].code == *code)
                    index = static_cast<int>(i);
        }
    }
    box.SetListIndex(index);
}

void SelectStored(ui::ComboBox& box, const std::vector<TextEntry>& list,
                  const frmXmlCreator::Text& stored)
{
    int index = -1;
    // An absent text ends the loop at once and selects nothing. For AllowNull a stored "1" selects
    // the entry "Yes", so the next store turns it into "Yes".
    for (std::size_t i = 0; stored && i < list.size(); ++i)
        if (*stored == list[i].stored || *stored == list[i].label ||
            (list[i].alsoRead && *stored == list[i].alsoRead))
            index = static_cast<int>(i);
    box.SetListIndex(index);
}

// The stored text of the chosen entry; what was stored when none is chosen.
frmXmlCreator::Text Stored(const ui::ComboBox& box, const CodeList& list,
                           const frmXmlCreator::Text& stored)
{
    if (box.ListIndex() < 0)
        return stored;
    return std::to_string(list.entries[static_cast<std::size_t>(box.ListIndex())].code);
}

frmXmlCreator::Text Stored(const ui::ComboBox& box, const std::vector<TextEntry>& list,
                           const frmXmlCreator::Text& stored)
{
    if (box.ListIndex() < 0)
        return stored;
    return std::string(list[static_cast<std::size_t>(box.ListIndex())].stored);
}

// An absent attribute and an empty one both come back as an empty string. Use Optional or Coded
// where the difference must survive until the element is written.
std::string Attribute(const platform::xml::XmlNode& node, const char* name)
{
    return node.GetAttribute(name).value_or(std::string());
}

// Keeps absence apart from an empty value, so that Set can later leave out an attribute the
// element never had.
frmXmlCreator::Text Optional(const platform::xml::XmlNode& node, const char* name)
{
    return node.GetAttribute(name);
}

// A coded attribute must be a 16-bit number when present.
frmXmlCreator::Text Coded(const platform::xml::XmlNode& node, const char* name)
{
    auto text = node.GetAttribute(name);
    // A present but empty attribute fails as well, because it holds no digits; only a missing one
    // passes without a value.
    if (text && !ToInt16(*text)) {
        throw platform::Error(13, "frmXmlCreator",
                              "The attribute " + std::string(name) + " of " + node.NodeName() +
                                  " is not a number: " + *text + ".");
    }
    return text;
}

// A missing value leaves the element as it is: no empty attribute is created, and an existing one
// is not removed.
void Set(platform::xml::XmlNode& element, const char* name, const frmXmlCreator::Text& value)
{
    if (value)
        element.SetAttribute(name, *value);
}

struct Caption {
    const char* text;
    ui::Rect rect;
};

// Labels of a frame, one an element of the array in order.
void AddCaptions(ui::ControlArray<ui::Label>& labels, const char* frame,
                 std::initializer_list<Caption> captions)
{
    // The place of a caption in the list becomes its index in the control array, so inserting one
    // in the middle renumbers those after it.
    int index = 0;
    for (const auto& [text, rect] : captions) {
        ui::Label& label = labels.Add(index++, rect);
        label.SetCaption(text);
        label.SetContainer(frame);
    }
}

} // namespace

frmXmlCreator::frmXmlCreator() : ui::Form("frmXmlCreator")
{
    SetCaption("XML Creator");
    SetStartUpPosition(ui::kStartUpScreen);
    SetSize(8900, 5700);
    fraLayers.SetCaption("Layers");
    fraFields.SetCaption("Fields");
    lblLayer.SetCaption("Select Layer");
    lblLayer.SetContainer("fraLayers");
    // Each caption stands left of its box, on the box's line.
    AddCaptions(lblLayerItem, "fraLayers",
                {{"Tag Name", {120, 1230, 1200, 255}},
                 {"Name", {120, 1630, 1200, 255}},
                 {"Description", {120, 2030, 1200, 255}},
                 {"Layer Type", {120, 2430, 1200, 255}},
                 {"Feature Type", {120, 2830, 1200, 255}},
                 {"Shape Type", {120, 3230, 1200, 255}},
                 {"SubtypeName:", {120, 3630, 1200, 255}},
                 {"HasZ:", {120, 4030, 1200, 255}},
                 {"HasM:", {2450, 4030, 500, 255}}});
    AddCaptions(lblFieldItem, "fraFields",
                {{"Select Field", {120, 330, 1200, 255}},
                 {"Tag Name", {120, 1230, 1200, 255}},
                 {"Name", {120, 1630, 1200, 255}},
                 {"Description", {120, 2030, 1200, 255}},
                 {"Type", {120, 2430, 1200, 255}},
                 {"FieldWidth", {120, 2830, 1200, 255}},
                 {"Decimals", {120, 3230, 1200, 255}},
                 {"Allow Null", {120, 3630, 1200, 255}},
                 {"DomainName", {120, 4030, 1200, 255}}});
    for (ui::Control* control : std::initializer_list<ui::Control*>{
             &cboLayers, &cmdAddLayer, &cmdRemoveLayer, &txtLayerTagName, &txtLayerName,
             &txtLayerDesc, &cboLayerType, &cboFeatureType, &cboShapeType, &txtSubtypeName,
             &cboHasZ, &cboHasM})
        control->SetContainer("fraLayers");
    for (ui::Control* control : std::initializer_list<ui::Control*>{
             &cboFields, &cmdAddField, &cmdRemoveField, &txtFieldTagName, &txtFieldName,
             &txtFieldDesc, &cboFieldType, &txtFieldWidth, &txtDecimals, &cboNull, &txtDomainName})
        control->SetContainer("fraFields");
    cmdAddLayer.SetCaption("Add");
    cmdRemoveLayer.SetCaption("Remove");
    cmdAddField.SetCaption("Add");
    cmdRemoveField.SetCaption("Remove");
    cmdWrite.SetCaption("Ok");
    cmdCancel.SetCaption("Cancel");
    txtFieldWidth.SetText("10");
    txtFieldWidth.SetMaxLength(3);
    txtDecimals.SetText("0");
    // Every list is pick-only: a typed text would be written as some other list entry's code.
    for (ui::ComboBox* list : {&cboLayers, &cboLayerType, &cboFeatureType, &cboShapeType, &cboHasZ,
                               &cboHasM, &cboFields, &cboFieldType, &cboNull})
        list->SetStyle(ui::ComboBox::kDropDownList);
    SetBorderStyle(ui::kBorderFixedSingle);
    SetMinButton(false);
    SetMaxButton(false);

    OnLoad = [this] { Form_Load(); };
    cmdAddLayer.Click = [this] { cmdAddLayer_Click(); };
    cmdRemoveLayer.Click = [this] { cmdRemoveLayer_Click(); };
    cmdAddField.Click = [this] { cmdAddField_Click(); };
    cmdRemoveField.Click = [this] { cmdRemoveField_Click(); };
    cmdWrite.Click = [this] { cmdWrite_Click(); };
    cmdCancel.Click = [this] { Finish(false); };
    // Runs for a choice made by the user. The controls still hold the old layer at this point, so
    // they are stored before m_currentLayer moves; the other order would write the old layer's
    // values into the new record.
    cboLayers.Click = [this] {
        if (m_showing || cboLayers.ListIndex() < 0)
            return;
        StoreLayerControls();
        m_currentLayer = cboLayers.ListIndex();
        ShowLayerRecord();
    };
    // Follows the same order as the layer list: store the field being left, move the index, then
    // show the field chosen.
    cboFields.Click = [this] {
        if (m_showing || cboFields.ListIndex() < 0)
            return;
        StoreFieldControls();
        m_currentField = cboFields.ListIndex();
        ShowFieldRecord();
    };
    // Keeps the list entry and the Name box in step with the tag name while the user types. When
    // one layer is edited, cboLayers stays empty, the index test fails, and Name keeps its own
    // value.
    txtLayerTagName.Change = [this] {
        if (m_showing || m_currentLayer < 0 || cboLayers.ListIndex() != m_currentLayer)
            return;
        m_showing = true;
        cboLayers.SetList(m_currentLayer, txtLayerTagName.Text());
        txtLayerName.SetText(txtLayerTagName.Text());
        m_showing = false;
    };
    txtFieldTagName.Change = [this] {
        if (m_showing)
            return;
        if (m_currentField >= 0 && cboFields.ListIndex() == m_currentField) {
            m_showing = true;
            cboFields.SetList(m_currentField, txtFieldTagName.Text());
            m_showing = false;
        }
        // Unlike the layer's Name, a field's Name follows its tag name in both modes, and typing
        // in the tag name replaces a Name entered before.
        txtFieldName.SetText(txtFieldTagName.Text());
    };
    // The result is not used here: a wrong text brings a message and the focus back but stays in
    // the box, so cmdWrite_Click checks the stored numbers again.
    txtFieldWidth.LostFocus = [this] { CheckNumber(txtFieldWidth, "Length", true); };
    txtDecimals.LostFocus = [this] { CheckNumber(txtDecimals, "Precision", false); };
}

// Here the node is the parent to which new layers are appended. Nothing is read from it until the
// form loads.
void frmXmlCreator::AddLayers(const XmlNode& XmlLayersNode)
{
    m_node = XmlLayersNode;
    m_mode = 0;
}

// Here the node is the layer element itself, which is read when the form loads and rewritten in
// place on "Ok".
void frmXmlCreator::EditLayer(const XmlNode& XmlLayerNode)
{
    m_node = XmlLayerNode;
    m_mode = 1;
}

void frmXmlCreator::Form_Load()
{
    // The lists must be filled before DisableLayerControls and ClearFieldControls run, as these
    // select entry 0 of each coded list.
    m_showing = true;
    Fill(cboLayerType, LayerTypes());
    Fill(cboFeatureType, FeatureTypes());
    Fill(cboShapeType, ShapeTypes());
    Fill(cboFieldType, FieldTypes());
    Fill(cboNull, kAllowNull);
    Fill(cboHasZ, kHas);
    Fill(cboHasM, kHas);
    m_showing = false;
    DisableLayerControls();
    ClearFieldControls();
    // Records, indices and name counters start afresh on every load, so nothing of an earlier
    // session is carried over and new names begin at 1 again.
    m_layers.clear();
    m_currentLayer = m_currentField = -1;
    m_layerCounter = m_fieldCounter = 0;
    bOK = false;
    if (m_mode == 0) {
        SetCaption("Add QvLayers");
        return;
    }
    try {
        // Reading throws for a code that is not a number, for too many fields, or for a child of
        // QvFields that is not an element. The message then takes the error number as its title.
        m_layers.push_back(ReadLayerNode(m_node));
    } catch (const platform::Error& e) {
        ui::MsgBox(e.Description(), ui::kOkOnly, std::to_string(e.Number()));
        bOK = false;
        Hide();
        return;
    }
    m_currentLayer = 0;
    fraLayers.SetCaption("QvLayer");
    // One layer is edited in this mode, so the controls for choosing, adding and removing layers
    // are hidden. cboLayers gets no items, and code that uses it must allow for that.
    for (ui::Control* control :
         std::initializer_list<ui::Control*>{&lblLayer, &cboLayers, &cmdAddLayer, &cmdRemoveLayer})
        control->SetVisible(false);
    SetCaption("Edit QvLayer");
    SetLayerControlsEnabled(true);
    ShowLayerRecord();
}

// cmdWrite and cmdAddField belong to this group, so neither can be used until there is a layer.
// cmdAddLayer is left out on purpose: it is the way to get the first one.
void frmXmlCreator::SetLayerControlsEnabled(bool enabled)
{
    for (ui::Control* control : std::initializer_list<ui::Control*>{
             &cmdWrite, &cmdRemoveLayer, &cmdAddField, &cboLayers, &txtLayerTagName, &txtLayerName,
             &txtLayerDesc, &cboLayerType, &cboFeatureType, &cboShapeType, &txtSubtypeName,
             &cboHasZ, &cboHasM})
        control->SetEnabled(enabled);
}

void frmXmlCreator::DisableLayerControls()
{
    SetLayerControlsEnabled(false);
    // Without the flag, emptying the tag name would run its Change handler in the middle of the
    // reset.
    m_showing = true;
    cboLayers.Clear();
    for (ui::TextBox* box : {&txtLayerTagName, &txtLayerName, &txtLayerDesc, &txtSubtypeName})
        box->SetText("");
    for (ui::ComboBox* box : {&cboLayerType, &cboFeatureType, &cboShapeType, &cboHasZ, &cboHasM})
        box->SetListIndex(0);
    m_showing = false;
}

// The controls listed here must match those in ClearFieldControls, or one of them would stay
// disabled. cmdAddField is not among them, because it needs a layer but no field.
void frmXmlCreator::EnableFieldControls()
{
    for (ui::Control* control : std::initializer_list<ui::Control*>{
             &cmdRemoveField, &cboFields, &txtFieldTagName, &txtFieldName, &txtFieldDesc,
             &cboFieldType, &txtFieldWidth, &txtDecimals, &cboNull, &txtDomainName})
        control->SetEnabled(true);
}

void frmXmlCreator::ClearFieldControls()
{
    for (ui::Control* control : std::initializer_list<ui::Control*>{
             &cmdRemoveField, &cboFields, &txtFieldTagName, &txtFieldName, &txtFieldDesc,
             &cboFieldType, &txtFieldWidth, &txtDecimals, &cboNull, &txtDomainName})
        control->SetEnabled(false);
    m_showing = true;
    cboFields.Clear();
    for (ui::TextBox* box : {&txtFieldTagName, &txtFieldName, &txtFieldDesc, &txtDomainName})
        box->SetText("");
    // These defaults matter beyond the display: cmdAddField_Click copies both boxes, so the first
    // field of a layer starts with a width of 10 and 0 decimals.
    txtFieldWidth.SetText("10");
    txtDecimals.SetText("0");
    cboFieldType.SetListIndex(0);
    cboNull.SetListIndex(0);
    m_showing = false;
    // With no current field, StoreFieldControls returns at once and the blank controls are not
    // written into a record.
    m_currentField = -1;
}

// Copies the texts as typed, without checking them. Alias and source have no control in the
// window, so they are left as they were read.
void frmXmlCreator::StoreFieldControls()
{
    if (m_currentLayer < 0 || m_currentField < 0)
        return;
    FieldRecord& field = m_layers[m_currentLayer].fields[m_currentField];
    field.Name = txtFieldName.Text();
    field.TagName = txtFieldTagName.Text();
    field.Desc = txtFieldDesc.Text();
    // The old value is passed in so that a code the list does not know survives when nothing is
    // selected.
    field.Type = Stored(cboFieldType, FieldTypes(), field.Type);
    field.FieldWidth = txtFieldWidth.Text();
    field.Decimals = txtDecimals.Text();
    field.AllowNull = Stored(cboNull, kAllowNull, field.AllowNull);
    field.DomainName = txtDomainName.Text();
}

void frmXmlCreator::StoreLayerControls()
{
    if (m_currentLayer < 0)
        return;
    LayerRecord& layer = m_layers[m_currentLayer];
    layer.Name = txtLayerName.Text();
    layer.TagName = txtLayerTagName.Text();
    layer.Desc = txtLayerDesc.Text();
    layer.LayerType = Stored(cboLayerType, LayerTypes(), layer.LayerType);
    layer.FeatureType = Stored(cboFeatureType, FeatureTypes(), layer.FeatureType);
    layer.ShapeType = Stored(cboShapeType, ShapeTypes(), layer.ShapeType);
    layer.HasZ = Stored(cboHasZ, kHas, layer.HasZ);
    layer.HasM = Stored(cboHasM, kHas, layer.HasM);
    layer.SubtypeName = txtSubtypeName.Text();
    // Only layers being added get an alias here, and only while it is empty. Once filled, it stays
    // the same when the tag name is changed later.
    if (m_mode == 0 && layer.Alias.empty())
        layer.Alias = layer.TagName;
    // The current field belongs to the current layer, so storing a layer stores its field too;
    // callers need only this one call.
    StoreFieldControls();
}

// Needs a valid m_currentLayer and overwrites all layer and field controls, so unsaved input must
// have been stored before.
void frmXmlCreator::ShowLayerRecord()
{
    const LayerRecord& layer = m_layers[m_currentLayer];
    m_showing = true;
    txtLayerTagName.SetText(layer.TagName);
    txtLayerName.SetText(layer.Name);
    txtLayerDesc.SetText(layer.Desc);
    txtSubtypeName.SetText(layer.SubtypeName);
    SelectStored(cboLayerType, LayerTypes(), layer.LayerType);
    SelectStored(cboFeatureType, FeatureTypes(), layer.FeatureType);
    SelectStored(cboShapeType, ShapeTypes(), layer.ShapeType);
    SelectStored(cboHasZ, kHas, layer.HasZ);
    SelectStored(cboHasM, kHas, layer.HasM);
    m_showing = false;
    // Clearing also sets m_currentField to -1. An index left over from the previous layer could
    // point past the end of this empty list.
    if (layer.fields.empty()) {
        ClearFieldControls();
        return;
    }
    m_showing = true;
    cboFields.Clear();
    for (const FieldRecord& field : layer.fields)
        cboFields.AddItem(field.TagName);
    cboFields.SetListIndex(0);
    m_showing = false;
    // A newly shown layer starts at its first field; the field last chosen in it is not
    // remembered.
    m_currentField = 0;
    ShowFieldRecord();
}

// Both indices must name existing entries, as neither is checked here. The controls are enabled
// first because they may still be disabled from a layer without fields.
void frmXmlCreator::ShowFieldRecord()
{
    EnableFieldControls();
    const FieldRecord& field = m_layers[m_currentLayer].fields[m_currentField];
    m_showing = true;
    txtFieldTagName.SetText(field.TagName);
    txtFieldDesc.SetText(field.Desc);
    txtFieldWidth.SetText(field.FieldWidth);
    txtDecimals.SetText(field.Decimals);
    txtFieldName.SetText(field.Name);
    txtDomainName.SetText(field.DomainName);
    SelectStored(cboFieldType, FieldTypes(), field.Type);
    SelectStored(cboNull, kAllowNull, field.AllowNull);
    m_showing = false;
}

frmXmlCreator::LayerRecord frmXmlCreator::ReadLayerNode(const XmlNode& layer) const
{
    LayerRecord record;
    record.Name = Attribute(layer, "Name");
    record.TagName = Attribute(layer, "TagName");
    record.Alias = Attribute(layer, "Alias");
    record.Desc = Attribute(layer, "Desc");
    record.TargetLocation = Attribute(layer, "TargetLocation");
    record.TargetDatasets = Attribute(layer, "TargetDatasets");
    record.CanCreate = Attribute(layer, "CanCreate");
    record.SubtypeName = Attribute(layer, "SubtypeName");
    record.HasM = Optional(layer, "HasM");
    record.HasZ = Optional(layer, "HasZ");
    record.LayerType = Coded(layer, "LayerType");
    record.FeatureType = Coded(layer, "FeatureType");
    record.ShapeType = Coded(layer, "ShapeType");
    // Only the first QvFields child is read, since the loop stops after it; other children of the
    // layer are passed over.
    for (const XmlNode& child : layer.ChildNodes()) {
        if (child.NodeName() != "QvFields")
            continue;
        for (const XmlNode& field : child.ChildNodes()) {
            // Tested before each append, so 25 fields are accepted and the 26th child raises the
            // error.
            if (record.fields.size() == kMaxFields)
                throw platform::Error(9, "frmXmlCreator",
                                      "The layer " + record.TagName + " has more than 25 fields.");
            // A comment inside QvFields, for example, is not an element and ends the reading of
            // the whole layer.
            if (field.NodeType() != XmlNodeType::Element)
                throw platform::Error(91, "frmXmlCreator",
                                      "A child of QvFields of " + record.TagName +
                                          " is not a field definition.");
            FieldRecord f;
            f.Name = Attribute(field, "Name");
            f.TagName = Attribute(field, "TagName");
            f.Alias = Attribute(field, "Alias");
            f.Desc = Attribute(field, "Desc");
            f.FieldWidth = Attribute(field, "FieldWidth");
            f.Decimals = Attribute(field, "Decimals");
            f.AllowNull = Optional(field, "AllowNull");
            f.DomainName = Attribute(field, "DomainName");
            f.Type = Coded(field, "Type");
            // The node is kept so that WriteLayerNode can copy it with everything the record does
            // not hold.
            f.source = field;
            record.fields.push_back(std::move(f));
        }
        break;
    }
    return record;
}

// Fills the given element, or creates a QvLayer when it is empty. A new element is returned
// unattached, so the caller has to append it.
frmXmlCreator::XmlNode frmXmlCreator::WriteLayerNode(const LayerRecord& record,
                                                     XmlNode element) const
{
    const auto document = m_node.OwnerDocument();
    if (!element)
        element = document->CreateElement("QvLayer");
    element.SetAttribute("Name", record.Name);
    element.SetAttribute("TagName", record.TagName);
    // An empty alias is replaced by the tag name, in both modes.
    element.SetAttribute("Alias", record.Alias.empty() ? record.TagName : record.Alias);
    element.SetAttribute("Desc", record.Desc);
    Set(element, "FeatureType", record.FeatureType);
    Set(element, "ShapeType", record.ShapeType);
    element.SetAttribute("CanCreate", record.CanCreate);
    Set(element, "LayerType", record.LayerType);
    element.SetAttribute("TargetLocation", record.TargetLocation);
    element.SetAttribute("TargetDatasets", record.TargetDatasets);
    element.SetAttribute("SubtypeName", record.SubtypeName);
    Set(element, "HasM", record.HasM);
    Set(element, "HasZ", record.HasZ);
    if (record.fields.empty())
        return element;
    // The present QvFields is looked up first, so that the new one can take its exact place among
    // the children.
    XmlNode old;
    for (const XmlNode& child : element.ChildNodes())
        if (child.NodeName() == "QvFields") {
            old = child;
            break;
        }
    XmlNode fields = document->CreateElement("QvFields");
    for (const FieldRecord& f : record.fields) {
        // A field read from the document keeps what the window does not show.
        XmlNode field =
            f.source ? document->ImportNode(f.source, true) : document->CreateElement("QvField");
        field.SetAttribute("Name", f.Name);
        field.SetAttribute("TagName", f.TagName);
        field.SetAttribute("Alias", f.Alias);
        field.SetAttribute("Desc", f.Desc);
        Set(field, "Type", f.Type);
        field.SetAttribute("FieldWidth", f.FieldWidth);
        field.SetAttribute("Decimals", f.Decimals);
        Set(field, "AllowNull", f.AllowNull);
        field.SetAttribute("DomainName", f.DomainName);
        fields.AppendChild(field);
    }
    if (old) {
        // The new list goes in before the old one leaves, because the old one marks the position.
        // The fields in it are copies, so the old list stays whole until it is removed.
        element.InsertBefore(fields, old);
        element.RemoveChild(old);
    } else {
        element.AppendChild(fields);
    }
    return element;
}

void frmXmlCreator::SelectForTyping(ui::TextBox& box)
{
    // The new name is selected, so that the user's typing replaces it.
    box.SetFocus();
    box.SetSelStart(0);
    box.SetSelLength(static_cast<int>(box.Text().size()));
}

void frmXmlCreator::cmdAddLayer_Click()
{
    if (static_cast<int>(m_layers.size()) >= kMaxLayers) {
        ui::MsgBox("This Program Cannot Create More Than 25 Layers", ui::kOkOnly, "Error");
        return;
    }
    // Saves the layer on screen while m_currentLayer still points to it; with no layer yet this
    // does nothing.
    StoreLayerControls();
    SetLayerControlsEnabled(true);
    LayerRecord layer;
    // The counter is not lowered on removal, so names are not reused: after adding two layers and
    // removing the second, the next is NewLayer3.
    layer.TagName = "NewLayer" + std::to_string(++m_layerCounter);
    layer.Name = txtLayerName.Text();
    layer.LayerType = "0";
    layer.FeatureType = "1";
    layer.ShapeType = "1";
    layer.HasZ = "0";
    layer.HasM = "0";
    m_layers.push_back(std::move(layer));
    m_currentLayer = static_cast<int>(m_layers.size()) - 1;
    // m_currentLayer already names the new record here. If the Click handler ran now, it would
    // store the previous layer's controls in it.
    m_showing = true;
    cboLayers.AddItem(m_layers.back().TagName);
    cboLayers.SetListIndex(m_currentLayer);
    m_showing = false;
    ShowLayerRecord();
    SelectForTyping(txtLayerTagName);
}

void frmXmlCreator::cmdRemoveLayer_Click()
{
    if (m_currentLayer < 0)
        return;
    // The controls are not stored first, because the record they belong to is about to go. The
    // list item goes with it, so that box and vector keep the same indices.
    const int removed = m_currentLayer;
    m_layers.erase(m_layers.begin() + removed);
    m_showing = true;
    cboLayers.RemoveItem(removed);
    m_showing = false;
    if (m_layers.empty()) {
        m_currentLayer = -1;
        DisableLayerControls();
        ClearFieldControls();
        return;
    }
    // The next layer moves up into the gap, or the last one is taken. With three layers, removing
    // index 2 gives min(2, 1) = 1, and removing index 0 keeps 0.
    m_currentLayer = std::min(removed, static_cast<int>(m_layers.size()) - 1);
    m_showing = true;
    cboLayers.SetListIndex(m_currentLayer);
    m_showing = false;
    ShowLayerRecord();
}

void frmXmlCreator::cmdAddField_Click()
{
    if (m_currentLayer < 0)
        return;
    // This reference stays valid to the end of the method, because only the fields grow here and
    // m_layers itself is not resized.
    auto& fields = m_layers[m_currentLayer].fields;
    if (static_cast<int>(fields.size()) >= kMaxFields) {
        ui::MsgBox("This Program Cannot Create More Than 25 Fields", ui::kOkOnly, "Error");
        return;
    }
    StoreFieldControls();
    EnableFieldControls();
    FieldRecord field;
    // The counter is shared by all layers: if the first layer got NewField1, the first field added
    // to the second is NewField2.
    field.TagName = "NewField" + std::to_string(++m_fieldCounter);
    field.Name = field.TagName;
    field.Type = "1";
    field.AllowNull = "Yes";
    // A new field starts from the width and decimals shown before it.
    field.FieldWidth = txtFieldWidth.Text();
    field.Decimals = txtDecimals.Text();
    fields.push_back(std::move(field));
    m_currentField = static_cast<int>(fields.size()) - 1;
    m_showing = true;
    // The local record has been moved from, so the name is taken from the stored copy.
    cboFields.AddItem(fields.back().TagName);
    cboFields.SetListIndex(m_currentField);
    m_showing = false;
    ShowFieldRecord();
    SelectForTyping(txtFieldTagName);
}

void frmXmlCreator::cmdRemoveField_Click()
{
    if (m_currentLayer < 0 || m_currentField < 0)
        return;
    auto& fields = m_layers[m_currentLayer].fields;
    const int removed = m_currentField;
    fields.erase(fields.begin() + removed);
    m_showing = true;
    cboFields.RemoveItem(removed);
    m_showing = false;
    // The last field is gone, but the layer remains, so only the field controls are cleared and
    // cmdAddField stays usable.
    if (fields.empty()) {
        ClearFieldControls();
        return;
    }
    // Works as for layers: of four fields, removing index 3 selects 2, and removing index 1
    // selects the field that followed it.
    m_currentField = std::min(removed, static_cast<int>(fields.size()) - 1);
    m_showing = true;
    cboFields.SetListIndex(m_currentField);
    m_showing = false;
    ShowFieldRecord();
}

// Checks that the whole text is a number, so "12abc" fails. With integer set, a decimal point is
// refused as well, even in "10.0".
bool frmXmlCreator::CheckNumber(ui::TextBox& box, const std::string& what, bool integer)
{
    const std::string text = box.Text();
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    // Empty text needs its own test: strtod reads nothing and stops at the start, which for an
    // empty text is also its end.
    if (text.empty() || end != text.c_str() + text.size()) {
        ui::MsgBox("Please input a number for " + what, ui::kOkOnly, "Number Required");
        box.SetFocus();
        return false;
    }
    if (integer && text.find('.') != std::string::npos) {
        ui::MsgBox("Please input an integer for " + what, ui::kOkOnly, "Integer Required");
        box.SetFocus();
        return false;
    }
    return true;
}

void frmXmlCreator::cmdWrite_Click()
{
    // The layer and field on screen may have input that is only in the controls, so it is stored
    // before the records are checked.
    StoreLayerControls();
    try {
        // All layers are checked before the first is written, so a wrong number in the last one
        // leaves the document unchanged.
        for (const LayerRecord& layer : m_layers) {
            for (const FieldRecord& field : layer.fields) {
                char* end = nullptr;
                // The width is rounded before the range test: "32767.4" becomes 32767 and passes,
                // while "40000" is refused.
                const double width = std::strtod(field.FieldWidth.c_str(), &end);
                if (field.FieldWidth.empty() ||
                    end != field.FieldWidth.c_str() + field.FieldWidth.size() ||
                    std::nearbyint(width) < -32768 || std::nearbyint(width) > 32767)
                    throw platform::Error(13, "frmXmlCreator",
                                          "The FieldWidth of " + field.TagName + " of " +
                                              layer.TagName + " is not a number: '" +
                                              field.FieldWidth + "'.");
                std::strtod(field.Decimals.c_str(), &end);
                if (field.Decimals.empty() || end != field.Decimals.c_str() + field.Decimals.size())
                    throw platform::Error(13, "frmXmlCreator",
                                          "The Decimals of " + field.TagName + " of " +
                                              layer.TagName + " is not a number: '" +
                                              field.Decimals + "'.");
            }
        }
        if (m_mode == 0) {
            // The empty node passed here makes WriteLayerNode create a new element for each layer,
            // in the order of the list.
            for (const LayerRecord& layer : m_layers)
                m_node.AppendChild(WriteLayerNode(layer, {}));
        } else if (!m_layers.empty()) {
            // The result is not needed, because the element passed in is already part of the
            // document and is changed in place.
            WriteLayerNode(m_layers.front(), m_node);
        }
    } catch (const platform::Error& e) {
        ui::MsgBox(e.Description(), ui::kOkOnly, std::to_string(e.Number()));
        Finish(false);
        return;
    }
    bOK = true;
    Finish(true);
}

// Both "Ok" and "Cancel" end here. bOK is set before the callback so that a listener can already
// read it, and the form is unloaded last.
void frmXmlCreator::Finish(bool completed)
{
    bOK = completed;
    if (OperationCompleted)
        OperationCompleted(completed);
    Unload();
}

} // namespace leafscope
