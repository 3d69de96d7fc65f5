/*
 * Finds the TIN of a layer in the data held with it, or loads it from the dataset file and stores
 * it there for the next call.
 */
#include "platform/tin/TinLayer.h"

#include "platform/com/Error.h"
#include "platform/host/Layer.h"
#include "platform/tin/TinDataset.h"

#include <filesystem>

namespace platform::tin
{
namespace
{

struct HeldTin : public virtual com::Object {
    explicit HeldTin(Tin held) : tin(std::move(held)) {}
    Tin tin;
};

} // namespace

Tin& TinOfLayer(const host::Layer& layer)
{
    // Held data is taken before the kind is looked at, and the file is then not touched.
    if (const auto held = std::dynamic_pointer_cast<HeldTin>(layer.Data()))
        return held->tin;
    if (layer.Kind() != host::LayerKind::Tin)
        throw platform::Error(5, "TinOfLayer", "The layer " + layer.Name() + " is no TIN layer.");
    const auto& source = layer.Source();
    const auto path =
        std::filesystem::path(source.workspace) / (source.dataset + TinDataset::kExtension);
    try {
        auto held = std::make_shared<HeldTin>(TinDataset::Read(path));
        layer.SetData(held);
        // The reference points into the object handed to the layer, and is good only while that
        // object is kept.
        return held->tin;
    } catch (const platform::Error& e) {
        throw platform::Error(e.Number(), "TinOfLayer",
                              "The TIN of the layer " + layer.Name() +
                                  " cannot be read: " + e.Description());
    }
}

} // namespace platform::tin
