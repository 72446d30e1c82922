// QD_API_Error and QD_API_Reason: errors made by scripts, lazily made
// reason elements, add's copy on write, and the texts of every refusal.

#include <gtest/gtest.h>

#include <string>

#include "api/cplusplus/private/error_private.h"
#include "api/javascript/qdjserror.h"
#include "valueclass_fixture.h"

namespace {

class ErrorClassTest : public qdtest::ValueClassTest {};

TEST_F(ErrorClassTest, ErrorFromTextHasOneReasonOfModule20021) {
    ASSERT_TRUE(run("var e = new QD_API_Error('bad thing');"));
    EXPECT_EQ(evalBytes("[e.length, e.count, e.error(), e.isSuchError(20021, 1),"
                        " e.isSuchError(20021, 2)].join()"),
              "1,1,true,true,false");
    EXPECT_EQ(evalBytes("var r = e[0]; [r.type, r.source, r.code, r.quote, '[' + r.file + ']',"
                        " r.xpos, r instanceof QD_API_Reason].join()"),
              "0,20021,1,bad thing,[],0,true");
    EXPECT_EQ(evalBytes("var n = QD_API_Error(); [n.length, n.error(), n.isSuchError(20021, 1),"
                        " n instanceof QD_API_Error, typeof n[0]].join()"),
              "0,false,false,true,undefined");
    // Called as a function it leaves the global alone.
    EXPECT_EQ(evalBytes("typeof length + typeof count"), "undefinedundefined");
}

TEST_F(ErrorClassTest, RefusedArgumentsAndConversions) {
    struct Case {
        const char* statements;
        const char* message;
    } cases[] = {
        {"new QD_API_Error(5)", "QD_API_Error.constructor: argument must be a string"},
        {"new QD_API_Error('a', 'b')",
         "QD_API_Error.constructor: argument must be a string or void"},
        {"new QD_API_Error('x').isSuchError(20021)",
         "QD_API_Error.isSuchError: need exactly 2 integers as argument"},
        {"new QD_API_Error('x').isSuchError('20021', 1)",
         "QD_API_Error.isSuchError: need exactly 2 integers as argument"},
        {"new QD_API_Error('x').isSuchError(20021, 1, 2)",
         "QD_API_Error.isSuchError: need exactly 2 integers as argument"},
        {"new QD_API_Error('x').isSuchError(20021, 1.5)",
         "QD_API_Error.isSuchError: need exactly 2 integers as argument"},
        {"new QD_API_Error('x').isSuchError(20021, 2147483648)",
         "QD_API_Error.isSuchError: need exactly 2 integers as argument"},
        {"new QD_API_Error('x').add('y')", "QD_API_Error.add: argument must be a QD_API_Error"},
        {"new QD_API_Error('x').add(new QD_API_Reason())",
         "QD_API_Error.add: argument must be a QD_API_Error"},
        {"new QD_API_Error('x').add(null)", "QD_API_Error.add: argument must be a QD_API_Error"},
        {"new QD_API_Error('x').add(QD_API_Error.prototype)",
         "QD_API_Error.add: argument must be a QD_API_Error"},
        {"new QD_API_Error() + 1", "QD_API_Error.convert: can not convert to type undefined"},
        {"+new QD_API_Error()", "QD_API_Error.convert: can not convert to type number"},
        {"String(new QD_API_Error())", "QD_API_Error.convert: can not convert to type string"},
        {"`${new QD_API_Reason()}`", "QD_API_Reason.convert: can not convert to type string"},
        {"+QD_API_Reason.prototype", "QD_API_Reason.convert: can not convert to type number"},
        {"new QD_API_Reason().description()",
         "QD_API_Reason.description(): must have one argument (String)"},
        {"new QD_API_Reason().description(1)",
         "QD_API_Reason.description(): must have one argument (String)"},
    };
    for (const Case& c : cases) EXPECT_EQ(thrown(c.statements), c.message) << c.statements;
    // The prototype carries no error: it reads undefined and converts as any object.
    EXPECT_EQ(
        evalBytes("[QD_API_Error.prototype.length, QD_API_Error.prototype.count,"
                  " typeof QD_API_Error.prototype[0], String(QD_API_Error.prototype)].join()"),
        ",,undefined,[object Object]");
}

TEST_F(ErrorClassTest, AddAppendsInOrderAndCopiesASharedList) {
    ASSERT_TRUE(
        run("var a = new QD_API_Error('R0'), b = new QD_API_Error('R1');"
            "b.add(new QD_API_Error('R2'));"
            "var seenBefore = a[0];"
            "var result = a.add(b);"));
    EXPECT_EQ(evalBytes("[typeof result, a.length, a[0].quote, a[1].quote, a[2].quote,"
                        " b.length, b[0].quote, b[1].quote, seenBefore.quote].join()"),
              "undefined,3,R0,R1,R2,2,R1,R2,R0");
    // Adding an error to itself doubles it.
    EXPECT_EQ(evalBytes("b.add(b); [b.length, b[2].quote, b[3].quote].join()"), "4,R1,R2");

    // Two script objects of one C++ error share its list until one adds.
    QD_API_Error shared(QD_API_String("server"));
    JS::RootedObject first(cx, QDJS_Error::wrap(cx, shared));
    JS::RootedObject second(cx, QDJS_Error::wrap(cx, shared));
    ASSERT_TRUE(first && second);
    JS::RootedValue v(cx, JS::ObjectValue(*first));
    ASSERT_TRUE(JS_SetProperty(cx, *global, "first", v));
    v.setObject(*second);
    ASSERT_TRUE(JS_SetProperty(cx, *global, "second", v));
    EXPECT_EQ(
        evalBytes("first.add(new QD_API_Error('mine')); [first.length, second.length].join()"),
        "2,1");
    EXPECT_EQ(shared.count(), 1);
    const QD_API_Error* unwrapped = QDJS_Error::unwrap(JS::ObjectValue(*first));
    ASSERT_NE(unwrapped, nullptr);
    EXPECT_EQ(unwrapped->count(), 2);
}

TEST_F(ErrorClassTest, LastReasonDecidesAndElementsAreReadOnly) {
    QD_API_Error warned = QD_API_Error::fromPrivate_([] {
        ErrorPrivate e;
        UniversalErrorEntry error;
        error.setSource(20021).setCode(1);
        e.add(error);
        UniversalErrorEntry w;
        w.setSource(7).setCode(8).setType(1);
        e.add(w);
        return e;
    }());
    JS::RootedValue v(cx, JS::ObjectValue(*QDJS_Error::wrap(cx, warned)));
    ASSERT_TRUE(JS_SetProperty(cx, *global, "w", v));
    EXPECT_EQ(evalBytes("[w.length, w.error(), w.isSuchError(7, 8), w[1].type].join()"),
              "2,false,false,1");
    // for-in visits exactly the indexes; the elements cannot be replaced.
    EXPECT_EQ(evalBytes("var keys = []; for (var k in w) keys.push(k); keys.join()"), "0,1");
    EXPECT_EQ(evalBytes("w[0] = 5; delete w[0]; w[0] instanceof QD_API_Reason"), "true");
    EXPECT_EQ(evalBytes("var one = new QD_API_Error('x'); var ks = []; for (var k in one)"
                        " ks.push(k); [ks.join(), typeof one[1]].join()"),
              "0,undefined");
}

TEST_F(ErrorClassTest, ReasonIgnoresItsArgumentsAndDescribesWithoutCatalogue) {
    EXPECT_EQ(evalBytes("var r = new QD_API_Reason(7, 8); [r.type, r.source, r.code, r.xpos,"
                        " r.quote.length, r.file.length].join()"),
              "0,0,0,0,0,0");
    // No message catalogue is loaded in this process: the text for a
    // missing message comes back, and the script goes on.
    std::string text = evalBytes("new QD_API_Error('gone')[0].description('en', 'extra')");
    EXPECT_NE(text.find("20021.1: No resource available"), std::string::npos) << text;
    EXPECT_NE(text.find("gone"), std::string::npos) << text;
}

}  // namespace
