/*
 * Turns a map document into XML text and back. Writing builds a tree from the maps, the page
 * elements and the streams, prints it to a string and hands that to WriteAtomically; reading
 * parses the file, checks root and version, and fills a new document. The helpers for values,
 * extents, symbols, renderers, sources, elements and layers come in Write and Read pairs that must
 * agree on element and attribute names. SetText and GetText carry free texts, and format errors
 * found while reading end in Fail, which puts the path into the message.
 */
#include "platform/host/QmdFile.h"

#include "platform/com/Error.h"
#include "platform/host/MapDocument.h"
#include "platform/sys/SiblingFile.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <system_error>

namespace platform::host
{

namespace
{

constexpr const char* kSource = "platform::host::QmdFile";
// Text writes this root and Read looks for it, so a change here makes existing documents
// unreadable.
constexpr const char* kRootName = "plotvaneDocument";
// Read accepts exactly this number, not a range. Raise it only together with a way to read
// documents that carry the old one.
constexpr int kFormatVersion = 1;
// A document comes from anyone: nesting (group layers, arrays, outlines) is bounded so a crafted
// file gives an error instead of exhausting the stack.
constexpr int kMaxNesting = 64;

using com::Variant;
using com::VariantType;

std::string Lower(std::string text)
{
    for (char& c : text) {
        // The cast comes first because std::tolower takes values in the range of unsigned char (or
        // EOF), while a plain char above 0x7F can be negative.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Being noreturn, it can end a function such as ReadValue without a return statement after it. The
// reason is passed as a clause without a full stop, which is added here.
[[noreturn]] void Fail(const std::filesystem::path& path, const std::string& reason)
{
    throw Error(errors::kIo, kSource, "Map document \"" + path.string() + "\": " + reason + ".");
}

// The shortest text that reads back as the same number: 1.4 stays "1.4", not the 17 digits of
// the double nearest to it. A Single is written as the float it is.
template <class Number> std::string FormatNumber(Number value)
{
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so the buffer cannot run out and the error code needs no test. std::to_chars writes no
    // terminating zero, hence the string is built from the end pointer.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, written.ptr);
}

double ParseNumber(const char* text, const std::filesystem::path& path)
{
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    // The whole text has to be a number: "12" passes, "12px" fails because parsing stops before
    // the end, and "" fails because nothing is parsed. pugixml gives "" for an absent attribute,
    // so each number read through here is required in the file.
    if (end == text || *end != '\0') {
        Fail(path, std::string("\"") + text + "\" is not a number");
    }
    return value;
}

bool ValidUtf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the sequence length: 0xC3 >> 5 is 6, so two bytes;
        // 0xE2 >> 4 is 14, so three; 0xF0 >> 3 is 30, so four. A stray continuation byte such as
        // 0xA9 matches none of them and gets 0.
        std::size_t length = c < 0x80         ? 1
                             : (c >> 5) == 6  ? 2
                             : (c >> 4) == 14 ? 3
                             : (c >> 3) == 30 ? 4
                                              : 0;
        // The length is checked against the text before the loop below reads ahead, so a sequence
        // cut off at the end returns false and does not run past the string.
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            // Continuation bytes have the form 10xxxxxx (0x80 to 0xBF), which shifted right by 6
            // leaves 2.
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// Text that XML attributes cannot carry unchanged (control characters, which parsers turn into
// blanks, and bytes that are not UTF-8) is stored as hexadecimal, so a stream reads back exactly.
bool NeedsHex(const std::string& text)
{
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            return true;
        }
    }
    return !ValidUtf8(text);
}

std::string ToHex(const std::string& text)
{
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (char c : text) {
        // Without the unsigned cast a byte such as 0xE9 could be negative and index before the
        // digit table; with it the byte gives "e9". Both digits are written even for small values,
        // so a line feed becomes "0a" and FromHex can cut the text into pairs.
        const auto u = static_cast<unsigned char>(c);
        hex += digits[u >> 4];
        hex += digits[u & 15];
    }
    return hex;
}

std::string FromHex(const std::string& hex, const std::filesystem::path& path)
{
    if (hex.size() % 2 != 0) {
        Fail(path, "a hexadecimal text has an odd length");
    }
    std::string text;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        // Checking the end pointer as well catches a pair with only one good digit: "4g" parses as
        // 4 without an error but stops one character early.
        if (error != std::errc() || end != hex.data() + i + 2) {
            Fail(path, "\"" + hex + "\" is not hexadecimal text");
        }
        text += static_cast<char>(value);
    }
    return text;
}

void SetText(pugi::xml_node node, const char* name, const std::string& text)
{
    // The attribute name tells the reader which form was used: "a" + tab + "b" goes into nameHex
    // as "610962", plain text into name. An empty text writes no attribute at all, which GetText
    // returns as "" again.
    if (NeedsHex(text)) {
        node.append_attribute((std::string(name) + "Hex").c_str()) = ToHex(text).c_str();
    } else if (!text.empty()) {
        node.append_attribute(name) = text.c_str();
    }
}

std::string GetText(pugi::xml_node node, const char* name, const std::filesystem::path& path)
{
    // The Hex attribute is looked up first and wins if both are present. With neither, pugixml's
    // null attribute yields "", so a missing text is no error, unlike a missing number.
    if (auto hex = node.attribute((std::string(name) + "Hex").c_str())) {
        return FromHex(hex.value(), path);
    }
    return node.attribute(name).value();
}

void SetBool(pugi::xml_node node, const char* name, bool value)
{
    node.append_attribute(name) = value ? "true" : "false";
}

bool GetBool(pugi::xml_node node, const char* name, bool fallback)
{
    auto attribute = node.attribute(name);
    // The fallback covers an absent attribute only. One that is present counts as true just for
    // the exact text "true"; "True" or "1" gives false.
    return attribute ? std::strcmp(attribute.value(), "true") == 0 : fallback;
}

// --- values ---------------------------------------------------------------------------------

void WriteValue(pugi::xml_node parent, const Variant& value, const std::string& owner)
{
    // The type is stored beside the value so that it survives the round trip: 5 as an Integer and
    // 5 as a Long have the same "v" but read back as different Variants. ReadValue compares these
    // type names literally, so both switches change together.
    auto node = parent.append_child("value");
    switch (value.Type()) {
    case VariantType::Empty:
        node.append_attribute("type") = "Empty";
        break;
    case VariantType::Null:
        node.append_attribute("type") = "Null";
        break;
    case VariantType::Integer:
        node.append_attribute("type") = "Integer";
        node.append_attribute("v") = std::to_string(value.ToInteger()).c_str();
        break;
    case VariantType::Long:
        node.append_attribute("type") = "Long";
        node.append_attribute("v") = std::to_string(value.ToLong()).c_str();
        break;
    case VariantType::Single:
        node.append_attribute("type") = "Single";
        node.append_attribute("v") = FormatNumber(value.ToSingle()).c_str();
        break;
    case VariantType::Double:
        node.append_attribute("type") = "Double";
        node.append_attribute("v") = FormatNumber(value.ToDouble()).c_str();
        break;
    case VariantType::Date:
        node.append_attribute("type") = "Date";
        // A date is kept as its serial number, so no calendar format or time zone enters the file
        // and the fraction of a day is kept.
        node.append_attribute("v") = FormatNumber(value.ToDate().serial).c_str();
        break;
    case VariantType::String:
        node.append_attribute("type") = "String";
        // SetText may store the text under "vHex" instead of "v", so ReadValue has to fetch
        // strings with GetText and not from the plain attribute.
        SetText(node, "v", value.ToString());
        break;
    case VariantType::Boolean:
        node.append_attribute("type") = "Boolean";
        node.append_attribute("v") = value.ToBoolean() ? "True" : "False";
        break;
    case VariantType::Array:
        node.append_attribute("type") = "Array";
        // Elements become nested value nodes, each with its own type, so an array may mix types
        // and hold further arrays. The owner is passed down just for the error message below.
        for (const Variant& element : value.ToArray()) {
            WriteValue(node, element, owner);
        }
        break;
    case VariantType::Object:
        // The throw happens while the tree is still being built in memory, so a save that meets an
        // object stops before a file is opened.
        throw Error(errors::kNotSupported, kSource,
                    "The document stream of " + owner +
                        " holds an object; only values (numbers, texts, dates, flags, arrays) "
                        "can be kept in a map document.");
    }
}

void CheckNesting(int depth, const std::filesystem::path& path, const char* what)
{
    // Depth starts at 0 for the outermost node, so 64 still passes and 65 fails. Each recursive
    // reader calls this first, before it goes further down.
    if (depth > kMaxNesting) {
        Fail(path,
             std::string(what) + " nest deeper than " + std::to_string(kMaxNesting) + " levels");
    }
}

Variant ReadValue(pugi::xml_node node, const std::filesystem::path& path, int depth = 0)
{
    CheckNesting(depth, path, "arrays");
    const std::string type = node.attribute("type").value();
    // This stays "" for arrays and for strings stored in hexadecimal; the branches for those types
    // do not use it.
    const char* v = node.attribute("v").value();
    if (type == "Empty") {
        return Variant();
    }
    if (type == "Null") {
        return Variant::Null();
    }
    if (type == "Integer") {
        return Variant(static_cast<std::int16_t>(ParseNumber(v, path)));
    }
    if (type == "Long") {
        return Variant(static_cast<std::int32_t>(ParseNumber(v, path)));
    }
    if (type == "Single") {
        return Variant(static_cast<float>(ParseNumber(v, path)));
    }
    if (type == "Double") {
        return Variant(ParseNumber(v, path));
    }
    if (type == "Date") {
        return Variant(com::Date{ParseNumber(v, path)});
    }
    if (type == "String") {
        return Variant(GetText(node, "v", path));
    }
    if (type == "Boolean") {
        // Stream values spell the flag "True", while attributes written by SetBool use "true"; the
        // two are not interchangeable, as both comparisons are case sensitive.
        return Variant(std::strcmp(v, "True") == 0);
    }
    if (type == "Array") {
        std::vector<Variant> elements;
        for (auto child : node.children("value")) {
            // Children are read in file order, so element positions are kept; an array node
            // without children gives an empty array.
            elements.push_back(ReadValue(child, path, depth + 1));
        }
        return Variant(std::move(elements));
    }
    Fail(path, "unknown value type \"" + type + "\"");
}

// --- display model --------------------------------------------------------------------------

void WriteExtent(pugi::xml_node parent, const char* name, const Extent& extent)
{
    // An empty extent leaves no node, and ReadExtent answers a missing node with a default Extent.
    // Once the node exists, all four corners must be numbers or the read fails.
    if (extent.IsEmpty()) {
        return;
    }
    auto node = parent.append_child(name);
    node.append_attribute("xmin") = FormatNumber(extent.xMin).c_str();
    node.append_attribute("ymin") = FormatNumber(extent.yMin).c_str();
    node.append_attribute("xmax") = FormatNumber(extent.xMax).c_str();
    node.append_attribute("ymax") = FormatNumber(extent.yMax).c_str();
}

Extent ReadExtent(pugi::xml_node parent, const char* name, const std::filesystem::path& path)
{
    auto node = parent.child(name);
    if (!node) {
        return {};
    }
    return {ParseNumber(node.attribute("xmin").value(), path),
            ParseNumber(node.attribute("ymin").value(), path),
            ParseNumber(node.attribute("xmax").value(), path),
            ParseNumber(node.attribute("ymax").value(), path)};
}

void WriteSymbol(pugi::xml_node parent, const char* name, const std::shared_ptr<Symbol>& symbol)
{
    if (!symbol) {
        return;
    }
    // Indexed by the enumerator's value, so the order here must follow SymbolKind. Inserting a
    // kind in the middle of the enumeration would write wrong names into documents.
    static const char* kinds[] = {"marker", "line", "fill", "text"};
    auto node = parent.append_child(name);
    node.append_attribute("kind") = kinds[static_cast<int>(symbol->kind)];
    node.append_attribute("rgb") = symbol->color.Rgb();
    SetBool(node, "dither", symbol->color.useWindowsDithering);
    node.append_attribute("style") = symbol->style;
    node.append_attribute("size") = FormatNumber(symbol->size).c_str();
    node.append_attribute("width") = FormatNumber(symbol->width).c_str();
    node.append_attribute("angle") = FormatNumber(symbol->angle).c_str();
    node.append_attribute("xOffset") = FormatNumber(symbol->xOffset).c_str();
    node.append_attribute("yOffset") = FormatNumber(symbol->yOffset).c_str();
    node.append_attribute("rop2") = symbol->rop2;
    // Font, bold, alignment and text are written for text symbols only, and ReadSymbol fills them
    // under the same condition. Values set on other kinds are not kept.
    if (symbol->kind == SymbolKind::Text) {
        SetText(node, "font", symbol->fontName);
        SetBool(node, "bold", symbol->bold);
        node.append_attribute("verticalAlignment") = symbol->verticalAlignment;
        SetText(node, "text", symbol->text);
    }
    // The outline is a symbol of its own, nested inside this node; the recursion ends at the first
    // null outline. A fill with a line around it gives a fill node holding one outline node.
    WriteSymbol(node, "outline", symbol->outline);
}

std::shared_ptr<Symbol> ReadSymbol(pugi::xml_node parent, const char* name,
                                   const std::filesystem::path& path, int depth = 0)
{
    CheckNesting(depth, path, "symbol outlines");
    auto node = parent.child(name);
    if (!node) {
        return nullptr;
    }
    auto symbol = std::make_shared<Symbol>();
    const std::string kind = node.attribute("kind").value();
    // A kind that is missing or not known becomes a marker rather than an error.
    symbol->kind = kind == "line"   ? SymbolKind::Line
                   : kind == "fill" ? SymbolKind::Fill
                   : kind == "text" ? SymbolKind::Text
                                    : SymbolKind::Marker;
    symbol->color = Color::FromRgb(node.attribute("rgb").as_int());
    symbol->color.useWindowsDithering = GetBool(node, "dither", true);
    symbol->style = node.attribute("style").as_int();
    // These five numbers are required, whereas style falls back to 0 and rop2 to kRopCopyPen when
    // their attributes are absent.
    symbol->size = ParseNumber(node.attribute("size").value(), path);
    symbol->width = ParseNumber(node.attribute("width").value(), path);
    symbol->angle = ParseNumber(node.attribute("angle").value(), path);
    symbol->xOffset = ParseNumber(node.attribute("xOffset").value(), path);
    symbol->yOffset = ParseNumber(node.attribute("yOffset").value(), path);
    symbol->rop2 = node.attribute("rop2").as_int(kRopCopyPen);
    if (symbol->kind == SymbolKind::Text) {
        symbol->fontName = GetText(node, "font", path);
        symbol->bold = GetBool(node, "bold", false);
        symbol->verticalAlignment = node.attribute("verticalAlignment").as_int();
        symbol->text = GetText(node, "text", path);
    }
    symbol->outline = ReadSymbol(node, "outline", path, depth + 1);
    return symbol;
}

void WriteRenderer(pugi::xml_node parent, const std::shared_ptr<Renderer>& renderer)
{
    if (!renderer) {
        return;
    }
    // As with symbols, the order must follow the enumerators of RendererKind, since the value is
    // the index.
    static const char* kinds[] = {"simple", "uniqueValue", "classBreaks"};
    auto node = parent.append_child("renderer");
    node.append_attribute("kind") = kinds[static_cast<int>(renderer->kind)];
    SetText(node, "label", renderer->label);
    SetText(node, "field", renderer->field);
    SetBool(node, "fieldIsText", renderer->fieldIsText);
    SetBool(node, "useDefaultSymbol", renderer->useDefaultSymbol);
    SetText(node, "defaultLabel", renderer->defaultLabel);
    SetText(node, "colorScheme", renderer->colorScheme);
    SetText(node, "legendHeading", renderer->legendHeading);
    node.append_attribute("minimumBreak") = FormatNumber(renderer->minimumBreak).c_str();
    WriteSymbol(node, "symbol", renderer->symbol);
    // Classes and breaks are both written whatever the kind is, so a renderer keeps the lists its
    // present kind may not use. The entries repeat as sibling nodes, and their order in the file
    // is their order in the list.
    for (const auto& entry : renderer->values) {
        auto value = node.append_child("value");
        SetText(value, "value", entry.value);
        SetText(value, "heading", entry.heading);
        SetText(value, "label", entry.label);
        WriteSymbol(value, "symbol", entry.symbol);
    }
    for (const auto& entry : renderer->breaks) {
        auto value = node.append_child("break");
        value.append_attribute("upper") = FormatNumber(entry.upperBreak).c_str();
        SetText(value, "label", entry.label);
        WriteSymbol(value, "symbol", entry.symbol);
    }
}

std::shared_ptr<Renderer> ReadRenderer(pugi::xml_node parent, const std::filesystem::path& path)
{
    auto node = parent.child("renderer");
    if (!node) {
        return nullptr;
    }
    auto renderer = std::make_shared<Renderer>();
    const std::string kind = node.attribute("kind").value();
    renderer->kind = kind == "uniqueValue"   ? RendererKind::UniqueValue
                     : kind == "classBreaks" ? RendererKind::ClassBreaks
                                             : RendererKind::Simple;
    renderer->label = GetText(node, "label", path);
    renderer->field = GetText(node, "field", path);
    renderer->fieldIsText = GetBool(node, "fieldIsText", true);
    renderer->useDefaultSymbol = GetBool(node, "useDefaultSymbol", true);
    renderer->defaultLabel = GetText(node, "defaultLabel", path);
    renderer->colorScheme = GetText(node, "colorScheme", path);
    renderer->legendHeading = GetText(node, "legendHeading", path);
    // Required even for a simple renderer, because WriteRenderer writes it for each kind.
    renderer->minimumBreak = ParseNumber(node.attribute("minimumBreak").value(), path);
    renderer->symbol = ReadSymbol(node, "symbol", path);
    // Looks at direct children only, so the value nodes here do not mix with those of the
    // document's streams. Inside one, "value" is an attribute holding the class's own value.
    for (auto value : node.children("value")) {
        renderer->values.push_back(
            UniqueValueClass{GetText(value, "value", path), GetText(value, "heading", path),
                             GetText(value, "label", path), ReadSymbol(value, "symbol", path)});
    }
    for (auto value : node.children("break")) {
        renderer->breaks.push_back(ClassBreak{ParseNumber(value.attribute("upper").value(), path),
                                              GetText(value, "label", path),
                                              ReadSymbol(value, "symbol", path)});
    }
    return renderer;
}

void WriteSource(pugi::xml_node parent, const char* name, const DataSource& source)
{
    auto node = parent.append_child(name);
    SetText(node, "workspace", source.workspace);
    SetText(node, "dataset", source.dataset);
    SetText(node, "format", source.format);
}

DataSource ReadSource(pugi::xml_node parent, const char* name, const std::filesystem::path& path)
{
    // A missing node is a null handle in pugixml, whose attributes read as "", so the result is a
    // source with three empty texts and not a failure.
    auto node = parent.child(name);
    return {GetText(node, "workspace", path), GetText(node, "dataset", path),
            GetText(node, "format", path)};
}

void WriteElement(pugi::xml_node parent, const GraphicElement& element)
{
    auto node = parent.append_child("element");
    node.append_attribute("kind") = ElementKindName(element.kind).c_str();
    SetText(node, "name", element.name);
    SetText(node, "text", element.text);
    SetText(node, "map", element.mapName);
    WriteExtent(node, "bounds", element.bounds);
    WriteSymbol(node, "symbol", element.symbol);
    for (const MapPoint& point : element.points) {
        auto vertex = node.append_child("point");
        vertex.append_attribute("x") = FormatNumber(point.x).c_str();
        vertex.append_attribute("y") = FormatNumber(point.y).c_str();
    }
    // A ring is stored as the index of its first point, not as a group of points: two rings of
    // four points each are eight point nodes followed by starts 0 and 4.
    for (const std::size_t start : element.ringStarts) {
        node.append_child("ring").append_attribute("start") = std::to_string(start).c_str();
    }
}

std::shared_ptr<GraphicElement> ReadElement(pugi::xml_node node, const std::filesystem::path& path)
{
    auto element = std::make_shared<GraphicElement>();
    element->kind = ElementKindFromName(node.attribute("kind").value());
    element->name = GetText(node, "name", path);
    element->text = GetText(node, "text", path);
    element->mapName = GetText(node, "map", path);
    element->bounds = ReadExtent(node, "bounds", path);
    element->symbol = ReadSymbol(node, "symbol", path);
    // Points have to be read before the rings, because each ring start is checked against the
    // number of points read.
    for (auto vertex : node.children("point")) {
        element->points.push_back({ParseNumber(vertex.attribute("x").value(), path),
                                   ParseNumber(vertex.attribute("y").value(), path)});
    }
    for (auto ring : node.children("ring")) {
        const double start = ParseNumber(ring.attribute("start").value(), path);
        // The range is tested on the double, before the cast to an unsigned index in which a
        // negative start has no meaning. With eight points, starts from 0 to 8 pass.
        if (start < 0 || start > static_cast<double>(element->points.size())) {
            Fail(path, "a ring of a graphic element starts outside its points");
        }
        element->ringStarts.push_back(static_cast<std::size_t>(start));
    }
    return element;
}

void WriteLayer(pugi::xml_node parent, const Layer& layer)
{
    auto node = parent.append_child("layer");
    node.append_attribute("kind") = LayerKindName(layer.Kind()).c_str();
    SetText(node, "name", layer.Name());
    SetBool(node, "visible", layer.Visible());
    SetBool(node, "selectable", layer.Selectable());
    SetBool(node, "valid", layer.Valid());
    SetText(node, "displayField", layer.DisplayField());
    SetText(node, "definitionQuery", layer.DefinitionQuery());
    WriteSource(node, "dataSource", layer.Source());
    WriteExtent(node, "areaOfInterest", layer.AreaOfInterest());
    if (!layer.Selection().empty()) {
        std::string ids;
        // The ids are joined with single blanks, so 3, 17 and 42 give "3 17 42"; the test for an
        // empty string keeps a blank from the front. A layer without a selection gets no node.
        for (std::int64_t id : layer.Selection()) {
            ids += (ids.empty() ? "" : " ") + std::to_string(id);
        }
        node.append_child("selection").append_attribute("ids") = ids.c_str();
    }
    WriteRenderer(node, layer.GetRenderer());
    for (const LayerJoin& join : layer.Joins()) {
        auto joinNode = node.append_child("join");
        SetText(joinNode, "fromField", join.fromField);
        SetText(joinNode, "toField", join.toField);
        SetBool(joinNode, "leftOuter", join.leftOuter);
        WriteSource(joinNode, "table", join.table);
    }
    // Members of a group become layer nodes directly inside this one, which is why ReadLayer asks
    // for the children named "layer" of its own node.
    for (const auto& member : layer.Members()) {
        WriteLayer(node, *member);
    }
}

std::shared_ptr<Layer> ReadLayer(pugi::xml_node node, const std::filesystem::path& path,
                                 int depth = 0)
{
    CheckNesting(depth, path, "group layers");
    auto layer =
        std::make_shared<Layer>(LayerKindFromName(node.attribute("kind").value()),
                                GetText(node, "name", path), ReadSource(node, "dataSource", path));
    // The defaults for absent flags are all true, so a layer node without them is visible,
    // selectable and valid.
    layer->SetVisible(GetBool(node, "visible", true));
    layer->SetSelectable(GetBool(node, "selectable", true));
    layer->SetValid(GetBool(node, "valid", true));
    layer->SetDisplayField(GetText(node, "displayField", path));
    layer->SetDefinitionQuery(GetText(node, "definitionQuery", path));
    layer->SetAreaOfInterest(ReadExtent(node, "areaOfInterest", path));
    if (auto selection = node.child("selection")) {
        std::vector<std::int64_t> ids;
        std::istringstream in(selection.attribute("ids").value());
        for (std::int64_t id; in >> id;) {
            ids.push_back(id);
        }
        // The loop ends at the first text that is not an id. Having reached the end of the stream
        // means the list was used up; in "3 17 x" reading stops at the x with text left, and the
        // document is refused.
        if (!in.eof()) {
            Fail(path, "the selection of layer \"" + layer->Name() + "\" is not a list of ids");
        }
        layer->SetSelection(std::move(ids));
    }
    layer->SetRenderer(ReadRenderer(node, path));
    for (auto joinNode : node.children("join")) {
        layer->AddJoin(
            LayerJoin{ReadSource(joinNode, "table", path), GetText(joinNode, "fromField", path),
                      GetText(joinNode, "toField", path), GetBool(joinNode, "leftOuter", true)});
    }
    // Members are added in file order, unlike a map's own layers, which Read adds in reverse. Only
    // this recursion raises the depth.
    for (auto member : node.children("layer")) {
        layer->Add(ReadLayer(member, path, depth + 1));
    }
    return layer;
}

// Writes the text beside the target and puts it in place of the target once it is on the disk
// whole: a reader never sees half a document, and a failure leaves the old one. Inside a run the
// replacement waits for the run's end.
void WriteAtomically(const std::filesystem::path& path, const std::string& content)
{
    // A bare file name such as "a.qmd" has no parent path, and "." stands for the current folder.
    // The check with an error code does not throw, so an unreachable folder gives the same message
    // as a missing one.
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        Fail(path, "the folder \"" + folder.string() + "\" does not exist");
    }
    // The document names the data of its layers: a run puts it in place after them.
    sys::SiblingFile file(path, "Map document \"" + path.string() + "\":", sys::OutputRole::Naming);
    {
        // Binary mode keeps each line feed one byte on Windows too; otherwise the size on disk
        // would differ from content.size() and the check in Commit would refuse a good file.
        std::ofstream out(file.Path(), std::ios::binary | std::ios::trunc);
        if (!out) {
            Fail(path, "cannot write the temporary file \"" + file.Path().string() +
                           "\": " + std::strerror(errno));
        }
        out << content;
        // Closing flushes the buffered text, so a full disk can show up only now. The stream is
        // tested after it, because its destructor would drop such an error silently.
        out.close();
        if (!out) {
            Fail(path, "writing failed: " + std::string(std::strerror(errno)));
        }
    }
    file.Commit([&](const std::filesystem::path& written) {
        std::error_code sizeError;
        // On failure this overload of file_size returns the largest uintmax_t, which does not
        // match the content's size, so an unreadable file is reported as incomplete as well.
        if (std::filesystem::file_size(written, sizeError) != content.size()) {
            Fail(path, "the written file is incomplete");
        }
    });
}

} // namespace

void QmdFile::Write(const MapDocument& document, const std::filesystem::path& path)
{
    // Lower case makes ".QMD" as good as ".qmd". The check comes first, so a wrong name costs no
    // work and touches no file.
    const std::string extension = Lower(path.extension().string());
    if (extension != ".qmd" && extension != ".qmt") {
        Fail(path, "a map document's name ends in \".qmd\" (or \".qmt\" for a template)");
    }
    // The argument is evaluated first: the whole text exists before the writer starts, and an
    // error while building it leaves the target as it was.
    WriteAtomically(path, Text(document, document.Streams()));
}

// The streams are a parameter rather than taken from the document, so a caller can get the text
// with a different set; Write passes the document's own.
std::string QmdFile::Text(const MapDocument& document,
                          const std::map<std::string, std::vector<Variant>>& streams)
{
    pugi::xml_document xml;
    auto root = xml.append_child(kRootName);
    root.append_attribute("version") = kFormatVersion;
    root.append_attribute("activeView") =
        document.ActiveView() == ViewKind::PageLayout ? "pageLayout" : "map";
    // The focus map is stored by position, since the file gives maps no other key. If none
    // matches, 0 names the first map.
    int focus = 0;
    for (int i = 0; i < document.MapCount(); ++i) {
        if (document.GetMap(i) == document.FocusMap()) {
            focus = i;
        }
    }
    root.append_attribute("focusMap") = focus;
    auto maps = root.append_child("maps");
    for (const auto& map : document.Maps()) {
        auto node = maps.append_child("map");
        SetText(node, "name", map->Name());
        SetText(node, "spatialReference", map->SpatialReferenceWkt());
        WriteExtent(node, "extent", map->GetExtent());
        auto layers = node.append_child("layers");
        for (const auto& layer : map->Layers()) {
            WriteLayer(layers, *layer);
        }
        auto tables = node.append_child("tables");
        for (const auto& table : map->Tables()) {
            auto tableNode = tables.append_child("table");
            SetText(tableNode, "name", table->Name());
            SetBool(tableNode, "valid", table->Valid());
            WriteSource(tableNode, "dataSource", table->Source());
        }
        auto graphics = node.append_child("graphics");
        for (const auto& element : map->Graphics().Elements()) {
            WriteElement(graphics, *element);
        }
    }
    auto layout = root.append_child("pageLayout");
    for (const auto& element : document.Layout().Graphics().Elements()) {
        WriteElement(layout, *element);
    }
    auto streamsNode = root.append_child("streams");
    // std::map iterates in key order, so the streams come out sorted by id and the same contents
    // give the same text.
    for (const auto& [id, values] : streams) {
        auto stream = streamsNode.append_child("stream");
        SetText(stream, "id", id);
        for (const Variant& value : values) {
            WriteValue(stream, value, id);
        }
    }
    std::ostringstream out;
    xml.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

std::shared_ptr<MapDocument> QmdFile::Read(const std::filesystem::path& path)
{
    // Existence and place are both asked of sys and not of the path itself, since a document
    // written inside a run does not stand at its path until the run ends.
    if (!sys::OutputExists(path)) {
        Fail(path, "the file does not exist");
    }
    pugi::xml_document xml;
    const auto result = xml.load_file(sys::OutputLocation(path).c_str());
    if (!result) {
        Fail(path, std::string("not a readable XML file (") + result.description() + " at offset " +
                       std::to_string(result.offset) + ")");
    }
    auto root = xml.child(kRootName);
    if (!root) {
        Fail(path, "not a map document (no <" + std::string(kRootName) + "> element)");
    }
    // A missing version reads as 0, which is refused like a foreign one. The message quotes the
    // attribute as text, so it shows what the file really says.
    if (root.attribute("version").as_int() != kFormatVersion) {
        Fail(path, "format version " + std::string(root.attribute("version").value()) +
                       " is not one this program reads");
    }
    auto document = std::make_shared<MapDocument>();
    // The page is cleared so that it ends up with the file's elements and not also with ones a new
    // document may start with.
    document->Layout().Graphics().DeleteAllElements();
    std::vector<std::shared_ptr<Map>> maps;
    for (auto node : root.child("maps").children("map")) {
        auto map = std::make_shared<Map>(GetText(node, "name", path));
        map->SetSpatialReference(GetText(node, "spatialReference", path));
        map->SetExtent(ReadExtent(node, "extent", path));
        // Layers are collected first because they must be added in the opposite order to the one
        // they are read in.
        std::vector<std::shared_ptr<Layer>> layers;
        for (auto layerNode : node.child("layers").children("layer")) {
            layers.push_back(ReadLayer(layerNode, path));
        }
        // AddLayer puts a layer on top: add from the bottom up to keep the stored order.
        for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
            map->AddLayer(*it);
        }
        for (auto tableNode : node.child("tables").children("table")) {
            auto table = std::make_shared<StandaloneTable>(
                GetText(tableNode, "name", path), ReadSource(tableNode, "dataSource", path));
            table->SetValid(GetBool(tableNode, "valid", true));
            map->AddTable(table);
        }
        for (auto elementNode : node.child("graphics").children("element")) {
            map->Graphics().AddElement(ReadElement(elementNode, path));
        }
        maps.push_back(map);
    }
    // Tested before ReplaceMaps, so the document is not given an empty list; a missing maps node
    // ends here too.
    if (maps.empty()) {
        Fail(path, "the document holds no map");
    }
    // An absent focusMap reads as 0, the first map. The page elements follow afterwards; their map
    // names are taken as stored.
    document->ReplaceMaps(std::move(maps), root.attribute("focusMap").as_int());
    for (auto elementNode : root.child("pageLayout").children("element")) {
        document->Layout().Graphics().AddElement(ReadElement(elementNode, path));
    }
    // Only "pageLayout" changes the view; another text or none leaves the one a new document has.
    if (std::strcmp(root.attribute("activeView").value(), "pageLayout") == 0) {
        document->SetActiveView(ViewKind::PageLayout);
    }
    for (auto stream : root.child("streams").children("stream")) {
        std::vector<Variant> values;
        for (auto value : stream.children("value")) {
            values.push_back(ReadValue(value, path));
        }
        // A stream without values is still set, with an empty list, so its id survives the round
        // trip.
        document->SetStream(GetText(stream, "id", path), std::move(values));
    }
    return document;
}

} // namespace platform::host
