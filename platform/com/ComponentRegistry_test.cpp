#include "platform/com/ComponentRegistry.h"
#include "platform/com/Error.h"

#include <gtest/gtest.h>

namespace platform::com
{
namespace
{

class IShape : public virtual Object
{
  public:
    virtual int Corners() const = 0;
};

class clsSquare : public IShape
{
  public:
    int Corners() const override { return 4; }
};

class clsPlain : public Object
{
};

TEST(ComponentRegistry, UnknownProgIdsAndClassIdsAreErrorsNamingThem)
{
    ComponentRegistry registry;
    try {
        registry.Create("Nowhere.clsMissing");
        ADD_FAILURE() << "created";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.Number(), errors::kNotFound);
        EXPECT_EQ(e.Description(), "Cannot create an object of \"Nowhere.clsMissing\": no "
                                   "component is registered under that ProgID.");
    }
    const ClassId id = ClassId::FromProgId("Nowhere.clsMissing");
    try {
        registry.Create(id);
        ADD_FAILURE() << "created";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.Description(), "Cannot create an object of class " + id.ToString() +
                                       ": no component is registered under that class id.");
    }
    EXPECT_FALSE(registry.Find("Nowhere.clsMissing"));
}

TEST(ComponentRegistry, RejectsMalformedAndDuplicateProgIds)
{
    ComponentRegistry registry;
    registry.Add<clsSquare>("Shapes9", "clsSquare");
    struct Case {
        const char* progId;
        const char* description;
    };
    const Case cases[] = {
        {"NoDot", "\"NoDot\" is not a ProgID of the form <library>.<class>."},
        {"Lib.", "\"Lib.\" is not a ProgID of the form <library>.<class>."},
        {".cls", "\".cls\" is not a ProgID of the form <library>.<class>."},
        {"Lib.cls x", "\"Lib.cls x\" is not a ProgID of the form <library>.<class>."},
        {"../lib.so", "\"../lib.so\" is not a ProgID of the form <library>.<class>."},
        {"Lib.9cls", "\"Lib.9cls\" is not a ProgID of the form <library>.<class>."},
        {"shapes9.CLSSQUARE", "The ProgID \"shapes9.CLSSQUARE\" is already registered."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progId);
        try {
            registry.Register(c.progId, [] { return std::make_shared<clsPlain>(); });
            ADD_FAILURE() << "registered";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.Number(), errors::kInvalidArgument);
            EXPECT_EQ(e.Description(), c.description);
        }
    }
    EXPECT_NO_THROW(
        registry.Register("Excel.Application.8", [] { return std::make_shared<clsPlain>(); }));
    EXPECT_THROW(registry.AddAlias("Other.clsSquare", "Shapes9.clsMissing"), platform::Error);
}

TEST(ComponentRegistry, CreatesByProgIdInAnyCaseByClassIdAndThroughAliases)
{
    ComponentRegistry registry;
    const ClassId id = registry.Add<clsSquare>("Shapes9", "clsSquare");
    EXPECT_EQ(id, ClassId::FromProgId("Shapes9.clsSquare"));

    const auto square = std::dynamic_pointer_cast<IShape>(registry.Create("SHAPES9.clssquare"));
    ASSERT_TRUE(square);
    EXPECT_EQ(square->Corners(), 4);
    EXPECT_NE(registry.Create(id), registry.Create(id)); // a fresh object each time

    const ClassId aliasId = registry.AddAlias("Shapes.clsSquare", "Shapes9.clsSquare");
    EXPECT_EQ(aliasId, ClassId::FromProgId("Shapes.clsSquare"));
    ASSERT_TRUE(std::dynamic_pointer_cast<IShape>(registry.Create(aliasId)));
    const auto info = registry.Find("shapes.clssquare");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->progId, "Shapes.clsSquare");
    EXPECT_EQ(info->primaryProgId, "Shapes9.clsSquare");
    EXPECT_EQ(registry.ProgIds(),
              (std::vector<std::string>{"Shapes9.clsSquare", "Shapes.clsSquare"}));

    // A host component shared under several names hands out its one instance.
    const auto editor = std::make_shared<clsPlain>();
    registry.Register("HostEditor.Editor", [editor] { return editor; });
    registry.AddAlias("HostCore.editor", "HostEditor.Editor");
    EXPECT_EQ(registry.Create("hostcore.Editor"), editor);

    registry.Register("Broken.clsNothing", [] { return ObjectPtr(); });
    EXPECT_THROW(registry.Create("Broken.clsNothing"), platform::Error);

    registry.Clear();
    EXPECT_TRUE(registry.ProgIds().empty());
}

TEST(ComponentRegistry, CreateObjectUsesTheProcessRegistry)
{
    // The process registry is shared by every test of the process: this one leaves it empty.
    ComponentRegistry& registry = ComponentRegistry::Instance();
    registry.Clear();
    struct Cleared {
        ~Cleared() { ComponentRegistry::Instance().Clear(); }
    } cleared;
    registry.Add<clsSquare>("ProcessShapes", "clsSquare");
    EXPECT_EQ(CreateObjectAs<IShape>("ProcessShapes.clsSquare")->Corners(), 4);
    registry.Add<clsPlain>("ProcessShapes", "clsPlain");
    try {
        CreateObjectAs<IShape>("ProcessShapes.clsPlain");
        ADD_FAILURE() << "cast";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.Number(), errors::kTypeMismatch);
        EXPECT_EQ(e.Description(), "The object of \"ProcessShapes.clsPlain\" does not implement "
                                   "the interface asked for.");
    }
}

} // namespace
} // namespace platform::com
