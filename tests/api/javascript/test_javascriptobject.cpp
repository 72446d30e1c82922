#include <gtest/gtest.h>
#include <js/PropertyAndElement.h>

#include <string>

#include "api/javascript/javascriptobject.h"
#include "support/engine_fixture.h"

namespace {

class GlobalObjectTest : public qdtest::EngineFixture {
  protected:
    // The names of `names` that `obj` has, with a blank after each.
    std::string namesOn(JSObject* obj, std::initializer_list<const char*> names) {
        JS::RootedObject rooted(cx, obj);
        JSAutoRealm realm(cx, rooted);
        std::string found;
        for (const char* name : names) {
            bool has = false;
            EXPECT_TRUE(JS_HasProperty(cx, rooted, name, &has)) << name;
            if (has) found += std::string(name) + " ";
        }
        return found;
    }
};

TEST_F(GlobalObjectTest, EachGlobalGetsTheEntriesOfItsScope) {
    const auto names = {"Array",       "writeError", "sleep",   "crypt",
                        "environment", "print",      "include", "OptionParser"};
    JavaScriptObject document(cx, nullptr, nullptr);
    ASSERT_NE(document.obj(), nullptr);
    EXPECT_EQ(document.failedRegistration(), nullptr);
    EXPECT_EQ(namesOn(document.obj(), names), "Array writeError sleep crypt ");

    QDJS_GlobalObject program(cx, nullptr, nullptr);
    ASSERT_NE(program.obj(), nullptr);
    EXPECT_EQ(namesOn(program.obj(), names),
              "Array writeError sleep crypt environment print include OptionParser ");
    EXPECT_TRUE(reports.empty()) << reportTexts();
}

// A stored method's global keeps the server classes' prototypes for the
// server object it is handed, but no constructor names them.
TEST_F(GlobalObjectTest, ConfinedGlobalsHaveNoServerConstructors) {
    const auto names = {"Array",  "print",        "File", "QD_API_Server", "QD_DC_API_Server",
                        "QD_DAP", "QD_API_Object"};
    const struct {
        unsigned scopes;
        const char* present;
    } cases[] = {
        {QDJS_Registry::CONFINED_METHOD, "Array print QD_API_Object "},
        {QDJS_Registry::CONFINED_HOST_METHOD, "Array QD_API_Object "},
        {QDJS_Registry::EVERY_GLOBAL,
         "Array File QD_API_Server QD_DC_API_Server QD_DAP QD_API_Object "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.present);
        JavaScriptObject confined(cx, nullptr, nullptr, c.scopes);
        ASSERT_NE(confined.obj(), nullptr) << confined.failedRegistration();
        EXPECT_EQ(namesOn(confined.obj(), names), c.present);
    }
    EXPECT_TRUE(reports.empty()) << reportTexts();
}

}  // namespace
