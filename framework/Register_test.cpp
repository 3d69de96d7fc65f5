/*
 * Tests registration from outside, through the exported entry point and creation by text name,
 * then the error state kept by the shared context.
 */
#include "framework/QvLayer.h"
#include "framework/QvXmlMgr.h"
#include "framework/Register.h"
#include "framework/common/QvError.h"
#include "framework/common/dCollection.h"
#include "platform/com/ComponentRegistry.h"

#include <gtest/gtest.h>

namespace framework
{
namespace
{

TEST(Corelane9Registration, EveryPublicClassIsCreatedByItsProgId)
{
    platform::com::ComponentRegistry registry;
    qv_register_components(&registry);
    for (const char* name : {"QvError", "dCollection", "QvFields", "QvField", "QvLayers",
                             "QvXmlMgr", "TrnField", "TrnFields", "QvLayer", "QvUtilsSup"}) {
        // The trace names the class in a failure, and EXPECT lets the loop go on to the remaining
        // names.
        SCOPED_TRACE(name);
        EXPECT_TRUE(registry.Create(std::string("Corelane9.") + name));
    }
    // An all lower-case ProgID must reach the same class, so the lookup ignores case.
    EXPECT_TRUE(
        std::dynamic_pointer_cast<common::dCollection>(registry.Create("corelane9.dcollection")));
    auto error = std::dynamic_pointer_cast<common::QvError>(registry.Create("Corelane9.QvError"));
    ASSERT_TRUE(error);
    // The text form is source, number and description joined by colons, so a fresh error gives
    // ":0:".
    EXPECT_EQ(error->toString(), ":0:");
    EXPECT_TRUE(std::dynamic_pointer_cast<QvXmlMgr>(registry.Create("Corelane9.QvXmlMgr")));
}

} // namespace
} // namespace framework

#include "framework/Corelane9Context.h"
#include "framework/common/QvKeyConstants.h"

namespace framework
{
namespace
{

TEST(Corelane9ContextTest, TheLastFrameworkErrorIsTheLibrarys)
{
    auto& context = Corelane9Context::Instance();
    // The context is one shared instance, so the test resets it before and after to stay
    // independent of others.
    context.Reset();
    EXPECT_FALSE(context.lastFrameworkError);
    EXPECT_THROW(context.RaiseFrameworkError(common::E_OtherInputFormError, "InputProcessor"),
                 common::QvError);
    // Raising both throws the error and stores it.
    ASSERT_TRUE(context.lastFrameworkError);
    EXPECT_EQ(context.lastFrameworkError->toString(),
              "InputProcessor:20004:OtherErrorsOnTheInputForm.");
    context.Reset();
    EXPECT_FALSE(context.lastFrameworkError);
}

} // namespace
} // namespace framework
