// A link whose address does not parse (a scheme without its "//", a host
// left open; "&gt;" at the end of a link, which python3-doc's pages hold,
// is a ">" once its reference is decoded, and parses): beside
// the address's own reason, which quotes only the part that failed, both
// uploaders name the page and the link, once each, in every mode that
// parses the page itself; the page is stored all the same.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/peerprocess.h"
#include "tools/upload/interruptedrun.h"
#include "tools/upload/storeclient.h"
#include "tools/upload/uploadmode.h"
#include "tools/upload/uploadtest.h"

namespace {

using interrupttest::GroupRun;
using uploadmode::Mode;

class UnparsedLinks : public UploadProgramDir {};

TEST_F(UnparsedLinks, ThePageAndTheLinkAreNamed) {
    const std::vector<std::string> links = {
        "http:g",
        "http://[::1/x.html",
    };
    makeDir("www");
    makeDir("www/sub");
    std::string page = "<html><head><title>Intro</title></head><body>\n";
    for (const std::string& link : links) page += "<a href=\"" + link + "\">bad</a>\n";
    page += "<a href=\"../other.html\">good</a></body></html>\n";
    writeFile("www/sub/intro.html", page);
    writeFile("www/other.html", "<html><title>Other</title><body>o</body></html>\n");
    mustRun("tar -cf www.tar www");

    for (const Mode& mode :
         {uploadmode::kQduploadNative, uploadmode::kQdwebloadDisk, uploadmode::kQdwebloadTar}) {
        SCOPED_TRACE(mode.name);
        TestServer server(uploadmode::serverArguments(mode));
        ASSERT_TRUE(server.ok());
        GroupRun run(uploadmode::programArguments(mode, server.port()), dir_);
        ASSERT_EQ(run.wait(), 0) << run.err();
        const std::string output = run.out() + run.err();
        for (const std::string& link : links) {
            EXPECT_EQ(interrupttest::occurrences(
                          output,
                          "A link's address does not parse, so the link gets no anchor: "
                          "page " +
                              std::string(mode.tar ? "www/" : "") + "sub/intro.html, link " + link +
                              "\n"),
                      1)
                << output;
        }
        EXPECT_NE(output.find("The URI does not parse: "), std::string::npos) << output;
        EXPECT_EQ(interrupttest::statistic(run.out(), "errors"), 0) << output;
        const std::unique_ptr<QD_API> api = storeclient::connect(mode.qdtp, server.port());
        const std::string name = std::string(mode.tar ? "www/" : "") + "sub/intro.html";
        EXPECT_EQ(storeclient::valuesOf(*api, name, "Name"), name + "\n");
    }
}

}  // namespace
