// The way to a record folder: which folders and links on it are trusted.
// A link is followed only where the kernel would follow it for the user
// (in a folder others may write in, only root's or the user's own), at
// every step of a chain of links, absolute or relative; a folder others
// may write in, its group among them, only with the sticky bit; and a
// chain ends at the kernel's limit of links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "tools/upload/recordfolder.h"
#include "tools/upload/uploadtest.h"

namespace {

class RecordFolderTest : public UploadTempDir {
  protected:
    // The test's folder as a path in a case's texts.
    std::string withFolder(std::string text) const {
        for (size_t at; (at = text.find("$D")) != std::string::npos;) text.replace(at, 2, dir_);
        return text;
    }
    bool exists(const std::string& name) const {
        struct stat status;
        return ::lstat(path(name).c_str(), &status) == 0;
    }
};

// A chain of that many links of the user's, l1 to lN, in the folder
// "chain", each to the next, the last to the folder "t": "chain/l1" leads
// to "t".
std::string linkChain(int links) {
    std::string command = "mkdir -m 0755 chain t";
    for (int i = 1; i < links; ++i)
        command += " && ln -s l" + std::to_string(i + 1) + " chain/l" + std::to_string(i);
    return command + " && ln -s ../t chain/l" + std::to_string(links);
}

TEST_F(RecordFolderTest, AWayIsTrustedOnlyWhereNobodyElseCanChangeWhereItLeads) {
    const struct {
        const char* name;
        bool asRoot;        // only root can give a link or a folder away
        std::string setup;  // a shell command, run in the test's folder
        const char* open;   // the record folder opened, made where missing
        // Why it is not used ($D the test's folder), or none: then made
        // where `made` says, the way having led there.
        const char* refused;
        bool distrusted;
        const char* made;
    } cases[] = {
        // A link in a sticky folder that others may write in, as /tmp.
        {"another user's link in a sticky folder everyone may write in", true,
         "mkdir -m 1777 s && mkdir t && ln -s \"$PWD/t\" s/home && chown -h 65534 s/home",
         "s/home/qd",
         "the symbolic link $D/s/home on its way belongs to user 65534, in a folder others may "
         "write in (mode 1777)",
         true, nullptr},
        {"the user's link in a sticky folder everyone may write in", false,
         "mkdir -m 1777 s && mkdir t && ln -s \"$PWD/t\" s/home", "s/home/qd", nullptr, false,
         "t/qd"},
        {"another user's link in a sticky folder its group may write in", true,
         "mkdir -m 1775 s && chgrp 65534 s && mkdir t && ln -s ../t s/home && "
         "chown -h 65534 s/home",
         "s/home/qd",
         "the symbolic link $D/s/home on its way belongs to user 65534, in a folder others may "
         "write in (mode 1775)",
         true, nullptr},
        {"another user's link in a sticky folder only its owner may write in", true,
         "mkdir -m 1755 s && mkdir t && ln -s ../t s/home && chown -h 65534 s/home", "s/home/qd",
         nullptr, false, "t/qd"},
        {"another user's link in a folder only its owner may write in", true,
         "mkdir -m 0755 s && mkdir t && ln -s ../t s/home && chown -h 65534 s/home", "s/home/qd",
         nullptr, false, "t/qd"},
        {"another user's link in a sticky folder, reached by .. from a link", true,
         "mkdir -m 1777 s && mkdir -m 0755 s/h && mkdir t && ln -s ../t s/.local && "
         "chown -h 65534 s/.local && ln -s .. s/h/up",
         "s/h/up/.local/qd",
         "the symbolic link $D/s/.local on its way belongs to user 65534, in a folder others may "
         "write in (mode 1777)",
         true, nullptr},
        // Chains: each link judged by the folder it stands in.
        {"the user's link to another user's link in a sticky folder", true,
         "mkdir -m 1777 s && mkdir -m 0755 u t && ln -s \"$PWD/t\" s/home && "
         "chown -h 65534 s/home && ln -s \"$PWD/s/home\" u/home",
         "u/home/qd",
         "the symbolic link $D/s/home on its way belongs to user 65534, in a folder others may "
         "write in (mode 1777)",
         true, nullptr},
        {"relative links to another user's link in a sticky folder", true,
         "mkdir -m 1777 s && mkdir -m 0755 u t && ln -s ../t s/home && chown -h 65534 s/home && "
         "ln -s b u/a && ln -s ../s/home u/b",
         "u/a/qd",
         "the symbolic link $D/s/home on its way belongs to user 65534, in a folder others may "
         "write in (mode 1777)",
         true, nullptr},
        {"relative links of the user's through a sticky folder", false,
         "mkdir -m 1777 s && mkdir -m 0755 u t && ln -s ../t s/home && ln -s b u/a && "
         "ln -s ../s/home u/b",
         "u/a/qd", nullptr, false, "t/qd"},
        {"another user's link, the target of the user's in a sticky folder", true,
         "mkdir -m 1777 s && mkdir -m 0755 u t && ln -s ../t u/home && chown -h 65534 u/home && "
         "ln -s ../u/home s/home",
         "s/home/qd", nullptr, false, "t/qd"},
        // Folders others may write in: the group's write bit counts.
        {"a folder its group may write in, another group's", true,
         "mkdir -m 0775 g && chgrp 65534 g && mkdir g/t", "g/t/qd",
         "others may write in the folder $D/g on its way (mode 0775)", true, nullptr},
        {"a folder only its group may write in", true,
         "mkdir -m 0770 g && chgrp 65534 g && mkdir g/t", "g/t/qd",
         "others may write in the folder $D/g on its way (mode 0770)", true, nullptr},
        {"a folder its group may write in, reached through a link", true,
         "mkdir -m 0775 g && chgrp 65534 g && mkdir g/t && ln -s g/t l", "l/qd",
         "others may write in the folder $D/g on its way (mode 0775)", true, nullptr},
        {"a sticky folder its group may write in", true,
         "mkdir -m 1775 g && chgrp 65534 g && mkdir g/t", "g/t/qd", nullptr, false, "g/t/qd"},
        {"a folder only its owner may write in, another group's", true,
         "mkdir -m 0755 g && chgrp 65534 g && mkdir g/t", "g/t/qd", nullptr, false, "g/t/qd"},
        // The kernel's limit of links on one way.
        {"a chain of 40 links", false, linkChain(40), "chain/l1/qd", nullptr, false, "t/qd"},
        {"a chain of 41 links", false, linkChain(41), "chain/l1/qd",
         "Too many levels of symbolic links", false, nullptr},
    };
    for (const auto& c : cases) {
        if (c.asRoot && ::geteuid() != 0) {
            std::cout << "not tried (not root): " << c.name << "\n";
            continue;
        }
        SCOPED_TRACE(c.name);
        mustRun("cd '" + dir_ + "' && rm -rf ./* ./.[!.]* && " + c.setup);
        RecordFolder folder;
        const std::string problem =
            folder.open(path(c.open), RecordFolder::Privacy::kNoOtherWriter, true);
        EXPECT_EQ(problem, c.refused ? withFolder(c.refused) : "");
        EXPECT_EQ(folder.isOpen(), c.refused == nullptr);
        EXPECT_EQ(folder.distrusted(), c.distrusted);
        if (c.made) {
            EXPECT_TRUE(exists(c.made));
            EXPECT_EQ(folder.path(), path(c.open));
        } else {
            // Nothing was made where the way would have led.
            EXPECT_FALSE(exists("t/qd"));
            EXPECT_FALSE(exists("g/t/qd"));
        }
    }
}

}  // namespace
