#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

namespace platform::xml
{
namespace
{

TEST(XmlDocumentSmoke, LoadsText)
{
    auto doc = XmlDocument::Create();
    ASSERT_TRUE(doc->LoadXml("<a x='1'><b>t</b></a>"));
    EXPECT_EQ(doc->Xml(), "<a x=\"1\"><b>t</b></a>");
}

} // namespace
} // namespace platform::xml
