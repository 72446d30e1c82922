// One client API over QDTP against the test server's object store at each
// protocol version 3 to 8: every operation runs end to end, the operations a
// version lacks answer code 1 without a request, and a field the version
// cannot send comes back as a warning naming it. The store refuses a
// request with a field too many or too few for its version, so a request
// shaped for the wrong version shows up as a server error.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "api/cplusplus/public/qd_api_content.h"
#include "api/qdtp/apiqdtp.h"
#include "qdtpfirstversions.h"
#include "qdtpscripted.h"
#include "qdtptestutil.h"
#include "support/peerprocess.h"

namespace {

using Strings = std::vector<std::string>;

Strings values(const QD_API_ObjectArray& array, const char* name) {
    Strings out;
    QD_API_Object object;
    for (int i = 0; array.object(i, object); ++i) out.push_back(value(object, name));
    return out;
}

// The bytes of a content; "<no stream>" for a content without one.
std::string streamText(QD_API_Content content) {
    // The stream is tested before reading, since an absent content and an empty one would both
    // read as "".
    return content.hasStream_() ? readAll(content) : "<no stream>";
}

// Every reason as module:code, with the quote of a dropped-field warning.
Strings described(const QD_API_Error& error) {
    // Codes 1 and 19 get their quote added because it names the operation or the field concerned:
    // a dropped mode becomes "10003:19:mode", while a version mismatch stays "10003:4".
    Strings out;
    for (const UniversalErrorEntry& r : error.impl_().reasons()) {
        std::string text = std::to_string(r.source()) + ":" + std::to_string(r.code());
        if (r.code() == 19 || r.code() == 1) text += ":" + str(r.quote());
        out.push_back(text);
    }
    return out;
}

// A directory-access request for one user, as the directory client writes it.
std::string directoryRequest(const std::string& uid) {
    // The length announced is that of the body alone, so the body is built first. For "bob" it is
    // 69 bytes: 24 for the string block, 25 for the empty array and 20 for the empty object.
    const std::string body =
        "QD_DAP_TYPE=String\n" + uid + "\n\nQD_DAP_TYPE=StringArray\n\nQD_DAP_TYPE=Object\n\n";
    return "POST QD_DAP_GETUSER HTTP/1.0\r\nContent-length: " + std::to_string(body.size()) +
           "\r\nQDDAP-Version: 1\r\n\r\n" + body;
}

// One pass through all operations on one client; each call's error is kept
// by the operation's name.
struct Pass {
    // Stores the error and hands the result back, so a call can be wrapped and its fields read in
    // the same expression. A second call under the same name would replace the first error;
    // repeated operations in the test are therefore left unwrapped.
    template <class Out>
    Out note(const char* name, Out out) {
        errors[name] = out.error;
        return out;
    }

    // Keyed by operation name, so its size is the number of different operations noted, which the
    // end of the test checks.
    std::map<std::string, QD_API_Error> errors;
};

// Shares the medium tests' setup for the inactivity limit.
class ApiQDTPVersionsTest : public QDTPMediumTest {};

}  // namespace

// The steps build on each other: later ones use identifiers, versions and progress numbers that
// earlier ones created, so moving or adding a call can change expected values further down. Errors
// are collected along the way and judged together at the end, while returned values are checked on
// the spot.
TEST_F(ApiQDTPVersionsTest, EveryOperationAtEveryVersion) {
    for (int version = 3; version <= 8; ++version) {
        SCOPED_TRACE("server version " + std::to_string(version));
        // A new store for each version makes object identifiers and progress numbers start over,
        // so the same literals hold in all rounds.
        TestServer server({"qdtp", "--store", "--server-version", std::to_string(version)});
        ASSERT_TRUE(server.ok());
        QD_API_QDTP api(QD_API_String("127.0.0.1"), server.port());
        Pass pass;
        // Each flag means "this version or later". At version 6, v5 and v6 are true, v7 and v8
        // false, and expectations below pick their value by the first version that carries the
        // operation or field.
        const bool v5 = version >= 5, v6 = version >= 6, v7 = version >= 7, v8 = version >= 8;

        // --- objects: a folder, a document in it, a copy, an anchor
        QD_API_insert_In folderIn;
        folderIn.object = objectOf("Name=folder\nType=Collection\n");
        folderIn.parameters = objectOf("Parent=0x00000001\n");
        // A mode is set so that version 3, which cannot send it, has something to warn about; the
        // same goes for the replace and content calls.
        folderIn.mode = 1;
        const std::string folder =
            value(pass.note("insert", api.insert(folderIn)).object, "ObjectID");
        // The new object gets the number after the root's. Nearly all later steps use this
        // identifier, so the test stops if it is wrong.
        ASSERT_EQ(folder, "0x00000002");

        QD_API_user_In userIn;
        // The client has not identified itself, so the server knows it as "anonymous".
        EXPECT_EQ(value(pass.note("user", api.user(userIn)).object, "UName"), "anonymous");
        EXPECT_EQ(pass.note("info", api.info(QD_API_info_In())).languages,
                  stringArray({"en", "ge"}));

        // Turning a copied collection into a document makes replace() prove itself: name, type and
        // content all have to come from this request.
        QD_API_replace_In pageIn;  // the document: a copy of the folder, replaced
        QD_API_copy_In copyIn;
        copyIn.objectIdentifier = folder.c_str();
        copyIn.destinationParentIdentifier = "0x00000001";
        const std::string page = value(pass.note("copy", api.copy(copyIn)).object, "ObjectID");
        pageIn.objectIdentifier = page.c_str();
        pageIn.object = objectOf("Name=page\nType=Document\n");
        pageIn.content = QD_API_Content(QD_API_String("hello world"));
        pageIn.mode = 1;
        EXPECT_EQ(value(pass.note("replace", api.replace(pageIn)).object, "Name"), "page");

        QD_API_move_In moveIn;  // from the root into the folder
        moveIn.objectIdentifier = page.c_str();
        moveIn.sourceParentIdentifier = "0x00000001";
        moveIn.destinationParentIdentifier = folder.c_str();
        pass.note("move", api.move(moveIn));
        // After the move the page is in the folder alone; the link gives it a second parent. That
        // is what lets parents() list two objects and what the remove near the end takes away
        // again.
        QD_API_link_In linkIn;  // and into the root as well
        linkIn.objectIdentifier = page.c_str();
        linkIn.destinationParentIdentifier = "0x00000001";
        pass.note("link", api.link(linkIn));

        QD_API_children_In childrenIn;
        childrenIn.objectIdentifier = folder.c_str();
        EXPECT_EQ(values(pass.note("children", api.children(childrenIn)).objects, "Name"),
                  (Strings{"page"}));
        QD_API_parents_In parentsIn;
        parentsIn.objectIdentifier = page.c_str();
        EXPECT_EQ(values(pass.note("parents", api.parents(parentsIn)).objects, "Name"),
                  (Strings{"rootcollection", "folder"}));
        QD_API_object_In objectIn;
        objectIn.objectIdentifier = page.c_str();
        EXPECT_EQ(value(pass.note("object", api.object(objectIn)).object, "Type"), "Document");

        // The anchor leads from the page to the folder, and the five queries that follow look at
        // it from both ends. Its insert is not noted, since that would overwrite the folder's
        // error.
        QD_API_insert_In anchorIn;
        anchorIn.object = objectOf("Name=anchor\nType=Anchor\n");
        anchorIn.parameters = objectOf("Doc=" + page + "\nGDest=" + folder + "\n");
        const std::string anchor = value(api.insert(anchorIn).object, "ObjectID");
        QD_API_srcAnchors_In srcIn;
        srcIn.objectIdentifier = page.c_str();
        // Needed for the warning expected at versions 3 to 5, where this field cannot be sent.
        srcIn.mode = 2;
        EXPECT_EQ(values(pass.note("srcAnchors", api.srcAnchors(srcIn)).objects, "Name"),
                  (Strings{"anchor"}));
        QD_API_dstAnchors_In dstIn;
        dstIn.objectIdentifier = folder.c_str();
        EXPECT_EQ(values(pass.note("dstAnchors", api.dstAnchors(dstIn)).objects, "Name"),
                  (Strings{"anchor"}));
        QD_API_srcsOfDst_In srcsIn;
        srcsIn.objectIdentifier = folder.c_str();
        EXPECT_EQ(values(pass.note("srcsOfDst", api.srcsOfDst(srcsIn)).objects, "ObjectID"),
                  (Strings{anchor}));
        QD_API_dstOfSrcAnchor_In dstOfIn;
        dstOfIn.objectIdentifier = anchor.c_str();
        EXPECT_EQ(value(pass.note("dstOfSrcAnchor", api.dstOfSrcAnchor(dstOfIn)).object, "Name"),
                  "folder");
        QD_API_objectByAnchor_In byAnchorIn;
        byAnchorIn.objectIdentifier = anchor.c_str();
        EXPECT_EQ(value(pass.note("objectByAnchor", api.objectByAnchor(byAnchorIn)).object, "Name"),
                  "page");

        QD_API_content_In contentIn;
        contentIn.objectIdentifier = page.c_str();
        contentIn.mode = 2;
        EXPECT_EQ(streamText(pass.note("content", api.content(contentIn)).content), "hello world");

        // --- locking and versions
        QD_API_lock_In lockIn;
        // Lock, unlock, check-in, check-out and revert have no result checked here; their errors
        // are compared at the end. The check-in creates version "1", which the check-out and
        // revert then name.
        lockIn.objectIdentifier = page.c_str();
        pass.note("lock", api.lock(lockIn));
        QD_API_unlock_In unlockIn;
        unlockIn.objectIdentifier = page.c_str();
        pass.note("unlock", api.unlock(unlockIn));
        QD_API_checkIn_In checkInIn;
        checkInIn.objectIdentifier = page.c_str();
        checkInIn.version = "1";
        checkInIn.comment = "first";
        pass.note("checkIn", api.checkIn(checkInIn));
        QD_API_checkOut_In checkOutIn;
        checkOutIn.objectIdentifier = page.c_str();
        checkOutIn.version = "1";
        checkOutIn.mode = 1;
        pass.note("checkOut", api.checkOut(checkOutIn));
        // Only a version-8 request tells the server which version is out.
        EXPECT_EQ(value(api.object(objectIn).object, "CheckedOutVersion"), v8 ? "1" : "<none>");
        QD_API_revert_In revertIn;
        revertIn.objectIdentifier = page.c_str();
        revertIn.version = "1";
        pass.note("revert", api.revert(revertIn));
        QD_API_history_In historyIn;
        historyIn.objectIdentifier = page.c_str();
        EXPECT_EQ(values(pass.note("history", api.history(historyIn)).objects, "Comment"),
                  (Strings{"first"}));
        // Sent without a check on the spot: where the protocol lacks it, the call must leave the
        // store as it was, and its error is judged at the end.
        QD_API_linkVersion_In linkVersionIn;
        linkVersionIn.objectIdentifier = page.c_str();
        linkVersionIn.destinationParentIdentifier = "0x00000001";
        linkVersionIn.version = "1";
        pass.note("linkVersion", api.linkVersion(linkVersionIn));

        QD_API_insertVersion_In insertVersionIn;
        insertVersionIn.objectIdentifier = page.c_str();
        insertVersionIn.version = "2";
        insertVersionIn.object = objectOf("Title=second\n");
        insertVersionIn.content = QD_API_Content(QD_API_String("v2 text"));
        insertVersionIn.comment = "second";
        const QD_API_Object inserted =
            pass.note("insertVersion", api.insertVersion(insertVersionIn)).object;
        // "v2 text" is 7 bytes long. Below version 5 the operation is not sent and the returned
        // object is empty, so no size is found.
        EXPECT_EQ(value(inserted, "Size"), v5 ? "7" : "<none>");
        QD_API_replaceVersion_In replaceVersionIn;
        replaceVersionIn.objectIdentifier = page.c_str();
        replaceVersionIn.version = "2";
        replaceVersionIn.object = objectOf("Title=second, revised\n");
        EXPECT_EQ(value(pass.note("replaceVersion", api.replaceVersion(replaceVersionIn)).object,
                        "Title"),
                  v5 ? "second, revised" : "<none>");
        QD_API_freeVersion_In freeVersionIn;
        freeVersionIn.objectIdentifier = page.c_str();
        freeVersionIn.version = "2";
        EXPECT_EQ(value(pass.note("freeVersion", api.freeVersion(freeVersionIn)).object, "Free"),
                  v5 ? "1" : "<none>");
        // Setting the committed version needs version 8, later than the other operations on
        // versions around it, which need 5.
        QD_API_setCommittedVersion_In committedIn;
        committedIn.objectIdentifier = page.c_str();
        committedIn.version = "2";
        EXPECT_EQ(
            value(pass.note("setCommittedVersion", api.setCommittedVersion(committedIn)).object,
                  "CommittedVersion"),
            v8 ? "2" : "<none>");
        QD_API_removeVersion_In removeVersionIn;
        removeVersionIn.objectIdentifier = page.c_str();
        removeVersionIn.version = "2";
        pass.note("removeVersion", api.removeVersion(removeVersionIn));
        // The result is the same at all versions for two reasons: from 5 on, version "2" was
        // inserted and removed again; below that it was never stored. The call is not noted, so
        // the earlier history error stays.
        EXPECT_EQ(values(api.history(historyIn).objects, "Version"), (Strings{"1"}));

        // --- configurations
        QD_API_saveConfiguration_In saveIn;
        saveIn.objectIdentifier = folder.c_str();
        saveIn.version = "c1";
        saveIn.comment = "state";
        const QD_API_saveConfiguration_Out saved =
            pass.note("saveConfiguration", api.saveConfiguration(saveIn));
        EXPECT_EQ(value(saved.object, "Version"), v7 ? "c1" : "<none>");
        // Save, restore and merge each open a progress record, numbered 1, 2 and 3 by the server.
        // The progress steps further down depend on this count.
        EXPECT_EQ(str(saved.progressIdentifier.impl_()), v7 ? "progress-1" : "");
        QD_API_configurationHistory_In configurationsIn;
        configurationsIn.objectIdentifier = folder.c_str();
        // At versions 5 and 6 the history can be asked for but nothing could be saved, so the
        // empty list there comes from the server; below 5 it comes from the refused call.
        EXPECT_EQ(
            values(pass.note("configurationHistory", api.configurationHistory(configurationsIn))
                       .objects,
                   "Version"),
            v7 ? (Strings{"c1"}) : Strings());
        QD_API_restoreConfiguration_In restoreIn;
        restoreIn.objectIdentifier = folder.c_str();
        restoreIn.version = "c1";
        EXPECT_EQ(str(pass.note("restoreConfiguration", api.restoreConfiguration(restoreIn))
                          .progressIdentifier.impl_()),
                  v7 ? "progress-2" : "");
        QD_API_mergeConfiguration_In mergeIn;
        mergeIn.objectIdentifier = folder.c_str();
        mergeIn.version = "c1";
        EXPECT_EQ(str(pass.note("mergeConfiguration", api.mergeConfiguration(mergeIn))
                          .progressIdentifier.impl_()),
                  v7 ? "progress-3" : "");
        QD_API_removeConfiguration_In removeConfigurationIn;
        removeConfigurationIn.objectIdentifier = folder.c_str();
        removeConfigurationIn.version = "c1";
        pass.note("removeConfiguration", api.removeConfiguration(removeConfigurationIn));
        // Empty in all rounds, whether the configuration was removed or could not be saved at all.
        // At version 5 and later this is a request of its own and is counted as such below.
        EXPECT_EQ(api.configurationHistory(configurationsIn).objects.count(), 0);

        // --- search, statistics, users, servers
        QD_API_find_In findIn;
        findIn.keyQuery = "Name=page";
        findIn.numberOfObjectsToGet = 1;
        // One object matches "Name=page", so the limit of 1 changes nothing in the list even where
        // it is dropped with a warning. The end index and the total travel from version 6 and stay
        // 0 before.
        const QD_API_find_Out found = pass.note("find", api.find(findIn));
        EXPECT_EQ(found.objects.count(), 1);
        EXPECT_EQ(found.endIndex, v6 ? 1 : 0);
        EXPECT_FALSE(found.haveMore);
        EXPECT_EQ(found.numberOfThingsFound, v6 ? 1 : 0);
        QD_API_find_In allIn;
        allIn.keyQuery = "Name=*";
        // The store holds four objects by now. Starting at 1 and taking 2 skips the root and
        // yields the folder and the page; the anchor is left over, so haveMore is true and the
        // total is 4. Below version 6 the whole list comes back, with haveMore false and the total
        // 0.
        allIn.startIndex = v6 ? 1 : 0;  // set only where it travels
        allIn.numberOfObjectsToGet = v6 ? 2 : 0;
        const QD_API_find_Out all = api.find(allIn);
        EXPECT_EQ(values(all.objects, "Name"),
                  v6 ? (Strings{"folder", "page"})
                     : (Strings{"rootcollection", "folder", "page", "anchor"}));
        EXPECT_EQ(all.haveMore, v6);
        EXPECT_EQ(all.numberOfThingsFound, v6 ? 4 : 0);

        EXPECT_EQ(value(pass.note("qdStat", api.qdStat(QD_API_qdStat_In())).object, "Statistics"),
                  "server");
        EXPECT_EQ(value(pass.note("dcStat", api.dcStat(QD_API_dcStat_In())).object, "Statistics"),
                  "documentcache");
        EXPECT_EQ(value(pass.note("dbStat", api.dbStat(QD_API_dbStat_In())).object, "Statistics"),
                  "database");
        EXPECT_EQ(value(pass.note("ftStat", api.ftStat(QD_API_ftStat_In())).object, "Statistics"),
                  "fulltext");
        EXPECT_EQ(
            values(pass.note("userlist", api.userlist(QD_API_userlist_In())).objects, "UName"),
            (Strings{"anonymous"}));
        const QD_API_serverList_Out servers =
            pass.note("serverList", api.serverList(QD_API_serverList_In()));
        EXPECT_EQ(values(servers.objects, "Name"), v8 ? (Strings{"local", "mirror"}) : Strings());
        if (v8) {
            // Checked at version 8 alone, as no list arrives before it: the array has to keep its
            // sort order and type record along with the objects.
            EXPECT_EQ(str(servers.objects.impl_().params.sortOrder()), "Name");
            EXPECT_EQ(str(servers.objects.impl_().params.typeInfo().toRecord()),
                      "Size=number\nTimeCreated=time\nTitle=text\n");
        }

        // --- progress records
        const QD_API_startProgress_Out started =
            pass.note("startProgress", api.startProgress(QD_API_startProgress_In()));
        // At version 6 this is the first progress record, because the configuration operations did
        // not reach the server. From 7 on those have used three numbers, so this one is the
        // fourth.
        EXPECT_EQ(str(started.progressIdentifier.impl_()),
                  v6 ? (v7 ? "progress-4" : "progress-1") : "");
        QD_API_setProgress_In setIn;
        setIn.progressIdentifier = started.progressIdentifier;
        setIn.progress = objectOf("Percent=50\n");
        // The line break inside the text is deliberate: the message must survive a line-based wire
        // format and come back unchanged at version 7 and later.
        setIn.progressMessage = QD_API_Error(QD_API_String("halfway\nthere"));
        pass.note("setProgress", api.setProgress(setIn));
        QD_API_getProgress_In getIn;
        getIn.progressIdentifier = started.progressIdentifier;
        const QD_API_getProgress_Out progress = pass.note("getProgress", api.getProgress(getIn));
        EXPECT_EQ(value(progress.progress, "Percent"), v6 ? "50" : "<none>");
        // Version 6 keeps the percentage but cannot carry the message, so the count is 0 there.
        // The check stops the test because reason 0 is read next.
        ASSERT_EQ(progress.progressMessage.count(), v7 ? 1 : 0);
        if (v7) {
            QD_API_Reason reason;
            ASSERT_TRUE(progress.progressMessage.reason(0, reason));
            EXPECT_EQ(str(reason.impl_().quote()), "halfway\nthere");
        }
        QD_API_endProgress_In endIn;
        endIn.progressIdentifier = started.progressIdentifier;
        pass.note("endProgress", api.endProgress(endIn));

        // --- a directory-access request travels through, both ways
        QD_API_qddap_In qddapIn;
        qddapIn.content = QD_API_Content(QD_API_String(directoryRequest("bob").c_str()));
        const std::string answer = streamText(pass.note("qddap", api.qddap(qddapIn)).content);
        if (v6) {
            // rfind() with position 0 can match at the very start only, so this tests the
            // beginning of the answer: a status line with code 200.
            EXPECT_EQ(answer.rfind("HTTP/1.0 200 ", 0), 0u) << answer;
            // The line breaks on both sides make sure that "uid=bob" is a whole line and not part
            // of a longer value.
            EXPECT_NE(answer.find("\nuid=bob\n"), std::string::npos) << answer;
        } else {
            EXPECT_EQ(answer, "<no stream>");
        }

        QD_API_remove_In removeIn;
        removeIn.objectIdentifier = page.c_str();
        removeIn.parentIdentifier = "0x00000001";
        pass.note("remove", api.remove(removeIn));
        QD_API_children_In rootIn;
        rootIn.objectIdentifier = "0x00000001";
        // The page leaves the root again, undoing the link made earlier, and the folder is what
        // remains there.
        EXPECT_EQ(values(api.children(rootIn).objects, "Name"), (Strings{"folder"}));

        // --- what every operation answered
        ASSERT_EQ(pass.errors.size(), 46u);
        // Counts the noted operations this version can send; the request count at the end is built
        // from it.
        size_t reached = 0;
        for (const auto& entry : pass.errors) {
            const std::string& name = entry.first;
            SCOPED_TRACE(name);
            Strings expected;
            // An operation the version lacks must give this one reason, quoting its own name, and
            // nothing else.
            if (version < firstVersion(name)) {
                expected = {"10003:1:" + name};
            } else {
                ++reached;
                // The warnings expected follow from fields set above. At version 3, insert,
                // replace, content and srcAnchors lose their mode; at 4 and 5 only srcAnchors
                // still does.
                const bool dropsMode =
                    (name == "insert" || name == "replace" || name == "content") && version == 3;
                if (dropsMode || (name == "srcAnchors" && !v6)) expected = {"10003:19:mode"};
                if (name == "checkOut" && !v8) expected = {"10003:19:version"};
                if (name == "find" && !v6) expected = {"10003:19:numberOfObjectsToGet"};
                // Exactly version 6 has the operation without the message field: earlier versions
                // take the branch above, later ones send it.
                if (name == "setProgress" && version == 6) expected = {"10003:19:progressmessage"};
            }
            // The complete list is compared, so a server error or an additional warning fails the
            // operation even when its returned value was right.
            EXPECT_EQ(described(entry.second), expected);
        }

        // The server saw exactly the operations of its version, each as a
        // request it could take apart, each announcing the version.
        // Besides the noted calls: the anchor's insert, the object after the
        // check-out, the history after the version's removal, the second
        // find, the root's children, and from version 5 the configuration
        // history after the removal. Info went out once; later calls took it
        // from the client's store.
        const size_t checks = v5 ? 6 : 5;
        size_t operations = 0;
        // The extra 1 is the negotiation, which the loop passes over: it always announces version
        // 8 and would fail the version check below.
        for (const std::string& line : server.events("request", reached + checks + 1)) {
            const std::string action = TestServer::field(line, "action");
            if (action == "QD_API_QDTP_VERSIONNEGOTIATION") continue;
            ++operations;
            EXPECT_EQ(TestServer::field(line, "qdtp_version"), std::to_string(version)) << action;
            EXPECT_EQ(TestServer::field(line, "reasons"), "[]") << action;
        }
        // Guards both ways: a refused operation that was sent anyway raises the count, and one
        // answered without a request lowers it.
        EXPECT_EQ(operations, reached + checks);
    }
}

// Goes through the client what the negotiation table checks on the factory: an answer with version
// 9 or 0 leaves nothing agreed, so the operation fails before it is sent and the next call starts
// over.
TEST_F(ApiQDTPVersionsTest, UnusableAnswersAreNegotiatedAgainByTheNextCall) {
    for (const char* fault : {"wrong-version=9", "wrong-version=0"}) {
        SCOPED_TRACE(fault);
        TestServer server({"qdtp", "--store", "--fault", fault});
        ASSERT_TRUE(server.ok());
        QD_API_QDTP api(QD_API_String("127.0.0.1"), server.port());
        QD_API_object_In in;
        in.objectIdentifier = "0x00000001";
        for (int call = 0; call < 2; ++call) {
            const QD_API_object_Out out = api.object(in);
            EXPECT_EQ(described(out.error), Strings{"10003:4"});
            // The returned object is empty; asking it for a name is allowed and finds none.
            EXPECT_EQ(value(out.object, "Name"), "<none>");
        }
        // Each call asked for a version again; no operation reached the server.
        const Strings requests = server.events("request", 2);
        // Two calls, two requests. A third would mean that an operation was sent without an agreed
        // version.
        ASSERT_EQ(requests.size(), 2u);
        for (const std::string& line : requests)
            EXPECT_EQ(TestServer::field(line, "action"), "QD_API_QDTP_VERSIONNEGOTIATION");
    }
}
