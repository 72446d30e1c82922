#ifndef QD_TESTS_API_CPLUSPLUS_ODCSP_ODCSP_VERSIONSTORE_H
#define QD_TESTS_API_CPLUSPLUS_ODCSP_ODCSP_VERSIONSTORE_H

// The staged store of the version tests (served with --version-codes):
//
//   vdoc     0x500  versions 1.0 0x510, 1.1 0x511 (committed), 2.0 0x512;
//                   not checked out; the versions carry GOids that MAPID
//                   maps back
//   plain    0x520  not under version control
//   working  0x530  version 1.0 0x531 (committed), checked out as 0x532;
//                   shows a TimeModified, which a check-in stamps anew
//   other    0x550  version 1.0 0x551 (committed), checked out as 0x552
//   tree     0x540  collection of working, other, plain and subtree
//   subtree  0x560  collection of working (a second parent)
//   /        0x100  the root collection

#include "odcsp_storetest.h"

inline const char* versionStore() {
    return R"({
  "records": {
    "0x100": ["Type=Document", "DocumentType=collection", "Name=/"],
    "0x500": ["Type=Document", "DocumentType=text", "Name=vdoc"],
    "0x510": ["Type=Document", "DocumentType=text", "QD_Version=1.0",
              "GOid=0x7f000001 0x00000510"],
    "0x511": ["Type=Document", "DocumentType=text", "QD_Version=1.1",
              "GOid=0x7f000001 0x00000511"],
    "0x512": ["Type=Document", "DocumentType=text", "QD_Version=2.0",
              "GOid=0x7f000001 0x00000512"],
    "0x520": ["Type=Document", "DocumentType=text", "Name=plain"],
    "0x530": ["Type=Document", "DocumentType=text", "Name=working",
              "TimeModified=2020/01/01 00:00:00"],
    "0x531": ["Type=Document", "DocumentType=text", "QD_Version=1.0"],
    "0x532": ["Type=Document", "DocumentType=text", "QD_Version=experimental"],
    "0x540": ["Type=Document", "DocumentType=collection", "Name=tree"],
    "0x550": ["Type=Document", "DocumentType=text", "Name=other"],
    "0x551": ["Type=Document", "DocumentType=text", "QD_Version=1.0"],
    "0x552": ["Type=Document", "DocumentType=text", "QD_Version=experimental"],
    "0x560": ["Type=Document", "DocumentType=collection", "Name=subtree"]
  },
  "collections": {"0x540": ["0x530", "0x550", "0x520", "0x560"], "0x560": ["0x530"]},
  "documents": ["0x500", "0x520", "0x530", "0x550"],
  "versions": {"0x500": {"1.0": "0x510", "1.1": "0x511", "2.0": "0x512"},
               "0x530": {"1.0": "0x531"}, "0x550": {"1.0": "0x551"}},
  "committed": {"0x500": "0x511", "0x530": "0x531", "0x550": "0x551"},
  "experimental": {"0x530": "0x532", "0x550": "0x552"},
  "id-map": {"0x7f000001 0x510": "0x510", "0x7f000001 0x511": "0x511",
             "0x7f000001 0x512": "0x512"}
})";
}

class VersionStoreTest : public OdcspStoreTest {
  protected:
    QD_API_ODCSP& connectStore(const std::vector<std::string>& options = {}) {
        std::vector<std::string> args = {"--version-codes"};
        args.insert(args.end(), options.begin(), options.end());
        return connectWith(versionStore(), args);
    }
};

#endif
