#include "exchange/TrnLayer.h"

#include "exchange/LayerData.h"
#include "exchange/modConst.h"
#include "framework/QvFields.h"
#include "framework/TrnField.h"
#include "framework/TrnFields.h"
#include "framework/common/dCollection.h"
#include "framework/common/modStringHandler.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Layer.h"

namespace exchange
{

namespace gdb = platform::gdb;

TrnLayer::TrnLayer()
    : Fields(std::make_shared<framework::TrnFields>()),
      ExcludedFields(std::make_shared<framework::QvFields>()),
      RemovedFields(std::make_shared<framework::QvFields>())
{
}

const std::string& TrnLayer::TagName()
{
    if (m_tagName.empty())
        m_tagName = FromLayer + "-" + ToLayer;
    return m_tagName;
}

const std::string& TrnLayer::Name()
{
    if (m_name.empty())
        m_name = FromLayer + "-" + ToLayer;
    return m_name;
}

const std::string& TrnLayer::FromWorkspace()
{
    if (pFromWorkspace)
        m_fromWorkspace = pFromWorkspace->PathName();
    return m_fromWorkspace;
}

const std::string& TrnLayer::ToWorkspace()
{
    if (pToWorkspace)
        m_toWorkspace = pToWorkspace->PathName();
    return m_toWorkspace;
}

void TrnLayer::SetpFromLayer(std::shared_ptr<platform::host::Layer> layer)
{
    m_fromLayer = std::move(layer);
    if (m_fromLayer)
        if (auto featureClass = FeatureClassOf(*m_fromLayer))
            pFromTable = featureClass;
}

void TrnLayer::SetpToLayer(std::shared_ptr<platform::host::Layer> layer)
{
    m_toLayer = std::move(layer);
    if (m_toLayer)
        if (auto featureClass = FeatureClassOf(*m_toLayer))
            pToTable = featureClass;
}

std::string TrnLayer::Where() const { return modConst::Trim(m_where); }

void TrnLayer::SetOperationType(std::int32_t value)
{
    m_operationType = static_cast<std::int16_t>(value < 0 ? 0 : value);
}

void TrnLayer::SetHasHeader(std::int32_t value)
{
    m_hasHeader = static_cast<std::int16_t>(value < 0 ? 0 : value);
}

void TrnLayer::UpdateFieldIndex()
{
    if (pFromTable && pToTable && Fields)
        Fields->UpdateIndex(pFromTable.get(), pToTable.get());
}

void TrnLayer::SetKeyFieldIndex(const gdb::Table* pTbFrom, const gdb::Table* pTbTo)
{
    if (!KeyField || !pTbFrom || !pTbTo || modConst::Trim(KeyField->FromField).empty() ||
        modConst::Trim(KeyField->ToField).empty())
        return;
    KeyField->lFromField = pTbFrom->FindField(KeyField->FromField);
    KeyField->lToField = pTbTo->FindField(KeyField->ToField);
    const std::string from = modConst::UCase(KeyField->FromField);
    if (KeyField->lToField < 0 && (from == "OIDORG" || from == "OBJECTIDORG") && pTbTo->HasOID()) {
        KeyField->ToField = pTbTo->OIDFieldName();
        KeyField->lToField = pTbTo->FindField(KeyField->ToField);
    }
    const auto quoteOf = [](const gdb::Table& table, int index) {
        return table.GetFields()[index].type == gdb::FieldType::String ? std::string("'")
                                                                       : std::string();
    };
    if (KeyField->lFromField >= 0) {
        KeyField->qtF = quoteOf(*pTbFrom, KeyField->lFromField);
        if (KeyField->lToField >= 0)
            KeyField->qtT = quoteOf(*pTbTo, KeyField->lToField);
    }
}

std::shared_ptr<TrnLayer> TrnLayer::Clone()
{
    auto clone = std::make_shared<TrnLayer>();
    clone->FromLayer = FromLayer;
    clone->ToLayer = ToLayer;
    clone->DatasetName = DatasetName;
    clone->SetFromWorkspace(FromWorkspace());
    clone->SetToWorkspace(ToWorkspace());
    clone->SetWhere(Where());
    clone->SetName(Name());
    clone->SetTagName(TagName());
    clone->AdditionalParams = AdditionalParams;
    clone->KeyField = KeyField;
    clone->CopyShape = CopyShape;
    clone->m_operationType = m_operationType;
    clone->m_hasHeader = m_hasHeader;
    clone->pFromTable = pFromTable;
    clone->pToTable = pToTable;
    clone->Fields = Fields;
    clone->pFromWorkspace = pFromWorkspace;
    clone->pToWorkspace = pToWorkspace;
    clone->ExcludedFields = ExcludedFields;
    clone->RemovedFields = RemovedFields;
    return clone;
}

std::shared_ptr<framework::common::dCollection>
TrnLayer::GetAdditionalParams(std::string sParams, std::string ParameterSep,
                              std::string KeyValueSepIn, bool bRecalculate)
{
    if (m_params && !bRecalculate)
        return m_params;
    m_params = std::make_shared<framework::common::dCollection>();
    if (sParams.empty())
        sParams = AdditionalParams;
    if (modConst::Trim(sParams).empty())
        return m_params;
    if (ParameterSep.empty())
        ParameterSep = ";";
    if (KeyValueSepIn.empty())
        KeyValueSepIn = "=";
    try {
        std::vector<std::string> pieces;
        framework::common::modStringHandler::SplitToArray(sParams, ParameterSep, pieces);
        for (const auto& piece : pieces) {
            try {
                if (modConst::Trim(piece).empty())
                    continue;
                std::vector<std::string> parts;
                framework::common::modStringHandler::SplitToArray(piece, KeyValueSepIn, parts);
                if (parts.size() == 2)
                    m_params->Add(platform::com::Variant(parts[1]), parts[0]);
            } catch (const std::exception&) {
                // a piece that cannot be read adds nothing
            }
        }
    } catch (const std::exception&) {
        // a text that cannot be split gives what was read so far
    }
    return m_params;
}

std::string TrnLayer::toString(std::string_view LeadingSpaces)
{
    const std::string lead(LeadingSpaces);
    std::string text;
    const auto line = [&](std::string_view key, const std::string& value) {
        text += lead + std::string(key) + "=" + value + modConst::kCrLf;
    };
    line("TagName", TagName());
    line("Name", Name());
    line("Where", m_where);
    line("FromLayer", FromLayer);
    line("ToLayer", ToLayer);
    try {
        line("FromWorkspace", FromWorkspace());
    } catch (const std::exception&) {
    }
    try {
        line("ToWorkspace", ToWorkspace());
    } catch (const std::exception&) {
    }
    line("DatasetName", DatasetName);
    line("AdditionalParams", AdditionalParams);
    line("CopyShape", CopyShape ? "True" : "False");
    line("OperationType", std::to_string(m_operationType));
    if (Fields && Fields->Count() > 0) {
        int i = 0;
        for (const auto& field : *Fields) {
            if (!field)
                continue;
            ++i;
            text += std::string(modConst::kCrLf) + "  Field" + std::to_string(i) + "=" +
                    field->TagName() + modConst::kCrLf + field->toString(lead + "  ");
        }
    }
    text += std::string(modConst::kCrLf) + "ExcludedFields:" + modConst::kCrLf +
            (ExcludedFields ? ExcludedFields->toString() : std::string());
    text += std::string(modConst::kCrLf) + "RemovedFields:" + modConst::kCrLf +
            (RemovedFields ? RemovedFields->toString() : std::string());
    return text;
}

// ---- TrnLayers ---------------------------------------------------------------------------

bool TrnLayers::Add(Pointer oTrnLayer, std::string_view sKey)
{
    const std::string key = modConst::UCase(sKey);
    if (!key.empty())
        for (const auto& existing : m_keys)
            if (existing == key)
                return false;
    m_items.push_back(std::move(oTrnLayer));
    m_keys.push_back(key);
    return true;
}

TrnLayers::Pointer TrnLayers::Item(std::string_view key) const
{
    const std::string wanted = modConst::UCase(key);
    for (std::size_t i = 0; i < m_keys.size(); ++i)
        if (!wanted.empty() && m_keys[i] == wanted)
            return m_items[i];
    return nullptr;
}

TrnLayers::Pointer TrnLayers::Item(std::int32_t position) const
{
    if (position < 1 || position > Count())
        return nullptr;
    return m_items[static_cast<std::size_t>(position - 1)];
}

void TrnLayers::Remove(std::string_view key)
{
    const std::string wanted = modConst::UCase(key);
    for (std::size_t i = 0; i < m_keys.size(); ++i)
        if (!wanted.empty() && m_keys[i] == wanted) {
            m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(i));
            m_keys.erase(m_keys.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

void TrnLayers::Remove(std::int32_t position)
{
    if (position < 1 || position > Count())
        return;
    m_items.erase(m_items.begin() + position - 1);
    m_keys.erase(m_keys.begin() + position - 1);
}

std::string TrnLayers::toString(std::string_view LeadingSpaces) const
{
    if (m_items.empty())
        return {};
    std::string text = std::string(LeadingSpaces) + modConst::kCrLf;
    bool first = true;
    for (const auto& layer : m_items) {
        if (!first)
            text += modConst::kCrLf;
        first = false;
        text += layer->toString(LeadingSpaces);
    }
    return text;
}

} // namespace exchange
