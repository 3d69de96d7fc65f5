#include "exchange/Shuttleway.h"
namespace exchange
{
bool Shuttleway::DataPreperation(const ManagerPtr&, WorkspacePtr&,
                                 std::shared_ptr<framework::QvLayers>&,
                                 std::shared_ptr<framework::QvLayer>&,
                                 std::shared_ptr<framework::QvFields>&, std::int16_t&)
{
    return false;
}
std::int16_t Shuttleway::DoUniqueIDXRef(const ManagerPtr&) { return -1; }
std::int16_t Shuttleway::DoUniqueIDUpdate(const ManagerPtr&, std::string*) { return 1; }
} // namespace exchange
