#include "basin/params/operations/QRFLFSlopeOP.h"

#include "basin/common/ErrorParts.h"
#include "basin/params/ExtractParams.h"
#include "basin/params/SupportingData.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/dCollection.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"

#include <algorithm>
#include <memory>
#include <string>

namespace basin::params
{

namespace
{

using platform::com::Variant;

// A stop with the operation's own text and step number; the error line that follows carries no
// description.
struct Stop {
    std::string text;
    int step;
};

// A stop whose reason GetLFLine has already put into the message text.
struct Traced {
};

// A fraction of the path length from the definition: the default unless the text is a number
// from 0 to 1.
double Fraction(const std::string& text, double fallback)
{
    const auto value = NumberOf(Trim(text));
    if (!value || *value < 0.0 || *value > 1.0)
        return fallback;
    return *value;
}

// The map layer of a required raster definition, checked in the order and with the texts of the
// operation's messages.
std::shared_ptr<platform::host::Layer> RequiredLayer(const framework::QvLayers& layers,
                                                     const std::string& tag, int missingStep)
{
    const auto definition = layers.GetQvLayerByTagName(tag);
    if (!definition)
        throw Stop{"QRFLFSlopeOP.evaluate: QvLayer, " + tag + " is not provided. lNumber=",
                   missingStep};
    const auto layer = definition->pLayer();
    if (!layer)
        throw Stop{"QRFLFSlopeOP.evaluate: pLayer, " + tag + " is not provided. lNumber=", 4};
    if (!layer->Valid())
        throw Stop{"QRFLFSlopeOP.evaluate: pLayer, " + tag + " is not valid. lNumber=", 6};
    return layer;
}

std::optional<platform::raster::RasterDataset> RasterOf(const platform::host::Layer& layer,
                                                        const std::string& tag)
{
    auto raster = RasterOfLayer(layer);
    if (!raster)
        throw platform::Error(platform::errors::kNotFound, "QRFLFSlopeOP",
                              "The layer " + tag + " is not a raster layer that can be opened");
    return raster;
}

// The feature class of an optional output definition: none without the definition; a
// definition whose layer is missing or is no feature layer is an error.
std::shared_ptr<platform::gdb::FeatureClass> OutputClass(const framework::QvLayers& layers,
                                                         const std::string& tag)
{
    const auto definition = layers.GetQvLayerByTagName(tag);
    if (!definition)
        return nullptr;
    const auto layer = definition->pLayer();
    auto featureClass = layer ? FeatureClassOfLayer(*layer) : nullptr;
    if (!featureClass)
        throw platform::Error(platform::errors::kNotFound, "QRFLFSlopeOP",
                              "The layer " + tag + " is not resolved to a feature layer");
    return featureClass;
}

} // namespace

std::int16_t QRFLFSlopeOP::Evaluate(framework::QvField& pQvField,
                                    const platform::raster::RasterDataset*,
                                    const platform::raster::RasterDataset*,
                                    platform::geometry::Geometry&,
                                    framework::common::dCollection& dSupportingData)
{
    std::string msg = dSupportingData.GetValueString("MSG");
    const std::string tag = pQvField.TagName();
    try {
        const auto manager = ObjectOf<framework::QvProgWorkMgr>(dSupportingData, "PROGMGR");
        const auto local = FeatureOf(dSupportingData, "LOCALFEATURE");
        auto engine = ObjectOf<ExtractParams>(dSupportingData, "EXTRACTPARAMS");
        if (!engine)
            engine = std::make_shared<ExtractParams>();
        const std::int16_t debug = manager ? manager->iProgDebug() : std::int16_t(0);

        if (!local)
            throw Stop{"QRFLFSlopeOP.evaluate: Local Feature is nothing. lNumber=", 0};
        const platform::geometry::Geometry polygon = local->Shape();
        if (polygon.IsEmpty())
            throw Stop{"QRFLFSlopeOP.evaluate: Local Feature is has empty shape. lNumber=", 2};

        const auto params = pQvField.GetAdditionalParams(nullptr, ";", "=", false);
        const std::string point85 = params->GetValueString("Point85");
        const std::string point10 = params->GetValueString("Point10");
        const double r85 = Fraction(point85, 0.85);
        const double r10 = Fraction(point10, 0.1);
        if (debug != 0)
            Diagnose(*manager,
                     "Set dParams = pQvField.GetAdditionalParams\r\n"
                     "dParams.GetValueString(\"Point85\")=" +
                         point85 + "\r\ndParams.GetValueString(\"Point10\")=" + point10 +
                         "\r\nr85=" + NumberText(r85) + ", r10=" + NumberText(r10),
                     "QRFLFSlopeOp_IWshParamOp.Evaluate");

        const auto layers = pQvField.QvLayers();
        if (!layers || layers->Count() == 0)
            throw Stop{"QRFLFSlopeOP.evaluate: QvLayers not provided. lNumber=", 1};
        const auto demLayer = RequiredLayer(*layers, "RawDEM", 1);
        const auto flowLayer = RequiredLayer(*layers, "FlowDirGrid", 6);
        const auto dem = RasterOf(*demLayer, "RawDEM");
        const auto directions = RasterOf(*flowLayer, "FlowDirGrid");

        const std::size_t before = msg.size();
        const platform::geometry::Geometry path =
            engine->GetLFLine(*directions, manager.get(), polygon, msg);
        if (path.IsEmpty()) {
            // A watershed without a path has no slope: a 0 would read as a flat one. A trace
            // that found none says nothing of its own, so the stop says it.
            if (msg.size() == before)
                throw Stop{"QRFLFSlopeOP.evaluate: No longest flow path was found. lNumber=", 7};
            if (manager)
                Diagnose(*manager, "From Calling QRFLFSlopOp.Evaluate: " + msg);
            throw Traced{};
        }
        if (debug != 0 && manager)
            if (const auto map = manager->pMap(); map && manager->pUtils())
                manager->pUtils()->AddGraphicLine(&path, *map, 2, nullptr, 0, "line", false, 0,
                                                  false);

        double unit2FT = 0, zScale = 0;
        // A DEM whose XY unit is no length (a geographic one) has no feet per map unit: its
        // slope is not in feet per mile, and the run says so.
        std::string unitMessage;
        if (!ExtractParams::GetDatasetLinearUnitConv(*dem, "FT", unit2FT, &zScale, &unitMessage))
            unitMessage = Trim(unitMessage);
        else
            unitMessage.clear();

        const auto lineClass = OutputClass(*layers, "LongestFlowPath3D");
        const auto pointClass = OutputClass(*layers, "Slp1085Point");

        double dSlp1085 = 0;
        const platform::geometry::Geometry line3D =
            engine->GetFLine3D(local.get(), path, manager.get(), demLayer.get(), lineClass,
                               pointClass, r10, r85, dSlp1085, true, &zScale, unit2FT);
        // Without a single elevation under the path the slope stays at its start: 0 would read
        // as a flat watershed.
        const auto vertices = line3D.Points();
        if (std::none_of(vertices.begin(), vertices.end(),
                         [](const platform::geometry::Point& p) { return p.HasZ(); }))
            throw Stop{"QRFLFSlopeOP.evaluate: No elevation was found along the longest flow path. "
                       "lNumber=",
                       11};
        pQvField.SetValue(NumberText(dSlp1085 * 5280));
        if (!unitMessage.empty())
            msg += "\r\n" + unitMessage;
        dSupportingData.SetValue(Variant(msg), "MSG");
        return 0;
    } catch (const Stop& stop) {
        msg += "\r\n" + stop.text + std::to_string(stop.step);
        msg += "\r\nError when computing parameter " + tag + ": .";
    } catch (const Traced&) {
        msg += "\r\nError when computing parameter " + tag + ": .";
    } catch (const std::exception& e) {
        if (!msg.empty())
            msg += "\r\n";
        msg += "Error when computing parameter " + tag + ": " + ErrorDescriptionOf(e) + ".";
    }
    dSupportingData.SetValue(Variant(msg), "MSG");
    return 1;
}

} // namespace basin::params
