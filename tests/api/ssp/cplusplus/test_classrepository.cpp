/*
 * Checks how classes are found by name. A manager asks its built-in repository, which knows four
 * fixed classes, and those added to it, such as the server repository that reads class
 * collections, superclasses and methods from a FakeClassServer. Most tests store classes in the
 * server of a World, look one up, and compare the reasons and the request log; the log also proves
 * what came from a cache. Hits and misses are cached, failures and duplicates are not. The manager
 * appends its own 50052 reason to a repository's error, so expected texts differ with the object
 * asked.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/ssp/cplusplus/builtin_classes.h"
#include "api/ssp/cplusplus/classmodel_util.h"
#include "api/ssp/cplusplus/classrepository.h"
#include "api/ssp/cplusplus/classrepository_builtin.h"
#include "api/ssp/cplusplus/classrepository_server.h"
#include "api/ssp/cplusplus/fake_classserver.h"
#include "api/ssp/cplusplus/function_external.h"

namespace {

typedef std::vector<std::string> Log;

// The name contains the identifier of the class collection given to the constructor. The manager
// quotes it in its reasons, which is why it occurs in the expected texts below.
const char kServerName[] = "Server Repository (\"qd_documentclasses\")";

// A manager with the built-in and a server repository over a fake server
// that holds the class collection.
struct World {
    World() {
        server.addClassCollection();
        // Only the server repository has to be added: a new manager already answers for the
        // built-in classes. The members are initialised before this body runs, so both pointers
        // are set.
        manager->add(repository.get());
    }
    // A copy would have a server of its own, while its holder would still lead to the server of
    // the original.
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The order of these members matters. The holder needs the server's address, and the
    // repository needs the holder.
    FakeClassServer server;
    QD_APIHolderPtr holder = new QD_APIHolder(&server, false);
    DC_ClassRepositoryManagerPtr manager = new DC_ClassRepositoryManager;
    SmartPtr<DC_ClassRepository_Server> repository =
        new DC_ClassRepository_Server(holder, "qd_documentclasses");
};

// Joins the names in the order of the set with single spaces, so that one comparison checks
// content and order: "Keep" and "Vase" give "Keep Vase", and an empty set gives "".
std::string names(const SortedArray<RString>& set) {
    std::string text;
    for (int i = 0; i < set.count(); ++i) text += std::string(i ? " " : "") + set[i].c_str();
    return text;
}

// A with a member, a method and a "Derived" collection; B inside that
// collection with a static method and a plain text document.
void twoLevelHierarchy(FakeClassServer& server) {
    server.addClass("0xA", "A", {"0x1"}, {{"QD_DC_Member", "(Type: integer)(Name: size)"}});
    server.addMethod("0xA1", "0xA", "show", "function show() {}");
    server.addDerived("0xAD", "0xA");
    // B's only parent is A's "Derived" collection, not the class collection 0x1. It names no
    // superclass either, so A can be found solely by going up from 0xAD.
    server.addClass("0xB", "B", {"0xAD"});
    server.addMethod("0xB1", "0xB", "run", "function run() {}", {{"QD_DC_Static", "true"}});
    // A child that is no method document. It must be passed over: the request log of the cold load
    // has no "content 0xB2".
    server.add("0xB2", {{"MimeType", "text/plain"}, {"Name", "notes"}}, {"0xB"}, "notes");
}

TEST(DCClassRepositoryServer, ColdLoadOfATwoLevelHierarchyAndItsRequests) {
    World world;
    twoLevelHierarchy(world.server);
    DC_ClassDefinitionPtr b;
    const ErrorPrivate error = world.manager->findClass("B", b, nullptr);
    ASSERT_FALSE(error.error()) << reasonsOf(error);
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(DC_ClassDefinition::COMMITTED, b->state());
    ASSERT_EQ(1, b->superclasses().count());
    const DC_ClassDefinitionPtr& a = b->superclass();
    EXPECT_STREQ("A", a->name().c_str());
    EXPECT_EQ(DC_ClassDefinition::COMMITTED, a->state());
    // A names no superclass and lies directly in the class collection, so it is placed below the
    // built-in Object. This completes the chain from B over A and Object to Base, which the isa()
    // check relies on.
    EXPECT_EQ(DC_ObjectClassDefinition::instance().get(), a->superclass().get());
    EXPECT_TRUE(b->isa("Base"));
    DC_MemberSpec size;
    // The member is declared in A, so B can answer for it only by inheritance.
    EXPECT_TRUE(b->member("size", size, true));

    // The methods, with their implicit last parameter and external bodies.
    DC_MethodArray run, show;
    b->methodsByName("run", run, false);
    a->methodsByName("show", show, false);
    ASSERT_EQ(1, run.count());
    ASSERT_EQ(1, show.count());
    EXPECT_TRUE(run[0]->isStatic());
    // The method reader makes a method private when QD_DC_Access is missing, and
    // twoLevelHierarchy() passes no access. The public access thus comes from the attributes that
    // addMethod() supplies itself.
    EXPECT_EQ(DC_AccessSpec::PUBLIC, show[0]->access());
    EXPECT_TRUE(run[0]->function()->definition()->paramSpecs().contains("qd_class"));
    EXPECT_TRUE(show[0]->function()->definition()->paramSpecs().contains("qd_this"));
    EXPECT_NE(nullptr, dynamic_cast<SSP_Function_External*>(show[0]->function().get()));
    DC_MethodArray inherited;
    b->methodsByName("show", inherited, true);
    EXPECT_EQ(1, inherited.count());

    // One look-up of the collection; per class one find, the parents (and
    // those of each "Derived" parent), the children and each method's body.
    const Log cold = {"object qd_documentclasses",
                      "find QD_DC_ClassName=B",
                      "parents 0xB",
                      "parents 0xAD",
                      "find QD_DC_ClassName=A",
                      "parents 0xA",
                      "children 0xA",
                      "content 0xA1",
                      "children 0xB",
                      "content 0xB1"};
    // The order is part of the check. B's parents are followed until A is known, A is then read
    // completely with its methods, and only after that come B's children. A class therefore has
    // its superclasses ready before its own methods are read.
    EXPECT_EQ(cold, world.server.log);
    QD_API_String scope, language;
    // The find must be limited to one collection and one language; the counts of 1 below exclude
    // further entries.
    ASSERT_TRUE(world.server.lastFind.scope.string(0, scope));
    ASSERT_TRUE(world.server.lastFind.languages.string(0, language));
    EXPECT_STREQ("qd_documentclasses", scope.string());
    EXPECT_STREQ("en", language.string());
    EXPECT_EQ(1, world.server.lastFind.scope.count());
    EXPECT_EQ(1, world.server.lastFind.languages.count());

    // Both classes are cached: no request, the same objects.
    DC_ClassDefinitionPtr again, cachedA;
    // Looking up B also put its superclass A into the cache, although nobody had asked the manager
    // for A by name. Naming a repository as the last argument does not get round the cache.
    ASSERT_FALSE(world.manager->findClass("B", again, nullptr).error());
    ASSERT_FALSE(world.manager->findClass("A", cachedA, world.repository.get()).error());
    EXPECT_EQ(b.get(), again.get());
    EXPECT_EQ(a.get(), cachedA.get());
    EXPECT_EQ(cold, world.server.log);

    // After clearCache the server is asked again, the collection is not.
    world.manager->clearCache();
    world.server.log.clear();
    ASSERT_FALSE(world.manager->findClass("A", again, nullptr).error());
    // A new object is expected, as the cache was emptied. The comparison is reliable because b
    // still holds the old A, so the new object can't have been given the same address.
    EXPECT_NE(a.get(), again.get());
    // There is no "object" request in this log: the repository keeps the collection it found, and
    // clearCache() does not make it look again.
    EXPECT_EQ((Log{"find QD_DC_ClassName=A", "parents 0xA", "children 0xA", "content 0xA1"}),
              world.server.log);
}

// The server repository leaves the four built-in names to the built-in one. It answers nil without
// an error and without a request, not even for the class collection. If it offered a class of such
// a name, the manager would have two answers and report a duplicate.
TEST(DCClassRepositoryServer, BuiltinNamesSendNothing) {
    World world;
    const std::vector<std::pair<const char*, const DC_ClassDefinitionPtr*>> builtins = {
        {"Base", &DC_BaseClassDefinition::instance()},
        {"Object", &DC_ObjectClassDefinition::instance()},
        {"Document", &DC_DocumentClassDefinition::instance()},
        {"Collection", &DC_CollectionClassDefinition::instance()}};
    for (const auto& builtin : builtins) {
        DC_ClassDefinitionPtr found;
        ASSERT_FALSE(world.manager->findClass(builtin.first, found, nullptr).error());
        EXPECT_EQ(builtin.second->get(), found.get()) << builtin.first;
        // Starts with a class in it, so the check below proves that the repository sets the result
        // to nil and does not just leave it alone.
        DC_ClassDefinitionPtr direct = DC_BaseClassDefinition::instance();
        EXPECT_FALSE(world.repository->findClass(builtin.first, direct, nullptr).error());
        EXPECT_FALSE(direct.ok());
    }
    EXPECT_TRUE(world.server.log.empty());
    EXPECT_EQ(DC_BaseClassDefinition::instance().get(),
              DC_DocumentClassDefinition::instance()->superclass().get());
    // Document stands directly below Base, beside Object and not under it, so code that tests for
    // Object does not cover documents.
    EXPECT_FALSE(DC_DocumentClassDefinition::instance()->isa("Object"));
    EXPECT_TRUE(DC_CollectionClassDefinition::instance()->isa("Base"));
}

TEST(DCClassRepositoryServer, WithoutTheClassCollectionEverythingIsNilUntilItAppears) {
    World world;
    world.server.nodes.clear();  // no class collection
    DC_ClassDefinitionPtr found;
    EXPECT_EQ("", reasonsOf(world.repository->findClass("A", found, nullptr)));
    EXPECT_FALSE(found.ok());
    SortedArray<RString> visible;
    // The set is handed in with an entry to show that a missing collection leaves it as it was and
    // does not empty it.
    visible.insert("Keep");
    EXPECT_EQ("", reasonsOf(world.repository->visibleClasses(visible)));
    EXPECT_EQ("Keep", names(visible));
    // Two calls, two look-ups: not finding the collection is not remembered.
    EXPECT_EQ((Log{"object qd_documentclasses", "object qd_documentclasses"}), world.server.log);

    // A failed look-up (the server was briefly unable to answer) is not
    // final: once the collection can be had, its classes are found, and
    // the collection is not asked for again.
    world.server.addClassCollection();
    world.server.addClass("0xA", "A");
    // Class and collection are both stored now, but the look-up itself fails. The answer is the
    // same as for a missing collection: nil and no error.
    world.server.failing.insert("object qd_documentclasses");
    EXPECT_EQ("", reasonsOf(world.repository->findClass("A", found, nullptr)));
    EXPECT_FALSE(found.ok());
    world.server.failing.clear();
    world.server.log.clear();
    ASSERT_FALSE(world.repository->findClass("A", found, nullptr).error());
    EXPECT_TRUE(found.ok());
    ASSERT_FALSE(world.repository->findClass("A", found, nullptr).error());
    // Of the two successful calls only the first looks the collection up. The log was cleared just
    // before them, so the failed attempt is not counted.
    EXPECT_EQ(1, std::count(world.server.log.begin(), world.server.log.end(),
                            std::string("object qd_documentclasses")));
}

// One broken state of the store. setUp fills a fresh server, after which class "C" is looked up;
// the reasons are the repository's own text, without the 50052 reason of a manager.
struct ReasonCase {
    const char* what;
    std::function<void(FakeClassServer&)> setUp;
    std::string reasons;
};

TEST(DCClassRepositoryServer, EveryReasonFromStoredData) {
    // The closing 70010/11[C] appears once a single collection for the class has been found and
    // something about it goes wrong. The first two cases fail before that, in the find itself or
    // because it returns two objects, and so end with their own reason.
    const std::vector<ReasonCase> cases = {
        {"find fails", [](FakeClassServer& s) { s.failing.insert("find QD_DC_ClassName=C"); },
         "1/7[find QD_DC_ClassName=C] 70010/1[C]{qd_documentclasses}"},
        {"two classes of the name",
         [](FakeClassServer& s) {
             s.addClass("0xC", "C");
             s.addClass("0xC2", "C");
         },
         "70010/2[C]{qd_documentclasses}"},
        {"parents fail",
         [](FakeClassServer& s) {
             s.addClass("0xC", "C");
             s.failing.insert("parents 0xC");
         },
         "1/7[parents 0xC] 70010/3[C] 70010/11[C]"},
        {"a parent that is neither root nor Derived (case counts)",
         [](FakeClassServer& s) {
             s.add("0xM", {{"CollectionType", "derived"}, {"Name", "misc"}}, {"0x1"});
             // The parent 0x1 is the class collection and is allowed. The refusal comes from 0xM,
             // whose CollectionType "derived" does not match because of its small letter.
             s.addClass("0xC", "C", {"0x1", "0xM"});
         },
         "70010/4[C]{misc} 70010/11[C]"},
        {"a parent without Name is named by its GOid",
         [](FakeClassServer& s) {
             s.add("0xM", {}, {"0x1"});
             s.addClass("0xC", "C", {"0xM"});
         },
         "70010/4[C]{0xM} 70010/11[C]"},
        {"parents of Derived fail",
         [](FakeClassServer& s) {
             s.addClass("0xA", "A");
             s.addDerived("0xAD", "0xA");
             s.addClass("0xC", "C", {"0xAD"});
             s.failing.insert("parents 0xAD");
         },
         "1/7[parents 0xAD] 70010/5[C]{Derived of 0xA} 70010/11[C]"},
        {"Derived in two classes",
         [](FakeClassServer& s) {
             s.addClass("0xA", "A");
             s.addClass("0xZ", "Z");
             // addDerived() returns the stored node, so a second parent can be added to it here.
             // With two owners it is undecided which class would be the superclass.
             s.addDerived("0xAD", "0xA").parents.push_back("0xZ");
             s.addClass("0xC", "C", {"0xAD"});
         },
         "70010/6[C]{Derived of 0xA} 70010/11[C]"},
        {"Derived owned by no class",
         [](FakeClassServer& s) {
             // The owner of the "Derived" collection has no QD_DC_ClassName, so it can't serve as
             // a superclass. The reason quotes its Name, "plain".
             s.add("0xO", {{"Name", "plain"}}, {"0x1"});
             s.addDerived("0xOD", "0xO");
             s.addClass("0xC", "C", {"0xOD"});
         },
         "70010/7[C]{plain} 70010/11[C]"},
        {"superclass missing",
         [](FakeClassServer& s) {
             s.addClass("0xC", "C", {"0x1"}, {{"QD_DC_SuperClass", "Nope"}});
         },
         "70010/8[C]{Nope} 70010/11[C]"},
        {"children fail",
         [](FakeClassServer& s) {
             s.addClass("0xC", "C");
             s.failing.insert("children 0xC");
         },
         "1/7[children 0xC] 70010/9[C] 70010/11[C]"},
        {"method document no function",
         [](FakeClassServer& s) {
             s.addClass("0xC", "C");
             // The text passes through four layers: 50032/2 from the function reader, 70013/1 from
             // the method reader, then 70010/10 for the method and 70010/11 for the class from the
             // repository. One bad method is enough to refuse the whole class.
             s.addMethod("0xC1", "0xC", "m", "x", {{"DocumentType", "text"}});
         },
         "50032/2[generic] 70013/1[m]{m.js} 70010/10[C]{m} 70010/11[C]"},
        {"method declaring qd_this",
         [](FakeClassServer& s) {
             s.addClass("0xC", "C");
             s.addMethod("0xC1", "0xC", "m", "x",
                         {{"QD_ExecutionParameter", "(Type: QD_DC_API_Pointer)(Name: qd_this)"}});
         },
         "50041/5[qd_this] 70010/10[C]{m} 70010/11[C]"},
        {"method body unreadable",
         [](FakeClassServer& s) {
             s.addClass("0xC", "C");
             s.addMethod("0xC1", "0xC", "m", "x");
             s.failing.insert("content 0xC1");
         },
         "1/7[content 0xC1] 70012/1[m] 70013/2[m]{m.js} 70010/10[C]{m} 70010/11[C]"},
        {"class collection without ContainerType",
         [](FakeClassServer& s) {
             s.add("0xC", {{"DocumentType", "collection"}, {"QD_DC_ClassName", "C"}}, {"0x1"});
         },
         "50034/3[C] 70010/11[C]"},
        {"commit refuses two superclasses",
         [](FakeClassServer& s) {
             s.addClass("0xA", "A");
             s.addClass("0xZ", "Z");
             // Both superclasses exist and load, so the reading itself succeeds. The refusal comes
             // at the end from the class definition's commit, hence the 50035 code.
             s.addClass("0xC", "C", {"0x1"},
                        {{"QD_DC_SuperClass", "A"}, {"QD_DC_SuperClass", "Z"}});
         },
         "50035/4[C] 70010/11[C]"},
    };
    for (const ReasonCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new World for each case, so that stored nodes, failures, the log and the looked-up
        // collection do not carry over to the next.
        World world;
        c.setUp(world.server);
        DC_ClassDefinitionPtr found;
        EXPECT_EQ(c.reasons, reasonsOf(world.repository->findClass("C", found, nullptr)));
        EXPECT_FALSE(found.ok());
    }
}

TEST(DCClassRepositoryServer, ThreeSuperclassesAreAllLookedUpWhenOneIsMissing) {
    World world;
    world.server.addClass("0xA", "A");
    world.server.addClass("0xZ", "Z");
    world.server.addClass(
        "0xC", "C", {"0x1"},
        {{"QD_DC_SuperClass", "A"}, {"QD_DC_SuperClass", "Nope"}, {"QD_DC_SuperClass", "Z"}});
    DC_ClassDefinitionPtr found;
    EXPECT_EQ("70010/8[C]{Nope} 70010/11[C]",
              reasonsOf(world.repository->findClass("C", found, nullptr)));
    // Z comes after the missing name, so its request proves that the loop over the superclasses
    // goes on. Each name is asked for exactly once, and the reasons still mention just the missing
    // one.
    for (const char* query :
         {"find QD_DC_ClassName=A", "find QD_DC_ClassName=Nope", "find QD_DC_ClassName=Z"})
        EXPECT_EQ(1, std::count(world.server.log.begin(), world.server.log.end(), query)) << query;
}

TEST(DCClassRepositoryServer, ASuperclassNamedAndReachedThroughDerivedIsAddedOnce) {
    World world;
    world.server.addClass("0xA", "A");
    world.server.addDerived("0xAD", "0xA");
    world.server.addClass("0xC", "C", {"0xAD"}, {{"QD_DC_SuperClass", "A"}});
    DC_ClassDefinitionPtr found;
    const ErrorPrivate error = world.manager->findClass("C", found, nullptr);
    ASSERT_FALSE(error.error()) << reasonsOf(error);
    // The class is reached in two ways, by QD_DC_SuperClass and by the "Derived" collection it
    // lies in. Without merging them the count would be 2.
    ASSERT_EQ(1, found->superclasses().count());
    EXPECT_STREQ("A", found->superclass()->name().c_str());
}

// A superclass is itself found by a look-up, so a cycle would lead back to a class that is still
// being read. It has to end in an error instead of endless recursion, whether it runs through
// names or through "Derived" collections.
TEST(DCClassRepositoryServer, CyclesAmongStoredSuperclassesAreErrors) {
    struct Cycle {
        const char* what;
        std::function<void(FakeClassServer&)> setUp;
    };
    const std::vector<Cycle> cycles = {
        {"a class naming itself",
         [](FakeClassServer& s) {
             s.addClass("0xA", "A", {"0x1"}, {{"QD_DC_SuperClass", "A"}});
         }},
        {"two classes naming each other",
         [](FakeClassServer& s) {
             s.addClass("0xA", "A", {"0x1"}, {{"QD_DC_SuperClass", "B"}});
             s.addClass("0xB", "B", {"0x1"}, {{"QD_DC_SuperClass", "A"}});
         }},
        {"each in the other's Derived collection",
         [](FakeClassServer& s) {
             s.addClass("0xA", "A", {"0xBD"});
             s.addDerived("0xAD", "0xA");
             s.addClass("0xB", "B", {"0xAD"});
             s.addDerived("0xBD", "0xB");
         }},
    };
    for (const Cycle& c : cycles) {
        SCOPED_TRACE(c.what);
        World world;
        c.setUp(world.server);
        for (int attempt = 0; attempt < 2; ++attempt) {  // not cached: read again
            DC_ClassDefinitionPtr found;
            const std::string reasons = reasonsOf(world.manager->findClass("A", found, nullptr));
            // The number of reasons in between depends on how long the cycle is. The test
            // therefore looks for the cycle reason anywhere in the text and fixes only the end,
            // written by the outermost look-up and the manager.
            EXPECT_NE(std::string::npos, reasons.find("70010/15[A]")) << reasons;
            const std::string tail = std::string("70010/11[A] 50052/1[") + kServerName + "]";
            // Must come before the substr() below, because the unsigned subtraction would wrap
            // round for a text shorter than the tail.
            ASSERT_GE(reasons.size(), tail.size());
            EXPECT_EQ(tail, reasons.substr(reasons.size() - tail.size())) << reasons;
            EXPECT_FALSE(found.ok());
        }
        // One find for each of the two attempts: within a look-up the cycle is noticed before A is
        // searched a second time, and the failure is not kept for the next attempt.
        EXPECT_EQ(2, std::count(world.server.log.begin(), world.server.log.end(),
                                std::string("find QD_DC_ClassName=A")));
    }
}

TEST(DCClassRepositoryServer, OnlyPlainClassNamesReachAQuery) {
    const std::vector<std::string> plain = {"a", "z", "A", "Z", "_", "a0", "a9", "Ab_9"};
    // Several entries are the direct neighbours of the allowed ranges in ASCII: "/" and ":"
    // enclose the digits, "@" and "[" the capital letters, "`" and "{" the small ones. The others
    // could change the meaning of a query, such as the "*" that visibleClasses() uses to match any
    // name, or lie outside ASCII.
    const std::vector<std::string> refused = {
        "",    "0a",  "9",   "@",   "[",    "`",    "{",        "a/", "a:", "A*",
        "A B", "A=1", "A&B", "A|B", "A\tB", "A\nB", "\xC3\xA4", "A)", "A%"};
    World world;
    DC_ClassDefinitionPtr warm;
    // The first look-up also asks for the class collection. Doing that here keeps the "object"
    // request out of the logs compared below; the result itself is of no interest.
    world.repository->findClass("Warm", warm, nullptr);  // looks the collection up
    for (const std::string& name : plain) {
        world.server.log.clear();
        DC_ClassDefinitionPtr found;
        EXPECT_EQ("", reasonsOf(world.repository->findClass(name.c_str(), found, nullptr))) << name;
        EXPECT_EQ(Log{"find QD_DC_ClassName=" + name}, world.server.log) << name;
    }
    for (const std::string& name : refused) {
        world.server.log.clear();
        DC_ClassDefinitionPtr found;
        // An empty name has no bracketed part in the reason, which gives
        // 70010/14{qd_documentclasses}.
        const std::string quote = name.empty() ? "" : "[" + name + "]";
        EXPECT_EQ("70010/14" + quote + "{qd_documentclasses}",
                  reasonsOf(world.repository->findClass(
                      RString(name.data(), static_cast<int>(name.size())), found, nullptr)))
            << name;
        // The name is refused before a query is built, so nothing at all is sent.
        EXPECT_TRUE(world.server.log.empty()) << name;
    }
}

TEST(DCClassRepositoryServer, BrokenClassesAreReadAgainOnTheNextLookup) {
    World world;
    world.server.add("0xC", {{"DocumentType", "collection"}, {"QD_DC_ClassName", "C"}}, {"0x1"});
    DC_ClassDefinitionPtr found;
    // Both attempts must give the full text. A failure cached as a miss would make the second one
    // return nil without any reason.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(std::string("50034/3[C] 70010/11[C] 50052/1[") + kServerName + "]",
                  reasonsOf(world.manager->findClass("C", found, nullptr)));
    EXPECT_EQ(2, std::count(world.server.log.begin(), world.server.log.end(),
                            std::string("find QD_DC_ClassName=C")));
}

TEST(DCClassRepositoryServer, VisibleClasses) {
    World world;
    world.server.addClass("0xV", "Vase", {"0x1"}, {{"QD_DC_Visible", "true"}});
    world.server.addClass("0xW", "Wall", {"0x1"}, {{"QD_DC_Visible", "true"}});
    world.server.addClass("0xH", "Hidden");
    SortedArray<RString> visible;
    visible.insert("Keep");
    ASSERT_FALSE(world.repository->visibleClasses(visible).error());
    // "Hidden" has no QD_DC_Visible attribute and is not offered. The names found are added to
    // those already in the set.
    EXPECT_EQ("Keep Vase Wall", names(visible));
    EXPECT_EQ("QD_DC_ClassName=*", std::string(world.server.lastFind.keyQuery.string()));
    EXPECT_EQ(Log({"object qd_documentclasses", "find QD_DC_ClassName=* QD_DC_Visible=true"}),
              world.server.log);

    // Through the manager: the built-in offers too, sorted, no duplicates.
    SortedArray<RString> all;
    // "Vase" is in the set before the call and is offered by the server too, yet occurs once in
    // the result. Of the four built-in classes only Collection and Document are offered.
    all.insert("Vase");
    ASSERT_FALSE(world.manager->visibleClasses(all).error());
    EXPECT_EQ("Collection Document Vase Wall", names(all));

    // One visible object without class name: nothing is added.
    world.server.add("0xX", {{"QD_DC_Visible", "true"}}, {"0x1"});
    SortedArray<RString> none;
    // Vase and Wall are still stored and visible, but one object without a name spoils the whole
    // answer. The set stays empty, so no partial list reaches the caller.
    EXPECT_EQ("70010/13[QD_DC_ClassName]", reasonsOf(world.repository->visibleClasses(none)));
    EXPECT_EQ("", names(none));

    // A failing find; the manager keeps what the built-in repository added.
    world.server.failing.insert("find QD_DC_ClassName=* QD_DC_Visible=true");
    EXPECT_EQ("1/7[find QD_DC_ClassName=* QD_DC_Visible=true] 70010/12",
              reasonsOf(world.repository->visibleClasses(none)));
    EXPECT_EQ(std::string("1/7[find QD_DC_ClassName=* QD_DC_Visible=true] 70010/12 50052/3[") +
                  kServerName + "]",
              reasonsOf(world.manager->visibleClasses(none)));
    // The built-in repository is asked first and its two names stay in the set although the call
    // fails. A caller can't take a non-empty set as a sign of success.
    EXPECT_EQ("Collection Document", names(none));
}

// ---- the manager and the built-in repository ------------------------------

// Knows a fixed set of classes, or fails; counts the questions.
struct StubRepository : DC_ClassRepository {
    explicit StubRepository(const char* label) : label(label) {}
    ErrorPrivate findClass(const RString& name, DC_ClassDefinitionPtr& result,
                           DC_ClassRepository*) override {
        // Counted before the failure check, so questions that end in an error are included in the
        // numbers the tests compare.
        ++asked;
        if (failure.error()) return failure;
        auto it = known.find(name.c_str());
        // An unknown class is nil together with success. The manager may cache this answer,
        // whereas the failure above leaves the result untouched and must not be cached.
        result = it == known.end() ? DC_ClassDefinitionPtr() : it->second;
        return ErrorPrivate();
    }
    ErrorPrivate visibleClasses(SortedArray<RString>& names) override {
        // Offers its own label as a class name, so the resulting set shows which repositories were
        // asked.
        names.insert(label.c_str());
        return ErrorPrivate();
    }
    const char* name() const override { return label.c_str(); }

    std::string label;
    std::map<std::string, DC_ClassDefinitionPtr> known;
    ErrorPrivate failure;
    int asked = 0;
};

TEST(DCClassRepositoryManager, CachesHitsAndMissesUntilClearCache) {
    DC_ClassRepositoryManagerPtr manager = new DC_ClassRepositoryManager;
    SmartPtr<StubRepository> stub = new StubRepository("stub");
    stub->known["Thing"] = builtinObject("Thing");
    manager->add(stub.get());
    // Adding a repository also tells it its manager.
    EXPECT_EQ(manager.get(), stub->manager());

    DC_ClassDefinitionPtr first, second;
    ASSERT_FALSE(manager->findClass("Thing", first, nullptr).error());
    ASSERT_FALSE(manager->findClass("Thing", second, stub.get()).error());
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(stub->known["Thing"].get(), first.get());
    EXPECT_EQ(1, stub->asked);

    // Starts with a class in it, so that the nil below is known to have been written by the
    // look-up.
    DC_ClassDefinitionPtr ghost = first;
    EXPECT_EQ("", reasonsOf(manager->findClass("Ghost", ghost, nullptr)));
    EXPECT_FALSE(ghost.ok());
    EXPECT_EQ("", reasonsOf(manager->findClass("Ghost", ghost, nullptr)));
    // One question for "Thing" and one for "Ghost". The second look-up of "Ghost" was answered
    // from the cache, so a miss is remembered like a hit.
    EXPECT_EQ(2, stub->asked);

    manager->clearCache();
    ASSERT_FALSE(manager->findClass("Ghost", ghost, nullptr).error());
    ASSERT_FALSE(manager->findClass("Thing", second, nullptr).error());
    // After clearCache() both names are asked for again, which makes 2 + 2 = 4. The miss is
    // dropped along with the hit.
    EXPECT_EQ(4, stub->asked);

    // An empty name asks nobody and leaves out as it was.
    DC_ClassDefinitionPtr kept = first;
    EXPECT_EQ("50052/4", reasonsOf(manager->findClass("", kept, nullptr)));
    EXPECT_EQ(first.get(), kept.get());
    EXPECT_EQ(4, stub->asked);
}

TEST(DCClassRepositoryManager, FailuresAndDuplicatesAreNotCached) {
    DC_ClassRepositoryManagerPtr manager = new DC_ClassRepositoryManager;
    SmartPtr<StubRepository> stub = new StubRepository("stub");
    SmartPtr<StubRepository> third = new StubRepository("third");
    manager->add(stub.get());
    manager->add(third.get());

    stub->failure = ssp_error(1, 7, "down");
    // Holds some class beforehand, to show that a failed look-up does not touch the caller's
    // pointer.
    DC_ClassDefinitionPtr out = DC_BaseClassDefinition::instance();
    EXPECT_EQ("1/7[down] 50052/1[stub]", reasonsOf(manager->findClass("Thing", out, nullptr)));
    EXPECT_EQ(DC_BaseClassDefinition::instance().get(), out.get());
    EXPECT_EQ(0, third->asked);  // the first failure ends the lookup
    stub->failure = ErrorPrivate();
    EXPECT_EQ("", reasonsOf(manager->findClass("Thing", out, nullptr)));
    // One failed question and one after the failure was lifted. Had the error been cached, the
    // count would still be 1.
    EXPECT_EQ(2, stub->asked);

    // Both later repositories know "Base" besides the built-in one.
    stub->known["Base"] = builtinObject("Base");
    third->known["Base"] = builtinObject("Base");
    out = DC_ClassDefinitionPtr();
    // A find does not end the search: the manager goes on asking so that it can detect duplicates.
    // Each later repository that knows the name adds a reason quoting itself and the first finder,
    // so two of them give two reasons.
    EXPECT_EQ(
        "50052/2[Base]{stub, orig: Built-in Repository} "
        "50052/2[Base]{third, orig: Built-in Repository}",
        reasonsOf(manager->findClass("Base", out, nullptr)));
    EXPECT_FALSE(out.ok());
    manager->findClass("Base", out, nullptr);
    // Two questions from before plus one for each of the two look-ups of "Base". A duplicate is an
    // error and so is worked out anew each time.
    EXPECT_EQ(4, stub->asked);  // not cached

    SortedArray<RString> visible;
    ASSERT_FALSE(manager->visibleClasses(visible).error());
    EXPECT_EQ("Collection Document stub third", names(visible));
}

TEST(DCClassRepositoryManagerDeath, NilRepositoryIsFatal) {
    DC_ClassRepositoryManagerPtr manager = new DC_ClassRepositoryManager;
    // The expected message is a regular expression, hence the escaped parentheses. The call runs
    // in a child process, so its abort does not end the test program.
    EXPECT_DEATH(manager->add(DC_ClassRepositoryPtr()),
                 "DC_ClassRepositoryManager::add\\(\\): nil repository");
}

TEST(DCClassRepositoryBuiltin, KnowsTheFourClassesByExactName) {
    SmartPtr<DC_ClassRepository_Builtin> builtin = new DC_ClassRepository_Builtin;
    EXPECT_STREQ("Built-in Repository", builtin->name());
    DC_ClassDefinitionPtr first, second;
    ASSERT_FALSE(builtin->findClass("Base", first, nullptr).error());
    ASSERT_FALSE(builtin->findClass("Base", second, nullptr).error());
    EXPECT_EQ(first.get(), second.get());
    EXPECT_TRUE(first->builtin());
    // Different case, a longer name, an unknown name and an empty one are plain misses. The
    // manager, in contrast, refuses an empty name with 50052/4 before it asks any repository.
    for (const char* unknown : {"base", "Folder", "BaseX", ""}) {
        DC_ClassDefinitionPtr out = first;
        EXPECT_EQ("", reasonsOf(builtin->findClass(unknown, out, nullptr)));
        EXPECT_FALSE(out.ok()) << unknown;
    }
    SortedArray<RString> offered;
    offered.insert("Document");
    ASSERT_FALSE(builtin->visibleClasses(offered).error());
    EXPECT_EQ("Collection Document", names(offered));

    World world;
    EXPECT_STREQ(kServerName, world.repository->name());
    EXPECT_STREQ("Repository Manager", world.manager->name());
}

}  // namespace

namespace {

// Repeats the caching checks through a DC_API_Private context and shows which connection its class
// look-ups use.
TEST(DCAPIPrivateClasses, TheContextFindsStoredClassesOnItsConnectionAndClearsItsCache) {
    FakeClassServer server;
    server.addClassCollection();
    twoLevelHierarchy(server);
    DC_API_Private context(new QD_APIHolder(&server, false));
    context.clearCache();  // nothing made yet: nothing to clear, nothing sent
    EXPECT_TRUE(server.log.empty());

    DC_ClassDefinitionPtr a, again;
    ASSERT_FALSE(context.classes().findClass("A", a, nullptr).error());
    ASSERT_TRUE(a.ok());
    // The length of the log after the first look-up serves as the mark. The next look-up must not
    // add to it, and the one after clearCache() must.
    const size_t cold = server.log.size();
    ASSERT_FALSE(context.classes().findClass("A", again, nullptr).error());
    EXPECT_EQ(cold, server.log.size());

    // A set-uid run swaps the holder; classes still come from the own one.
    FakeClassServer other;
    context.api(new QD_APIHolder(&other, false));
    // Needed for the check that follows. With a filled cache the class would be found without any
    // request, and the logs could not show which server was asked.
    context.clearCache();
    ASSERT_FALSE(context.classes().findClass("A", again, nullptr).error());
    EXPECT_TRUE(again.ok());
    EXPECT_GT(server.log.size(), cold);
    EXPECT_TRUE(other.log.empty());
}

}  // namespace
