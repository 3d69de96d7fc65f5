/*
 * Checks that a context is a single object and that resetting it restores its fields in place.
 */
#include "platform/com/LibraryContext.h"

#include <gtest/gtest.h>
#include <string>

namespace platform::com
{
namespace
{

class SampleContext : public LibraryContext<SampleContext>
{
    // Instance() and Reset() in the base both call the private constructor.
    friend class LibraryContext<SampleContext>;

  public:
    std::string lastOutputFolder;
    int temporaryCount = 0;

  private:
    SampleContext() = default;
};

TEST(LibraryContext, InstanceIsOneObjectAndResetRestoresItsFields)
{
    // Reset() assigns to the existing object, so this reference stays valid.
    SampleContext& context = SampleContext::Instance();
    EXPECT_EQ(&context, &SampleContext::Instance());
    context.lastOutputFolder = "/data/out/";
    context.temporaryCount = 3;
    SampleContext::Instance().Reset();
    EXPECT_EQ(context.lastOutputFolder, "");
    EXPECT_EQ(context.temporaryCount, 0);
}

} // namespace
} // namespace platform::com
