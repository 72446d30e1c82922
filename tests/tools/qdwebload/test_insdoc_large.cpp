// One document of 1 GiB from disk and from an archive entry: delivered
// byte for byte, with the source read as the cache takes it.

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "common/server/documentparser.h"
#include "common/spool/spooltestutil.h"
#include "tools/qdwebload/insdoc.h"
#include "tools/qdwebload/webloadserver.h"
#include "tools/upload/tfileio.h"

namespace {

const off_t kSize = off_t(1) << 30;

// A sparse file of kSize bytes with stamped 64 KiB pieces at its start, at
// both sides of 2^29 and at its end, so a lost, repeated or moved block
// shows.
void makeSparse(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    for (off_t at : {off_t(0), (kSize >> 1) - 65536, kSize >> 1, kSize - 65536}) {
        const std::string piece = stampedBytes(size_t(at), 65536);
        ASSERT_EQ(pwrite(fd, piece.data(), piece.size(), at), ssize_t(piece.size()));
    }
    close(fd);
}

bool sameFiles(const std::string& a, const std::string& b) {
    const int fa = open(a.c_str(), O_RDONLY), fb = open(b.c_str(), O_RDONLY);
    std::vector<char> x(1 << 20), y(1 << 20);
    bool same = fa >= 0 && fb >= 0;
    while (same) {
        const ssize_t n = read(fa, x.data(), x.size());
        const ssize_t m = read(fb, y.data(), y.size());
        same = n == m && n >= 0 && std::memcmp(x.data(), y.data(), size_t(n)) == 0;
        if (n <= 0) break;
    }
    close(fa);
    close(fb);
    return same;
}

// Follows the transfer block by block: the fraction sent, and the most
// data blocks alive at any one time (the document's share of memory).
class BlockWatch : public ProgressIndicator {
  public:
    float get() const override { return value; }
    void set(float fraction, int) override {
        value = fraction;
        ++calls;
        if (Data::count() > mostBlocks) mostBlocks = Data::count();
    }
    float value = -1;
    long calls = 0;
    int mostBlocks = 0;
};

class LargeDocumentTest : public WebloadServerTest {};

// The files are made before the stub logs in: on a busy machine writing the
// archive may take longer than the server lets a logged-in client be silent.
TEST_F(LargeDocumentTest, OneGibibyteFromDiskAndFromTarArrivesWhole) {
    const std::string source = files() + "/big";
    makeSparse(source);
    const std::string archive = root() + "/big.tar";
    ASSERT_EQ(
        std::system(("tar --format=gnu -cf '" + archive + "' -C '" + files() + "' big").c_str()),
        0);
    ASSERT_TRUE(start());
    TFileIO disk;
    TFileIO tar;
    tar.setArchive(TarPtr(new Tar(archive.c_str(), O_RDONLY, 0)));
    size_t uploads = 0;
    for (TFileIO* access : {&disk, &tar}) {
        SCOPED_TRACE(access->archiveMode() ? "tar" : "disk");
        InsDoc doc(stub_.get(), access);
        BlockWatch watch;
        doc.setProgress(&watch);
        ASSERT_TRUE(doc.setParent("Root"));
        doc.setDocumentType("Generic");
        doc.addName(access->archiveMode() ? "big-tar" : "big-disk");
        ASSERT_TRUE(doc.flush(access->archiveMode() ? "big" : source.c_str()))
            << doc.errorMessage().c_str();
        const std::vector<std::string> logged = events("upload", ++uploads);
        ASSERT_EQ(logged.size(), uploads);
        EXPECT_EQ(TestServer::field(logged.back(), "bytes"), std::to_string(kSize));
        char name[16];
        std::snprintf(name, sizeof name, "/%08x", doc.document().id());
        EXPECT_TRUE(sameFiles(source, capture() + name));
        std::remove((capture() + name).c_str());
        // The whole document counted once, and no more than the queues of
        // the source and the sink were ever alive.
        EXPECT_NEAR(watch.value, 1.0, 0.01);
        EXPECT_GT(watch.calls, kSize / InsDoc::BLOCKSIZE);
        EXPECT_LE(watch.mostBlocks, 64);
    }
}

}  // namespace
