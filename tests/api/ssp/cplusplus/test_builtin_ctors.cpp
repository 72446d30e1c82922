// The constructors of the built-in classes: the list each hands on to its
// superclass's constructor.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "api/ssp/cplusplus/builtin_base_ctor.h"
#include "api/ssp/cplusplus/builtin_classes.h"
#include "api/ssp/cplusplus/builtin_ctors.h"
#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/dc_ptr.h"
#include "api/ssp/cplusplus/dc_shadow.h"
#include "api/ssp/cplusplus/value_objects.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "api/ssp/cplusplus/value_scalars.h"
#include "builtin_util.h"
#include "classmodel_util.h"

namespace {

typedef std::vector<std::pair<const char*, SSP_Value*>> Entries;

SSP_ParametersPtr listOf(const Entries& entries) {
    SSP_ParametersPtr list = new SSP_Parameters;
    for (const auto& entry : entries) list->insert(SSP_Variable(entry.first, entry.second));
    return list;
}

SSP_Value* text(const char* value) {
    return new SSP_Value_String(value);
}

SSP_Value* title(const char* language, const char* value) {
    return new SSP_Value_QD_API_LanguageString(QD_API_LanguageString(language, value));
}

SSP_Value* object(const char* key = nullptr, const char* value = nullptr) {
    QD_API_Object made;
    if (key != nullptr) made.insert(QD_API_Attribute(key, value));
    return new SSP_Value_QD_API_Object(made);
}

// The default form's required entries.
Entries required(Entries more) {
    more.push_back({"qd_this", new SSP_Value_Ptr()});
    more.push_back({"qd_requiredattributes", object("Required", "r")});
    return more;
}

std::string objectOf(const SSP_Parameters& list, const char* name) {
    SSP_Value_QD_API_Object value;
    if (list.getValue(name, value).error()) return "(none)";
    return objectText(value.value());
}

struct Built {
    std::string reasons;
    std::string names;
    std::string object;
    std::string insert;
};

Built build(ErrorPrivate (*makeList)(const SSP_ParametersPtr&, SSP_ParametersPtr&),
            const Entries& entries) {
    SSP_ParametersPtr given = listOf(entries);
    SSP_ParametersPtr passed;
    const ErrorPrivate error = makeList(given, passed);
    if (error.error()) {
        EXPECT_FALSE(passed.ok());
        return {reasonsOf(error), "", "", ""};
    }
    return {"", parameterNames(*passed), objectOf(*passed, "object"),
            objectOf(*passed, "parameters")};
}

TEST(CollectionConstructor, DefaultFormBuildsTheCollectionAttributes) {
    const Built plain = build(dc_collectionConstructorList,
                              required({{"parentidentifier", text("0x10")}, {"Name", text("n")}}));
    EXPECT_EQ("", plain.reasons);
    EXPECT_EQ("object parameters qd_requiredattributes qd_this", plain.names);
    EXPECT_EQ("DocumentType=collection Name=n Type=Document", plain.object);
    EXPECT_EQ("Parent=0x10", plain.insert);

    const Built titled =
        build(dc_collectionConstructorList, required({{"parentidentifier", text("0x10")},
                                                      {"Name", text("n")},
                                                      {"Title", title("de", "Hallo")},
                                                      {"Extra", text("x")},
                                                      {"Count", new SSP_Value_Integer(3)}}));
    EXPECT_EQ("DocumentType=collection Extra=x Name=n Title=ge:Hallo Type=Document", titled.object);
    EXPECT_EQ("Parent=0x10", titled.insert);
}

TEST(CollectionConstructor, RefusesContentAndANameThatIsNoString) {
    EXPECT_EQ("70016/2",
              build(dc_collectionConstructorList,
                    required({{"Name", text("n")}, {"content", new SSP_Value_QD_API_Content}}))
                  .reasons);
    EXPECT_EQ("70016/2", build(dc_collectionConstructorList,
                               {{"object", object()}, {"content", new SSP_Value_QD_API_Content}})
                             .reasons);
    EXPECT_EQ("70016/1[Name]",
              build(dc_collectionConstructorList, required({{"parentidentifier", text("0x10")},
                                                            {"Name", new SSP_Value_Integer(1)}}))
                  .reasons);
}

// A script reaching the list with a Title of another type gets an error,
// the one the argument check gives for a value of the wrong type.
TEST(BuiltinConstructors, ATitleThatIsNoLanguageStringIsRefused) {
    for (auto makeList :
         {dc_collectionConstructorList, dc_documentConstructorList, dc_objectConstructorList}) {
        EXPECT_EQ(
            "50016/17[QD_API_LanguageString]{string}",
            build(makeList, required({{"Name", text("n")}, {"Title", text("plain")}})).reasons);
    }
}

TEST(BuiltinConstructors, FirstFormHandsTheGivenListOnUnchanged) {
    struct Case {
        ErrorPrivate (*makeList)(const SSP_ParametersPtr&, SSP_ParametersPtr&);
        Entries entries;
    };
    const Case cases[] = {
        {dc_collectionConstructorList,
         {{"object", object("Type", "x")}, {"mode", new SSP_Value_Integer(4)}}},
        {dc_collectionConstructorList, {{"parameters", object()}, {"Name", text("n")}}},
        {dc_documentConstructorList,
         {{"object", object()}, {"content", new SSP_Value_QD_API_Content}}},
        {dc_documentConstructorList, {{"parameters", object()}, {"MimeType", text("image/gif")}}},
        {dc_objectConstructorList, {{"object", object()}, {"mode", new SSP_Value_Integer(4)}}},
    };
    for (const Case& c : cases) {
        SSP_ParametersPtr given = listOf(c.entries);
        SSP_ParametersPtr passed;
        EXPECT_FALSE(c.makeList(given, passed).error());
        EXPECT_EQ(given.get(), passed.get());
    }
    SSP_ParametersPtr given = listOf({{"parameters", object()}, {"MimeType", text("image/gif")}});
    SSP_ParametersPtr passed;
    dc_documentConstructorList(given, passed);
    EXPECT_EQ("MimeType parameters", parameterNames(*passed));
}

TEST(DocumentConstructor, DocumentTypeFollowsTheMimeType) {
    const std::pair<const char*, const char*> cases[] = {
        {"image/gif", "Image"},
        {"Text/HTML", "text"},
        {"text", "text"},
        {"audio/basic", "Sound"},
        {"video/MPEG", "Movie"},
        {"application/PostScript", "PostScript"},
        {"application/postscript2", "Generic"},
        {"application/pdf", "Generic"},
        {"x-world/x-vrml", "Scene"},
        {"/text", "Generic"},
        {"", "Generic"},
    };
    for (const auto& c : cases) EXPECT_EQ(RString(c.second), dc_documentTypeOf(c.first)) << c.first;
}

TEST(DocumentConstructor, DefaultFormBuildsTheDocumentAttributes) {
    const Built gif =
        build(dc_documentConstructorList, required({{"parentidentifier", text("0x10")},
                                                    {"MimeType", text("Text/HTML")},
                                                    {"Title", title("en", "Hello")},
                                                    {"content", new SSP_Value_QD_API_Content}}));
    EXPECT_EQ("", gif.reasons);
    EXPECT_EQ("content object parameters qd_requiredattributes qd_this", gif.names);
    EXPECT_EQ("DocumentType=text MimeType=Text/HTML Title=en:Hello Type=Document", gif.object);
    EXPECT_EQ("Parent=0x10", gif.insert);

    const Built untyped =
        build(dc_documentConstructorList,
              required({{"parentidentifier", text("0x10")}, {"MimeType", text("")}}));
    EXPECT_EQ("DocumentType=Generic Type=Document", untyped.object);
}

TEST(ObjectConstructor, DefaultFormBuildsAClusterAndRefusesContent) {
    const Built plain = build(dc_objectConstructorList,
                              required({{"parentidentifier", text("0x10")}, {"Note", text("n")}}));
    EXPECT_EQ("object parameters qd_requiredattributes qd_this", plain.names);
    EXPECT_EQ("CollectionType=Cluster DocumentType=collection Note=n Type=Document", plain.object);
    EXPECT_EQ("Parent=0x10", plain.insert);
    EXPECT_EQ("70017/1",
              build(dc_objectConstructorList, required({{"content", new SSP_Value_QD_API_Content}}))
                  .reasons);
    EXPECT_EQ("70017/1", build(dc_objectConstructorList,
                               {{"object", object()}, {"content", new SSP_Value_QD_API_Content}})
                             .reasons);
}

// Base's constructor through its checked call path.
class BaseConstructor : public ::testing::Test {
  protected:
    ErrorPrivate run(const DC_PtrPtr& pointer, Entries entries) {
        entries.push_back({"qd_this", new SSP_Value_Ptr(pointer)});
        SSP_ParametersPtr list = listOf(entries);
        return DC_BaseClassDefinition::instance()->ownMethods()[0]->function()->execute(context,
                                                                                        list);
    }
    static const DC_PtrImpl_Shadow* shadowOf(const DC_PtrPtr& pointer) {
        return dynamic_cast<const DC_PtrImpl_Shadow*>(pointer->impl());
    }

    DC_API_Private context{QD_APIHolderPtr()};
};

TEST_F(BaseConstructor, InstallsTheShadowWithDefaultsForWhatIsAbsent) {
    DC_PtrPtr pointer = new DC_Ptr(DC_DocumentClassDefinition::instance());
    EXPECT_FALSE(
        run(pointer, {{"object", object("Type", "Document")}, {"qd_requiredattributes", object()}})
            .error());
    const DC_PtrImpl_Shadow* shadow = shadowOf(pointer);
    ASSERT_NE(nullptr, shadow);
    EXPECT_EQ("QD_DC_InstanceOf=Document Type=Document", objectText(shadow->object()));
    EXPECT_EQ(0, shadow->parameters().count());
    EXPECT_EQ(0, shadow->mode());
    EXPECT_FALSE(shadow->content().hasStream_());
}

TEST_F(BaseConstructor, RequiredAttributesJoinTheObjectAndTheClassNameWins) {
    const DC_ClassDefinitionPtr leaf = new DC_ClassDefinition("Leaf");
    leaf->add(DC_ObjectClassDefinition::instance());
    ASSERT_FALSE(leaf->commit().error());
    DC_PtrPtr pointer = new DC_Ptr(leaf);
    QD_API_Object given;
    given.insert(QD_API_Attribute("Title", "a"));
    given.insert(QD_API_Attribute("QD_DC_InstanceOf", "Base"));
    QD_API_Object required;
    required.insert(QD_API_Attribute("Title", "b"));
    required.insert(QD_API_Attribute("X", "1"));
    EXPECT_FALSE(run(pointer, {{"object", new SSP_Value_QD_API_Object(given)},
                               {"qd_requiredattributes", new SSP_Value_QD_API_Object(required)},
                               {"parameters", object("Parent", "0x10")},
                               {"mode", new SSP_Value_Integer(5)}})
                     .error());
    const DC_PtrImpl_Shadow* shadow = shadowOf(pointer);
    ASSERT_NE(nullptr, shadow);
    EXPECT_EQ("QD_DC_InstanceOf=Leaf Title=a,b X=1", objectText(shadow->object()));
    EXPECT_EQ("Parent=0x10", objectText(shadow->parameters()));
    EXPECT_EQ(5, shadow->mode());
}

// A script can call the constructor itself with any pointer.
TEST_F(BaseConstructor, RefusesANilPointerAndASecondImplementation) {
    const Entries required = {{"object", object()}, {"qd_requiredattributes", object()}};
    EXPECT_EQ("50051/2[qd_this]", reasonsOf(run(DC_PtrPtr(), required)));
    DC_PtrPtr pointer = new DC_Ptr(DC_DocumentClassDefinition::instance());
    EXPECT_FALSE(
        run(pointer, {{"object", object("A", "1")}, {"qd_requiredattributes", object()}}).error());
    const DC_PtrImpl* first = pointer->impl();
    EXPECT_EQ("50051/3[qd_this]", reasonsOf(run(pointer, {{"object", object("B", "2")},
                                                          {"qd_requiredattributes", object()}})));
    EXPECT_EQ(first, pointer->impl());
    EXPECT_EQ("A=1 QD_DC_InstanceOf=Document", objectText(pointer->impl()->object()));
}

// An optional parameter that does not read (the checked path rules it out;
// a list can reach the body another way) ends the run without storage.
TEST_F(BaseConstructor, AnUnreadableOptionalParameterIsReported) {
    struct Exposed : DC_BaseConstructor {
        using DC_BaseConstructor::DC_BaseConstructor;
        using DC_BaseConstructor::execute_;
    };
    Exposed body(DC_BaseClassDefinition::instance()->ownMethods()[0]->function()->definition());
    for (const char* name : {"content", "parameters", "mode"}) {
        DC_PtrPtr pointer = new DC_Ptr(DC_DocumentClassDefinition::instance());
        SSP_ParametersPtr list = listOf({{"qd_this", new SSP_Value_Ptr(pointer)},
                                         {"object", object()},
                                         {"qd_requiredattributes", object()},
                                         {name, new SSP_Value_QD_API_StringArray}});
        const std::string reasons = reasonsOf(body.execute_(context, list));
        EXPECT_NE(std::string::npos, reasons.find(std::string("50051/1[") + name + "]"))
            << name << ": " << reasons;
        EXPECT_EQ(nullptr, pointer->impl()) << name;
    }
}

}  // namespace
