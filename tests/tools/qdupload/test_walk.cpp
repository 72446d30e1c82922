// The walk over a real directory tree, with the recording client API as a
// small server that remembers what was inserted: scan order, classification
// and insertion order, links inside and outside the base directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>

#include "tools/qdupload/apiupload.h"
#include "tools/qdupload/inserterfixture.h"
#include "tools/upload/uploadtest.h"

namespace {

using Op = QD_API_Operation;

// Collects messages and errors in one list, in the order they arrive, so a test can check both the
// wording and the sequence of lines. Errors get the prefix "error: " to tell them from plain
// messages.
class Reporter : public QdUploadUser {
  public:
    void message(const RString& text) override { lines.push_back(text.c_str()); }
    void error(const RString& text) override {
        lines.push_back("error: " + std::string(text.c_str()));
    }
    std::vector<std::string> lines;
};

// The server's state is the map names_. The object handler answers lookups from it and the insert
// handler adds to it, so a name inserted early in a walk is found by later lookups of the same
// walk. Tests build a tree below dir_ with the helpers, set options on upload_, then call load().
class Walk : public InserterTest {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/qd_walk_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        // Remembered so that TearDown can leave the temporary tree before deleting it, wherever
        // the process stands by then.
        invoked_ = here;
        // The server: "/" exists; every insert adds its names.
        names_["/"] = 0x100;
        api.handle<Op::object>([this](const QD_API_object_In& in) {
            QD_API_object_Out out;
            auto it = names_.find(in.objectIdentifier.string());
            if (it == names_.end()) {
                out.error = notFound(in.objectIdentifier.string());
                return out;
            }
            char goid[32];
            // The id is padded to eight hex digits: the root's 0x100 becomes "0x7f000001
            // 0x00000100".
            std::snprintf(goid, sizeof goid, "0x7f000001 0x%08x", it->second);
            out.object = object(("Name=" + it->first + "\nGOid=" + goid + "\n").c_str());
            return out;
        });
        api.handle<Op::insert>([this](const QD_API_insert_In& in) {
            const AttributeEntry names = objectAttributes(in.object).attribute("Name");
            // Each value of Name gets an id of its own, the first being 0x1001, so an object
            // inserted with two names is found under either. Inserting a name again replaces its
            // id.
            for (int i = 0; i < names.count(); ++i) names_[names.value(i).c_str()] = ++lastId_;
            return QD_API_insert_Out();
        });
        // The uploader is given plain pointers to api and user_, so both have to outlive it.
        upload_.reset(new APIUpload(&api, "/nonexistent/qdupload"));
        upload_->user = &user_;
        upload_->sideFiles = true;
        upload_->basedir = dir_.c_str();
    }
    void TearDown() override {
        EXPECT_EQ(chdir(invoked_.c_str()), 0);
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    void file(const std::string& name, const std::string& content = "x\n") {
        std::ofstream(dir_ + "/" + name) << content;
    }
    // Makes one level only, so a parent has to be created before its child. A failed assertion
    // here returns from the helper, not from the calling test.
    void directory(const std::string& name) {
        ASSERT_EQ(mkdir((dir_ + "/" + name).c_str(), 0755), 0);
    }
    // The target comes first, as for symlink(), and is stored as given; only the name is taken
    // below dir_. The tests pass absolute targets, because a relative one would be resolved from
    // the folder that holds the link.
    void link(const std::string& target, const std::string& name) {
        ASSERT_EQ(symlink(target.c_str(), (dir_ + "/" + name).c_str()), 0);
    }
    // Name and MIME type of every inserted document, in order.
    std::vector<std::string> insertedDocuments() const {
        std::vector<std::string> out;
        for (size_t i = 0; i < api.count(Op::insert); ++i) {
            const Attributes& sent = objectAttributes(api.input<Op::insert>(i).object);
            // Collections travel through the same insert operation and would otherwise appear
            // among the documents.
            if (sent.value("DocumentType") == "collection") continue;
            // A missing MIME type leaves a trailing space, which the expected strings have to
            // contain, as in "picture.png Image ".
            out.push_back(std::string(sent.value("Name").c_str()) + " " +
                          sent.value("DocumentType").c_str() + " " +
                          sent.value("MimeType").c_str());
        }
        return out;
    }
    std::map<std::string, int> names_;
    int lastId_ = 0x1000;
    std::string dir_, invoked_;
    Reporter user_;
    // Declared last, so it is destroyed first, while user_ and the map behind the handlers still
    // exist.
    std::unique_ptr<APIUpload> upload_;
};

// Creation order differs from the expected order: images come first, then plain text, then HTML,
// sorted by name within each group. page.txt would be text/plain by its extension, like c.txt, but
// its .qdm file makes it text/html and so moves it into the last group.
TEST_F(Walk, TypesFilesAndInsertsOtherTypesBeforeHtml) {
    file("a.html", "<html><body>a</body></html>\n");
    file("b.gif");
    file("c.txt");
    file("photo.JPG");
    file("picture.png");
    file("README");
    file("notes.xyz");
    file("page.txt", "<html><body>p</body></html>\n");
    file("page.txt.qdm", "Quendle Meta Information/1.0\n\nDocumentType=text\nMimeType=text/html\n");
    file("orphan.html.qdm", "Quendle Meta Information/1.0\n\nKeyword=k\n");
    upload_->other = true;
    ASSERT_TRUE(upload_->load());
    EXPECT_EQ(insertedDocuments(),
              (std::vector<std::string>{"b.gif Image image/gif", "photo.JPG Image image/jpeg",
                                        "picture.png Image ", "c.txt text text/plain",
                                        "a.html text text/html", "page.txt text text/html"}));
    // README and notes.xyz are the two. orphan.html.qdm, which has no document beside it, is
    // neither inserted nor counted here.
    EXPECT_EQ(upload_->statisticsList.attribute("FilesNotKnown").count(), 2);
    EXPECT_EQ(upload_->statisticsList.attribute("FilesNotKnown").firstValue(), "README");
    const std::vector<std::string> expected = {"* Remaining files:", "  README", "  notes.xyz"};
    // The three lines must stand next to each other in this order; other output may come before or
    // after them.
    EXPECT_NE(std::search(user_.lines.begin(), user_.lines.end(), expected.begin(), expected.end()),
              user_.lines.end());
    // The base directory is reported with an empty relative name, hence the two spaces after the
    // colon.
    EXPECT_EQ(user_.lines.front(), "\n-----> scanning:  ----------");
}

TEST_F(Walk, DefaultTypeAndTypeFilters) {
    file("notes.xyz");
    file("song.mp3");
    file("index.html", "<html><body>i</body></html>\n");
    file("picture.gif");
    // The default type fills in only where no type is known: notes.xyz becomes Generic without a
    // MIME type, song.mp3 becomes Generic but keeps audio/x-mpeg, and the GIF and HTML files keep
    // their own types.
    upload_->defaultTypeSet = true;
    upload_->defaultType = "Generic";
    ASSERT_TRUE(upload_->load());
    EXPECT_EQ(
        insertedDocuments(),
        (std::vector<std::string>{"notes.xyz Generic ", "song.mp3 Generic audio/x-mpeg",
                                  "picture.gif Image image/gif", "index.html text text/html"}));

    // Drops the first run's inserts from the record, so that insertedDocuments() shows the second
    // run alone. names_ is not touched and still holds all four files.
    api.clearCalls();
    APIUpload htmlOnly(&api, "/nonexistent/qdupload");
    htmlOnly.user = &user_;
    htmlOnly.basedir = dir_.c_str();
    htmlOnly.exist = true;
    htmlOnly.selectType("Html", "");
    // Makes index.html the one file the server lacks, so the second run has something to insert.
    // The other three are left out by the type filter and are counted below as not known.
    names_.erase("index.html");
    ASSERT_TRUE(htmlOnly.load());
    EXPECT_EQ(insertedDocuments(), (std::vector<std::string>{"index.html text text/html"}));
    EXPECT_EQ(htmlOnly.statisticsList.attribute("FilesNotKnown").count(), 3);
}

TEST_F(Walk, ScansLevelByLevelInByteOrderAndSkipsDotFilesOnRequest) {
    directory("b");
    directory("B");
    directory("b/deep");
    directory(".hidden");
    file("b/deep/z.txt");
    file(".dot.txt");
    upload_->dotFiles = false;
    ASSERT_TRUE(upload_->load());
    std::vector<std::string> scans;
    for (const std::string& line : user_.lines)
        if (line.rfind("\n-----> scanning:", 0) == 0) scans.push_back(line);
    EXPECT_EQ(scans,
              (std::vector<std::string>{
                  "\n-----> scanning:  ----------", "\n-----> scanning: /B ----------",
                  "\n-----> scanning: /b ----------", "\n-----> scanning: /b/deep ----------"}));
    EXPECT_EQ(insertedDocuments(), (std::vector<std::string>{"b/deep/z.txt text text/plain"}));
    // Counts B, b and b/deep; the base directory itself is not included.
    EXPECT_EQ(upload_->collectionCount, 3);
}

TEST_F(Walk, LinksInsideBecomeNamesAndLinksOutsideAreFollowedOnce) {
    directory("a");
    directory("b");
    file("b/doc.txt");
    link(dir_ + "/b", "a/to-b");
    link(dir_ + "/b", "a/again-b");
    link(dir_ + "/b/doc.txt", "a/doc-link.txt");
    // Outside the base directory: a file, and a link back to an ancestor.
    char outside[] = "/tmp/qd_walk_outside_XXXXXX";
    ASSERT_NE(mkdtemp(outside), nullptr);
    std::ofstream(std::string(outside) + "/far.txt") << "far\n";
    link(std::string(outside) + "/far.txt", "far.txt");
    // The root directory is an ancestor of the base directory, so following this link would lead
    // the walk back into itself.
    link("/", "a/root");
    ASSERT_TRUE(upload_->load());
    std::system((std::string("rm -rf '") + outside + "'").c_str());

    // A link whose target lies inside the base directory becomes a further name of that target,
    // not a second object. The record is sorted by link name, so again-b precedes to-b although it
    // was created later.
    EXPECT_EQ(upload_->additionalNames.toRecord(),
              "a/again-b=b\na/doc-link.txt=b/doc.txt\na/to-b=b\n");
    // Both directory links in a point to b, yet they leave a single entry: b has to be put into a
    // only once.
    EXPECT_EQ(upload_->collectionCopies.toRecord(), RString(("" + dir_ + "/a=b\n").c_str()));
    EXPECT_EQ(upload_->documentCopies.toRecord(), RString((dir_ + "/a=b/doc.txt\n").c_str()));
    const std::vector<std::string> documents = insertedDocuments();
    // The target lies outside the base directory, so there is no object to name again; the file is
    // inserted as a document under the link's own name.
    EXPECT_NE(std::find(documents.begin(), documents.end(), "far.txt text text/plain"),
              documents.end());
    EXPECT_EQ(std::count(user_.lines.begin(), user_.lines.end(),
                         "warning: link to / leads back into the walk; not followed"),
              1);
    // One link call for the collection b and one for b/doc.txt, matching the two copy records
    // above.
    ASSERT_EQ(api.count(Op::link), 2u);
    EXPECT_EQ(std::string(api.input<Op::link>(0).destinationParentIdentifier.string()), "a");
    EXPECT_EQ(upload_->addNameCount, 3);
    EXPECT_EQ(upload_->errorCount, 0);
}

// "/srv/www2" starts with the text "/srv/www" but is a sibling, not a child. With "/" as the base,
// the rest of "/a/b" is "a/b", without a leading slash.
TEST_F(Walk, BaseAndStartDirectoriesCompareByWholeComponents) {
    const struct {
        const char* base;
        const char* path;
        bool inside;
        const char* rest;
    } cases[] = {{"/srv/www", "/srv/www", true, ""},   {"/srv/www", "/srv/www/a/b", true, "a/b"},
                 {"/srv/www", "/srv/www2", false, ""}, {"/srv/www", "/x/srv/www/a", false, ""},
                 {"/", "/a/b", true, "a/b"},           {"/", "/", true, ""}};
    for (const auto& c : cases) {
        upload_->basedir = c.base;
        RString rest;
        EXPECT_EQ(upload_->belowBase(c.path, rest), c.inside) << c.base << " " << c.path;
        // The rest is checked only for paths inside the base; for the others the test makes no
        // demand on it.
        if (c.inside) {
            EXPECT_EQ(rest, c.rest) << c.base << " " << c.path;
        }
    }
    // A start directory beside the base directory that begins with its text.
    directory("www");
    directory("www2");
    upload_->basedir = (dir_ + "/www").c_str();
    upload_->startdir = (dir_ + "/www2").c_str();
    EXPECT_FALSE(upload_->load());
    EXPECT_EQ(std::string(upload_->errorMessage().c_str()),
              dir_ + "/www is not a prefix of " + dir_ + "/www2");
}

}  // namespace
