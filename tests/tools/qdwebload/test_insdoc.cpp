// The document inserter against the native test server and its document
// cache: the object record, the header and content bytes the cache
// receives (from disk and from archive entries), and what a failure undoes.

#include <fcntl.h>

#include "common/communication/oderror.h"
#include "common/spool/spooltestutil.h"
#include "tools/qdwebload/insdoc.h"
#include "tools/qdwebload/webloadserver.h"
#include "tools/upload/tfileio.h"

namespace {

// The refusal options below spell two of these numbers out, "32=9" for the insertion and "38=5"
// for the put, so they must change together with the constants.
const int kInsertObject = 32;
const int kDeleteObject = 37;
const int kPutDocument = 38;
// The modify request the attribute update sends to this server.
const int kChangeObject = 59;
const int kUnlock = 30;

// Builds the header the cache should receive, in hex as the server logs it. A document of 5000
// bytes has the line "sz=5000"; an empty one has no such line at all. The closing NUL belongs to
// the header and is appended as a character, since a C string literal would end before it.
std::string headerHex(long size) {
    std::string text = "ODHDR\nver=1\ntype=7\n";
    if (size > 0) text += "sz=" + std::to_string(size) + "\n";
    text += "ref=2\nZ=0\n";
    text += '\0';
    return TestServer::hex(text);
}

// A port on 127.0.0.1 where nobody listens (any more).
int closedPort() {
    // listenLoopback() writes the port it got back into this variable. Closing the socket at once
    // leaves a number nobody serves, as long as no other process takes it before the test
    // connects.
    int port = 0;
    close(listenLoopback(port));
    return port;
}

class InsDocTest : public WebloadServerTest {
  protected:
    // An inserter set up as the walk sets one up for a new document.
    std::unique_ptr<InsDoc> newDocument(const std::string& name, TFileIO* files = nullptr) {
        // The stub stays with the fixture and files with the caller, so both must outlive the
        // inserter. A null files means that flush() reads its path from the disk.
        std::unique_ptr<InsDoc> doc(new InsDoc(stub_.get(), files));
        doc->setLanguage("en");
        doc->setVersionCheck(true);
        EXPECT_TRUE(doc->setParent("Root"));
        doc->setDocumentType("Generic");
        doc->addMimeType("application/octet-stream");
        doc->addName(name.c_str());
        doc->setTitle(name.c_str());
        return doc;
    }

    // Inserts each file and checks what the server and the cache got.
    void insertAndCompare(const std::vector<std::pair<std::string, std::string>>& documents,
                          TFileIO* files, const std::string& directory) {
        // The counts so far are the baseline, because the archive test calls this three times
        // against one server.
        const size_t before = events("upload", 0).size();
        const size_t connections = events("dcache_accepted", 0).size();
        size_t n = before;
        for (const auto& document : documents) {
            SCOPED_TRACE(document.first);
            std::unique_ptr<InsDoc> doc = newDocument(document.first, files);
            // A fatal failure here leaves only this helper; the test that called it goes on.
            ASSERT_TRUE(doc->flush((directory + document.first).c_str()))
                << doc->errorCode() << " " << doc->errorMessage().c_str();
            // The expected total grows by one for each document, so the last upload in the list
            // belongs to the document just flushed.
            const std::vector<std::string> uploads = events("upload", ++n);
            ASSERT_EQ(uploads.size(), n);
            EXPECT_EQ(TestServer::field(uploads.back(), "id"), std::to_string(doc->document()));
            EXPECT_EQ(TestServer::field(uploads.back(), "code"), "0");
            EXPECT_EQ(TestServer::field(uploads.back(), "header"),
                      headerHex(long(document.second.size())));
            // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary
            // data.
            EXPECT_TRUE(captured(doc->document()) == document.second);
        }
        // One cache connection per document.
        EXPECT_EQ(events("dcache_accepted", 0).size() - connections, documents.size());
    }
};

TEST_F(InsDocTest, NewDocumentGetsItsRecordAndExactContentFromDisk) {
    ASSERT_TRUE(start());
    std::vector<std::pair<std::string, std::string>> documents;
    // The sizes cover no content, a single byte, exactly 4096, a size that is no multiple of it,
    // and several megabytes with an odd rest. The last is 3 * 1048576 + 17 = 3145745, which gives
    // the name "f3145745" looked for below.
    for (size_t size :
         {size_t(0), size_t(1), size_t(4096), size_t(5000), size_t(3 * 1024 * 1024 + 17)}) {
        documents.push_back({"f" + std::to_string(size), stampedBytes(size, size)});
        writeFile(files() + "/" + documents.back().first, documents.back().second);
    }
    insertAndCompare(documents, nullptr, files() + "/");

    // The record of the last insertion.
    const std::vector<std::string> inserts = events("insert", documents.size());
    ASSERT_EQ(inserts.size(), documents.size());
    const std::string record = TestServer::field(inserts.back(), "record");
    // Each line is searched together with its escaped line end, so a longer value that only begins
    // with the expected one does not pass.
    for (const char* line :
         {"Author=alice", "DocumentType=Generic", "MimeType=application/octet-stream",
          "Name=f3145745", "Path=Generic/0xnnnnnnnn_0xmmmmmmmm", "Title=en:f3145745",
          "Type=Document"})
        EXPECT_NE(record.find(std::string(line) + "\\n"), std::string::npos) << line;
    // The parent travels beside the record as an id of eight hex digits; "Root" was resolved to
    // 0x100.
    EXPECT_EQ(TestServer::field(inserts.back(), "parameters"), "Parent=0x00000100");
}

TEST_F(InsDocTest, ArchiveEntriesAreStreamedFromTheArchiveInEveryTarFormat) {
    ASSERT_TRUE(start());
    std::vector<std::pair<std::string, std::string>> documents;
    std::string names;
    for (size_t size : {size_t(0), size_t(4096), size_t(5000), size_t(2 * 1024 * 1024 + 3)}) {
        documents.push_back({"e" + std::to_string(size), stampedBytes(3 * size, size)});
        writeFile(files() + "/" + documents.back().first, documents.back().second);
        // The leading blank lets the list follow the quoted directory in the tar command directly.
        names += " " + documents.back().first;
    }
    for (const char* format : {"ustar", "gnu", "pax"}) {
        SCOPED_TRACE(format);
        const std::string archive = root() + "/" + format + ".tar";
        ASSERT_EQ(std::system(("tar --format=" + std::string(format) + " -cf '" + archive +
                               "' -C '" + files() + "'" + names)
                                  .c_str()),
                  0);
        // Each format gets its own TFileIO, which lives until insertAndCompare() has returned and
        // so outlasts every inserter that reads through it.
        TFileIO access;
        access.setArchive(TarPtr(new Tar(archive.c_str(), O_RDONLY, 0)));
        // The directory is empty because tar, run with -C, stored the entries under their bare
        // names, and flush() must ask for exactly those.
        insertAndCompare(documents, &access, "");
    }
}

TEST_F(InsDocTest, FailuresAfterTheInsertionDeleteTheNewObject) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool dcache;
        bool missingFile;
        int code;
        std::string text;
    };
    // The port is picked once, before any server starts. The doubled backslash puts a backslash
    // and an n between the two fields of the option's value.
    const std::string unreachable =
        "dcstat=PassivePort=" + std::to_string(closedPort()) + "\\nPassiveAddr=127.0.0.1";
    // Each case breaks a different step that follows the insertion of the record. Failures found
    // on the client's side give -1 and a fixed text; a refusal by the server gives the server's
    // code, here 5, with its description appended.
    const Case cases[] = {
        {"no cache address",
         {"--command-reply", "dcstat=PassiveAddr=bogus"},
         true,
         false,
         -1,
         "Could not get dcserver address"},
        {"no cache connection",
         {"--command-reply", unreachable},
         false,
         false,
         -1,
         "Could establish connection to dcserver"},
        {"no file", {}, true, true, -1, "Could not open file"},
        {"put refused",
         {"--type-error", "38=5"},
         true,
         false,
         5,
         std::string("Error: couldn't put document: ") + odErrorDescription(5).c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts the server anew, so the single delete expected below can only be its
        // own.
        ASSERT_TRUE(start(c.options, c.dcache));
        writeFile(files() + "/doc", stampedBytes(0, 5000));
        std::unique_ptr<InsDoc> doc = newDocument("doc");
        EXPECT_FALSE(doc->flush((files() + (c.missingFile ? "/none" : "/doc")).c_str()));
        EXPECT_EQ(doc->errorCode(), c.code);
        EXPECT_STREQ(doc->errorMessage().c_str(), c.text.c_str());
        const std::vector<std::string> deleted = events("delete");
        ASSERT_EQ(deleted.size(), 1u);
        // document() keeps the new object's id after the failure, which lets the test check that
        // this very object was deleted.
        EXPECT_NE(doc->document(), 0u);
        EXPECT_EQ(TestServer::field(deleted[0], "id"), std::to_string(doc->document()));
    }
}

TEST_F(InsDocTest, FailuresBeforeTheInsertionMakeNothing) {
    // Type 32 is the insertion itself, so the refusal comes before there is any object to delete.
    ASSERT_TRUE(start({"--type-error", "32=9"}));
    writeFile(files() + "/doc", "abc");
    std::unique_ptr<InsDoc> refused = newDocument("doc");
    EXPECT_FALSE(refused->flush((files() + "/doc").c_str()));
    EXPECT_EQ(refused->errorCode(), 9);
    EXPECT_STREQ(refused->errorMessage().c_str(), odErrorText(9).c_str());

    std::unique_ptr<InsDoc> untyped(new InsDoc(stub_.get(), nullptr));
    // The parent is given as an id, so the missing document type is the only thing left to fail
    // on.
    untyped->setParentId(ObjectID(uint32_t(0x100)));
    EXPECT_FALSE(untyped->flush((files() + "/doc").c_str()));
    EXPECT_EQ(untyped->errorCode(), 0);
    EXPECT_STREQ(untyped->errorMessage().c_str(), "Error: No DocumentType specified");
    // The one insertion is the refused one; the inserter without a type stopped before sending
    // any.
    EXPECT_EQ(requests(kInsertObject), 1u);
    EXPECT_EQ(requests(kDeleteObject), 0u);
    EXPECT_EQ(requests(kPutDocument), 0u);
}

TEST_F(InsDocTest, ReplacementUpdatesStoresAndAlwaysUnlocks) {
    // 0x102 is held locked from the start, for the last part of the test.
    ASSERT_TRUE(start({"--version-codes", "--unversioned-others", "--fixture",
                       fixture(R"({"locked": ["0x102"]})")}));
    writeFile(files() + "/doc", stampedBytes(0, 5000));
    // No parent is set: the target found by setReplaced() takes its place.
    auto replacement = [&](const char* target) {
        std::unique_ptr<InsDoc> doc(new InsDoc(stub_.get(), nullptr));
        doc->setDocumentType("text");
        doc->addName("a");
        doc->setTitle("Replaced");
        EXPECT_TRUE(doc->setReplaced(target));
        return doc;
    };
    // A successful probe sends an unlock request too, which is why the count for the locked case
    // is taken only after both probes.
    auto lockable = [&](uint32_t id) {
        RString record;
        const bool locked = stub_->GetAndLock(ObjectID(id), record);
        if (locked) stub_->unlock(ObjectID(id));
        return locked;
    };

    std::unique_ptr<InsDoc> doc = replacement("c");
    ASSERT_TRUE(doc->flush((files() + "/doc").c_str())) << doc->errorMessage().c_str();
    // A replacement keeps its object: document() returns the id that "c" resolved to, and the new
    // content is captured under that id.
    EXPECT_EQ(doc->document(), 0x104u);
    EXPECT_TRUE(captured(0x104) == stampedBytes(0, 5000));
    const std::vector<std::string> changes = events("change");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_NE(TestServer::field(changes[0], "command").find("Title=en:Replaced"),
              std::string::npos);
    EXPECT_TRUE(lockable(0x104));

    // A collection is no document: unlocked, nothing sent.
    std::unique_ptr<InsDoc> collection = replacement("c");
    // The id set here overrides the one that setReplaced("c") found, which points the document
    // inserter at a collection.
    collection->setReplacedId(ObjectID(uint32_t(0x103)));
    EXPECT_FALSE(collection->flush((files() + "/doc").c_str()));
    EXPECT_STREQ(collection->errorMessage().c_str(), "Error: 0x00000103 is not a document");
    // The server refused nothing here, so the code is 0 and only the message tells the reason.
    EXPECT_EQ(collection->errorCode(), 0);
    EXPECT_TRUE(lockable(0x103));

    // A lock that cannot be had is not released.
    const size_t unlocks = requests(kUnlock);
    std::unique_ptr<InsDoc> locked = replacement("SUB");
    EXPECT_FALSE(locked->flush((files() + "/doc").c_str()));
    EXPECT_EQ(locked->errorCode(), 19);
    // Unlike the collection inserter, this one leaves the message empty when the lock is refused,
    // so a caller has to build its text from the code.
    EXPECT_STREQ(locked->errorMessage().c_str(), "");
    EXPECT_EQ(requests(kUnlock), unlocks);
    // The only content sent is that of the first replacement; neither failed one got as far as a
    // put.
    EXPECT_EQ(requests(kPutDocument), 1u);
}

TEST_F(InsDocTest, FailedUpdateOfAReplacementUnlocks) {
    // The attribute update is refused with code 3. It comes before the content, so no put follows
    // and the stored document keeps its old bytes.
    ASSERT_TRUE(start({"--version-codes", "--type-error", std::to_string(kChangeObject) + "=3"}));
    writeFile(files() + "/doc", "new");
    InsDoc doc(stub_.get(), nullptr);
    doc.setDocumentType("text");
    doc.setTitle("Other");
    ASSERT_TRUE(doc.setReplaced("c"));
    EXPECT_FALSE(doc.flush((files() + "/doc").c_str()));
    EXPECT_EQ(doc.errorCode(), 3);
    EXPECT_STREQ(doc.errorMessage().c_str(),
                 (std::string("Error: ") + odErrorDescription(3).c_str()).c_str());
    RString record;
    // Taking the lock must succeed, which shows that the failed flush() did not keep it.
    EXPECT_TRUE(stub_->GetAndLock(ObjectID(uint32_t(0x104)), record));
    EXPECT_EQ(requests(kPutDocument), 0u);
}

TEST_F(InsDocTest, LookupsResolveNamesWithBlanksAndMappedIds) {
    ASSERT_TRUE(start({"--fixture", fixture(R"({"records": {"0x150": ["Type=Document",
                                   "DocumentType=collection", "Name=my%20docs"]},
                                   "collections": {"0x150": []},
                                   "id-map": {"0x0 0x12345": "0x150"}})")}));
    InsDoc doc(stub_.get(), nullptr);
    EXPECT_TRUE(doc.setParent("my docs"));
    EXPECT_EQ(doc.parent(), 0x150u);
    // A name written as a hex number is taken for an id and sent to the server for mapping, split
    // into two halves: 0 and 0x12345. The fixture maps that pair to 0x150.
    EXPECT_TRUE(doc.setParent("0x00012345"));
    EXPECT_EQ(doc.parent(), 0x150u);
    const std::vector<std::string> mapped = events("mapid");
    // Exactly one mapping request: the look-up of "my docs" before it went by name alone.
    ASSERT_EQ(mapped.size(), 1u);
    EXPECT_EQ(TestServer::field(mapped[0], "first"), "0");
    EXPECT_EQ(TestServer::field(mapped[0], "second"), std::to_string(0x12345));
    EXPECT_FALSE(doc.setParent("nowhere"));
    EXPECT_STREQ(doc.errorMessage().c_str(), "Error: Parent does not exist: nowhere");
    EXPECT_EQ(doc.errorCode(), 0);
    // A missing target has a message of its own which, unlike that for a missing parent, does not
    // repeat the name.
    EXPECT_FALSE(doc.setReplaced("nowhere"));
    EXPECT_STREQ(doc.errorMessage().c_str(), "Error: Document to replace does not exist");
}

}  // namespace
