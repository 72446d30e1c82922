// children, parents, move, link, copy and remove of the native client API
// against the loopback test server, with trees staged by fixture files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "api/cplusplus/odcsp/odcsp_stringmap.h"
#include "api/cplusplus/private/objectfield_private.h"
#include "common/errorhandler/universalerrorhandler.h"
#include "odcsp_fixture.h"

namespace {

// "Name" values of the array's objects, in array order.
std::vector<std::string> names(const QD_API_ObjectArray& objects) {
    std::vector<std::string> out;
    for (int i = 0; i < objects.count(); ++i) {
        QD_API_Object object;
        objects.object(i, object);
        out.push_back(valueOf(object, "Name"));
    }
    return out;
}

// The store additions of these tests (besides --pool):
//   0x900 "pool5"    a server-pool object for 10.0.0.5, whose root (object 2
//                    there) the id map gives as 0x103 "Inner"
//   0x901 "pooldead" a pool object with UServer 255.255.255.255
//   0x902 "poolnone" a pool object without UServer
//   0x903 "remote"   a collection of another server (GOid 0xff...) holding 0x101
//   0x904 "sorted"   a collection with SortOrder -T holding 0x101 twice
//   0x905 "Other"    an empty collection
//   0x906 "orphan"   a document only the null collection holds
//   0x907 "nogoid"   holds SUB (0x102, no GOid) and links its version 3.4
//   0x201            the anchor gets the name "anchor1"
//   0x103            is named "Inner" (the store's "Inner" would also find the
//                    document "SUB", whose id is smaller)
// Inner links version 1.2 of c (0x104; the CR goes) and "" of SUB (0x102).
const char kTree[] = R"({
  "records": {
    "0x900": ["Type=Document", "DocumentType=collection", "CollectionType=ServColl",
              "UServer=10.0.0.5", "Name=pool5", "GOid=0x7f000001 0x00000900"],
    "0x901": ["Type=Document", "DocumentType=collection", "CollectionType=ServColl",
              "UServer=255.255.255.255", "Name=pooldead"],
    "0x902": ["Type=Document", "DocumentType=collection", "CollectionType=ServColl",
              "Name=poolnone"],
    "0x903": ["Type=Document", "DocumentType=collection", "Name=remote",
              "GOid=0xff000001 0x00000903"],
    "0x904": ["Type=Document", "DocumentType=collection", "Name=sorted", "SortOrder=-T"],
    "0x905": ["Type=Document", "DocumentType=collection", "Name=Other"],
    "0x906": ["Type=Document", "DocumentType=text", "Name=orphan"],
    "0x907": ["Type=Document", "DocumentType=collection", "Name=nogoid"],
    "0x201": ["Type=Anchor", "Name=anchor1"],
    "0x103": ["Type=Document", "DocumentType=collection", "Name=Inner"]
  },
  "collections": {"0x900": [], "0x901": [], "0x902": [], "0x903": ["0x101"],
                  "0x904": ["0x101", "0x101"], "0x905": [], "0x907": ["0x102"],
                  "0": ["0x104", "0x906"]},
  "documents": ["0x906"],
  "id-map": {"0x0a000005 0x00000002": "0x103"},
  "linked-versions": {"0x103": {"0x104": "1.2\r", "0x102": ""}, "0x907": {"0x102": "3.4"}}
})";

class NavigationTest : public OdcspTest {
  protected:
    ~NavigationTest() override {
        if (!fixturePath_.empty()) std::remove(fixturePath_.c_str());
    }
    // The pool fixture and kTree (or another tree) at a protocol version.
    QD_API_ODCSP& connectTree(int version = 752, const std::string& tree = kTree,
                              std::vector<std::string> extra = {}) {
        if (fixturePath_.empty()) {
            char name[] = "/tmp/qdodcsp-tree-XXXXXX";
            const int fd = mkstemp(name);
            if (fd >= 0) close(fd);
            fixturePath_ = name;
        }
        std::ofstream(fixturePath_, std::ios::trunc) << tree;
        std::vector<std::string> options = {"--pool", "--fixture", fixturePath_, "--version",
                                            std::to_string(version)};
        options.insert(options.end(), extra.begin(), extra.end());
        return connect(options);
    }
    QD_API_children_Out children(const char* identifier, const char* selector = nullptr) {
        QD_API_children_In in;
        in.objectIdentifier = identifier;
        if (selector != nullptr) in.attributeSelector.insert(selector);
        return api_->children(in);
    }
    QD_API_parents_Out parents(const char* identifier) {
        QD_API_parents_In in;
        in.objectIdentifier = identifier;
        return api_->parents(in);
    }
    std::vector<std::string> moves() {
        barrier();
        return peer_->events("move", 0);
    }

    std::string fixturePath_;
};

TEST_F(NavigationTest, ChildrenRequestAndLinkedVersionsByProtocolVersion) {
    const struct {
        int version;
        int listing;           // the listing request sent
        int notSent;           // the other one
        const char* cVersion;  // QD_LinkedVersion of c
    } cases[] = {{729, 44, 81, ""}, {730, 81, 44, "1.2"}, {752, 81, 44, "1.2"}};
    for (const auto& c : cases) {
        connectTree(c.version);
        const size_t before = mark();
        const QD_API_children_Out out = children("Inner");
        const std::vector<int> types = typesSince(before);
        EXPECT_EQ(reasonList(out.error), "") << c.version;
        EXPECT_TRUE(contains(types, c.listing)) << c.version;
        EXPECT_FALSE(contains(types, c.notSent)) << c.version;
        ASSERT_EQ(names(out.objects), (std::vector<std::string>{"SUB", "c"})) << c.version;
        QD_API_Object sub, member;
        out.objects.object(0, sub);
        out.objects.object(1, member);
        EXPECT_EQ(valueOf(member, "QD_LinkedVersion"), c.cVersion) << c.version;
        // An empty linked version gives no attribute.
        QD_API_Attribute none;
        EXPECT_FALSE(sub.attribute("QD_LinkedVersion", none)) << c.version;
    }
}

TEST_F(NavigationTest, LinkedVersionNeedsTheMembersGlobalId) {
    connectTree();
    // The listing names version 3.4 of SUB, which has no GOid to match by.
    const QD_API_children_Out out = children("nogoid");
    EXPECT_EQ(reasonList(out.error), "");
    ASSERT_EQ(names(out.objects), std::vector<std::string>{"SUB"});
    QD_API_Object object;
    out.objects.object(0, object);
    QD_API_Attribute linked;
    EXPECT_FALSE(object.attribute("QD_LinkedVersion", linked));
}

TEST_F(NavigationTest, ForeignCollectionIsListedThePlainWay) {
    connectTree();
    const size_t before = mark();
    const QD_API_children_Out out = children("remote");
    const std::vector<int> types = typesSince(before);
    EXPECT_EQ(reasonList(out.error), "");
    EXPECT_TRUE(contains(types, 44));
    EXPECT_FALSE(contains(types, 81));
    EXPECT_EQ(names(out.objects), std::vector<std::string>{"a"});
}

TEST_F(NavigationTest, ServerPoolObjectListsTheRootOfItsServer) {
    connectTree();
    QD_API_children_Out out = children("pool5");
    EXPECT_EQ(reasonList(out.error), "");
    EXPECT_EQ(names(out.objects), (std::vector<std::string>{"SUB", "c"}));
    barrier();
    const std::vector<std::string> maps = peer_->events("mapid", 0);
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(TestServer::field(maps[0], "first"), std::to_string(0x0a000005));
    EXPECT_EQ(TestServer::field(maps[0], "second"), "2");
    // The pool object's own GOid decides the request, not the mapped one's.
    for (const char* bad : {"pooldead", "poolnone"}) {
        const size_t before = mark();
        out = children(bad);
        EXPECT_EQ(reasonList(out.error), "50001:7") << bad;
        EXPECT_EQ(out.objects.count(), 0);
        const std::vector<int> types = typesSince(before);
        EXPECT_FALSE(contains(types, 43) || contains(types, 44) || contains(types, 81)) << bad;
    }
}

TEST_F(NavigationTest, ChildrenRefusals) {
    connectTree();
    QD_API_children_In in;
    in.objectIdentifier = "Inner";
    in.parameters.insert(QD_API_Attribute("Zeta", "1"));
    in.parameters.insert(QD_API_Attribute("Alpha", "2"));
    size_t before = mark();
    QD_API_children_Out out = api_->children(in);
    EXPECT_EQ(reasonList(out.error), "50001:86:Alpha 50001:86:Zeta");
    EXPECT_TRUE(typesSince(before).empty());

    const struct {
        const char* identifier;
        const char* reasons;
    } cases[] = {
        {"a", "50001:10"},       // a document
        {"anchor1", "50001:9"},  // an anchor
        {"nosuch", "50001:2:nosuch"},
    };
    for (const auto& c : cases) {
        before = mark();
        out = children(c.identifier);
        EXPECT_EQ(reasonList(out.error), c.reasons) << c.identifier;
        EXPECT_EQ(out.objects.count(), 0);
        const std::vector<int> types = typesSince(before);
        EXPECT_FALSE(contains(types, 44) || contains(types, 81)) << c.identifier;
    }
}

TEST_F(NavigationTest, ChildrenSortParametersAndRepeatedMembers) {
    connectTree();
    QD_API_children_Out out = children("sorted");
    EXPECT_EQ(reasonList(out.error), "");
    EXPECT_EQ(names(out.objects), std::vector<std::string>{"a"});  // one object per id
    EXPECT_STREQ(out.objects.impl_().params.sortOrder().c_str(), "-T");
    EXPECT_TRUE(out.objects.impl_().params.sortOrderStrong());
    EXPECT_TRUE(out.objects.impl_().params.typeInfoStrong());

    out = children("Inner");
    EXPECT_STREQ(out.objects.impl_().params.sortOrder().c_str(), "#T");
    EXPECT_FALSE(out.objects.impl_().params.sortOrderStrong());
    EXPECT_GT(out.objects.impl_().params.typeInfo().count(), 0);

    out = children("Other");
    EXPECT_EQ(reasonList(out.error), "");
    EXPECT_EQ(out.objects.count(), 0);
}

TEST_F(NavigationTest, ChildrenOfTenThousandMembersTakesAtMostFiveRequests) {
    std::string members;
    for (int i = 0; i < 10000; ++i) {
        if (i != 0) members += ",";
        members += "\"" + std::to_string(0x10000 + i) + "\"";
    }
    // The root holds them: its lookup is one query, so the call is that
    // query, the collection's record, the listing, one retrieve for all
    // members and the connection's one-time server information.
    const std::string tree =
        R"({"collections": {"0x100": [)" + members + "]}, \"documents\": [" + members + "]}";
    connectTree(752, tree);
    const size_t before = mark();
    const QD_API_children_Out out = children("");
    EXPECT_EQ(reasonList(out.error), "");
    EXPECT_EQ(out.objects.count(), 10000);
    const std::vector<int> types = typesSince(before);
    EXPECT_LE(types.size(), 5u);
    EXPECT_EQ(types, (std::vector<int>{9, 79, 81, 80, 26}));
}

TEST_F(NavigationTest, ParentsDropTheNullCollection) {
    connectTree();
    QD_API_parents_Out out = parents("c");  // in Sub and in the null collection
    EXPECT_EQ(reasonList(out.error), "");
    EXPECT_EQ(names(out.objects), std::vector<std::string>{"Inner"});
    EXPECT_STREQ(out.objects.impl_().params.sortOrder().c_str(), "#T");
    EXPECT_FALSE(out.objects.impl_().params.sortOrderStrong());

    out = parents("orphan");  // only the null collection
    EXPECT_EQ(reasonList(out.error), "");
    EXPECT_EQ(out.objects.count(), 0);

    out = parents("Inner");  // collections have parents too
    EXPECT_EQ(names(out.objects), std::vector<std::string>{"/"});

    out = parents("anchor1");
    EXPECT_EQ(reasonList(out.error), "50001:9");
    out = parents("nosuch");
    EXPECT_EQ(reasonList(out.error), "50001:2:nosuch");
}

TEST_F(NavigationTest, MoveSendsTheRightRequestAndBody) {
    connectTree();
    const struct {
        const char* object;
        const char* source;
        const char* destination;
        int type;
        const char* body;  // move source target ids, as logged
        size_t requests;   // names take two, the root one
    } cases[] = {
        {"c", "Inner", "Other", 22, "1 259 2309 [260]", 8},
        {"Inner", "", "Other", 23, "1 256 2309 [259]", 7},  // "" is the root
        {"anchor1", "Other", "Inner", 22, "", 8},           // refused: not in Other
    };
    for (const auto& c : cases) {
        QD_API_move_In in;
        in.objectIdentifier = c.object;
        in.sourceParentIdentifier = c.source;
        in.destinationParentIdentifier = c.destination;
        const size_t before = mark();
        const QD_API_move_Out out = api_->move(in);
        const std::vector<int> types = typesSince(before);
        EXPECT_EQ(types.back(), c.type) << c.object;
        if (*c.body == '\0') {
            EXPECT_EQ(reasonList(out.error), "1:8");  // the server's refusal
            continue;
        }
        EXPECT_EQ(reasonList(out.error), "") << c.object;
        EXPECT_EQ(types.size(), c.requests) << c.object;
        const std::string line = moves().back();
        EXPECT_EQ(TestServer::field(line, "move") + " " + TestServer::field(line, "source") + " " +
                      TestServer::field(line, "target") + " " + TestServer::field(line, "ids"),
                  c.body);
    }
}

TEST_F(NavigationTest, MoveWithBadDestinationSendsNoMoveRequest) {
    connectTree();
    QD_API_move_In in;
    in.objectIdentifier = "c";
    in.sourceParentIdentifier = "nosource";
    in.destinationParentIdentifier = "nodestination";
    const size_t before = mark();
    EXPECT_EQ(reasonList(api_->move(in).error), "50001:2:nodestination");
    const std::vector<int> types = typesSince(before);
    EXPECT_FALSE(contains(types, 22) || contains(types, 23));
}

TEST_F(NavigationTest, LinkKeepsTheSourceAndCopyReturnsTheNewObject) {
    connectTree();
    QD_API_link_In link;
    link.objectIdentifier = "a";
    link.destinationParentIdentifier = "Other";
    size_t before = mark();
    EXPECT_EQ(reasonList(api_->link(link).error), "");
    EXPECT_EQ(typesSince(before).size(), 6u);
    const std::string line = moves().back();
    EXPECT_EQ(TestServer::field(line, "move") + " " + TestServer::field(line, "source") + " " +
                  TestServer::field(line, "target") + " " + TestServer::field(line, "ids"),
              "0 0 2309 [257]");
    EXPECT_EQ(names(parents("a").objects),
              (std::vector<std::string>{"/", "remote", "sorted", "Other"}));

    QD_API_copy_In copy;
    copy.objectIdentifier = "c";
    copy.destinationParentIdentifier = "Other";
    copy.attributeSelector.insert("Name");
    copy.attributeSelector.insert("ObjectID");
    before = mark();
    const QD_API_copy_Out out = api_->copy(copy);
    const std::vector<int> types = typesSince(before);
    EXPECT_EQ(reasonList(out.error), "");
    EXPECT_EQ(types.size(), 6u);
    EXPECT_TRUE(contains(types, 58));
    EXPECT_EQ(valueOf(out.object, "Name"), "c");
    EXPECT_EQ(valueOf(out.object, "ObjectID").substr(0, 6), "0x0000");
    EXPECT_NE(valueOf(out.object, "ObjectID"), "0x00000104");
}

TEST_F(NavigationTest, CopyOnAnOldServerIsNativeError37WithoutRequest) {
    connectTree(718);
    QD_API_copy_In copy;
    copy.objectIdentifier = "c";
    copy.destinationParentIdentifier = "Other";
    const size_t before = mark();
    const QD_API_copy_Out out = api_->copy(copy);
    EXPECT_EQ(reasonList(out.error), "1:37");
    EXPECT_EQ(out.object.count(), 0);
    EXPECT_FALSE(contains(typesSince(before), 58));
}

TEST(StringMapTest, EqualKeysAreKeptAndTheFirstIsFound) {
    StringMap map;
    map.insert("b", "first");
    map.insert("a", "x");
    map.insert("b", "second");
    EXPECT_EQ(map.size(), 3u);
    RString found = "untouched";
    EXPECT_TRUE(map.find("b", found));
    EXPECT_STREQ(found.c_str(), "first");
    EXPECT_TRUE(map.find("a", found));
    EXPECT_STREQ(found.c_str(), "x");
    found = "untouched";
    EXPECT_FALSE(map.find("c", found));
    EXPECT_FALSE(map.find("", found));
    EXPECT_FALSE(map.find("bb", found));
    EXPECT_STREQ(found.c_str(), "untouched");
}

}  // namespace

namespace {

// remove: a tree with a member held twice, a locked member and a collection.
//   0x950 "bin"     collection holding 0x951, 0x952
//   0x951 "shared"  document also held by Other (0x905)
//   0x952 "stuck"   document locked by someone else: its deletion fails
//   0x103 "Inner"   (renamed, so that "SUB" names the document alone)
//   0x201           a source anchor (of a, linking to SUB)
const char kRemoveTree[] = R"({
  "records": {
    "0x950": ["Type=Document", "DocumentType=collection", "Name=bin"],
    "0x951": ["Type=Document", "DocumentType=text", "Name=shared"],
    "0x952": ["Type=Document", "DocumentType=text", "Name=stuck"],
    "0x905": ["Type=Document", "DocumentType=collection", "Name=Other"],
    "0x103": ["Type=Document", "DocumentType=collection", "Name=Inner"],
    "0x201": ["Type=Anchor", "TAnchor=Src"]
  },
  "collections": {"0x100": ["0x101", "0x103", "0x950"], "0x950": ["0x951", "0x952"],
                  "0x905": ["0x951"]},
  "documents": ["0x951", "0x952"],
  "locked": ["0x952"]
})";

class RemoveTest : public NavigationTest {
  protected:
    QD_API_Error remove(const char* object, const char* parent, int32_t mode) {
        QD_API_remove_In in;
        in.objectIdentifier = object;
        in.parentIdentifier = parent;
        in.mode = mode;
        return api_->remove(in).error;
    }
    bool exists(const char* name) {
        QD_API_object_In in;
        in.objectIdentifier = name;
        return !api_->object(in).error.error();
    }
};

TEST_F(RemoveTest, UnknownModeBitsAreRefusedBeforeAnythingHappens) {
    connectTree(752, kRemoveTree);
    UniversalErrorHandler& recorder = UniversalErrorHandler::instance();
    recorder.clear();
    recorder.keepErrors = true;
    UniversalErrorHandler::error(UniversalErrorEntry(3), 99, "caller");
    const size_t before = mark();
    EXPECT_EQ(reasonList(remove("shared", "bin", 4)), "50001:85@2");
    EXPECT_EQ(reasonList(remove("shared", "bin", 7)), "50001:85@2");
    EXPECT_EQ(reasonList(remove("shared", "bin", int32_t(0x80000008u))), "50001:85@3 50001:85@31");
    EXPECT_TRUE(typesSince(before).empty());
    EXPECT_EQ(recorder.errors.count(), 1);
    EXPECT_TRUE(recorder.keepErrors);
    EXPECT_FALSE(recorder.keepWarnings);
    recorder.clear();
    recorder.keepErrors = false;
}

TEST_F(RemoveTest, WithoutDeleteFlagASharedObjectIsOnlyUnlinked) {
    connectTree(752, kRemoveTree);
    const size_t before = mark();
    EXPECT_EQ(reasonList(remove("shared", "bin", 0)), "");
    const std::vector<int> types = typesSince(before);
    EXPECT_FALSE(contains(types, 37));
    EXPECT_TRUE(exists("shared"));
    EXPECT_EQ(names(parents("shared").objects), std::vector<std::string>{"Other"});
}

TEST_F(RemoveTest, DeleteFlagDeletesWhatOtherCollectionsHold) {
    connectTree(752, kRemoveTree);
    const size_t before = mark();
    EXPECT_EQ(reasonList(remove("shared", "bin", 1)), "");
    EXPECT_TRUE(contains(typesSince(before), 37));
    EXPECT_FALSE(exists("shared"));
}

TEST_F(RemoveTest, FailedMembersAreWarningsAndTheCacheIsEmptied) {
    connectTree(752, kRemoveTree);
    // Serve "stuck" from the cache, to see that remove empties it.
    api_->server()->cacheEnabled_ = true;
    EXPECT_TRUE(exists("stuck"));
    UniversalErrorHandler& recorder = UniversalErrorHandler::instance();
    recorder.clear();
    const QD_API_Error error = remove("bin", "", 1);  // no parent: the null id
    // The locked member could not be deleted: warnings only, no failure.
    EXPECT_FALSE(error.error()) << reasonList(error);
    ASSERT_GT(error.count(), 0);
    for (int i = 0; i < error.count(); ++i) {
        QD_API_Reason reason;
        error.reason(i, reason);
        EXPECT_EQ(reason.type(), 1) << reasonList(error);
    }
    EXPECT_NE(reasonList(error).find("1:"), std::string::npos) << reasonList(error);
    EXPECT_FALSE(exists("shared"));
    const size_t before = mark();
    EXPECT_TRUE(exists("stuck"));  // read again from the server
    EXPECT_FALSE(typesSince(before).empty());
    // The recorder is as the caller left it.
    EXPECT_FALSE(recorder.keepErrors);
    EXPECT_FALSE(recorder.keepWarnings);
    EXPECT_EQ(recorder.allReasons.count(), 0);
}

TEST_F(RemoveTest, AnchorFlagRemovesTheLinksPointingAtTheObject) {
    // Anchor 0x201 of document a links to SUB (0x102).
    const struct {
        int32_t mode;
        bool linkKept;
    } cases[] = {{1, true}, {3, false}};
    for (const auto& c : cases) {
        connectTree(752, kRemoveTree);
        EXPECT_EQ(reasonList(remove("SUB", "", c.mode)), "") << c.mode;
        EXPECT_FALSE(exists("SUB")) << c.mode;
        ObjIdArray anchors;
        ASSERT_TRUE(api_->server()->stub_->anchors(ObjectID(0x101), anchors));
        EXPECT_EQ(anchors.contains(ObjectID(0x201)), c.linkKept) << c.mode;
        EXPECT_TRUE(anchors.contains(ObjectID(0x202))) << c.mode;  // links nowhere
    }
}

TEST_F(RemoveTest, IdentifiersThatDoNotResolveEndBeforeTheWalk) {
    connectTree(752, kRemoveTree);
    const size_t before = mark();
    EXPECT_EQ(reasonList(remove("nosuch", "", 0)), "50001:2:nosuch");
    // The parent is resolved first.
    EXPECT_EQ(reasonList(remove("nosuch", "nosuchparent", 0)), "50001:2:nosuchparent");
    for (int type : typesSince(before)) EXPECT_TRUE(type == 9 || type == 7) << type;
    EXPECT_TRUE(exists("shared"));
}

}  // namespace
