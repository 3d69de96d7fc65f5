// The steps the two longest-flow-path workers share.
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "platform/geometry/SpatialReference.h"
#include "tools/terrain/modTerrain.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace tools::terrain::modTerrain
{

std::string DefinitionFieldName(const framework::QvLayer& layer, const char* tag,
                                const std::string& source)
{
    // A layer without a field collection and a collection without the tag both end as null, so one
    // test covers them.
    const auto field = layer.Fields() ? layer.Fields()->GetQvFieldByTagName(tag) : nullptr;
    if (!field)
        Raise(20002, source, "Problem with the field definition,Operation cancelled!");
    return field->Name();
}

platform::geometry::Geometry
FlowLineShape(const std::vector<platform::analysis::Vertex>& vertices,
              const std::shared_ptr<const platform::geometry::SpatialReference>& reference)
{
    platform::geometry::Path path;
    path.reserve(vertices.size());
    for (const auto& vertex : vertices)
        path.push_back({vertex.x, vertex.y});
    auto line = platform::geometry::Geometry::MakePolyline({std::move(path)});
    line.SetSpatialReference(reference);
    return line;
}

std::vector<platform::analysis::Vertex>
TraceNear(const std::vector<platform::analysis::Vertex>& vertices,
          const platform::geometry::Envelope& envelope)
{
    // Counts the vertices to keep. With vertices at x 0, 10, 20 and 30, all at y 5, and an
    // envelope of x 12 to 18 and y 0 to 10, only the step from 10 to 20 touches, so the count
    // becomes 3 and the last vertex is dropped.
    std::size_t end = vertices.empty() ? 0 : 1;
    // The loop runs to the end even after a step misses, because the line may leave the envelope
    // and come back.
    for (std::size_t i = 1; i < vertices.size(); ++i) {
        const auto& a = vertices[i - 1];
        const auto& b = vertices[i];
        if (std::max(a.x, b.x) >= envelope.xMin && std::min(a.x, b.x) <= envelope.xMax &&
            std::max(a.y, b.y) >= envelope.yMin && std::min(a.y, b.y) <= envelope.yMax)
            end = i + 1;
    }
    return {vertices.begin(), vertices.begin() + std::ptrdiff_t(end)};
}

void ForEachInParallel(std::size_t count, int threads, const std::function<void(std::size_t)>& work)
{
    // At least one thread and no more than there are items: 8 threads for a count of 5 give 5
    // workers, four in the pool and this one.
    const std::size_t workers = std::min<std::size_t>(std::size_t(std::max(1, threads)), count);
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto run = [&] {
        // The shared atomic counter hands out each index once, so a thread that finishes early
        // simply takes the next one.
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                work(i);
            } catch (...) {
                const std::lock_guard lock(failureMutex);
                if (!failure)
                    failure = std::current_exception();
                // Moving the counter to the end stops further items from being handed out; those
                // already running still finish.
                next = count;
            }
        }
    };
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < workers; ++t)
        pool.emplace_back(run);
    run();
    // The threads use locals of this function, so they must all have ended before it returns or
    // reads the failure without the lock.
    for (auto& thread : pool)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace tools::terrain::modTerrain
