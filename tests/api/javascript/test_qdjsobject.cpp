// QD_API_Object (attributes as properties) and QD_API_ObjectArray (a fresh
// copy per element read, append, sort's argument rules).

#include <gtest/gtest.h>

#include <string>

#include "api/javascript/qdjsobject.h"
#include "api/javascript/qdjsobjectarray.h"
#include "valueclass_fixture.h"

namespace {

// Runs script snippets against QD_API_Object and QD_API_ObjectArray and compares the joined
// result, or the text of the thrown error, with a fixed string. The set-up of the first fixture
// defines the script helper attr and the global obj; the array fixture runs that set-up too and
// adds o1, o2 and arr. Script globals live on between the evaluations of one test, so many checks
// build on what earlier ones changed and cannot be reordered freely. The last test goes through
// the C++ side, wrapping an array for script and unwrapping it again.
class ObjectClassTest : public qdtest::ValueClassTest {
  protected:
    void SetUp() override {
        ValueClassTest::SetUp();
        // Of the five constructor arguments the string and the number are no attributes and are
        // skipped without an error, so obj starts with three: A, B and Title in key order. The
        // counts and indexes in the tests below rest on this.
        ASSERT_TRUE(
            run("function attr(k, v) { return new QD_API_Attribute(k, v); }"
                "var obj = new QD_API_Object(attr('Title', ['ge:Titel', 'en:Title']),"
                " attr('B', 'b1'), attr('A', 'a1'), 'ignored', 7);"));
    }
};

TEST_F(ObjectClassTest, AttributesReadAsTheirFirstValue) {
    // Values are kept sorted, so 'en:Title' is the first value of Title although it was passed
    // second. The plain property gives that value with its language prefix, while title() strips
    // it. title('fr') finds no such language and falls back to 'Title'; title('xx, ge') goes on to
    // the second language of the list. Index 0 is A because attributes are ordered by key, not by
    // argument position.
    EXPECT_EQ(evalBytes("[obj.Title, obj.title('ge'), obj.title('fr'), obj.title('xx, ge'),"
                        " obj.length, obj.count, obj.attribute(0).key, obj[0], typeof obj.Nope,"
                        " obj instanceof QD_API_Object].join()"),
              "en:Title,Titel,Title,Titel,3,3,A,a1,undefined,true");
    // The results are mapped through typeof because join() would turn undefined into an empty
    // text. With three attributes, index 3 is the first one past the end. Neither 1.5 nor true is
    // converted to index 1, which would have found B.
    EXPECT_EQ(evalBytes("[obj.attribute(-1), obj.attribute(obj.length), obj.attribute(1.5),"
                        " obj.attribute(true), obj.attribute('Nope'), obj[3], obj[-1]]"
                        ".map(x => typeof x).join()"),
              "undefined,undefined,undefined,undefined,undefined,undefined,undefined");
    // Attributes with the same key join their values.
    EXPECT_EQ(evalBytes("QD_API_Object(attr('A', '1'), 'x', attr('A', '2')).attribute('A').values"
                        ".join('|')"),
              "1|2");
}

TEST_F(ObjectClassTest, AssignDeleteAndListAttributes) {
    // Assigning to an unknown name creates the attribute, so the length goes from 3 to 4 and both
    // ways of reading see it.
    EXPECT_EQ(
        evalBytes("obj.Foo = 'bar'; [obj.length, obj.Foo, obj.attribute('Foo').value].join()"),
        "4,bar,bar");
    // The empty string removes the attribute instead of storing an empty value: the length falls
    // back to 3 and the name is gone for the in operator too.
    EXPECT_EQ(evalBytes("obj.Foo = ''; [obj.length, typeof obj.Foo, typeof obj.attribute('Foo'),"
                        " 'Foo' in obj].join()"),
              "3,undefined,undefined,false");
    // An assigned array is sorted, its duplicates are merged and empty strings dropped, so four
    // elements become a|b and the first value is a, not the b that came first.
    EXPECT_EQ(evalBytes("obj.Foo = ['b', 'a', 'b', '']; var f = obj.attribute('Foo');"
                        " [f.values.join('|'), f.value, obj.Foo].join()"),
              "a|b,a,a");
    EXPECT_EQ(evalBytes("delete obj.Foo; [obj.length, typeof obj.attribute('Foo')].join()"),
              "3,undefined");
    // Removing an absent key is no error but returns false. After the first call only A and Title
    // are left, which gives the length of 2.
    EXPECT_EQ(evalBytes("[obj.remove('B'), obj.remove('B'), obj.length].join()"), "true,false,2");
    // A property read before keeps its string; the object does not.
    EXPECT_EQ(evalBytes("var t = obj.Title; obj.remove('Title');"
                        " [obj.Title, typeof obj.attribute('Title')].join()"),
              "en:Title,undefined");
    // The property keeps a line feed as assigned; the attribute loses it.
    EXPECT_EQ(
        evalBytes("obj.Note = 'a\\nb'; JSON.stringify([obj.Note, obj.attribute('Note').value])"),
        "[\"a\\nb\",\"ab\"]");
    // Length and count stay read-only.
    EXPECT_EQ(evalBytes("obj.length = 9; obj.count = 9; [obj.length, obj.attribute('length')]"
                        ".map(String).join()"),
              "2,undefined");
}

TEST_F(ObjectClassTest, ForInListsAttributesInKeyOrderAndNoMembers) {
    // Reading o.B before the loop matters: a property that was already looked up must still be
    // listed once and in its key position. C comes from an assignment rather than the constructor
    // and is listed as well, while length, count and the methods are not.
    EXPECT_EQ(evalBytes("var o = new QD_API_Object(attr('B', 'x'), attr('A', 'y')); o.B;"
                        " o.C = 'z'; var ks = []; for (var k in o) ks.push(k); ks.join()"),
              "A,B,C");
    EXPECT_EQ(evalBytes("Object.keys(obj).join()"), "A,B,Title");
    EXPECT_EQ(evalBytes("var e = []; for (var k in new QD_API_Object()) e.push(k); e.length"), "0");
}

// An array whose only element is the empty string is refused just like an empty array, since no
// value would be left. The bare empty string is different: it deletes the attribute, as the
// assignment test shows.
TEST_F(ObjectClassTest, RefusedAssignmentsKeepTheAttribute) {
    struct Case {
        const char* statements;
        const char* message;
    } cases[] = {
        {"obj.A = []", "QD_API_Object.setProperty: all array elements must be a String objects"},
        {"obj.A = ['']", "QD_API_Object.setProperty: all array elements must be a String objects"},
        {"obj.A = ['a', 1]",
         "QD_API_Object.setProperty: all array elements must be a String objects"},
        {"obj.A = 42",
         "QD_API_Object.setProperty: argument must be either a String object or array of String "
         "objects"},
        {"obj.A = null",
         "QD_API_Object.setProperty: argument must be either a String object or array of String "
         "objects"},
        {"obj.A = true",
         "QD_API_Object.setProperty: argument must be either a String object or array of String "
         "objects"},
        {"obj[3] = 'x'", "QD_API_Object.setProperty: property name must be a string"},
        {"obj[Symbol.iterator] = 'x'", "QD_API_Object.setProperty: property name must be a string"},
        {"obj.attribute()", "QD_API_Object.attribute(): must have one argument"},
        {"obj.title(1)", "QD_API_Object.title(): argument must be a String"},
        {"obj.title()", "QD_API_Object.title(): argument must be a String"},
        {"obj.attributeEditable('Rights', 'u')",
         "QD_API_Object.attributeEditable(QD_API_Attribute, String, bool): invalid argument"},
        {"obj.attributeEditable(5, 'u', true)",
         "QD_API_Object.attributeEditable(): Argument 1 must be of type QD_API_Attribute or "
         "String"},
        {"obj.insert()", "QD_API_Object.insert: Must have 1 argument (QD_API_Attribute)"},
        {"obj.insert(null)", "QD_API_Object.insert: Argument must be of type QD_API_Attribute"},
        {"obj.insert(obj)", "QD_API_Object.insert: Argument must be of type QD_API_Attribute"},
        {"obj.remove()", "QD_API_Object.remove: missing argument"},
        {"obj.remove('A', 'B')", "QD_API_Object.remove: too many arguments"},
        {"obj.remove(1)", "QD_API_Object.remove: argument must be a string"},
        {"obj + 1", "QD_API_Object.convert: can not convert to type undefined"},
        {"obj * 2", "QD_API_Object.convert: can not convert to type number"},
    };
    // The cases run one after another on the same obj, so a statement that wrongly succeeded could
    // also disturb the ones behind it. The streamed statement tells which row failed.
    for (const Case& c : cases) EXPECT_EQ(thrown(c.statements), c.message) << c.statements;
    // Checked once after the whole table: A still has its old value and the length is still 3, so
    // none of the refused assignments, inserts or removals took partial effect.
    EXPECT_EQ(evalBytes("[obj.A, obj.length].join()"), "a1,3");
}

TEST_F(ObjectClassTest, AttributeEditableAndInsert) {
    ASSERT_TRUE(run("var doc = new QD_API_Object(attr('Author', 'u'));"));
    // For 'Rights' the user 'u', who is the Author value, gets true without the flag, while 'v'
    // gets true only when the third argument is true. ObjectID stays false even for 'u' with the
    // flag set. The last call passes a QD_API_Attribute instead of a name and is true for 'v'
    // without the flag.
    EXPECT_EQ(evalBytes("[doc.attributeEditable('Rights', 'u', false),"
                        " doc.attributeEditable('Rights', 'v', false),"
                        " doc.attributeEditable('Rights', 'v', true),"
                        " doc.attributeEditable('ObjectID', 'u', true),"
                        " doc.attributeEditable(attr('Title', 'x'), 'v', false)].join()"),
              "true,false,true,false,true");
    // Inserting a key that exists adds to its values instead of replacing them, so u and w are
    // both present afterwards; insert itself returns nothing.
    EXPECT_EQ(evalBytes("var r = doc.insert(attr('Author', 'w')); [typeof r,"
                        " doc.attribute('Author').values.join('|')].join()"),
              "undefined,u|w");
}

class ObjectArrayClassTest : public ObjectClassTest {
  protected:
    void SetUp() override {
        ObjectClassTest::SetUp();
        // The text and the number are skipped, which leaves o1 at index 0 and o2 at index 1. Their
        // titles b and a are in descending order, so a sort by Title has a visible effect. Null or
        // an object of another class is not skipped but refused, as the constructor cases further
        // down show.
        ASSERT_TRUE(
            run("var o1 = QD_API_Object(attr('Title', 'b')),"
                " o2 = QD_API_Object(attr('Title', 'a'));"
                "var arr = new QD_API_ObjectArray(o1, 'x', 3, o2);"));
    }
};

TEST_F(ObjectArrayClassTest, EveryReadIsAFreshCopy) {
    EXPECT_EQ(evalBytes("[arr.length, arr.count, arr[0] == arr[0], arr[0].Title, arr[1].Title,"
                        " arr[0] instanceof QD_API_Object].join()"),
              "2,2,false,b,a,true");
    // The assignment changes only the temporary copy made by this read, so the next read still
    // gives b. To change an element, script has to keep the copy, alter it and assign it back, as
    // the next check does.
    EXPECT_EQ(evalBytes("arr[0].Title = 'x'; arr[0].Title"), "b");
    EXPECT_EQ(evalBytes("var o = arr[0]; o.Title = 'x'; arr[0] = o; arr[0].Title"), "x");
    // Reading outside the range gives undefined, whereas assigning there throws, even at
    // arr.length; append is the way to grow the array.
    EXPECT_EQ(evalBytes("[arr[arr.length], arr[-5], arr[2]].map(x => typeof x).join()"),
              "undefined,undefined,undefined");
    // A name that is no index becomes an ordinary property of the wrapper. It turns up after the
    // indexes in the for-in check below, which also needs the third element appended in between.
    EXPECT_EQ(evalBytes("arr.foo = 1; arr.foo"), "1");
    EXPECT_EQ(evalBytes("arr.append(o2); [arr.length, arr[2].Title, arr[2] != o2].join()"),
              "3,a,true");
    EXPECT_EQ(evalBytes("var ks = []; for (var i in arr) ks.push(i); ks.join()"), "0,1,2,foo");
    // Assigning the prototype changes nothing.
    EXPECT_EQ(evalBytes("arr[0] = QD_API_Object.prototype; arr[0].Title"), "x");
}

TEST_F(ObjectArrayClassTest, SortArgumentsFollowTheirOrder) {
    EXPECT_EQ(evalBytes("arr.sort('Title'); [arr[0].Title, arr[1].Title].join()"), "a,b");
    // What argument 3 must be depends on argument 2: after a Boolean it is the languages text,
    // after a languages text it is the type object. For the type object, a plain value such as 5
    // and a null or object of another class give messages that differ only in the last word.
    struct Case {
        const char* statements;
        const char* message;
    } cases[] = {
        {"arr.sort(1)", "QD_API_ObjectArray.sort(): Argument 1 must be a String"},
        {"arr.sort('Title', 5)",
         "QD_API_ObjectArray.sort(): Argument 2 must be a String (languages) or a Boolean "
         "(strong)"},
        {"arr.sort('Title', true, true)",
         "QD_API_ObjectArray.sort(): Argument 3 must be a String (languages)"},
        {"arr.sort('Title', 'en', 5)",
         "QD_API_ObjectArray.sort(): Argument 3 must be of type QD_API_Object object"},
        {"arr.sort('Title', 'en', null)",
         "QD_API_ObjectArray.sort(): Argument 3 must be of type QD_API_Object"},
        {"arr.sort('Title', 'en', new QD_API_Attribute('a', 'b'))",
         "QD_API_ObjectArray.sort(): Argument 3 must be of type QD_API_Object"},
        {"arr.sort('Title', true, 'en', o1, o2)",
         "QD_API_ObjectArray.sort(): Must have less than 5 arguments"},
        {"arr[arr.length] = o1", "QD_API_ObjectArray.setProperty: index out of range"},
        {"arr[-1] = o1", "QD_API_ObjectArray.setProperty: index out of range"},
        {"arr[0] = 'text'",
         "QD_API_ObjectArray.setProperty: array element must be of type QD_API_Object"},
        {"arr[0] = null",
         "QD_API_ObjectArray.setProperty: array element must be of type QD_API_Object"},
        {"arr.append()", "QD_API_ObjectArray.append(): Must have 1 argument (QD_API_Object)"},
        {"arr.append(o1, o2)", "QD_API_ObjectArray.append(): Must have 1 argument (QD_API_Object)"},
        {"arr.append(null)", "QD_API_ObjectArray.append(): Argument must be of type QD_API_Object"},
        {"new QD_API_ObjectArray(o1, new QD_API_Attribute('a', 'b'))",
         "QD_API_ObjectArray.constructor: element 1 is not of type QD_API_Object"},
        {"QD_API_ObjectArray(null)",
         "QD_API_ObjectArray.constructor: element 0 is not of type QD_API_Object"},
        {"arr + ''", "QD_API_ObjectArray.convert: can not convert to type undefined"},
    };
    for (const Case& c : cases) EXPECT_EQ(thrown(c.statements), c.message) << c.statements;
    // Every refusal left the array as it was; the last of several type
    // objects counts, and the strong flag may come before the languages.
    EXPECT_EQ(evalBytes("[arr.length, arr[0].Title].join()"), "2,a");
    // thrown() gives "no error" when the statements run through, so this one line covers three
    // accepted forms, including sort() without arguments.
    EXPECT_EQ(thrown("arr.sort('Title', 'en', o1, o2); arr.sort('Title', true, 'en'); arr.sort()"),
              "no error");
}

TEST_F(ObjectArrayClassTest, WrappedArraysAreCopies) {
    QD_API_ObjectArray array;
    QD_API_Object object;
    object.insert(QD_API_Attribute(QD_API_String("Title"), QD_API_String("c++")));
    array.insert(object);
    // Rooted because the later calls allocate, and a garbage collection could otherwise free or
    // move the object while C++ still refers to it.
    JS::RootedObject wrapped(cx, QDJS_ObjectArray::wrap(cx, array));
    ASSERT_TRUE(wrapped);
    JS::RootedValue v(cx, JS::ObjectValue(*wrapped));
    ASSERT_TRUE(JS_SetProperty(cx, *global, "fromServer", v));
    EXPECT_EQ(evalBytes("fromServer.append(o1); [fromServer.length, fromServer[0].Title].join()"),
              "2,c++");
    // The append in script reached only the copy held by the wrapper: the C++ array still counts
    // 1, while the array unwrapped from the same value counts 2.
    EXPECT_EQ(array.count(), 1);
    const QD_API_ObjectArray* inside = QDJS_ObjectArray::unwrap(v);
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->count(), 2);
    // A value that is no object gives a null pointer, so callers have to test the result before
    // using it.
    EXPECT_EQ(QDJS_ObjectArray::unwrap(JS::StringValue(JS_NewStringCopyZ(cx, "no"))), nullptr);
}

}  // namespace
