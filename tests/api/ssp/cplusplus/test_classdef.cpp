/*
 * Builds small class hierarchies in memory and checks how a class definition behaves before,
 * during and after commit(). A class starts open, takes a superclass, members and methods through
 * add(), and ends COMMITTED or FAILED after its single commit(). That call checks the names, the
 * superclass, accessors, constructors and pointer members, then generates the methods the class
 * lacks. The expectations compare the collected reasons, the method names and the signatures as
 * plain text, so both content and order matter. A superclass has to be committed before it is
 * added, which is why the tests build from the top of the chain down.
 */
#include <gtest/gtest.h>

#include <string>

#include "api/ssp/cplusplus/accessmethod.h"
#include "api/ssp/cplusplus/classdef.h"
#include "api/ssp/cplusplus/classmodel_util.h"
#include "api/ssp/cplusplus/enumspec.h"
#include "api/ssp/cplusplus/rangespec.h"

namespace {

// The class comes back still open, so a caller can add methods or a second superclass before
// committing it. A nil super is skipped because add() treats a nil classdef as fatal; an
// uncommitted super would be fatal too.
DC_ClassDefinitionPtr classOf(const char* name, const DC_ClassDefinitionPtr& super,
                              std::initializer_list<DC_MemberSpec> members = {}) {
    DC_ClassDefinitionPtr cls = new DC_ClassDefinition(name);
    if (super.ok()) cls->add(super);
    for (const DC_MemberSpec& m : members) cls->add(m);
    return cls;
}

// The result of commit() is dropped, so a class that fails is returned as well, in state FAILED.
// Where success matters, look at error() or state() afterwards.
DC_ClassDefinitionPtr committed(const char* name, const DC_ClassDefinitionPtr& super,
                                std::initializer_list<DC_MemberSpec> members = {}) {
    DC_ClassDefinitionPtr cls = classOf(name, super, members);
    cls->commit();
    return cls;
}

// --- queries ----------------------------------------------------------

TEST(DCClassDefinition, ConstructionAndSharedNilSuperclass) {
    // With neither name nor superclass the commit fails, yet derivable() may be called afterwards:
    // it needs a finished commit, not a successful one.
    DC_ClassDefinition unnamed;
    unnamed.commit();
    EXPECT_FALSE(unnamed.derivable());
    EXPECT_EQ(DC_ClassDefinition::FAILED, unnamed.state());
    const DC_ClassDefinitionPtr object = builtinObject();
    EXPECT_TRUE(object->derivable());
    EXPECT_FALSE(object->superclass().ok());
    // Addresses are compared, not values. superclass() returns a reference, and classes at the top
    // of a chain hand out one shared nil pointer.
    EXPECT_EQ(&object->superclass(), &builtinObject("Base")->superclass());

    // Two superclasses (which commit refuses): the first one counts.
    const DC_ClassDefinitionPtr other = builtinObject("Collection");
    // name() is usable below only because commit() has run, even though it ends in FAILED.
    DC_ClassDefinitionPtr both = classOf("Both", object);
    both->add(other);
    both->commit();
    EXPECT_EQ(object.get(), both->superclass().get());
    EXPECT_STREQ("Both", both->name().c_str());
    EXPECT_EQ(DC_ClassDefinition::FAILED, both->state());
}

TEST(DCClassDefinition, IsaMembersAndMethodsAcrossTheChain) {
    const DC_ClassDefinitionPtr object = builtinObject();
    // The three members differ only in access, so the queries further down can tell visibility
    // apart from inheritance.
    DC_ClassDefinitionPtr a =
        classOf("A", object,
                {memberOf("pub", SSP_Type::T_STRING),
                 memberOf("prot", SSP_Type::T_STRING, DC_AccessSpec::PROTECTED),
                 memberOf("priv", SSP_Type::T_STRING, DC_AccessSpec::PRIVATE)});
    a->add(methodOf("m", specsOf({})));
    a->commit();
    ASSERT_FALSE(a->error().error()) << reasonsOf(a->error());
    DC_ClassDefinitionPtr b =
        classOf("B", a, {memberOf("own", SSP_Type::T_INTEGER, DC_AccessSpec::PRIVATE)});
    // This m takes an integer while the one in A takes nothing. The lookups by name therefore find
    // two methods, and the lookups by signature can tell them apart.
    b->add(methodOf("m", specsOf({param(SSP_Type::T_INTEGER, "x")})));
    EXPECT_TRUE(b->isa("A"));  // any state
    b->commit();

    EXPECT_TRUE(b->isa("B") && b->isa("A") && b->isa("Object") && b->isa(a));
    EXPECT_FALSE(b->isa("C") || a->isa("B"));

    DC_MethodArray own, all;
    // The last argument says whether superclasses are searched too. With it the class's own
    // methods come first and the inherited ones after them, so all[0] belongs to B and all[1] to
    // A.
    b->methodsByName("m", own, false);
    b->methodsByName("m", all, true);
    ASSERT_EQ(1, own.count());
    ASSERT_EQ(2, all.count());
    EXPECT_EQ(b.get(), &all[0]->clasS());
    EXPECT_EQ(a.get(), &all[1]->clasS());

    DC_MemberSpec found;
    // An inherited member keeps the access it was declared with, and a protected one can still be
    // found by member(). With false the search stops at B, which has no prot of its own.
    EXPECT_TRUE(b->member("prot", found, true));
    EXPECT_EQ(DC_AccessSpec::PROTECTED, found.access());
    EXPECT_FALSE(b->member("prot", found, false));
    EXPECT_TRUE(b->hasPublicMember("pub", true));
    EXPECT_FALSE(b->hasPublicMember("pub", false));
    EXPECT_FALSE(b->hasPublicMember("prot", true));
    // Being declared in B itself does not help here: own is private, so it is not a public member
    // at any depth.
    EXPECT_FALSE(b->hasPublicMember("own", true));
    DC_MemberSpecArray publics;
    a->publicMembers(publics, true);
    ASSERT_EQ(1, publics.count());
    EXPECT_STREQ("pub", publics[0].name().c_str());

    // By signature: the class name belongs to it.
    DC_MethodPtr hit;
    // B's own m wants an integer, so asking class B for an m without parameters finds nothing. A
    // miss is not an error: error() stays false and hit stays nil, so callers must test hit.ok().
    // With class name A the same call on b reaches the inherited method.
    const SSP_ParamSpecs none = specsOf({});
    EXPECT_FALSE(
        b->method(DC_MethodSignature("B", "m", SSP_LanguageProps("builtin"), none), hit).error());
    EXPECT_FALSE(hit.ok());
    EXPECT_FALSE(
        b->method(DC_MethodSignature("A", "m", SSP_LanguageProps("builtin"), none), hit).error());
    ASSERT_TRUE(hit.ok());
    EXPECT_EQ(a.get(), &hit->clasS());
}

TEST(DCClassDefinition, AdoptedMethodsAreCopiesAndCopiesShareThem) {
    const DC_ClassDefinitionPtr object = builtinObject();
    const DC_MethodPtr m = methodOf("m", specsOf({}));
    DC_ClassDefinitionPtr a = classOf("A", object);
    DC_ClassDefinitionPtr b = classOf("B", object);
    a->add(m);
    b->add(m);
    // Each add() stores a copy of its own and leaves m without a class. That is what lets the same
    // m be given to both a and b; a method that already has a class is refused.
    EXPECT_FALSE(m->hasClass());
    EXPECT_NE(a->ownMethods()[0].get(), b->ownMethods()[0].get());
    a->commit();
    // Copying a class definition copies the pointers to its methods, not the methods. The shared
    // method still names a as its class, so clasS() on a method reached through copy does not lead
    // back to copy.
    DC_ClassDefinition copy(*a);
    EXPECT_EQ(a->ownMethods()[0].get(), copy.ownMethods()[0].get());
    EXPECT_EQ(a.get(), &copy.ownMethods()[0]->clasS());
    DC_ClassDefinition& same = copy;  // a self-assignment, as code reaches one
    // Assigning to itself must leave the method list intact; an assignment that cleared the target
    // before reading the source would lose it.
    copy = same;
    EXPECT_EQ(a->ownMethods().count(), copy.ownMethods().count());
}

TEST(DCMethod, StaticUnlessItTakesAnInstanceButConstructorsAlways) {
    EXPECT_TRUE(methodOf("m", specsOf({param(SSP_Type::T_STRING, "a")}))->isStatic());
    EXPECT_FALSE(methodOf("m", specsOf({dc_thisSpec()}))->isStatic());
    // The constructor takes an instance parameter and would count as non-static by the rule above,
    // but being a constructor overrides that. The final true is what isDefault() reports.
    const DC_MethodPtr ctor = methodOf("constructor", specsOf({dc_thisSpec()}),
                                       DC_AccessSpec::PUBLIC, SSP_LanguageProps("builtin"), true);
    EXPECT_TRUE(ctor->isStatic());
    DC_Method copy(*ctor);
    EXPECT_TRUE(copy.isStatic() && copy.isDefault() && !copy.hasClass());
    DC_ClassDefinition owner("X");
    // The class of a method can be set once. An open class will do as owner, and a second call is
    // fatal even with the same owner.
    copy.set_class_(&owner);
    EXPECT_DEATH(copy.set_class_(&owner), "DC_Method::set_class_\\(\\): already have one");
}

TEST(DCClassDefinitionDeath, MisuseIsFatal) {
    const DC_ClassDefinitionPtr object = builtinObject();
    // EXPECT_DEATH runs its statement in a child process, so open stays open and unchanged in this
    // process from one check to the next. The expected messages are regular expressions, hence the
    // escaped parentheses.
    DC_ClassDefinitionPtr open = classOf("Open", object);
    EXPECT_DEATH(open->name(), "DC_ClassDefinition::name\\(\\): not yet commit\\(\\)ted");
    EXPECT_DEATH(open->derivable(), "DC_ClassDefinition::derivable\\(\\): not yet commit\\(\\)ted");
    EXPECT_DEATH(object->add(memberOf("x", SSP_Type::T_STRING)),
                 "add\\(const DC_MemberSpec&\\): already being committed");
    EXPECT_DEATH(open->add(classOf("Raw", object)), "uncommitted classdef");
    EXPECT_DEATH(open->add(DC_ClassDefinitionPtr()), "nil classdef");
    EXPECT_DEATH(object->commit(),
                 "DC_ClassDefinition::commit\\(\\): already being commit\\(\\)ed");
    // Unlike a method fresh from methodOf(), this one already belongs to Object, and add() refuses
    // it instead of copying it.
    EXPECT_DEATH(open->add(object->ownMethods()[0]),
                 "method \"constructor\" already belongs to class \"Object\"");
    EXPECT_DEATH(DC_AccessSpec::string(3), "DC_AccessSpec::string\\(\\): hmm...: 3");
}

// --- member order -----------------------------------------------------

TEST(DCMemberSpecArray, SortByOrderValueIsNotStable) {
    // Letters follow declaration: for {2, 1, 3}, a has 2, b has 1 and c has 3, which sorts to
    // "bac". Ties do not keep that order: {5, 5, 5} gives "cab" and {0, 1, 0} puts c before a,
    // while {4, 4} stays "ab". The exact tie order is pinned, so another sorting algorithm would
    // fail here even if it sorted correctly.
    const struct {
        std::vector<int> orders;
        std::string names;  // declared a, b, c in that order
    } cases[] = {
        {{2, 1, 3}, "bac"}, {{1, 2, 3}, "abc"}, {{5, 5, 5}, "cab"},
        {{0, 1, 0}, "cab"}, {{4, 4}, "ab"},
    };
    for (const auto& c : cases) {
        DC_MemberSpecArray members;
        for (size_t i = 0; i < c.orders.size(); ++i)
            members.append(memberOf(std::string(1, static_cast<char>('a' + i)).c_str(),
                                    SSP_Type::T_STRING, DC_AccessSpec::PUBLIC, c.orders[i]));
        members.sort();
        std::string names;
        for (int i = 0; i < members.count(); ++i) names += members[i].name().c_str();
        EXPECT_EQ(c.names, names);
    }
    // The two members differ in name, type and access and share only the order value 1, yet the
    // arrays compare equal. Equality of these arrays therefore does not mean that they hold the
    // same members.
    DC_MemberSpecArray x, y;
    x.append(memberOf("a", SSP_Type::T_STRING, DC_AccessSpec::PUBLIC, 1));
    y.append(memberOf("zz", SSP_Type::T_INTEGER, DC_AccessSpec::PRIVATE, 1));
    EXPECT_TRUE(x == y);
}

// --- commit reasons ---------------------------------------------------

TEST(DCClassCommit, NameChecks) {
    const DC_ClassDefinitionPtr object = builtinObject();
    // The text in brackets is the name complained about. '@' and '[' are the ASCII neighbours of
    // 'A' and 'Z', so together with "Z" they check the edges of the accepted capital letters.
    // SUPER is well formed but has a reason of its own.
    const struct {
        const char* name;
        const char* reasons;
    } cases[] = {
        {"SUPER", "50035/11[SUPER]"},
        {"", "50035/1 50035/2"},
        {"9lives", "50035/2[9lives]"},
        {" lead", "50035/2[ lead]"},
        {"_x", ""},
        {"a b-c", ""},  // only the beginning is judged
        {"Z", ""},
        {"z", ""},
        {"@", "50035/2[@]"},
        {"[", "50035/2[[]"},
    };
    for (const auto& c : cases) {
        DC_ClassDefinitionPtr cls = classOf(c.name, object);
        EXPECT_EQ(c.reasons, reasonsOf(cls->commit())) << '"' << c.name << '"';
        // The first character tells whether a row expects a reason: with one the class must end
        // FAILED, without one COMMITTED.
        EXPECT_EQ(c.reasons[0] ? DC_ClassDefinition::FAILED : DC_ClassDefinition::COMMITTED,
                  cls->state());
    }
}

TEST(DCClassCommit, SuperclassChecks) {
    DC_ClassDefinition lonely("Lonely");
    EXPECT_EQ("50035/3[Lonely]", reasonsOf(lonely.commit()));
    EXPECT_FALSE(builtinObject()->error().error());  // built-in: no reason 3

    const DC_ClassDefinitionPtr object = builtinObject();
    DC_ClassDefinitionPtr sealed = classOf("Sealed", object);
    // The flag is set while the class is still open; reading it has to wait for the commit.
    sealed->derivable(false);
    sealed->commit();
    DC_ClassDefinitionPtr two = classOf("Two", object);
    // One commit reports both problems instead of stopping at the first. Reason 4 names the class
    // with too many superclasses, reason 5 the superclass that may not be derived from. The sealed
    // class is the second one added, so the check is not limited to the one superclass() returns.
    two->add(sealed);
    EXPECT_EQ("50035/4[Two] 50035/5[Sealed]", reasonsOf(two->commit()));

    // A failed superclass is accepted; only its derivable flag counts.
    DC_ClassDefinitionPtr failed = classOf("9bad", object);
    // The name makes this class fail, and a failed class gets no generated constructor. Without
    // this hand-made default constructor, Child would be refused with 70018/1, and the test could
    // not show that the FAILED state itself is harmless.
    failed->add(methodOf("constructor", specsOf({dc_thisSpec()}), DC_AccessSpec::PUBLIC,
                         SSP_LanguageProps("builtin"), true));
    failed->commit();
    ASSERT_EQ(DC_ClassDefinition::FAILED, failed->state());
    DC_ClassDefinitionPtr child = classOf("Child", failed);
    child->commit();
    EXPECT_EQ("", reasonsOf(child->error()));
}

TEST(DCClassCommit, MemberNameChecks) {
    const DC_ClassDefinitionPtr object = builtinObject();
    // Both holders of a repeated name are reported, not just the later one, so two members called
    // x give two reasons.
    DC_ClassDefinitionPtr twice =
        classOf("Twice", object, {memberOf("x", SSP_Type::T_STRING), memberOf("x", 2)});
    EXPECT_EQ("50035/6[x] 50035/6[x]", reasonsOf(twice->commit()));

    const DC_ClassDefinitionPtr a = committed("A", object, {memberOf("x", SSP_Type::T_STRING)});
    const DC_ClassDefinitionPtr b = committed("B", a);
    // B has no x, so the clash is found by searching the whole chain. The braces list the
    // ancestors that declare the name, nearest first, as {B2,A} shows below.
    DC_ClassDefinitionPtr c = classOf("C", b, {memberOf("x", SSP_Type::T_STRING)});
    EXPECT_EQ("50035/7[x]{A}", reasonsOf(c->commit()));
    const DC_ClassDefinitionPtr b2 = classOf("B2", a, {memberOf("x", SSP_Type::T_STRING)});
    b2->commit();
    // A failed superclass still contributes its members to the name check, so B2 is listed along
    // with A.
    DC_ClassDefinitionPtr c2 = classOf("C2", b2, {memberOf("x", SSP_Type::T_STRING)});
    // B2 failed, so it has no default constructor for C2 to build on.
    EXPECT_EQ("50035/7[x]{B2,A} 70018/1[C2]{B2}", reasonsOf(c2->commit()));
}

// Builds the name parameter of an accessor. Without admitted names it has no enumeration and so
// fits a member of any name; otherwise it fits just the names listed.
SSP_ParamSpec nameParam(std::initializer_list<const char*> admitted) {
    SSP_ParamSpec name = param(SSP_Type::T_STRING, "name");
    if (admitted.size() == 0) return name;
    SSP_EnumSpec values((SSP_TypeSpec(SSP_Type::T_STRING)));
    for (const char* v : admitted)
        values.add(SSP_NamedValue(new SSP_Value_String(v), SSP_CaptionSpec()));
    name.values(values);
    return name;
}

TEST(DCClassCommit, ExplicitAccessorsAreRefused) {
    const DC_ClassDefinitionPtr object = builtinObject();
    const SSP_ParamSpec value = param(SSP_Type::T_STRING, "value");
    // A hand-written accessor clashes when it is called qd_get or qd_set, has a value parameter
    // and its name parameter admits a member of the class. An open name hits both a and b, {"b"}
    // hits one and {"x"} none. The counts add up: 3 is the added method plus qd_show and qd_edit;
    // 8 is the added method, two accessors for each of two members, the constructor, qd_show and
    // qd_edit.
    const struct {
        const char* method;
        SSP_ParamSpecs specs;
        const char* reasons;
        int methods;  // own methods after commit
    } cases[] = {
        {"qd_get", specsOf({dc_thisSpec(), nameParam({}), value}), "50035/8[a] 50035/8[b]", 3},
        {"qd_set", specsOf({dc_thisSpec(), nameParam({}), value}), "50035/9[a] 50035/9[b]", 3},
        {"qd_get", specsOf({dc_thisSpec(), nameParam({"b"}), value}), "50035/8[b]", 3},
        {"qd_get", specsOf({dc_thisSpec(), nameParam({"x"}), value}), "", 8},
        {"qd_get", specsOf({dc_thisSpec(), nameParam({})}), "", 8},
        {"qd_read", specsOf({dc_thisSpec(), nameParam({}), value}), "", 8},
    };
    for (const auto& c : cases) {
        DC_ClassDefinitionPtr cls = classOf(
            "Acc", object, {memberOf("a", SSP_Type::T_STRING), memberOf("b", SSP_Type::T_STRING)});
        cls->add(methodOf(c.method, c.specs));
        EXPECT_EQ(c.reasons, reasonsOf(cls->commit())) << c.method;
        // A refused class still gets qd_show and qd_edit, nothing else.
        EXPECT_EQ(c.methods, cls->ownMethods().count()) << methodNames(*cls);
    }
    // Directions are not examined: an "in" value still makes a getter.
    DC_MethodPtr getter = methodOf("qd_get", specsOf({dc_thisSpec(), nameParam({}), value}));
    // The value parameter is a string and the member an integer, so the match does not compare
    // their types either. The result is 1 for a getter, and 0 below where nothing matches.
    EXPECT_EQ(1, match_access_method(getter, memberOf("m", SSP_Type::T_INTEGER)));
    // An enumeration of integers cannot admit a member name.
    SSP_ParamSpec numbers = param(SSP_Type::T_INTEGER, "name");
    SSP_EnumSpec ints((SSP_TypeSpec(SSP_Type::T_INTEGER)));
    ints.add(SSP_NamedValue(new SSP_Value_Integer(1), SSP_CaptionSpec()));
    numbers.values(ints);
    EXPECT_EQ(0, match_access_method(methodOf("qd_set", specsOf({dc_thisSpec(), numbers, value})),
                                     memberOf("m", SSP_Type::T_INTEGER)));
}

TEST(DCClassCommit, ConstructorAndPointerChecks) {
    const DC_ClassDefinitionPtr object = builtinObject();
    // Each default constructor beyond the first gives one reason: none for 1, one for 2, two for
    // 3. The class ends with its own constructors plus qd_show and qd_edit, so defaults + 2
    // methods. An existing constructor keeps another from being generated.
    for (int defaults : {1, 2, 3}) {
        DC_ClassDefinitionPtr cls = classOf("Ctors", object);
        for (int i = 0; i < defaults; ++i)
            cls->add(methodOf("constructor", specsOf({param(SSP_Type::T_INTEGER, "n")}),
                              DC_AccessSpec::PUBLIC, SSP_LanguageProps("builtin"), true));
        const std::string expected = defaults == 1   ? ""
                                     : defaults == 2 ? "50035/10"
                                                     : "50035/10 50035/10";
        EXPECT_EQ(expected, reasonsOf(cls->commit())) << defaults;
        EXPECT_EQ(defaults + 2, cls->ownMethods().count()) << methodNames(*cls);
    }
    // Reason 10 comes after the accessors: they stay, no destructor is made.
    DC_ClassDefinitionPtr late =
        classOf("Late", object, {memberOf("p", SSP_Type::T_QD_DC_API_POINTER)});
    for (int i = 0; i < 2; ++i)
        late->add(methodOf("constructor", specsOf({}), DC_AccessSpec::PUBLIC,
                           SSP_LanguageProps("builtin"), true));
    EXPECT_EQ("50035/10", reasonsOf(late->commit()));
    EXPECT_EQ("constructor constructor qd_get qd_set qd_show qd_edit", methodNames(*late));

    // Pointer members only in Collections and Objects.
    const DC_ClassDefinitionPtr document = builtinObject("Document");
    // The reason is given once for each pointer member and carries no name, so p and q yield the
    // same text twice.
    DC_ClassDefinitionPtr doc = classOf("Doc", document,
                                        {memberOf("p", SSP_Type::T_QD_DC_API_POINTER),
                                         memberOf("q", SSP_Type::T_QD_DC_API_POINTER)});
    EXPECT_EQ("50035/13 50035/13", reasonsOf(doc->commit()));
    DC_ClassDefinitionPtr col =
        classOf("Col", builtinObject("Collection"), {memberOf("p", SSP_Type::T_QD_DC_API_POINTER)});
    EXPECT_EQ("", reasonsOf(col->commit()));

    // A superclass without its own default constructor.
    DC_ClassDefinitionPtr base = new BuiltinClass("Base");
    base->add(methodOf("constructor", specsOf({dc_thisSpec()}), DC_AccessSpec::PUBLIC,
                       SSP_LanguageProps("builtin"), false));
    base->commit();
    DC_ClassDefinitionPtr onBase = classOf("OnBase", base);
    EXPECT_EQ("70018/1[OnBase]{Base}", reasonsOf(onBase->commit()));
    EXPECT_EQ("qd_show qd_edit", methodNames(*onBase));
    // A default constructor the superclass only inherits does not count.
    DC_ClassDefinitionPtr middle = classOf("Middle", object);
    // Middle commits without a reason because Object offers a default constructor. Its own
    // constructor, though not a default one, stops commit from generating one, so Below finds none
    // in its direct superclass.
    middle->add(methodOf("constructor", specsOf({dc_thisSpec()}), DC_AccessSpec::PUBLIC,
                         SSP_LanguageProps("builtin"), false));
    ASSERT_EQ("", reasonsOf(middle->commit()));
    EXPECT_EQ("70018/1[Below]{Middle}", reasonsOf(classOf("Below", middle)->commit()));
}

// --- generated methods ------------------------------------------------

TEST(DCClassCommit, GeneratedMethodsInOrderWithTheirSignatures) {
    // The members are added as size, secret, title, link but carry the order values 2, 3, 1, 4.
    // This separates what follows declaration order, the accessor pairs, from what follows order
    // value, the parameters of constructor, qd_show and qd_edit.
    const DC_ClassDefinitionPtr object = builtinObject();
    DC_MemberSpec size = memberOf("size", SSP_Type::T_INTEGER, DC_AccessSpec::PUBLIC, 2);
    SSP_EnumSpec sizes((SSP_TypeSpec(SSP_Type::T_INTEGER)));
    for (int v : {1, 2, 3}) sizes.add(SSP_NamedValue(new SSP_Value_Integer(v), SSP_CaptionSpec()));
    size.values(sizes);
    size.def(SSP_DefaultSpec(SSP_Value_Integer(2)));
    DC_MemberSpec secret = memberOf("secret", SSP_Type::T_STRING, DC_AccessSpec::PRIVATE, 3);
    DC_MemberSpec title = memberOf("title", SSP_Type::T_STRING, DC_AccessSpec::PUBLIC, 1);
    // This default refers to another member instead of holding a value. In the expected
    // constructor text DC_size shows its default of 2, while DC_title shows none.
    SSP_DefaultSpec fromSize;
    fromSize.fill_member("size");
    title.def(fromSize);
    DC_MemberSpec link =
        memberOf("link", SSP_Type::T_QD_DC_API_POINTER, DC_AccessSpec::PROTECTED, 4);
    // The class is referred to by name alone, so a member can point to Item before Item exists.
    // The name turns up in the parameter type of the getter.
    link.className("Item");
    DC_ClassDefinitionPtr item = classOf("Item", object, {size, secret, title, link});
    ASSERT_EQ("", reasonsOf(item->commit()));
    EXPECT_EQ(
        "qd_get qd_set qd_get qd_set qd_get qd_set qd_get qd_set constructor destructor "
        "qd_show qd_edit",
        methodNames(*item));
    // Members now in order-value order.
    EXPECT_STREQ("title", item->members()[0].name().c_str());

    // Indexes used below: 0 to 7 are the get and set pairs of size, secret, title and link, 8 is
    // the constructor, 9 the destructor, 10 qd_show and 11 qd_edit.
    const DC_MethodArray& m = item->ownMethods();
    const std::string head = "(Class: Item)(Method: ";
    const std::string lang = ")(Language: builtin)(Context: core)(Parameters: (";
    const std::string self =
        "((Type: QD_DC_API_Pointer)(Name: qd_this)(Necessity: required)(InOut: in))";
    const std::string nameIs =
        "((Type: string)(Name: name)(Necessity: required)(InOut: in)(Values: (\"";
    // One entry for each method, in the order just checked; an empty entry is not compared. The
    // loop runs to m.count(), so a newly generated method needs an entry here too. Only the public
    // title and size become parameters of constructor, qd_show and qd_edit. The enumeration of
    // size appears on its setter but not on its getter.
    const std::string expected[] = {
        head + "qd_get" + lang + self + nameIs + "size\")))" +
            "((Type: integer)(Name: value)(Necessity: required)(InOut: out))))",
        head + "qd_set" + lang + self + nameIs + "size\")))" +
            "((Type: integer)(Name: value)(Necessity: optional)(InOut: in)(Values: (1)(2)(3)))))",
        head + "qd_get" + lang + self + nameIs + "secret\")))" +
            "((Type: string)(Name: value)(Necessity: required)(InOut: out))))",
        head + "qd_set" + lang + self + nameIs + "secret\")))" +
            "((Type: string)(Name: value)(Necessity: optional)(InOut: in))))",
        "",
        "",
        head + "qd_get" + lang + self + nameIs + "link\")))" +
            "((Type: QD_DC_API_Pointer(Item))(Name: value)(Necessity: required)(InOut: out))))",
        "",
        head + "constructor" + lang + self +
            "((Type: string)(Name: DC_title)(Necessity: optional)(InOut: in))"
            "((Type: integer)(Name: DC_size)(Necessity: optional)(InOut: in)(Default: 2))))",
        head + "destructor" + lang + self + "))",
        head + "qd_show" + lang + self +
            "((Type: string)(Name: title)(Necessity: required)(InOut: out))"
            "((Type: integer)(Name: size)(Necessity: required)(InOut: out))))",
        head + "qd_edit" + lang + self +
            "((Type: string)(Name: title)(Necessity: optional)(InOut: in))"
            "((Type: integer)(Name: size)(Necessity: optional)(InOut: in))))",
    };
    for (int i = 0; i < m.count(); ++i) {
        if (expected[i].empty()) continue;
        EXPECT_EQ(expected[i], signatureText(*m[i])) << i;
    }
    // Access follows the member; captions and flags as generated.
    EXPECT_EQ(DC_AccessSpec::PRIVATE, m[2]->access());
    EXPECT_EQ(DC_AccessSpec::PROTECTED, m[6]->access());
    EXPECT_FALSE(m[0]->isStatic() || m[0]->isDefault());
    EXPECT_TRUE(m[8]->isStatic() && m[8]->isDefault());
    EXPECT_FALSE(m[9]->isStatic() || m[9]->isDefault());
    SSP_Caption caption;
    ASSERT_TRUE(m[8]->captions().get(QDLanguage("en"), caption));
    EXPECT_STREQ("Item", caption.text.c_str());
    ASSERT_TRUE(m[10]->captions().get(QDLanguage("de"), caption));
    EXPECT_STREQ("Member anzeigen", caption.text.c_str());
    ASSERT_TRUE(m[11]->captions().get(QDLanguage("en"), caption));
    EXPECT_STREQ("Edit Members", caption.text.c_str());
    // qd_edit prefills each parameter from its member (not written as text).
    SSP_ParamSpec edited;
    ASSERT_TRUE(m[11]->function()->definition()->paramSpecs().get("size", edited));
    EXPECT_STREQ("size", edited.def().fillMember().c_str());
    SSP_ParamSpec dcTitle;
    // The DC_ prefix belongs to the parameter name only; the caption shown to the user is the
    // plain member name.
    ASSERT_TRUE(m[8]->function()->definition()->paramSpecs().get("DC_title", dcTitle));
    ASSERT_TRUE(dcTitle.captions().get(QDLanguage("en"), caption));
    EXPECT_STREQ("title", caption.text.c_str());
    EXPECT_TRUE(dcTitle.prompt());
}

TEST(DCClassCommit, SubclassConstructorAndShowCoverInheritedMembers) {
    const DC_ClassDefinitionPtr object = builtinObject();
    const DC_ClassDefinitionPtr doc =
        committed("Doc", object, {memberOf("title", SSP_Type::T_STRING, DC_AccessSpec::PUBLIC, 5)});
    // Book gets accessor pairs for size and hidden but none for title, whose pair belongs to Doc.
    // hidden has the lowest order value and still appears in neither constructor nor qd_show,
    // because it is not public.
    DC_ClassDefinitionPtr book =
        classOf("Book", doc,
                {memberOf("size", SSP_Type::T_INTEGER, DC_AccessSpec::PUBLIC, 1),
                 memberOf("hidden", SSP_Type::T_INTEGER, DC_AccessSpec::PROTECTED, 0)});
    ASSERT_EQ("", reasonsOf(book->commit()));
    const DC_MethodArray& m = book->ownMethods();
    ASSERT_EQ("qd_get qd_set qd_get qd_set constructor qd_show qd_edit", methodNames(*book));
    const std::string self =
        "((Type: QD_DC_API_Pointer)(Name: qd_this)(Necessity: required)(InOut: in))";
    EXPECT_EQ("(Class: Book)(Method: constructor)(Language: builtin)(Context: core)(Parameters: (" +
                  self +
                  "((Type: integer)(Name: DC_size)(Necessity: optional)(InOut: in))"
                  "((Type: string)(Name: DC_title)(Necessity: optional)(InOut: in))))",
              signatureText(*m[4]));
    EXPECT_EQ("(Class: Book)(Method: qd_show)(Language: builtin)(Context: core)(Parameters: (" +
                  self +
                  "((Type: integer)(Name: size)(Necessity: required)(InOut: out))"
                  "((Type: string)(Name: title)(Necessity: required)(InOut: out))))",
              signatureText(*m[5]));
    // Private members only: the constructor takes exactly the superclass's parameters.
    DC_ClassDefinitionPtr quiet =
        classOf("Quiet", doc, {memberOf("h", SSP_Type::T_INTEGER, DC_AccessSpec::PRIVATE)});
    quiet->commit();
    // Index 2 follows the pair generated for h, since access does not keep a member from getting
    // accessors. The two parameters are qd_this and the inherited DC_title.
    SSP_ParamSpecs ctorSpecs = quiet->ownMethods()[2]->function()->definition()->paramSpecs();
    EXPECT_EQ(2, ctorSpecs.count());
    EXPECT_TRUE(ctorSpecs.contains("qd_this") && ctorSpecs.contains("DC_title"));
    // A class without public members: show and edit take qd_this alone.
    DC_ClassDefinitionPtr bare = committed("Bare", object);
    ASSERT_EQ("constructor qd_show qd_edit", methodNames(*bare));
    // Index 0 is the constructor, so 1 and 2 are qd_show and qd_edit.
    for (int i : {1, 2}) {
        const SSP_ParamSpecs& specs = bare->ownMethods()[i]->function()->definition()->paramSpecs();
        EXPECT_EQ(1, specs.count());
        EXPECT_TRUE(specs.contains("qd_this"));
    }
}

TEST(DCClassCommit, ManyMembersEachGetTheirPair) {
    const DC_ClassDefinitionPtr object = builtinObject();
    DC_ClassDefinitionPtr wide = classOf("Wide", object);
    // The order values run against the declaration: m0 gets 200 and m199 gets 1, so sorting has to
    // reverse the whole list and m199 ends up first.
    for (int i = 0; i < 200; ++i)
        wide->add(memberOf(("m" + std::to_string(i)).c_str(), SSP_Type::T_INTEGER,
                           DC_AccessSpec::PUBLIC, 200 - i));
    ASSERT_EQ("", reasonsOf(wide->commit()));
    // 200 pairs make 400 methods; constructor, qd_show and qd_edit bring that to 403. Without a
    // pointer member there is no destructor.
    EXPECT_EQ(2 * 200 + 3, wide->ownMethods().count());
    EXPECT_STREQ("m199", wide->members()[0].name().c_str());
}

}  // namespace

namespace {

// The methods of one name come grouped from the class's own list, in list
// order; adding a method regroups them.
TEST(DCClassDefinition, OwnMethodsByNameFollowAddedMethods) {
    // The class is never committed: grouping by name works on an open class, and no generated
    // methods disturb the indexes.
    DC_ClassDefinitionPtr cls = classOf("A", builtinObject());
    cls->add(methodOf("m", specsOf({})));
    cls->add(methodOf("k", specsOf({})));
    // Asking before the next add() matters: the groups already exist by then, so the later checks
    // show that they are renewed. The empty answer for x must not stick either, as x is added
    // afterwards.
    EXPECT_EQ(cls->ownMethodsNamed("m").count(), 1);
    EXPECT_EQ(cls->ownMethodsNamed("x").count(), 0);
    cls->add(methodOf("m", specsOf({param(SSP_Type::T_INTEGER, "x")})));
    cls->add(methodOf("x", specsOf({})));
    // The reference is taken after the last add(), because adding regroups the methods. The list
    // now reads m, k, m, x, so the group for m holds the entries at 0 and 2, as the same method
    // objects and not copies.
    const DC_MethodArray& ms = cls->ownMethodsNamed("m");
    ASSERT_EQ(ms.count(), 2);
    EXPECT_EQ(ms[0].get(), cls->ownMethods()[0].get());
    EXPECT_EQ(ms[1].get(), cls->ownMethods()[2].get());
    EXPECT_EQ(cls->ownMethodsNamed("x").count(), 1);
    EXPECT_EQ(cls->ownMethodsNamed("k")[0].get(), cls->ownMethods()[1].get());
}

}  // namespace
