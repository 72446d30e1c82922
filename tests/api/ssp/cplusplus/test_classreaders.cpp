/*
 * Checks the readers that turn stored attributes into class definitions, function definitions and
 * methods, and the function body that loads its text from a server. A refusal case starts from a
 * complete attribute list, alters it with with() and without(), and compares the reason string
 * from reasonsOf(), where inner reasons stand before outer ones. The class and function readers
 * need nothing but attributes. The method reader and the body go through a FakeClassServer, whose
 * log, failure set and content stream let a test watch and steer the requests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/ssp/cplusplus/classmodel_util.h"
#include "api/ssp/cplusplus/fake_classserver.h"
#include "api/ssp/cplusplus/functionbody_server.h"
#include "api/ssp/cplusplus/read_classdef.h"
#include "api/ssp/cplusplus/read_function.h"
#include "api/ssp/cplusplus/read_method.h"

namespace {

typedef FakeClassServer::AttributeList AttributeList;

// Adds the pairs one by one in list order, so a key that occurs twice is added twice. The cases
// with two QD_DC_Member or two QD_DC_Access entries depend on this.
Attributes attributesOf(const AttributeList& list) {
    Attributes attributes;
    for (const auto& a : list) attributes.add(a.first.c_str(), a.second.c_str());
    return attributes;
}

// Takes the list by value, so shared constants such as kClass stay as they are. It appends and
// does not replace: a key already present then occurs twice. To change a value, a case first
// removes the key with without() and then appends the new pair.
AttributeList with(AttributeList list, const AttributeList& more) {
    list.insert(list.end(), more.begin(), more.end());
    return list;
}

// Drops all pairs with this key, compared exactly, and keeps the order of the rest. A key that
// does not occur gives an unchanged copy, so a misspelt key would leave a refusal case with a
// valid list.
AttributeList without(const AttributeList& list, const std::string& key) {
    AttributeList kept;
    for (const auto& a : list)
        if (a.first != key) kept.push_back(a);
    return kept;
}

// ---- class collections -------------------------------------------------

const AttributeList kClass = {
    {"DocumentType", "Collection"}, {"ContainerType", "CLASS"}, {"QD_DC_ClassName", "Folder"}};

// One refused attribute list. The name goes to the reader's constructor as the class searched for;
// an empty name accepts whatever valid name the collection carries. The reasons are the complete
// expected text, with the first argument in brackets and the second in braces.
struct ClassCase {
    const char* what;
    AttributeList attributes;
    const char* name;
    std::string reasons;
};

// The base list itself is valid although it says "Collection" and "CLASS" where the reasons quote
// "collection" and "class": both values are compared without regard to case. A refusal therefore
// comes from the altered attribute.
TEST(DCClassDefinitionReader, RefusesWhatIsNoValidClassCollection) {
    // An invalid name is reported twice, by the name check and then by the class reader: "2Folder"
    // gives 50004/2 followed by 50034/8[2Folder]. A valid name that is not the searched one gives
    // a single reason with the stored name first, 50034/5[File/Folder].
    const std::vector<ClassCase> cases = {
        {"no document type", without(kClass, "DocumentType"), "Folder", "50034/1[Folder]"},
        {"document type text", with(without(kClass, "DocumentType"), {{"DocumentType", "text"}}),
         "Folder", "50034/2[collection]{Folder}"},
        {"no container type", without(kClass, "ContainerType"), "Folder", "50034/3[Folder]"},
        {"container type folder",
         with(without(kClass, "ContainerType"), {{"ContainerType", "folder"}}), "Folder",
         "50034/4[class]{Folder}"},
        {"class name differs", without(kClass, "QD_DC_ClassName"), "", "50004/1 50034/8"},
        {"searched name differs",
         with(without(kClass, "QD_DC_ClassName"), {{"QD_DC_ClassName", "File"}}), "Folder",
         "50034/5[File/Folder]"},
        {"name starts with a digit",
         with(without(kClass, "QD_DC_ClassName"), {{"QD_DC_ClassName", "2Folder"}}), "",
         "50004/2 50034/8[2Folder]"},
    };
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(c.what);
        DC_ClassDefinitionPtr out;
        Array<RString> supers;
        const ErrorPrivate error =
            DC_ClassDefinitionReader(c.name, &out, &supers).read(attributesOf(c.attributes));
        ASSERT_TRUE(error.error());
        EXPECT_EQ(c.reasons, reasonsOf(error));
        // The pointer was nil before the read and must still be nil, so a caller can't pick up a
        // half-read class after an error.
        EXPECT_FALSE(out.ok());
    }
}

TEST(DCClassDefinitionReader, InnerReasonsComeBeforeTheClassReadersOwn) {
    // Only the end of the reason text is fixed here. What stands before it belongs to the member
    // or caption parser, so a change of wording there does not break this test.
    struct Tail {
        AttributeList extra;
        std::string last;
    };
    for (const Tail& t : std::vector<Tail>{
             {{{"QD_DC_Member", "(Type: integer)(Nme: b)"}}, "50034/6[(Type: integer)(Nme: b)]"},
             {{{"QD_DC_Caption", "(en \"x\")"}}, "50034/7[(en \"x\")]"},
         }) {
        DC_ClassDefinitionPtr out;
        Array<RString> supers;
        const std::string reasons = reasonsOf(DC_ClassDefinitionReader("Folder", &out, &supers)
                                                  .read(attributesOf(with(kClass, t.extra))));
        // Strictly greater, because at least one inner reason has to precede the tail. It must
        // also come before the substr() below: the sizes are unsigned, and a shorter text would
        // make the subtraction wrap round.
        ASSERT_GT(reasons.size(), t.last.size());
        EXPECT_EQ(t.last, reasons.substr(reasons.size() - t.last.size())) << reasons;
    }
    // A caption repeating a language fails after the class was made: the
    // caller drops it.
    {
        DC_ClassDefinitionPtr out;
        Array<RString> supers;
        // The caption text parses, so no 50034/7 follows as it does for (en "x"). The repeated
        // language is reported alone as 50026/1[en].
        EXPECT_EQ(
            "50026/1[en]",
            reasonsOf(DC_ClassDefinitionReader("Folder", &out, &supers)
                          .read(attributesOf(with(
                              kClass, {{"QD_DC_Caption", "(en: \"Folder\")(en: \"Map\")"}})))));
    }
    // The boolean reader's error alone.
    DC_ClassDefinitionPtr out;
    Array<RString> supers;
    const std::string reasons =
        reasonsOf(DC_ClassDefinitionReader("Folder", &out, &supers)
                      .read(attributesOf(with(kClass, {{"QD_DC_Derivable", "maybe"}}))));
    // The class reader passes this error on without a reason of its own, so none of its 50034
    // codes may appear in the text.
    EXPECT_EQ(std::string::npos, reasons.find("50034")) << reasons;
    EXPECT_FALSE(out.ok());
}

TEST(DCClassDefinitionReader, ReadsMembersFlagsCaptionsAndSuperclassNames) {
    DC_ClassDefinitionPtr out;
    Array<RString> supers;
    // An entry put in beforehand shows that the reader appends superclass names and does not clear
    // the array: "Kept" plus "Item" and "Box" makes the count of 3 expected below.
    supers.append("Kept");
    const ErrorPrivate error =
        DC_ClassDefinitionReader("", &out, &supers)
            .read(attributesOf(with(kClass, {{"QD_DC_Member", "(Type: integer)(Name: size)"},
                                             {"QD_DC_Member", "(Type: string)(Name: label)"},
                                             {"QD_DC_Derivable", "false"},
                                             {"QD_DC_SuperClass", "Item"},
                                             {"QD_DC_SuperClass", "Box"},
                                             {"QD_DC_Caption", "(en: \"Folder\") trailing"}})));
    ASSERT_FALSE(error.error()) << reasonsOf(error);
    ASSERT_TRUE(out.ok());
    out->commit();  // refused (no superclass yet), but its fields can be read
    EXPECT_STREQ("Folder", out->name().c_str());
    EXPECT_FALSE(out->derivable());
    ASSERT_EQ(2, out->members().count());
    // The word "trailing" after the closing parenthesis is neither an error nor a second caption.
    EXPECT_EQ(1, out->captions().count());
    ASSERT_EQ(3, supers.count());
    EXPECT_STREQ("Kept", supers[0].c_str());

    // Nothing optional: derivable, no members, no captions, no names.
    DC_ClassDefinitionPtr bare;
    Array<RString> none;
    // An empty QD_DC_Caption counts as no caption, not as a malformed one, so the read succeeds
    // and the caption count below is 0.
    ASSERT_FALSE(DC_ClassDefinitionReader("Folder", &bare, &none)
                     .read(attributesOf(with(kClass, {{"QD_DC_Caption", ""}})))
                     .error());
    bare->commit();
    EXPECT_TRUE(bare->derivable());
    EXPECT_EQ(0, bare->members().count());
    EXPECT_EQ(0, bare->captions().count());
    EXPECT_EQ(0, none.count());
}

// ---- function definitions ------------------------------------------------

const AttributeList kMethodDocument = {
    {"DocumentType", "Generic"},
    {"MimeType", "Application/vnd.quendle-method-javascript"},
    {"QD_ExecutionLanguage", "JavaScript"},
    {"QD_ExecutionFunction", "main"},
};

// The base MIME type is accepted with a capital A and the ending "-javascript", so the reader
// compares a prefix and ignores case. The case ending in "-metho" lacks the last byte of that
// prefix and must be refused.
TEST(SSPFunctionDefinitionReader, RefusesWhatIsNoMethodDocument) {
    struct Case {
        const char* what;
        AttributeList attributes;
        std::string reasons;
    };
    // The checks stop at the first failure: with both the document type and the language missing,
    // only 50032/1 is reported. An empty language counts as a missing one, and the reason names
    // the attribute.
    const std::vector<Case> cases = {
        {"no document type", without(kMethodDocument, "DocumentType"), "50032/1"},
        {"no document type nor language",
         without(without(kMethodDocument, "DocumentType"), "QD_ExecutionLanguage"), "50032/1"},
        {"document type text",
         with(without(kMethodDocument, "DocumentType"), {{"DocumentType", "text"}}),
         "50032/2[generic]"},
        {"no MIME type", without(kMethodDocument, "MimeType"), "50032/3"},
        {"MIME type text/plain",
         with(without(kMethodDocument, "MimeType"), {{"MimeType", "text/plain"}}),
         "50032/4[application/vnd.quendle-method]"},
        {"MIME type one byte short",
         with(without(kMethodDocument, "MimeType"),
              {{"MimeType", "application/vnd.quendle-metho"}}),
         "50032/4[application/vnd.quendle-method]"},
        {"function name 9lives", with(kMethodDocument, {{"QD_FunctionName", "9lives"}}),
         "50032/7[9lives]"},
        {"no language", without(kMethodDocument, "QD_ExecutionLanguage"),
         "50032/5[QD_ExecutionLanguage]"},
        {"empty language",
         with(without(kMethodDocument, "QD_ExecutionLanguage"), {{"QD_ExecutionLanguage", ""}}),
         "50032/5[QD_ExecutionLanguage]"},
        {"no entry function", without(kMethodDocument, "QD_ExecutionFunction"),
         "50032/6[QD_ExecutionFunction]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reader is given this pointer when it is constructed and fills it during read().
        // After a refusal it must still be nil.
        SSP_FunctionDefinitionPtr out;
        EXPECT_EQ(c.reasons,
                  reasonsOf(SSP_FunctionDefinitionReader(out).read(attributesOf(c.attributes))));
        EXPECT_FALSE(out.ok());
    }
    // A malformed parameter: the parameter reader's error alone.
    SSP_FunctionDefinitionPtr out;
    // The parenthesis of the parameter is left open. As the parser's wording is not the point
    // here, the test asks for some reason and for the absence of the function reader's own 50032
    // codes.
    const std::string reasons = reasonsOf(SSP_FunctionDefinitionReader(out).read(
        attributesOf(with(kMethodDocument, {{"QD_ExecutionParameter", "(Type: integer"}}))));
    EXPECT_NE("", reasons);
    EXPECT_EQ(std::string::npos, reasons.find("50032")) << reasons;
}

// Shows what optional attributes turn into. A missing or empty context becomes "core".
// QD_FunctionName is checked but not taken over: "print(x)" is accepted, "9lives" is refused in
// the test above, and name() stays empty in all these cases.
TEST(SSPFunctionDefinitionReader, ReadsLanguageParametersAndSetUid) {
    struct Case {
        AttributeList extra;
        const char* context;
        bool suid;
    };
    // Set-uid is switched on by "TRUE", whereas "yes" and "1" leave it off without an error. A
    // value that isn't recognised thus gives the lesser right.
    const std::vector<Case> cases = {
        {{}, "core", false},
        {{{"QD_ExecutionContext", ""}, {"QD_ExecutionSUID", "TRUE"}}, "core", true},
        {{{"QD_ExecutionContext", "lg"}, {"QD_ExecutionSUID", "yes"}}, "lg", false},
        {{{"QD_ExecutionSUID", "1"}, {"QD_FunctionName", "print(x)"}}, "core", false},
        {{{"QD_FunctionName", ""}}, "core", false},
    };
    for (const Case& c : cases) {
        SSP_FunctionDefinitionPtr out;
        ASSERT_FALSE(SSP_FunctionDefinitionReader(out)
                         .read(attributesOf(with(kMethodDocument, c.extra)))
                         .error());
        EXPECT_STREQ(c.context, out->language().context().c_str());
        EXPECT_EQ(c.suid, out->suid());
        EXPECT_STREQ("", out->name().c_str());
        EXPECT_EQ(0, out->paramSpecs().count());
    }
    // Here the optional attributes are filled in, to show that each one reaches its own field:
    // "main" is the entry function, "1.3" the language version and "alice" the author.
    SSP_FunctionDefinitionPtr out;
    ASSERT_FALSE(SSP_FunctionDefinitionReader(out)
                     .read(attributesOf(with(kMethodDocument,
                                             {{"QD_ExecutionLanguageVersion", "1.3"},
                                              {"QD_ExecutionParameter", "(Type: integer)(Name: n)"},
                                              {"Author", "alice"}})))
                     .error());
    EXPECT_STREQ("JavaScript", out->language().language().c_str());
    EXPECT_STREQ("1.3", out->language().version().c_str());
    EXPECT_STREQ("main", out->function().c_str());
    EXPECT_STREQ("alice", out->author().c_str());
    EXPECT_TRUE(out->paramSpecs().contains("n"));
}

// ---- method documents ----------------------------------------------------

struct MethodFixture : ::testing::Test {
    // The server has to be declared before the holder, which is built from its address. Members
    // are destroyed in reverse order, so the holder goes while the server still exists.
    FakeClassServer server;
    QD_APIHolderPtr holder = new QD_APIHolder(&server, false);

    // Reads the method document "0xM" made of the base attributes and more.
    ErrorPrivate readMethod(const AttributeList& attributes, DC_MethodPtr& out,
                            const std::string& body = "function m() {}") {
        // Clearing the nodes lets a test call this repeatedly without several documents called
        // 0xM. The log and the failure set are kept, so a failure entered between two calls still
        // applies to the second.
        server.nodes.clear();
        server.add("0xM", attributes, {"0xC"}, body);
        // Built from the attributes of the stored node, not from the argument. The node also
        // carries the GOid, which reasons fall back on when the document has no Name, as in
        // 70013/1[show]{0xM}.
        QD_API_Object object(QD_Private_Object(server.nodes.back().attributes));
        return DC_MethodReader_Server(holder, object, out).read();
    }
    const AttributeList base = with(kMethodDocument, {{"QD_DC_MethodName", "show"}});
};

// The method reader adds one hidden parameter that the document does not declare: qd_this, an
// object pointer, for an ordinary method, or qd_class, a class definition, for a static one.
TEST_F(MethodFixture, AccessStaticDefaultAndTheHiddenParameter) {
    struct Case {
        AttributeList extra;
        int32_t access;
        bool isStatic;
    };
    // Without QD_DC_Access a method is private, the narrowest choice. "Protected" matches in spite
    // of its capital letter, and "0" and "false" switch the flags off.
    for (const Case& c : std::vector<Case>{
             {{}, DC_AccessSpec::PRIVATE, false},
             {{{"QD_DC_Access", "public"}}, DC_AccessSpec::PUBLIC, false},
             {{{"QD_DC_Access", "Protected"}, {"QD_DC_Static", "true"}},
              DC_AccessSpec::PROTECTED,
              true},
             {{{"QD_DC_Static", "0"}, {"QD_DC_IsDefault", "false"}}, DC_AccessSpec::PRIVATE, false},
         }) {
        DC_MethodPtr method;
        ASSERT_FALSE(readMethod(with(base, c.extra), method).error());
        EXPECT_EQ(c.access, method->access());
        EXPECT_EQ(c.isStatic, method->isStatic());
        EXPECT_FALSE(method->isDefault());
        const SSP_ParamSpecs& specs = method->function()->definition()->paramSpecs();
        // These documents declare no parameters, so the one found at index 0 must be the hidden
        // one.
        ASSERT_EQ(1, specs.count());
        SSP_ParamSpec hidden;
        ASSERT_TRUE(specs.get(0, hidden));
        EXPECT_STREQ(c.isStatic ? "qd_class" : "qd_this", hidden.name().c_str());
        EXPECT_EQ(
            c.isStatic ? SSP_Type::T_QD_DC_API_CLASSDEFINITION : SSP_Type::T_QD_DC_API_POINTER,
            hidden.type().type());
    }
    // The hidden parameter comes last; the name is the leading tag.
    DC_MethodPtr method;
    // "print(x)" is cut down to "print". The value "1" makes the method the default one, although
    // the same value does not switch on QD_ExecutionSUID in the function reader.
    ASSERT_FALSE(readMethod(with(without(base, "QD_DC_MethodName"),
                                 {{"QD_DC_MethodName", "print(x)"},
                                  {"QD_DC_IsDefault", "1"},
                                  {"QD_DC_Caption", "(en: \"Print\")(de: \"Drucken\")"},
                                  {"QD_ExecutionParameter", "(Type: string)(Name: text)"}}),
                            method)
                     .error());
    EXPECT_STREQ("print", method->name().c_str());
    EXPECT_TRUE(method->isDefault());
    EXPECT_EQ(2, method->captions().count());
    SSP_ParamSpec last;
    // The declared parameter "text" takes index 0, so the hidden one is expected at index 1.
    ASSERT_TRUE(method->function()->definition()->paramSpecs().get(1, last));
    EXPECT_STREQ("qd_this", last.name().c_str());
}

TEST_F(MethodFixture, RefusedMethodDocuments) {
    struct Case {
        const char* what;
        AttributeList attributes;
        std::string reasons;
    };
    // Both hidden names are reserved whatever the kind of method: a static method may not declare
    // qd_this, nor an ordinary one qd_class. If the document is no valid function, the function
    // reader's reason comes first, then 70013/1 with the method name and the document's Name, or
    // its GOid if it has none.
    const std::vector<Case> cases = {
        {"two access values", with(base, {{"QD_DC_Access", "public"}, {"QD_DC_Access", "private"}}),
         "50041/1"},
        {"access friend", with(base, {{"QD_DC_Access", "friend"}}), "50044/2[friend]"},
        {"no method name", without(base, "QD_DC_MethodName"), "50041/2"},
        {"declares qd_this",
         with(base, {{"QD_ExecutionParameter", "(Type: QD_DC_API_Pointer)(Name: qd_this)"}}),
         "50041/5[qd_this]"},
        {"static declares qd_this",
         with(base, {{"QD_DC_Static", "true"},
                     {"QD_ExecutionParameter", "(Type: QD_DC_API_Pointer)(Name: qd_this)"}}),
         "50041/5[qd_this]"},
        {"declares qd_class",
         with(base,
              {{"QD_ExecutionParameter", "(Type: QD_DC_API_ClassDefinition)(Name: qd_class)"}}),
         "50041/5[qd_class]"},
        {"destructor with a parameter",
         with(without(base, "QD_DC_MethodName"),
              {{"QD_DC_MethodName", "destructor"},
               {"QD_ExecutionParameter", "(Type: integer)(Name: n)"}}),
         "50041/8"},
        {"caption language twice", with(base, {{"QD_DC_Caption", "(en: \"a\")(en: \"b\")"}}),
         "50026/1[en]"},
        {"not a function: document type text",
         with(without(base, "DocumentType"), {{"DocumentType", "text"}, {"Name", "show.js"}}),
         "50032/2[generic] 70013/1[show]{show.js}"},
        {"not a function, no Name", without(base, "QD_ExecutionFunction"),
         "50032/6[QD_ExecutionFunction] 70013/1[show]{0xM}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DC_MethodPtr method;
        EXPECT_EQ(c.reasons, reasonsOf(readMethod(c.attributes, method)));
        EXPECT_FALSE(method.ok());
    }
    // Inner reasons first: the tag reader's, the caption reader's.
    DC_MethodPtr method;
    // Position 0 means that the tag reader's reason opens the text. Reasons of the method reader
    // may follow and are not fixed here.
    std::string reasons = reasonsOf(readMethod(
        with(without(base, "QD_DC_MethodName"), {{"QD_DC_MethodName", "9lives"}}), method));
    EXPECT_EQ(0u, reasons.find("50004/2")) << reasons;
    reasons = reasonsOf(readMethod(with(base, {{"QD_DC_Caption", "(en \"x\")"}}), method));
    // The two checks belong together. The caption reason must not open the text, so something
    // inner precedes it, and it must start exactly its own length before the end, so nothing
    // follows it. A missing reason fails the second check, as npos is not that position.
    EXPECT_NE(0u, reasons.find("50041/7"));
    EXPECT_EQ(reasons.size() - std::string("50041/7[(en \"x\")]").size(),
              reasons.find("50041/7[(en \"x\")]"))
        << reasons;
    // A destructor without parameters gains qd_this.
    ASSERT_FALSE(
        readMethod(with(without(base, "QD_DC_MethodName"), {{"QD_DC_MethodName", "destructor"}}),
                   method)
            .error());
    EXPECT_TRUE(method->function()->definition()->paramSpecs().contains("qd_this"));
}

// Reading a method document already fetches its content once, and that is the whole log. An
// unreadable body is therefore noticed when the method is read, not when it is first run.
TEST_F(MethodFixture, TheBodyIsLoadedWhenReadAndAgainAtEveryGet) {
    DC_MethodPtr method;
    ASSERT_FALSE(readMethod(base, method, "function show() {}").error());
    EXPECT_EQ(std::vector<std::string>{"content 0xM"}, server.log);
    EXPECT_EQ(1, server.lastContentMode);

    // A document whose content cannot be loaded is refused.
    server.failing.insert("content 0xM");
    // Three layers add a reason from the inside out: the server's 1/7, the body's 70012/1 with the
    // method name, and the method reader's 70013/2 with name and GOid, because the base list has
    // no Name.
    EXPECT_EQ("1/7[content 0xM] 70012/1[show] 70013/2[show]{0xM}",
              reasonsOf(readMethod(base, method)));
}

// ---- method bodies -------------------------------------------------------

struct BodyFixture : ::testing::Test {
    FakeClassServer server;
    QD_APIHolderPtr holder = new QD_APIHolder(&server, false);

    // Makes a body from attributes alone. The document need not be stored in the fake server as
    // long as the test sets contentStream, which then supplies the content.
    SSP_FunctionBodyPtr bodyOf(const AttributeList& attributes) {
        return new SSP_FunctionBody_Server(
            holder, QD_API_Object(QD_Private_Object(attributesOf(attributes))));
    }
};

TEST_F(BodyFixture, LengthsAroundTheChunkAndTheLimitComeBackWholeOrAreRefused) {
    SSP_FunctionBodyPtr body = bodyOf({{"GOid", "0x5"}, {"QD_DC_MethodName", "run"}});
    struct Case {
        int bytes;
        bool refused;
    };
    // The sizes lie on both sides of each border. An empty body is valid, 1025 bytes go one past
    // the chunk, and kMaxBodyBytes is still allowed while one byte more is refused.
    for (const Case& c : std::vector<Case>{{0, false},
                                           {1024, false},
                                           {1025, false},
                                           {SSP_FunctionBody_Server::kMaxBodyBytes, false},
                                           {SSP_FunctionBody_Server::kMaxBodyBytes + 1, true}}) {
        SCOPED_TRACE(c.bytes);
        server.contentStream = new GeneratedContent(c.bytes, false);
        // The old text shows what get() does to its argument. On success it is replaced: 1024
        // bytes give length 1024, not 1030. On refusal it stays "before".
        RString text("before");
        const ErrorPrivate error = body->get(text);
        if (c.refused) {
            EXPECT_EQ("70012/3[run]", reasonsOf(error));
            EXPECT_STREQ("before", text.c_str());
        } else {
            EXPECT_FALSE(error.error()) << reasonsOf(error);
            EXPECT_EQ(c.bytes, text.length());
        }
    }
}

TEST_F(BodyFixture, FailuresNameTheMethodOrItsGOid) {
    // A read that fails part way, with and without reasons of its own.
    SSP_FunctionBodyPtr body = bodyOf({{"GOid", "0x5"}, {"QD_DC_MethodName", "run"}});
    // The stream hands out its 3000 bytes and then fails. What was already read must not reach the
    // caller, so the text is still "before" afterwards. The stream's own error comes first in the
    // reasons.
    SmartPtr<GeneratedContent> stream = new GeneratedContent(3000, true);
    stream->error = ssp_error(50002, 4);
    server.contentStream = stream.get();
    RString text("before");
    EXPECT_EQ("50002/4 70012/2[run]", reasonsOf(body->get(text)));
    EXPECT_STREQ("before", text.c_str());
    // This stream fails without an error of its own, so the body's reason stands alone. The test
    // keeps its own pointer to the stream to count the reads afterwards.
    SmartPtr<GeneratedContent> silent = new GeneratedContent(10, true);
    server.contentStream = silent.get();
    EXPECT_EQ("70012/2[run]", reasonsOf(body->get(text)));
    EXPECT_EQ(2, silent->reads);  // one read of data, one failed read: no loop

    // The content operation fails: without a method name, the GOid names it;
    // without a GOid, an empty identifier is asked for.
    server.contentStream = ContentImplPtr();
    // Replaces the whole failure set. The second entry ends in a space because the identifier that
    // follows "content " is empty for a body without a GOid.
    server.failing = {"content 0x6", "content "};
    EXPECT_EQ("1/7[content 0x6] 70012/1[0x6]", reasonsOf(bodyOf({{"GOid", "0x6"}})->get(text)));
    EXPECT_EQ("1/7[content ] 70012/1[run]",
              reasonsOf(bodyOf({{"QD_DC_MethodName", "run"}})->get(text)));
}

TEST_F(BodyFixture, EveryGetLoadsTheCurrentContent) {
    server.add("0x7", {}, {}, "first");
    SSP_FunctionBodyPtr body = bodyOf({{"GOid", "0x7"}});
    RString text;
    ASSERT_FALSE(body->get(text).error());
    EXPECT_STREQ("first", text.c_str());
    // Changes the stored content behind an existing body. If the body kept its text, the second
    // get() would still return "first" and the log would hold one request instead of two.
    server.node("0x7")->content = "second";
    ASSERT_FALSE(body->get(text).error());
    EXPECT_STREQ("second", text.c_str());
    EXPECT_EQ((std::vector<std::string>{"content 0x7", "content 0x7"}), server.log);
}

}  // namespace
