// Version 3 end to end: the protocol object over the HTTP medium against
// the test server's object store, and the store told to misbehave.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/cplusplus/public/qd_api_content.h"
#include "api/qdtp/qdtpmediumunix.h"
#include "api/qdtp/qdtpprot3.h"
#include "qdtpscripted.h"
#include "qdtptestutil.h"
#include "support/peerprocess.h"

namespace {

// Keeps the order of the list, since the tests compare order as well as content. An entry that
// cannot be fetched is left out, so the result may be shorter than count().
std::vector<std::string> names(const QD_API_ObjectArray& objects) {
    std::vector<std::string> out;
    for (int i = 0; i < objects.count(); ++i) {
        QD_API_Object object;
        if (objects.object(i, object)) out.push_back(value(object, "Name"));
    }
    return out;
}

class Protocol3ServerTest : public QDTPMediumTest {
  protected:
    // A version-3 protocol object over a medium to the server.
    static SmartPtr<QDTPProtocol3> connect(const TestServer& server) {
        // The medium gets its address before it is handed over. The local pointer ends with this
        // function, so the protocol's own reference has to keep the medium alive. Tests declare
        // the server before the protocol object, so the client side is released first when a test
        // ends.
        QDTPMediumPtr medium(new QDTPMediumUnix());
        medium->open("127.0.0.1", server.port());
        SmartPtr<QDTPProtocol3> protocol(new QDTPProtocol3());
        protocol->setMedium(medium);
        return protocol;
    }

    static QD_API_insert_Out insert(QDTPProtocol3& p, const std::string& record,
                                    const std::string& parameters,
                                    const std::string& document = "") {
        QD_API_insert_In in;
        in.object = objectOf(record);
        in.parameters = objectOf(parameters);
        // An empty document sets no content at all, so the object is inserted alone, as for the
        // folder and the anchor below. The text passes as a C string and would end at a zero byte.
        if (!document.empty()) in.content = QD_API_Content(QD_API_String(document.c_str()));
        return p.insert(in);
    }
};

}  // namespace

// Many steps rely on what earlier ones left in the store, so they cannot be moved or dropped
// singly. Identifiers are given out in order: the root collection is 0x00000001, the folder 2, the
// page 3 and its copy 4. An insert added in between would change the numbers expected later.
TEST_F(Protocol3ServerTest, EveryOperationAgainstTheStore) {
    TestServer server({"qdtp", "--store", "--user", "alice:pw"});
    ASSERT_TRUE(server.ok());
    SmartPtr<QDTPProtocol3> p = connect(server);

    const QD_API_info_Out info = p->info(QD_API_info_In());
    ASSERT_EQ(trail(info.error), Trail{});
    EXPECT_EQ(info.languages, stringArray({"en", "ge"}));
    EXPECT_EQ(value(info.typeinfo, "Title"), "text");
    EXPECT_EQ(info.customidx, stringArray({"Keyword"}));
    EXPECT_EQ(info.fixedidx, stringArray({"Name", "Title"}));

    const QD_API_insert_Out folder =
        insert(*p, "Name=folder\nDocumentType=collection\n", "Parent=0x00000001\n");
    ASSERT_EQ(trail(folder.error), Trail{});
    const std::string folderId = value(folder.object, "ObjectID");
    EXPECT_EQ(folderId, "0x00000002");
    const std::string document(3000, 'x');  // more than one read of the medium
    const QD_API_insert_Out doc =
        insert(*p, "Name=page\nTitle=en:Page\n", "Parent=" + folderId + "\n", document);
    ASSERT_EQ(trail(doc.error), Trail{});
    const QD_API_String docId(value(doc.object, "ObjectID").c_str());

    QD_API_children_In children;
    children.objectIdentifier = folderId.c_str();
    QD_API_children_Out listed = p->children(children, info);
    EXPECT_EQ(trail(listed.error), Trail{});
    EXPECT_EQ(names(listed.objects), std::vector<std::string>{"page"});
    EXPECT_EQ(str(listed.objects.impl_().params.sortOrder()), "Name");
    EXPECT_EQ(str(listed.objects.impl_().params.typeInfo().toRecord()),
              "Size=number\nTimeCreated=time\nTitle=text\n");

    QD_API_content_In contentIn;
    contentIn.objectIdentifier = docId;
    EXPECT_EQ(readAll(p->content(contentIn).content), document);

    QD_API_replace_In replace;
    replace.objectIdentifier = docId;
    // The object names only Title. Name stays as it was, which the later listings show by still
    // finding page. The new document is shorter than the old one, so bytes left over from the old
    // 3000 would show in the next read.
    replace.object = objectOf("Title=en:New\n");
    replace.content = QD_API_Content(QD_API_String("short"));
    EXPECT_EQ(value(p->replace(replace).object, "Title"), "en:New");
    EXPECT_EQ(readAll(p->content(contentIn).content), "short");

    QD_API_object_In objectIn;
    objectIn.objectIdentifier = docId;
    // The selector cuts the reply down to the attributes asked for: not even ObjectID comes back.
    objectIn.attributeSelector = stringArray({"Title"});
    const QD_API_object_Out object = p->object(objectIn);
    EXPECT_EQ(trail(object.error), Trail{});
    EXPECT_EQ(str(object.object.impl_().attributes().toRecord()), "Title=en:New\n");

    QD_API_copy_In copy;
    copy.objectIdentifier = docId;
    copy.destinationParentIdentifier = "0x00000001";
    const std::string copyId = value(p->copy(copy).object, "ObjectID");
    EXPECT_EQ(copyId, "0x00000004");

    QD_API_link_In link;
    // A link adds a parent and makes no new object, so the page now has two parents under the same
    // identifier. The remove at the end takes away just this one, and the folder is still listed.
    link.objectIdentifier = docId;
    link.destinationParentIdentifier = "0x00000001";
    EXPECT_EQ(trail(p->link(link).error), Trail{});
    QD_API_parents_In parents;
    parents.objectIdentifier = docId;
    EXPECT_EQ(names(p->parents(parents, info).objects),
              (std::vector<std::string>{"rootcollection", "folder"}));

    // The copy goes from the root into the folder and carries the same Name as the page, hence the
    // two equal entries.
    QD_API_move_In move;
    move.objectIdentifier = copyId.c_str();
    move.sourceParentIdentifier = "0x00000001";
    move.destinationParentIdentifier = folderId.c_str();
    EXPECT_EQ(trail(p->move(move).error), Trail{});
    EXPECT_EQ(names(p->children(children, info).objects),
              (std::vector<std::string>{"page", "page"}));

    QD_API_lock_In lock;
    lock.objectIdentifier = docId;
    EXPECT_EQ(trail(p->lock(lock).error), Trail{});
    EXPECT_EQ(trail(p->lock(lock).error), Trail{"10002:4"});  // already locked
    QD_API_unlock_In unlock;
    unlock.objectIdentifier = docId;
    EXPECT_EQ(trail(p->unlock(unlock).error), Trail{});

    QD_API_checkOut_In checkOut;
    checkOut.objectIdentifier = docId;
    EXPECT_EQ(trail(p->checkOut(checkOut).error), Trail{});
    QD_API_checkIn_In checkIn;
    checkIn.objectIdentifier = docId;
    checkIn.version = "1";
    checkIn.comment = "first";
    EXPECT_EQ(trail(p->checkIn(checkIn).error), Trail{});
    QD_API_revert_In revert;
    revert.objectIdentifier = docId;
    // The store has no version 9, so the server answers 10002:2. The failed revert adds nothing to
    // the history, which still holds the single version checked in above.
    revert.version = "9";
    EXPECT_EQ(trail(p->revert(revert).error), Trail{"10002:2"});
    QD_API_history_In history;
    history.objectIdentifier = docId;
    const QD_API_history_Out versions = p->history(history, info);
    ASSERT_EQ(versions.objects.count(), 1);
    QD_API_Object first;
    versions.objects.object(0, first);
    EXPECT_EQ(value(first, "Comment"), "first");

    // The anchor sits in the copy (Doc) and points at the page (GDest). The lookups follow from
    // that: srcAnchors starts at the copy, dstAnchors and srcsOfDst start at the page, and from
    // the anchor itself dstOfSrcAnchor leads to the page and objectByAnchor to the copy.
    const QD_API_insert_Out anchor =
        insert(*p, "Type=Anchor\nName=a1\n",
               "Doc=" + copyId + "\nGDest=" + str(docId.impl_()) + "\nParent=" + folderId + "\n");
    ASSERT_EQ(trail(anchor.error), Trail{});
    const QD_API_String anchorId(value(anchor.object, "ObjectID").c_str());
    QD_API_srcAnchors_In src;
    src.objectIdentifier = copyId.c_str();
    EXPECT_EQ(names(p->srcAnchors(src, info).objects), std::vector<std::string>{"a1"});
    QD_API_dstAnchors_In dst;
    dst.objectIdentifier = docId;
    EXPECT_EQ(names(p->dstAnchors(dst, info).objects), std::vector<std::string>{"a1"});
    QD_API_srcsOfDst_In sources;
    sources.objectIdentifier = docId;
    EXPECT_EQ(names(p->srcsOfDst(sources, info).objects), std::vector<std::string>{"a1"});
    QD_API_dstOfSrcAnchor_In dstOf;
    dstOf.objectIdentifier = anchorId;
    EXPECT_EQ(value(p->dstOfSrcAnchor(dstOf).object, "ObjectID"), str(docId.impl_()));
    QD_API_objectByAnchor_In byAnchor;
    byAnchor.objectIdentifier = anchorId;
    EXPECT_EQ(value(p->objectByAnchor(byAnchor).object, "ObjectID"), copyId);

    QD_API_find_In find;
    // The pattern matches the page and its copy, but not the folder, the root collection or the
    // anchor a1.
    find.keyQuery = "Name=pa*";
    const QD_API_find_Out found = p->find(find, info);
    EXPECT_EQ(trail(found.error), Trail{});
    EXPECT_EQ(names(found.objects), (std::vector<std::string>{"page", "page"}));

    EXPECT_EQ(value(p->qdStat(QD_API_qdStat_In()).object, "Statistics"), "server");
    EXPECT_EQ(value(p->dcStat(QD_API_dcStat_In()).object, "Statistics"), "documentcache");
    EXPECT_EQ(value(p->dbStat(QD_API_dbStat_In()).object, "Statistics"), "database");
    EXPECT_EQ(value(p->ftStat(QD_API_ftStat_In()).object, "Statistics"), "fulltext");
    EXPECT_EQ(value(p->user(QD_API_user_In()).object, "UName"), "anonymous");
    EXPECT_EQ(p->userlist(QD_API_userlist_In(), info).objects.count(), 2);

    QD_API_remove_In remove;
    remove.objectIdentifier = docId;
    remove.parentIdentifier = "0x00000001";
    EXPECT_EQ(trail(p->remove(remove).error), Trail{});
    EXPECT_EQ(names(p->parents(parents, info).objects), std::vector<std::string>{"folder"});
}

// After a server error the store sends no results, or with --error-results
// empty ones of the right types: the operation reads both alike.
TEST_F(Protocol3ServerTest, ServerErrorWithAndWithoutResults) {
    for (bool results : {false, true}) {
        SCOPED_TRACE(results);
        std::vector<std::string> options = {"qdtp", "--store"};
        if (results) options.push_back("--error-results");
        TestServer server(options);
        ASSERT_TRUE(server.ok());
        SmartPtr<QDTPProtocol3> p = connect(server);
        QD_API_object_In missing;
        missing.objectIdentifier = "0x00000099";
        // This trail carries no warning marks, so 10003:8 stands here without a w. When no results
        // follow the server's reason, the reader adds its own reasons behind it, and a list
        // operation ends with 10003:10 on top. Empty results of the right type add nothing.
        const Trail after = results ? Trail{"10002:2"} : Trail{"10002:2", "10003:8", "10003:9"};
        EXPECT_EQ(trail(p->object(missing).error), after);
        QD_API_parents_In parents;
        parents.objectIdentifier = "0x00000099";
        const Trail listAfter =
            results ? Trail{"10002:2"} : Trail{"10002:2", "10003:8", "10003:9", "10003:10"};
        EXPECT_EQ(trail(p->parents(parents, QD_API_info_Out()).error), listAfter);
    }
}

TEST_F(Protocol3ServerTest, RepliesInCRLFLinesAndInPieces) {
    // With CRLF a line ends in two characters, and a carriage return left in place would show up
    // in the record below. The extra reason 5 comes with a successful reply: it appears in the
    // trail while the object is still read in full.
    TestServer server({"qdtp", "--store", "--crlf", "--reason", "5", "--fault", "split=50"});
    ASSERT_TRUE(server.ok());
    SmartPtr<QDTPProtocol3> p = connect(server);
    QD_API_object_In in;
    in.objectIdentifier = "0x00000001";
    const QD_API_object_Out out = p->object(in);
    EXPECT_EQ(trail(out.error), Trail{"10002:5"});
    EXPECT_FALSE(out.error.error());  // the server's warning is last
    EXPECT_EQ(str(out.object.impl_().attributes().toRecord()),
              "DocumentType=collection\nName=rootcollection\nObjectID=0x00000001\n"
              "Type=Collection\n");
}

TEST_F(Protocol3ServerTest, MisbehavingServer) {
    struct Case {
        std::string fault;
        Trail reasons;
    };
    // The point where a reply breaks off decides the last reason: 10003:3 inside the header block,
    // 10003:9 once the result has begun. A status of 500 gives a single reason, with none added by
    // the reading of the object.
    const std::vector<Case> cases = {
        {"wrong-type", {"10003:10"}},
        {"reason-count=2", {"10003:6"}},  // the Object result where the Error belongs
        {"wrong-version=4", {"10003:4"}},
        // Content-length 0 reads as an unknown length: the end shows at the
        // first read.
        {"body=", {"10003:8", "10003:3"}},
        // A close inside the body adds that the reply broke off.
        {"truncate=150", {"10003:8", "10003:20", "10003:3"}},  // inside the header block
        {"truncate=190", {"10003:8", "10003:20", "10003:9"}},  // inside the result
        {"status=500", {"10003:14"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // The misbehaviour is a start option, so each case runs its own server. In all of them the
        // object must come back empty.
        TestServer server({"qdtp", "--store", "--fault", c.fault});
        ASSERT_TRUE(server.ok());
        SmartPtr<QDTPProtocol3> p = connect(server);
        QD_API_object_In in;
        in.objectIdentifier = "0x00000001";
        const QD_API_object_Out out = p->object(in);
        EXPECT_EQ(trail(out.error), c.reasons);
        EXPECT_EQ(out.object.count(), 0);
    }
}
