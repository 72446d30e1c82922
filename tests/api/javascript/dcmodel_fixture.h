#ifndef QD_TESTS_API_JAVASCRIPT_DCMODEL_FIXTURE_H
#define QD_TESTS_API_JAVASCRIPT_DCMODEL_FIXTURE_H

// The value classes of the document-class API on a small class hierarchy
// made in C++, handed to scripts as globals:
//
//   root    the built-in root class "Root" (no superclass)
//   item    "Item" <- Root: members size (integer, default 5, allowed
//           values 1 2 3, captions de/en), owner (string, default taken
//           from the member size), link (pointer to Folder); methods m
//           (instance method) and n (static)
//   folder  "Folder" <- Item, not derivable: member title; method m
//           (protected, JavaScript, context "qdjs", out parameter count)
//   quirk   "Quirk" <- Root: a member named length, methods named count
//           and twice (twice declared twice)

#include <jsapi.h>

#include "api/javascript/qdjsdcvalueclasses.h"
#include "api/ssp/cplusplus/classmodel_util.h"
#include "valueclass_fixture.h"

namespace qdtest {

inline SSP_CaptionSpec captionsOf(const char* english, const char* german) {
    SSP_CaptionSpec captions;
    captions.add(SSP_Caption(QDLanguage("en"), english));
    captions.add(SSP_Caption(QDLanguage("de"), german));
    return captions;
}

inline SSP_EnumSpec oneTwoThree() {
    SSP_EnumSpec values{SSP_TypeSpec(SSP_Type::T_INTEGER)};
    values.add(SSP_NamedValue(new SSP_Value_Integer(1), captionsOf("one", "eins")));
    values.add(SSP_NamedValue(new SSP_Value_Integer(2), SSP_CaptionSpec()));
    values.add(SSP_NamedValue(new SSP_Value_Integer(3), SSP_CaptionSpec()));
    return values;
}

class DCModelTest : public ValueClassTest {
  protected:
    void SetUp() override {
        ValueClassTest::SetUp();
        root = builtinObject("Root");

        item = new DC_ClassDefinition("Item");
        item->add(root);
        DC_MemberSpec size = memberOf("size", SSP_Type::T_INTEGER);
        size.def(SSP_DefaultSpec(SSP_Value_Integer(5)));
        size.values(oneTwoThree());
        size.captions(captionsOf("Size", "Groesse"));
        item->add(size);
        DC_MemberSpec owner = memberOf("owner", SSP_Type::T_STRING, DC_AccessSpec::PROTECTED);
        SSP_DefaultSpec fill;
        fill.fill_member("size");
        owner.def(fill);
        item->add(owner);
        item->add(DC_MemberSpec(SSP_TypeSpec(SSP_Type::T_QD_DC_API_POINTER, "Folder"), "link"));
        item->add(methodOf("m", specsOf({dc_thisSpec()})));
        item->add(methodOf("n", specsOf({})));
        item->commit();

        folder = new DC_ClassDefinition("Folder");
        folder->add(item);
        folder->derivable(false);
        folder->add(memberOf("title", SSP_Type::T_STRING));
        folder->add(methodOf(
            "m",
            specsOf({dc_thisSpec(), param(SSP_Type::T_INTEGER, "count", SSP_NecessitySpec::REQUIRED,
                                          SSP_InOutSpec::S_OUT)}),
            DC_AccessSpec::PROTECTED, languageOf("JavaScript", "qdjs")));
        folder->commit();

        quirk = new DC_ClassDefinition("Quirk");
        quirk->add(root);
        quirk->add(memberOf("length", SSP_Type::T_STRING));
        quirk->add(memberOf("other", SSP_Type::T_STRING));
        quirk->add(methodOf("count", specsOf({})));
        quirk->add(methodOf("twice", specsOf({})));
        quirk->add(methodOf("twice", specsOf({dc_thisSpec()})));
        quirk->commit();
        ASSERT_EQ(DC_ClassDefinition::COMMITTED, quirk->state()) << reasonsOf(quirk->error());
        ASSERT_EQ(DC_ClassDefinition::COMMITTED, folder->state()) << reasonsOf(folder->error());

        defineClass("root", root);
        defineClass("item", item);
        defineClass("folder", folder);
        defineClass("quirk", quirk);
    }

    void defineGlobal(const char* name, JSObject* obj) {
        ASSERT_NE(obj, nullptr) << name;
        JS::RootedValue value(cx, JS::ObjectValue(*obj));
        ASSERT_TRUE(JS_DefineProperty(cx, *global, name, value, 0)) << name;
    }

    void defineClass(const char* name, const DC_ClassDefinitionPtr& cls) {
        defineGlobal(name,
                     QDJS_QD_DC_API_ClassDefinition::wrap(cx, QD_DC_API_ClassDefinition(cls)));
    }

    DC_ClassDefinitionPtr root, item, folder, quirk;
};

}  // namespace qdtest

#endif
