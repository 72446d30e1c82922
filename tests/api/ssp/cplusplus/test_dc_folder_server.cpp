// A Folder, a class stored on the server below "qd_documentclasses", made,
// flushed and read back over the native protocol against the loopback test
// server.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/cplusplus/odcsp/odcsp_storetest.h"
#include "api/ssp/cplusplus/classrepository.h"
#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/dc_ptr.h"
#include "api/ssp/cplusplus/function_external.h"
#include "api/ssp/cplusplus/value_objects.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "api/ssp/cplusplus/value_scalars.h"
#include "support/dcclassrecords.h"

namespace {

// 0x500 the class collection with the classes Titled (a Collection with the
// public member title and the stored JavaScript method describe, 0x503) and
// Folder (a Titled with the public member size);
// 0x510 the collection the new Folder goes into. Every object has a global
// id the server maps back; with --shared-store the server gives the new
// object one too, as a real server does.
const std::string kClassStore = std::string(R"json({
  "records": {)json") + qdtest::DC_CLASS_RECORDS +
                                R"json(,
    "0x503": ["Type=Document", "GOid=0x7f000001 0x00000503", "DocumentType=generic",
              "MimeType=application/vnd.quendle-method-javascript", "Name=describe.js",
              "QD_DC_MethodName=describe", "QD_DC_Access=public",
              "QD_ExecutionLanguage=JavaScript", "QD_ExecutionFunction=describe",
              "QD_ExecutionParameter=(Type: integer)(Name: depth)(Necessity: optional)"],
    "0x510": ["Type=Document", "GOid=0x7f000001 0x00000510", "DocumentType=collection",
              "Name=home"]
  },
  "collections": {"0x500": ["0x501", "0x502"], "0x501": ["0x503"], "0x502": [], "0x510": []},
  "documents": ["0x503"],
  "texts": {"0x503": "function describe(depth) { return title + depth; }"},
  "id-map": {"0x7f000001 0x00000500": "0x500", "0x7f000001 0x00000501": "0x501",
             "0x7f000001 0x00000502": "0x502", "0x7f000001 0x00000503": "0x503",
             "0x7f000001 0x00000510": "0x510"}
})json";

class FolderOnServer : public OdcspStoreTest {};

// The constructor's arguments of a new Folder named name in 0x510.
SSP_ParametersPtr newFolderArguments(const char* name) {
    SSP_ParametersPtr arguments = new SSP_Parameters;
    arguments->insert(
        SSP_Variable("parentidentifier", new SSP_Value_String("0x7f000001 0x00000510")));
    arguments->insert(SSP_Variable("Name", new SSP_Value_String(name)));
    arguments->insert(
        SSP_Variable("qd_requiredattributes", new SSP_Value_QD_API_Object(QD_API_Object())));
    return arguments;
}

TEST_F(FolderOnServer, ConstructFlushAndReadBack) {
    QD_API_ODCSP& api = connectWith(kClassStore.c_str(), {"--shared-store", "--dcache"});
    SmartPtr<DC_API_Private> context = new DC_API_Private(new QD_APIHolder(&api, false));

    SSP_ParametersPtr arguments = newFolderArguments("Inbox");
    arguments->insert(SSP_Variable("DC_title", new SSP_Value_String("Mail")));
    arguments->insert(SSP_Variable("DC_size", new SSP_Value_Integer(3)));
    SSP_Value_Ptr folder;
    DC_MethodPtr constructor;
    const ErrorPrivate made =
        context->construct("Folder", arguments, SSP_LanguageProps(), folder, constructor);
    ASSERT_FALSE(made.error()) << reasonList(made);
    EXPECT_EQ(context->classStackDepth() + context->thisStackDepth(), 0);
    const std::string id = str(folder.value()->goid().impl_());
    ASSERT_FALSE(id.empty());

    // One insert into the parent, with the class name and the members as
    // the DC_ attributes of the stored record (the log escapes newlines).
    const std::vector<std::string> inserts = events("insert");
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_EQ(TestServer::field(inserts[0], "parameters"), "Parent=0x00000510");
    EXPECT_EQ(TestServer::field(inserts[0], "record"),
              "DC_size=3\\nDC_title=Mail\\nDocumentType=collection\\nName=Inbox\\n"
              "QD_DC_InstanceOf=Folder\\nType=Document\\n");
    const unsigned long localId = std::stoul(id.substr(id.find(' ') + 1), nullptr, 16);
    EXPECT_NE(localId, 0x510u);

    // Read back on the same connection: the server's object, as a Folder.
    SSP_Value_Ptr read;
    const ErrorPrivate again = context->read(id.c_str(), read);
    ASSERT_FALSE(again.error()) << reasonList(again);
    EXPECT_STREQ(read.value()->classdef()->name().c_str(), "Folder");
    DC_API_Private& c = *context;
    SSP_ValuePtr size;
    SSP_ValuePtr title;
    ASSERT_FALSE(read.value()->get(c, "size", size).error());
    ASSERT_FALSE(read.value()->get(c, "title", title).error());
    EXPECT_EQ(static_cast<const SSP_Value_Integer&>(*size).value(), 3);
    EXPECT_STREQ(static_cast<const SSP_Value_String&>(*title).value().c_str(), "Mail");
    EXPECT_EQ(valueOf(read.value()->object(), "Name"), "Inbox");
    EXPECT_EQ(valueOf(read.value()->object(), "QD_DC_InstanceOf"), "Folder");

    // A change goes to the server at once.
    ASSERT_FALSE(read.value()->set(c, "size", SSP_Value_Integer(4)).error());
    const std::vector<std::string> changes = events("change");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(TestServer::field(changes[0], "id"), std::to_string(localId));
    EXPECT_NE(changes[0].find("DC_size=4"), std::string::npos) << changes[0];
    EXPECT_EQ(changes[0].find("DC_title"), std::string::npos) << changes[0];
    SSP_Value_Ptr third;
    ASSERT_FALSE(context->read(id.c_str(), third).error());
    SSP_ValuePtr changed;
    ASSERT_FALSE(third.value()->get(c, "size", changed).error());
    EXPECT_EQ(static_cast<const SSP_Value_Integer&>(*changed).value(), 4);
}

// Records the bodies the stored methods hand to the interpreter.
struct BodyRecorder : SSP_Interpreter {
    SSP_Interpreter_execute_Out execute(const SSP_Interpreter_execute_In& in) override {
        bodies.push_back(in.text.c_str());
        entries.push_back(in.definition->function().c_str());
        return SSP_Interpreter_execute_Out();
    }
    SSP_LanguageProps languageProps() override { return SSP_LanguageProps("JavaScript"); }
    std::vector<std::string> bodies, entries;
};

// The committed class as the server holds it: its superclass chain, its
// members and the inherited stored method, whose body is the method
// document's text, fetched when the method runs.
TEST_F(FolderOnServer, AStoredClassComesWithItsMethodsAndTheirBodies) {
    QD_API_ODCSP& api = connectWith(kClassStore.c_str(), {"--shared-store", "--dcache"});
    SmartPtr<DC_API_Private> context = new DC_API_Private(new QD_APIHolder(&api, false));
    SmartPtr<BodyRecorder> interpreter = new BodyRecorder;
    SSP_Function_External::clear();
    SSP_Function_External::registerInterpreter(SSP_InterpreterPtr(interpreter.get()));

    DC_ClassDefinitionPtr folder;
    const ErrorPrivate found = context->classes().findClass("Folder", folder, nullptr);
    ASSERT_FALSE(found.error()) << reasonList(found);
    ASSERT_TRUE(folder.ok());
    EXPECT_EQ(folder->state(), DC_ClassDefinition::COMMITTED);
    EXPECT_STREQ(folder->superclass()->name().c_str(), "Titled");
    EXPECT_EQ(folder->superclass()->state(), DC_ClassDefinition::COMMITTED);
    DC_MemberSpec member;
    EXPECT_TRUE(folder->member("size", member, false));
    EXPECT_TRUE(folder->member("title", member, true));
    DC_MethodArray own, inherited;
    folder->methodsByName("describe", own, false);
    folder->methodsByName("describe", inherited, true);
    EXPECT_EQ(own.count(), 0);
    ASSERT_EQ(inherited.count(), 1);
    EXPECT_EQ(inherited[0]->access(), DC_AccessSpec::PUBLIC);
    EXPECT_NE(dynamic_cast<SSP_Function_External*>(inherited[0]->function().get()), nullptr);
    EXPECT_TRUE(inherited[0]->function()->definition()->paramSpecs().contains("depth"));
    EXPECT_TRUE(inherited[0]->function()->definition()->paramSpecs().contains("qd_this"));

    // Run on an instance read from the server: the body is the stored text.
    SSP_ParametersPtr arguments = newFolderArguments("Outbox");
    SSP_Value_Ptr made;
    DC_MethodPtr constructor;
    ASSERT_FALSE(
        context->construct("Folder", arguments, SSP_LanguageProps(), made, constructor).error());
    SSP_ParametersPtr call = new SSP_Parameters;
    call->insert(SSP_Variable("depth", new SSP_Value_Integer(2)));
    SSP_LanguageProps javascript("JavaScript");
    javascript.setContext("core");
    DC_MethodPtr ran;
    const ErrorPrivate result = context->call("", made, "describe", call, javascript, ran);
    ASSERT_FALSE(result.error()) << reasonList(result);
    EXPECT_EQ(interpreter->bodies,
              std::vector<std::string>{"function describe(depth) { return title + depth; }"});
    EXPECT_EQ(interpreter->entries, std::vector<std::string>{"describe"});
    SSP_Function_External::clear();
}

}  // namespace
