#include "exchange/frmShuttlewayR.h"

#include "exchange/Shuttleway9Context.h"
#include "exchange/modConst.h"
#include "framework/ProgWorkMgr.h"
#include "platform/com/Error.h"
#include "platform/host/Application.h"
#include "platform/ui/MsgBox.h"
#include "platform/xml/XmlDocument.h"

namespace exchange
{

namespace xml = platform::xml;

namespace
{

std::string TagOf(const xml::XmlNode& node) { return node.GetAttribute("TagName").value_or(""); }

std::vector<xml::XmlNode> ElementChildren(const xml::XmlNode& parent)
{
    std::vector<xml::XmlNode> children;
    if (parent)
        for (const auto& child : parent.ChildNodes())
            if (child.NodeType() == xml::XmlNodeType::Element)
                children.push_back(child);
    return children;
}

// The function of that TagName among the QvFunction children, compared in code.
xml::XmlNode FunctionIn(const xml::XmlNode& functions, std::string_view name)
{
    for (const auto& child : ElementChildren(functions))
        if (child.NodeName() == "QvFunction" && TagOf(child) == name)
            return child;
    return {};
}

std::string ChildText(const xml::XmlNode& parent, std::string_view name)
{
    const auto child = modConst::ChildNamed(parent, name, true);
    return child ? child.Text() : std::string();
}

void SetChildText(const xml::XmlNode& parent, std::string_view name, const std::string& text)
{
    if (auto child = modConst::ChildNamed(parent, name, true))
        child.SetText(text);
}

} // namespace

frmShuttlewayR::frmShuttlewayR() : platform::ui::Form("frmShuttlewayR")
{
    SetCaption("Select Shuttleway Configuration");
    SetSize(4650, 1800);
    SetTopMost(true);
    cmdOK.SetCaption("OK");
    cmdOK.SetDefault(true);
    cmdHelp.SetCaption("Help");
    cmdCancel.SetCaption("Cancel");
    cmdCancel.SetCancel(true);
    cboQvDatasets.Click = [this] {
        const int index = cboQvDatasets.ListIndex();
        if (index < 0)
            return;
        const auto tip = m_tips.find(std::to_string(cboQvDatasets.ItemData(index)));
        if (tip != m_tips.end() && !tip->second.empty())
            cboQvDatasets.SetToolTipText(tip->second);
    };
    cmdOK.Click = [this] {
        if (UpdateXMLNode())
            Unload();
    };
    cmdHelp.Click = [] {
        const auto app = platform::host::Application::Running();
        modConst::ShowDialogHelp(app ? app->hWnd() : 0,
                                 Shuttleway9Context::Instance().m_pProgWorkMgr.get(),
                                 "Select GeoDataset");
    };
    cmdCancel.Click = [this] { Unload(); };
}

bool frmShuttlewayR::init(const std::string& sFunctionName)
{
    try {
        m_tips.clear();
        m_datasetNodes.clear();
        m_haveDatasets = false;
        m_currentNode = {};
        auto function = modConst::FunctionNode(sFunctionName);
        std::string active;
        if (function) {
            m_currentNode = modConst::ChildNamed(function, "CurrentQvDataSet", true);
            if (!m_currentNode) {
                auto document = Shuttleway9Context::Instance().m_pProgWorkMgr->MasterDocument();
                m_currentNode = function.AppendChild(document->CreateElement("CurrentQvDataSet"));
            } else {
                active = m_currentNode.Text();
            }
        }
        if (const auto datasets = modConst::ChildNamed(function, "QvDatasets")) {
            cboQvDatasets.Clear();
            m_haveDatasets = true;
            m_datasetNodes = ElementChildren(datasets);
            for (std::size_t i = 0; i < m_datasetNodes.size(); ++i) {
                const std::string tag = TagOf(m_datasetNodes[i]);
                if (modConst::Trim(tag).empty())
                    continue;
                cboQvDatasets.AddItem(tag);
                cboQvDatasets.SetItemData(cboQvDatasets.ListCount() - 1, static_cast<int>(i));
                m_tips[std::to_string(i)] =
                    tag + ", " + m_datasetNodes[i].GetAttribute("Name").value_or("");
            }
        }
        if (!modConst::Trim(active).empty()) {
            int found = cboQvDatasets.ListCount() > 0 ? 0 : -1;
            for (int i = 0; i < cboQvDatasets.ListCount(); ++i)
                if (modConst::UCase(cboQvDatasets.List(i)) == modConst::UCase(active)) {
                    found = i;
                    break;
                }
            if (found >= 0)
                cboQvDatasets.SetListIndex(found);
            Label1.SetCaption("Current Active Configuration: " + active);
        } else {
            Label1.SetCaption("");
            if (cboQvDatasets.ListCount() > 0)
                cboQvDatasets.SetListIndex(0);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool frmShuttlewayR::UpdateXMLNode()
{
    m_step = 0;
    try {
        if (!m_haveDatasets)
            return true;
        const int index = cboQvDatasets.ListIndex();
        m_step = 1;
        if (index < 0)
            return true;
        const auto position = static_cast<std::size_t>(cboQvDatasets.ItemData(index));
        if (position >= m_datasetNodes.size())
            return true;
        const auto setUp = m_datasetNodes[position];
        const std::string tag = TagOf(setUp);
        const int answer = modConst::Message("Do you really want to switch to the " + tag +
                                                 " configuration" + modConst::kCrLf +
                                                 "and update the current configuration nodes "
                                                 "accordingly?",
                                             platform::ui::kYesNoCancel, Caption());
        if (answer != platform::ui::kYes)
            return true;
        auto& context = Shuttleway9Context::Instance();
        std::string config = context.m_sConfigName;
        auto functions = context.m_pProgWorkMgr->GetProgramParamNode(config, "QvFunctions", "");
        m_step = 5;
        const auto replacements = ElementChildren(setUp);
        m_step = 6;
        if (replacements.empty())
            return true;
        // Every function of the set-up must have its counterpart before any is replaced, so
        // that a switch is done whole or not at all.
        for (const auto& replacement : replacements)
            if (!FunctionIn(functions, TagOf(replacement)))
                throw platform::Error(91, "Shuttleway9",
                                      "The function " + TagOf(replacement) + " of the set-up " +
                                          tag + " is not in the configuration.");
        if (m_currentNode)
            m_currentNode.SetText(cboQvDatasets.List(index));
        for (const auto& replacement : replacements) {
            auto existing = FunctionIn(functions, TagOf(replacement));
            functions.RemoveChild(existing);
            functions.AppendChild(replacement.CloneNode(true));
        }
        m_step = 7;
        const auto exportFunction = FunctionIn(functions, "FCExport");
        if (!exportFunction)
            return true;
        const std::string from = ChildText(exportFunction, "FromWorkspace");
        const std::string to = ChildText(exportFunction, "ToWorkspace");
        if (!to.empty())
            SetChildText(FunctionIn(functions, "UniqueIDXRef"), "Workspace", to);
        if (from.empty() || to.empty())
            return true;
        const auto importFunction = FunctionIn(functions, "FCImport");
        if (!importFunction)
            return true;
        SetChildText(importFunction, "FromWorkspace", to);
        SetChildText(importFunction, "ToWorkspace", from);
        return true;
    } catch (...) {
        modConst::Message("UpdateXMLNode: " + modConst::ErrorText(std::current_exception()) +
                          " lnumber=" + std::to_string(m_step));
        return false;
    }
}

} // namespace exchange
