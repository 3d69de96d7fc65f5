/*
 * Walks a section path from the root element down, making the elements it lacks, and copies a
 * named element into a document of its own. Lookup by name, node creation and saving come from the
 * shared base class; this code decides where each step of a path is looked for. Standard
 * exceptions end here, so a caller learns of a failure from an empty node, a shorter result or a
 * false flag.
 */
#include "framework/QvXmlMgr.h"

#include "framework/common/dCollection.h"
#include "framework/common/modStringHandler.h"
#include "platform/ui/MsgBox.h"

#include <vector>

namespace framework
{

namespace
{

using platform::xml::XmlDocument;
using platform::xml::XmlNode;
using platform::xml::XmlNodeType;

// Looks at direct children only and compares the exact name; of several equal names the first
// wins, and an empty node means there is none.
XmlNode FirstChildElement(const XmlNode& parent, std::string_view name)
{
    for (const XmlNode& child : parent.ChildNodes())
        if (child.NodeType() == XmlNodeType::Element && child.NodeName() == name)
            return child;
    return {};
}

} // namespace

XmlNode QvXmlMgr::GetSectionNode(std::string_view SectionPath, const XmlDocumentPtr& oDomIn) const
{
    const XmlDocumentPtr& document = DocOr(oDomIn);
    XmlNode node;
    try {
        std::vector<std::string> names;
        common::modStringHandler::SplitToArray(SectionPath, "/", names);
        const XmlNode root = document->DocumentElement();
        std::string pathSoFar;
        // The walk compares names in code, so no name is ever read as path syntax.
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string& name = names[i];
            XmlNode found;
            XmlNode parent = i == 0 ? root : node;
            // Only the first step may name the root itself. Under a root R, the paths "R/A" and
            // "A" both end at R/A.
            if (i == 0 && root && root.NodeName() == name)
                found = root;
            else if (parent)
                // A path that does not start at the root element names a section kept directly
                // under it: found again there, so repeated calls make it once.
                found = FirstChildElement(parent, name);
            if (!found) {
                common::dCollection attributes;
                attributes.Add(platform::com::Variant(name), "TagName");
                attributes.Add(platform::com::Variant(name), "Name");
                attributes.Add(platform::com::Variant(name), "Alias");
                try {
                    // A document without a root element leaves no parent for the first step; found
                    // then stays empty and the message below is shown.
                    if (parent)
                        found = AddChildNode(document, parent, {}, name, true, 1, &attributes);
                } catch (const std::exception&) {
                    found = {};
                }
                if (!found) {
                    platform::ui::MsgBox("From GetSectionNode: " + pathSoFar + "/" + name +
                                             " cannot be created.",
                                         platform::ui::kOkOnly, "Corelane");
                    return {};
                }
            }
            node = found;
            pathSoFar = pathSoFar.empty() ? name : pathSoFar + "/" + name;
        }
    } catch (const std::exception&) {
        // the node reached so far is the result
    }
    return node;
}

bool QvXmlMgr::SaveNode2File(std::string_view FileName, std::string_view XMLNodeName) const
{
    try {
        const XmlNode node = GetNodeByName(XMLNodeName);
        if (node) {
            auto document = XmlDocument::Create();
            // The deep import makes a copy, so the element keeps its place in the held document.
            document->AppendChild(document->ImportNode(node, true));
            Save(FileName, document);
        }
        // Also reached when no element has the name: nothing is written then.
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace framework
