// The fixture of the record's tests that kill runs and rerun them: a home,
// a temporary folder and a state folder of the test's own, the tree of
// interruptedrun.h in a folder per case (on the disk and in its archive),
// and the records the runs leave.
#pragma once

#include <signal.h>

#include <string>
#include <vector>

#include "tools/upload/interruptedrun.h"
#include "tools/upload/uploadmode.h"
#include "tools/upload/uploadtest.h"

class RecordRunDir : public UploadTempDir {
  protected:
    void SetUp() override {
        UploadTempDir::SetUp();
        // A server that the test ends must not end the test with it.
        signal(SIGPIPE, SIG_IGN);
        makeDir("home");
        makeDir("tmp");
        uploadmode::fixEnvironment(path("home"), path("state"), path("tmp"));
    }

    // A folder of its own for the runs of one case, with the tree on disk
    // and in its archive.
    std::string treeFolder(const std::string& name) {
        makeDir(name);
        const std::string folder = path(name);
        interrupttest::writeTree(folder + "/www");
        archive(folder);
        return folder;
    }
    void archive(const std::string& folder) const {
        mustRun("cd '" + folder + "/www' && rm -f ../www.tar && tar -cf ../www.tar .");
    }

    std::vector<std::string> records() const {
        return uploadmode::recordFilesIn(path("state") + "/qd-uploads");
    }
};
