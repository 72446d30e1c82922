/*
 * Checks the public value type, the parameter list that carries values by name, and the internal
 * undefined value. Two tables drive the main tests: one holds a sample of each public type, the
 * other describes each getter with the types it accepts and the reason it gives on refusal, and
 * the tests pair them completely. The sharing tests then fix who sees a change: copied values and
 * arrays are independent, while list handles, and the values taken from a list, refer to common
 * objects. The last tests cover order, bounds and refusals of the list, and the value that can be
 * neither assigned nor compared.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "api/ssp/cplusplus/classmodel_util.h"
#include "api/ssp/cplusplus/qd_dc_api_classes.h"
#include "api/ssp/cplusplus/qd_dc_api_parameters.h"
#include "api/ssp/cplusplus/qd_dc_api_pointer.h"
#include "api/ssp/cplusplus/qd_dc_api_value.h"
#include "api/ssp/cplusplus/ssp_test_util.h"
#include "api/ssp/cplusplus/value_scalars.h"
#include "api/ssp/cplusplus/value_undefined.h"

namespace {

// Gives hasReasons() the internal error, which carries the list of reasons.
ErrorPrivate errorOf(const QD_API_Error& error) {
    return error.impl_();
}

// --- the two type numberings ------------------------------------------

TEST(DCValueType, Type2TypeBothWays) {
    // public code -> internal code; the scalars are permuted, the rest equal.
    const int internalOf[] = {0, 2, 3, 4, 1, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    // Checks both directions for each code, so no two codes can share a partner. For example,
    // public 1 (integer) is internal 2, and public 4 (string) is internal 1. Casting a code from
    // one enum to the other would therefore mix up the scalars.
    for (int pub = 0; pub <= 17; ++pub) {
        const int internal = internalOf[pub];
        EXPECT_EQ(internal, type2type(static_cast<QD_DC_API_Type>(pub)).code()) << pub;
        EXPECT_EQ(pub, type2type(SSP_Type(internal))) << internal;
    }
    // Ties the bare numbers of the table to named constants.
    EXPECT_EQ(QD_DC_API_T_INTEGER, type2type(SSP_Type(SSP_Type::T_INTEGER)));
    EXPECT_EQ(QD_DC_API_T_STRING, type2type(SSP_Type(SSP_Type::T_STRING)));
}

TEST(DCValueTypeDeath, CodesOutsideTheTableAreFatal) {
    // 18 is the first code above the table and -1 the last below it; each direction has to stop at
    // both ends instead of reading past its table.
    EXPECT_DEATH(type2type(SSP_Type(18)), "type2type\\(\\): forgot one");
    EXPECT_DEATH(type2type(SSP_Type(-1)), "type2type\\(\\): forgot one");
    EXPECT_DEATH(type2type(static_cast<QD_DC_API_Type>(18)), "type2type\\(\\): forgot one");
    EXPECT_DEATH(type2type(static_cast<QD_DC_API_Type>(-1)), "type2type\\(\\): forgot one");
}

// --- one value of every type, and the getter matrix --------------------

struct Sample {
    const char* name;  // the internal type name, which refusals quote
    QD_DC_API_Value value;
    QD_DC_API_Type type;
};

DC_ClassDefinitionPtr sampleClass() {
    // Created on first use and shared from then on, so pointers from separate calls can be
    // compared. The samples rely on the class having at least one method of its own.
    static DC_ClassDefinitionPtr cls = builtinObject("Sample");
    return cls;
}

// One value for each public type from 1 to 17; undefined is left out because it has a test of its
// own. A new type needs a row here and one in getters(), or the matrix will not cover it.
std::vector<Sample> samples() {
    QD_DC_API_MemberSpecArray members;
    members.append(QD_DC_API_MemberSpec(memberOf("m", SSP_Type::T_STRING)));
    return {
        {"integer", QD_DC_API_Value(7), QD_DC_API_T_INTEGER},
        {"float", QD_DC_API_Value(2.5), QD_DC_API_T_FLOAT},
        {"boolean", QD_DC_API_Value(true), QD_DC_API_T_BOOLEAN},
        {"string", QD_DC_API_Value("text"), QD_DC_API_T_STRING},
        {"QD_API_Object", QD_DC_API_Value(QD_API_Object()), QD_DC_API_T_OBJECT},
        {"QD_API_ObjectArray", QD_DC_API_Value(QD_API_ObjectArray()), QD_DC_API_T_OBJECTARRAY},
        {"QD_API_Content", QD_DC_API_Value(QD_API_Content(QD_API_String("c"))),
         QD_DC_API_T_CONTENT},
        {"QD_API_StringArray", QD_DC_API_Value(QD_API_StringArray()), QD_DC_API_T_STRINGARRAY},
        {"QD_API_Error", QD_DC_API_Value(QD_API_Error(QD_API_String("e"))), QD_DC_API_T_ERROR},
        {"QD_API_Attribute", QD_DC_API_Value(QD_API_Attribute("k", "v")), QD_DC_API_T_ATTRIBUTE},
        {"QD_API_LanguageString", QD_DC_API_Value(QD_API_LanguageString("en", "hi")),
         QD_DC_API_T_LANGUAGESTRING},
        {"QD_DC_API_Pointer", QD_DC_API_Value(QD_DC_API_Pointer(new DC_Ptr(sampleClass()))),
         QD_DC_API_T_POINTER},
        {"QD_DC_API_ClassDefinition", QD_DC_API_Value(QD_DC_API_ClassDefinition(sampleClass())),
         QD_DC_API_T_CLASSDEFINITION},
        {"QD_DC_API_MemberSpecArray", QD_DC_API_Value(members), QD_DC_API_T_MEMBERSPECARRAY},
        {"QD_DC_API_Method", QD_DC_API_Value(QD_DC_API_Method(sampleClass()->ownMethods()[0])),
         QD_DC_API_T_METHOD},
        {"QD_DC_API_MethodArray",
         QD_DC_API_Value(QD_DC_API_MethodArray(sampleClass()->ownMethods())),
         QD_DC_API_T_METHODARRAY},
        {"QD_DC_API_ParamSpecArray", QD_DC_API_Value(QD_DC_API_ParamSpecs()),
         QD_DC_API_T_PARAMSPECS},
    };
}

struct Getter {
    const char* name;
    // Source number of the reason given on refusal; the code next to it is 1 for each getter.
    int number;
    bool quotes;                  // whether a refusal quotes the held type
    std::set<std::string> takes;  // the held types it accepts
    std::function<QD_API_Error(const QD_DC_API_Value&)> read;
};

// The type of the local variable selects the overload of get(). The value read is dropped, since
// the matrix is concerned only with acceptance and refusal.
template <class T>
std::function<QD_API_Error(const QD_DC_API_Value&)> reader() {
    return [](const QD_DC_API_Value& v) {
        T out;
        return v.get(out);
    };
}

// Only the first three getters accept more than one type: integers can be read as double or bool,
// and booleans as int. These conversions do not chain, so a boolean is not readable as double, nor
// a float as bool. The number does not identify a getter, because the object, content and error
// getters share 50050.
std::vector<Getter> getters() {
    return {
        {"int", 50014, true, {"integer", "boolean"}, reader<int>()},
        {"double", 50022, true, {"float", "integer"}, reader<double>()},
        {"bool", 50024, true, {"boolean", "integer"}, reader<bool>()},
        {"QD_API_String", 50013, true, {"string"}, reader<QD_API_String>()},
        {"QD_API_Object", 50050, true, {"QD_API_Object"}, reader<QD_API_Object>()},
        {"QD_API_ObjectArray", 50058, true, {"QD_API_ObjectArray"}, reader<QD_API_ObjectArray>()},
        {"QD_API_Content", 50050, true, {"QD_API_Content"}, reader<QD_API_Content>()},
        {"QD_API_StringArray", 50059, false, {"QD_API_StringArray"}, reader<QD_API_StringArray>()},
        {"QD_API_Error", 50050, true, {"QD_API_Error"}, reader<QD_API_Error>()},
        {"QD_API_Attribute", 50066, true, {"QD_API_Attribute"}, reader<QD_API_Attribute>()},
        {"QD_API_LanguageString",
         70020,
         true,
         {"QD_API_LanguageString"},
         reader<QD_API_LanguageString>()},
        {"QD_DC_API_ParamSpecs",
         50074,
         true,
         {"QD_DC_API_ParamSpecArray"},
         reader<QD_DC_API_ParamSpecs>()},
        {"QD_DC_API_MemberSpecArray",
         50072,
         true,
         {"QD_DC_API_MemberSpecArray"},
         reader<QD_DC_API_MemberSpecArray>()},
        {"QD_DC_API_Method", 50075, true, {"QD_DC_API_Method"}, reader<QD_DC_API_Method>()},
        {"QD_DC_API_MethodArray",
         50073,
         true,
         {"QD_DC_API_MethodArray"},
         reader<QD_DC_API_MethodArray>()},
        {"QD_DC_API_ClassDefinition",
         50071,
         true,
         {"QD_DC_API_ClassDefinition"},
         reader<QD_DC_API_ClassDefinition>()},
        {"QD_DC_API_Pointer", 50045, true, {"QD_DC_API_Pointer"}, reader<QD_DC_API_Pointer>()},
    };
}

TEST(DCValue, EachConstructorGivesItsPublicType) {
    for (const Sample& s : samples()) EXPECT_EQ(s.type, s.value.type()) << s.name;
}

TEST(DCValue, GetterMatrixAcceptsExactlyWhatAssignmentAccepts) {
    const std::vector<Sample> all = samples();
    // Runs 17 getters against 17 samples. Reading the float sample as int, for instance, must give
    // source 50014, code 1 and the text "float".
    for (const Getter& g : getters()) {
        for (const Sample& s : all) {
            const ErrorPrivate result = errorOf(g.read(s.value));
            if (g.takes.count(s.name) != 0) {
                EXPECT_TRUE(hasReasons(result, {})) << g.name << " of " << s.name;
            } else {
                // The string array getter leaves out the held type, so an empty text is expected
                // from it.
                EXPECT_TRUE(hasReasons(result, {{g.number, 1, g.quotes ? s.name : ""}}))
                    << g.name << " of " << s.name;
            }
        }
    }
}

TEST(DCValue, GettersOnUndefinedAndEmptyValuesAreErrors) {
    // An undefined value comes from a default without literal; an empty one
    // from a failed look-up in a parameter list.
    const QD_DC_API_Value undefined = QD_DC_API_Value::share_(new SSP_Value_Undefined);
    // A new value starts as an empty string; the failed look-up below is what takes its content
    // away and leaves it without an internal value.
    QD_DC_API_Value empty;
    QD_DC_API_Parameters().get("absent", empty);
    EXPECT_EQ(QD_DC_API_T_UNDEF, undefined.type());
    EXPECT_EQ(QD_DC_API_T_UNDEF, empty.type());
    // Both kinds report the undefined type, but this one has no object behind it, so code using
    // impl_() has to expect null.
    EXPECT_EQ(nullptr, empty.impl_().get());
    for (const Getter& g : getters()) {
        // The quotes flag is not consulted here: the string array getter, which otherwise leaves
        // the held type out, names "undefined" as well.
        EXPECT_TRUE(hasReasons(errorOf(g.read(undefined)), {{g.number, 1, "undefined"}})) << g.name;
        EXPECT_TRUE(hasReasons(errorOf(g.read(empty)), {{g.number, 1, "undefined"}})) << g.name;
    }
    // Copying an empty value gives another empty one.
    const QD_DC_API_Value copy(empty);
    EXPECT_EQ(nullptr, copy.impl_().get());
}

TEST(DCValue, ScalarConversionsAndRefusalsKeepTheTarget) {
    int i = 99;
    // Booleans read as 1 and 0; in the other direction zero gives false and 7 gives true.
    EXPECT_FALSE(QD_DC_API_Value(true).get(i).error());
    EXPECT_EQ(1, i);
    EXPECT_FALSE(QD_DC_API_Value(false).get(i).error());
    EXPECT_EQ(0, i);
    bool b = false;
    EXPECT_FALSE(QD_DC_API_Value(7).get(b).error());
    EXPECT_TRUE(b);
    EXPECT_FALSE(QD_DC_API_Value(0).get(b).error());
    EXPECT_FALSE(b);
    double d = 0;
    EXPECT_FALSE(QD_DC_API_Value(7).get(d).error());
    EXPECT_EQ(7.0, d);

    i = 42;
    // 2.5 is refused rather than cut to 2, and the target keeps its 42.
    EXPECT_TRUE(hasReasons(errorOf(QD_DC_API_Value(2.5).get(i)), {{50014, 1, "float"}}));
    EXPECT_EQ(42, i);
    QD_API_String s("kept");
    EXPECT_TRUE(hasReasons(errorOf(QD_DC_API_Value(7).get(s)), {{50013, 1, "integer"}}));
    EXPECT_STREQ("kept", s.string());
    b = true;
    // Even 1.0, which has an obvious truth value, is refused: the held type decides, not the
    // number.
    EXPECT_TRUE(hasReasons(errorOf(QD_DC_API_Value(1.0).get(b)), {{50024, 1, "float"}}));
    EXPECT_TRUE(b);
}

TEST(DCValue, StringConstructorsAndTheDefault) {
    QD_API_String s("x");
    // A value built without arguments is an empty string and not an undefined value, so reading it
    // as a string succeeds.
    EXPECT_EQ(QD_DC_API_T_STRING, QD_DC_API_Value().type());
    EXPECT_FALSE(QD_DC_API_Value().get(s).error());
    EXPECT_STREQ("", s.string());
    s = "x";
    // The cast selects the constructor for character pointers, which takes null as the empty
    // string.
    EXPECT_FALSE(QD_DC_API_Value(static_cast<const char*>(nullptr)).get(s).error());
    EXPECT_STREQ("", s.string());
    EXPECT_FALSE(QD_DC_API_Value(QD_API_String("abc")).get(s).error());
    EXPECT_STREQ("abc", s.string());
}

// --- sharing ----------------------------------------------------------

TEST(DCValueSharing, CopiesAreIndependentValues) {
    QD_DC_API_Value a(5);
    QD_DC_API_Value b(a);
    QD_DC_API_Value c;
    c = a;
    // Copy construction and assignment both create an internal value of their own, so giving a the
    // value 9 leaves b and c at 5.
    EXPECT_NE(a.impl_().get(), b.impl_().get());
    EXPECT_NE(a.impl_().get(), c.impl_().get());
    a = QD_DC_API_Value(9);
    int n = 0;
    b.get(n);
    EXPECT_EQ(5, n);
    c.get(n);
    EXPECT_EQ(5, n);
    // Self-assignment keeps the very value.
    const SSP_Value* held = a.impl_().get();
    // The reference lets a be assigned to itself; the pointer check shows that no fresh copy is
    // made in that case.
    QD_DC_API_Value& alias = a;
    a = alias;
    EXPECT_EQ(held, a.impl_().get());
}

TEST(DCValueSharing, ListsShareTheirValuesWithTheHandlesInAndOut) {
    QD_DC_API_Parameters list;
    const QD_DC_API_Value in(3);
    ASSERT_FALSE(list.insert("n", in).error());
    QD_DC_API_Value byName;
    QD_DC_API_Value byIndex;
    QD_API_String name;
    ASSERT_FALSE(list.get("n", byName).error());
    ASSERT_TRUE(list.get(0, name, byIndex));
    // Unlike copying a value, insert() and get() pass on the same internal object. This is how a
    // result written into the list reaches the caller's handle.
    EXPECT_EQ(in.impl_().get(), byName.impl_().get());
    EXPECT_EQ(in.impl_().get(), byIndex.impl_().get());
    // A method writing its out value into the list's value is seen by both.
    ASSERT_FALSE(list.impl_()->setValue("n", SSP_Value_Integer(8)).error());
    int n = 0;
    byName.get(n);
    EXPECT_EQ(8, n);
    in.get(n);
    EXPECT_EQ(8, n);
}

TEST(DCValueSharing, ListHandlesShareOneList) {
    QD_DC_API_Parameters first;
    // Copying or assigning a list handle does not copy the list: an insertion or removal through
    // one of the three shows in the others. Code that needs a snapshot cannot get it by copying
    // the handle.
    QD_DC_API_Parameters second(first);
    QD_DC_API_Parameters third;
    third = first;
    first.insert("a", QD_DC_API_Value(1));
    EXPECT_EQ(1, second.count());
    EXPECT_EQ(1, third.count());
    third.insert("b", QD_DC_API_Value(2));
    EXPECT_EQ(2, first.count());
    second.remove("a");
    EXPECT_EQ(1, first.count());
    EXPECT_EQ(first.impl_().get(), third.impl_().get());
    // The layer's own lists: a nil list becomes a new one.
    EXPECT_EQ(0, QD_DC_API_Parameters(SSP_ParametersPtr()).count());
}

TEST(DCValueSharing, HandlesOfTheModelShareAndArraysCopy) {
    const DC_ClassDefinitionPtr cls = sampleClass();
    // Methods, classes and pointers behave like references to the model: their copies lead to the
    // same internal object.
    const QD_DC_API_Method method(cls->ownMethods()[0]);
    const QD_DC_API_Method methodCopy(method);
    EXPECT_EQ(method.impl_().get(), methodCopy.impl_().get());
    const QD_DC_API_ClassDefinition def(cls);
    QD_DC_API_ClassDefinition defCopy;
    defCopy = def;
    EXPECT_EQ(cls.get(), defCopy.impl_().get());
    const QD_DC_API_Pointer ptr(new DC_Ptr(cls));
    const QD_DC_API_Pointer ptrCopy(ptr);
    EXPECT_EQ(ptr.impl_().get(), ptrCopy.impl_().get());
    // A pointer value refers to the pointer's instance; its copy too.
    const QD_DC_API_Value ptrValue(ptr);
    QD_DC_API_Pointer back;
    // Copying the value makes a new value object, but the pointer inside still leads to the same
    // instance.
    ASSERT_FALSE(QD_DC_API_Value(ptrValue).get(back).error());
    EXPECT_EQ(ptr.impl_().get(), back.impl_().get());

    // Arrays are the holder's own: appending to a copy leaves the original.
    QD_DC_API_MethodArray methods;
    methods.append(method);
    // The copy has its own sequence, so its second entry does not show in the original. The
    // entries themselves are still shared, as the pointer comparison below confirms.
    QD_DC_API_MethodArray moreMethods(methods);
    moreMethods.append(method);
    EXPECT_EQ(1, methods.count());
    EXPECT_EQ(2, moreMethods.count());
    QD_DC_API_Method first;
    ASSERT_TRUE(moreMethods.method(0, first));
    EXPECT_EQ(method.impl_().get(), first.impl_().get());

    QD_DC_API_MemberSpecArray members;
    members.append(QD_DC_API_MemberSpec(memberOf("a", SSP_Type::T_STRING)));
    QD_DC_API_MemberSpecArray moreMembers;
    // The same rule holds for assignment, tried here with member specs because the method array
    // covered the copy constructor.
    moreMembers = members;
    moreMembers.append(QD_DC_API_MemberSpec(memberOf("b", SSP_Type::T_STRING)));
    EXPECT_EQ(1, members.count());
    EXPECT_EQ(2, moreMembers.count());
}

// --- the parameter list ------------------------------------------------

std::string namesOf(const QD_DC_API_Parameters& list) {
    // Joins the names by index until get() refuses the first index past the end; the names used
    // have one letter, so no separator is needed.
    std::string names;
    QD_API_String name;
    QD_DC_API_Value value;
    for (int i = 0; list.get(i, name, value); ++i) names += name.string();
    return names;
}

TEST(DCParameters, InsertionOrderThenNameOrderAfterARemoval) {
    QD_DC_API_Parameters list;
    for (const char* n : {"b", "a", "c"}) ASSERT_FALSE(list.insert(n, QD_DC_API_Value(1)).error());
    // "bac" is the order of insertion, so inserting does not sort by name.
    EXPECT_EQ("bac", namesOf(list));
    ASSERT_FALSE(list.remove("a").error());
    EXPECT_EQ("bc", namesOf(list));
    ASSERT_FALSE(list.insert("d", QD_DC_API_Value(1)).error());
    EXPECT_EQ("bcd", namesOf(list));
}

TEST(DCParameters, RefusalsLeaveTheListAsItWas) {
    QD_DC_API_Parameters list;
    list.insert("a", QD_DC_API_Value(1));
    // Inserting a name twice is refused with code 1 and does not overwrite: the value read back
    // below is still 1.
    EXPECT_TRUE(hasReasons(errorOf(list.insert("a", QD_DC_API_Value(2))), {{50015, 1, "a"}}));
    EXPECT_EQ(1, list.count());
    QD_DC_API_Value value;
    ASSERT_FALSE(list.get("a", value).error());
    int n = 0;
    value.get(n);
    EXPECT_EQ(1, n);
    // An unknown name gives code 2, from remove() as well as from get().
    EXPECT_TRUE(hasReasons(errorOf(list.remove("zz")), {{50015, 2, "zz"}}));
    EXPECT_EQ(1, list.count());
    // Names are case-sensitive.
    EXPECT_FALSE(list.insert("A", QD_DC_API_Value(3)).error());
    EXPECT_EQ(2, list.count());
    EXPECT_TRUE(hasReasons(errorOf(list.get("b", value)), {{50015, 2, "b"}}));
    // The failed look-up does not keep the value read earlier but empties the handle, so a caller
    // must check the error before using the value.
    EXPECT_EQ(QD_DC_API_T_UNDEF, value.type());
}

TEST(DCParameters, IndexBoundsAtBothEnds) {
    QD_DC_API_Parameters list;
    list.insert("x", QD_DC_API_Value(1));
    list.insert("y", QD_DC_API_Value(2));
    QD_API_String name("kept");
    QD_DC_API_Value value(5);
    // With two entries, -1 and 2 are the nearest indexes outside. The name keeps its text while
    // the value is emptied, so the two outputs behave differently on refusal.
    for (int index : {-1, 2}) {
        EXPECT_FALSE(list.get(index, name, value)) << index;
        EXPECT_STREQ("kept", name.string());
        EXPECT_EQ(QD_DC_API_T_UNDEF, value.type());
    }
    EXPECT_TRUE(list.get(0, name, value));
    EXPECT_STREQ("x", name.string());
    EXPECT_TRUE(list.get(1, name, value));
    EXPECT_STREQ("y", name.string());
}

// --- the undefined value ----------------------------------------------

TEST(DCUndefinedValue, TakesNoAssignmentAndCannotBeCompared) {
    SSP_Value_Undefined u;
    SSP_Value_Undefined other;
    // Another undefined value is refused just like an integer, and the code tells the operation: 1
    // for set, 2 for equal, 3 for less.
    EXPECT_TRUE(hasReasons(u.set(other), {{50070, 1}}));
    EXPECT_TRUE(hasReasons(u.set(SSP_Value_Integer(1)), {{50070, 1}}));
    // Set to true so that the check below can show that neither failed comparison wrote an answer.
    bool result = true;
    EXPECT_TRUE(hasReasons(u.equal(result, other), {{50070, 2}}));
    EXPECT_TRUE(hasReasons(u.less(result, other), {{50070, 3}}));
    EXPECT_TRUE(result);
    // Copying is the one transfer that works, and it gives a separate object of the same type.
    const SSP_ValuePtr copy = u.copy();
    EXPECT_NE(&u, copy.get());
    EXPECT_EQ(SSP_Type::T_UNDEF, copy->type().code());
    EXPECT_TRUE(u.isType(SSP_Type::T_UNDEF));
    EXPECT_FALSE(u.isType(SSP_Type::T_STRING));
}

}  // namespace
