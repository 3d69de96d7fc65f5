#include "platform/com/ClassId.h"
#include "platform/com/Error.h"

#include <gtest/gtest.h>

namespace platform::com
{
namespace
{

TEST(ClassId, FromProgIdIsTheNameBasedUuidOfTheLowerCaseProgId)
{
    // Expected values computed independently (RFC 4122 version 5 over the same namespace).
    EXPECT_EQ(ClassId::FromProgId("Corelane9.dCollection").ToString(),
              "{2885259A-B364-5762-AC7E-831EB30EC8DF}");
    EXPECT_EQ(ClassId::FromProgId("CORELANE9.DCOLLECTION"),
              ClassId::FromProgId("corelane9.dcollection"));
    EXPECT_EQ(ClassId::FromProgId("").ToString(), "{3F6197B7-7E41-59D5-8AF9-192A53AC51D7}");
    EXPECT_NE(ClassId::FromProgId("A.b"), ClassId::FromProgId("A.c"));
}

TEST(ClassId, ParseReadsItsOwnTextAndRejectsOthers)
{
    const ClassId id = ClassId::FromProgId("Corelane9.QvLayer");
    EXPECT_EQ(ClassId::Parse(id.ToString()), id);
    EXPECT_EQ(ClassId::Parse("2885259a-b364-5762-ac7e-831eb30ec8df"),
              ClassId::FromProgId("Corelane9.dCollection"));
    EXPECT_TRUE(ClassId().IsNil());

    for (const char* text :
         {"", "{}", "{2885259A-B364-5762-AC7E-831EB30EC8D}",
          "{2885259A-B364-5762-AC7E-831EB30EC8DG}", "{2885259AB3645762AC7E831EB30EC8DF1234}",
          "2885259A-B364-5762-AC7E-831EB30EC8DF}"}) {
        SCOPED_TRACE(text);
        try {
            ClassId::Parse(text);
            ADD_FAILURE() << "accepted";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.Description(), "\"" + std::string(text) + "\" is not a class identifier.");
        }
    }
}

} // namespace
} // namespace platform::com
