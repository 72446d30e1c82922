// The uploader's configuration: the built-in type and MIME tables, added
// types, type filters, statistics and the program directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "tools/qdupload/apiupload.h"
#include "tools/upload/magictest.h"
#include "tools/upload/uploadtest.h"

namespace {

// Every extension of the two built-in tables: extension, document type (or
// none), the MIME types (or none).
const char* const kBuiltInTables = R"(
a|Generic|application/octet-stream
aam|none|application/x-authorware-map
aas|none|application/x-authorware-map
adr|none|application/x-msaddr
ai|Generic|application/postscript
aif|Sound|audio/x-aiff
aifc|Sound|audio/x-aiff
aiff|Sound|audio/x-aiff
arc|Generic|application/octet-stream
asf|none|video/x-ms-asf
asx|none|video/x-ms-asf
au|Sound|audio/basic
avi|Generic|video/x-msvideo
axs|none|application/olescript
bcpio|Generic|application/x-bcpio
bin|Generic|application/octet-stream
bmp|Image|none
c|text|text/plain
c++|text|text/plain
cc|text|text/plain
cdf|Generic|application/x-netcdf
chat|none|application/x-chat
cht|none|audio/x-dspeech
class|Program|application/octet-stream
con|none|application/x-connector
cpio|Generic|application/x-cpio
csh|none|application/x-csh
css|Generic|text/x-css
csv|Generic|text/csv
doc|Generic|application/msword
dot|Generic|application/msword
dump|Generic|application/octet-stream
dus|none|audio/x-dspeech
dvi|Generic|application/x-dvi
dwg|none|image/vnd
dxf|none|image/vnd
ebk|none|application/x-expandedbook
eot|Generic|application/vnd.ms-fontobject
eps|Generic|application/postscript
etx|Generic|text/x-setext
exe|Generic|application/octet-stream
fh4|none|image/x-freehand
fh5|none|image/x-freehand
fhc|none|image/x-freehand
frl|none|application/freeloader
gif|Image|image/gif
gtar|Generic|application/x-gtar
gz|Generic|application/gzip
h|text|text/plain
hdf|Generic|application/x-hdf
hqx|Generic|application/octet-stream
htm|Html|text/html
html|Html|text/html
ico|Image|image/vnd.microsoft.icon
ief|Image|image/ief
ips|none|application/ips
ivr|none|i-world/i-vrml
java|text|text/plain
jfif|Image|image/jpeg
jfif-tbnl|Image|image/jpeg
jpe|Image|image/jpeg
jpeg|Image|image/jpeg
jpg|Image|image/jpeg
js|Generic|application/x-javascript
json|Generic|application/json
latex|Generic|application/x-latex
m3u|none|audio/x-mpeg
man|Generic|application/x-troff-man
map|Generic|none
md|Generic|text/markdown
me|Generic|application/x-troff-me
mid|none|audio/X-midi
mime|none|message/rfc822
mjs|Generic|text/javascript
mov|Movie|video/quicktime
movie|Movie|video/x-sgi-movie
mp3|none|audio/x-mpeg
mpe|none|video/mpeg
mpeg|Movie|video/mpeg
mpg|Movie|video/mpeg
ms|Generic|application/x-troff-ms
mv|Movie|video/x-sgi-movie
nc|Generic|application/x-netcdf
o|Generic|application/octet-stream
oda|Generic|application/oda
otf|Generic|font/otf
pbm|Image|image/x-portable-bitmap
pdf|Generic|application/pdf
pgm|Image|image/x-portable-graymap
pgp|none|application/x-pgp-plugin
pgr|none|text/parsnegar-document
pl|text|text/plain
png|Image|none
pnm|Image|image/x-portable-anymap
pot|Generic|application/pot,application/vnd.ms-powerpoint
ppa|Generic|application/vnd.ms-powerpoint
ppm|Image|image/x-portable-pixmap
pps|Generic|application/vnd.ms-powerpoint
ppt|Generic|application/vnd.ms-powerpoint
ppz|none|application/vnd.ms-powerpoint
ps|PostScript|application/postscript
pwz|Generic|application/vnd.ms-powerpoint
py|Generic|text/x-python
qt|Movie|video/quicktime
ras|Image|image/x-cmu-rast
rgb|Image|image/x-rgb
roff|Generic|application/x-troff
rtc|none|application/rtc
rtf|Generic|application/rtf
rtx|Generic|application/rtf
saveme|Generic|application/octet-stream
sh|Generic|application/x-sh
shar|Generic|application/x-shar
snd|Sound|audio/basic
src|Generic|application/x-wais-source
sv4cpio|Generic|application/x-sv4cpio
sv4crc|Generic|application/x-sv4crc
svg|Image|image/svg+xml
t|Generic|application/x-troff
tar|Generic|application/x-tar
tbk|none|application/toolbook
tex|Generic|application/x-tex
texi|Generic|application/x-texinfo
texinfo|Generic|application/x-texinfo
text|text|text/plain
tif|Image|image/tiff
tiff|Image|image/tiff
tr|Generic|application/x-troff
tsv|Generic|text/tab-separated-values
ttf|Generic|font/ttf
txt|text|text/plain
ua|none|text/plain
ustar|Generic|application/x-ustar
uu|Generic|application/octet-stream
vgm|none|video/x-videogram
vgp|none|video/x-videogram-plugin
vgx|none|video/x-videogram
viv|none|video/vnd.vivo
vivo|none|video/vnd.vivo
wav|Sound|audio/x-wav
webp|Image|image/webp
wid|none|application/x-DemoShield
wiz|Generic|application/msword
wlt|none|application/x-mswallet
woff|Generic|font/woff
woff2|Generic|font/woff2
wrl|none|model/vrml
wsrc|Generic|application/x-wais-source
xbm|Image|image/x-xbitmap
xlb|Generic|application/vnd.ms-excel
xls|Generic|application/vnd.ms-excel
xml|Generic|text/xml
xpm|Image|image/x-xpixmap
xwd|Image|image/x-xwindowdump
z|Generic|application/x-compress
zbc|Generic|application/zbcpage
zbw|Generic|application/x-zbcard
zip|Generic|application/zip
zpa|none|application/pcphoto
)";

RString joined(const SortedArray<RString>& values) {
    RString text;
    for (int i = 0; i < values.count(); ++i) text += RString(i ? "," : "") + values[i];
    return text;
}

TEST(TypeTables, HoldExactlyTheBuiltInEntries) {
    APIUpload upload(nullptr, "/nonexistent/qdupload");
    std::istringstream rows(kBuiltInTables);
    std::string row;
    int typed = 0, withMime = 0;
    SortedArray<RString> typesSeen;
    while (std::getline(rows, row)) {
        if (row.empty()) continue;
        const size_t bar = row.find('|'), bar2 = row.find('|', bar + 1);
        const RString extension(row.substr(0, bar).c_str());
        const RString type(row.substr(bar + 1, bar2 - bar - 1).c_str());
        const RString mime(row.substr(bar2 + 1).c_str());
        RString typeFound;
        for (int i = 0; i < upload.typeTable().count(); ++i)
            if (upload.typeTable().entry(i).values().contains(extension))
                typeFound = upload.typeTable().entry(i).name();
        EXPECT_STREQ(typeFound.c_str(), type == "none" ? "" : type.c_str()) << extension;
        const AttributeEntry* mimes = upload.mimeTable().get(extension);
        EXPECT_STREQ(mimes ? joined(mimes->values()).c_str() : "none", mime.c_str()) << extension;
        if (!(type == "none")) ++typed, typesSeen.insert(type);
        if (!(mime == "none")) ++withMime;
    }
    int tableExtensions = 0;
    for (int i = 0; i < upload.typeTable().count(); ++i)
        tableExtensions += upload.typeTable().entry(i).count();
    EXPECT_EQ(upload.typeTable().count(), 8);
    EXPECT_EQ(typesSeen.count(), 8);
    EXPECT_EQ(tableExtensions, typed);
    EXPECT_EQ(typed, 119);
    EXPECT_EQ(upload.mimeTable().count(), withMime);
    EXPECT_EQ(withMime, 156);
    EXPECT_STREQ(upload.mimeTypeOf("pot").c_str(), "application/pot");
    EXPECT_STREQ(upload.mimeTypeOf("bmp").c_str(), "");
    EXPECT_STREQ(upload.mimeTypeOf("png").c_str(), "");
}

struct AddTypeCase {
    const char* what;
    const char* type;
    const char* extension;
    const char* mime;
    const char* addedUnder;  // the type the extension is added under, "" when none
    const char* mimeUsed;
};

TEST(TypeTables, AddtypeAddsOnlyUnknownExtensions) {
    const AddTypeCase cases[] = {
        {"known extension unchanged", "text", "gif", "text/plain", "", "image/gif"},
        {"text/html becomes Html", "text", "shtml", "text/html", "Html", "text/html"},
        {"new type, built-in MIME", "Scene", "wrl", "", "Scene", "model/vrml"},
        {"upper case kept as given", "Generic", "XYZ", "x/y", "Generic", "x/y"},
        {"type only", "Generic", "", "", "Generic", ""},
    };
    for (const AddTypeCase& c : cases) {
        APIUpload upload(nullptr, "/nonexistent/qdupload");
        EXPECT_TRUE(upload.addtype(c.type, c.extension, c.mime)) << c.what;
        RString under;
        for (int i = 0; i < upload.addedTypes().count(); ++i)
            if (upload.addedTypes().entry(i).values().contains(c.extension))
                under = upload.addedTypes().entry(i).name();
        EXPECT_STREQ(under.c_str(), c.addedUnder) << c.what;
        EXPECT_STREQ(upload.mimeTypeOf(c.extension).c_str(), c.mimeUsed) << c.what;
    }
    APIUpload upload(nullptr, "/nonexistent/qdupload");
    EXPECT_FALSE(upload.addtype("", "", "text/plain"));
    EXPECT_STREQ(upload.errorMessage().c_str(), "You have to specify type and extension");
    EXPECT_EQ(upload.addedTypes().count(), 0);
}

TEST(TypeTables, TwoAddedTypesForOneExtensionTakeTheFirstInKeyOrder) {
    APIUpload upload(nullptr, "/nonexistent/qdupload");
    upload.addtype("Zeta", "new", "");
    upload.addtype("Alpha", "new", "");
    upload.update();
    EXPECT_STREQ(upload.typeOfExtension("new").c_str(), "Alpha");
    EXPECT_TRUE(upload.enabledExtensions().contains("new"));
}

TEST(TypeFilters, EnableWholeTypesOrSingleExtensionsAndAlwaysTheAddedTypes) {
    APIUpload upload(nullptr, "/nonexistent/qdupload");
    EXPECT_FALSE(upload.selectType("Nothing", ""));
    EXPECT_FALSE(upload.selectType("Program", "zbc"));
    EXPECT_TRUE(upload.selectType("Program", "class"));
    EXPECT_TRUE(upload.selectType("Generic", "zbc"));
    EXPECT_TRUE(upload.selectType("Html", ""));
    upload.addtype("Scene", "wrl", "");
    upload.update();
    EXPECT_STREQ(upload.enabledTypes().toRecord().c_str(),
                 "Generic=zbc\nHtml=htm\nHtml=html\nProgram=class\nScene=wrl\n");
    EXPECT_EQ(upload.enabledExtensions().count(), 5);
    EXPECT_STREQ(upload.typeOfExtension("gif").c_str(), "");
}

TEST(TypeFilters, NoFilterEnablesEveryType) {
    APIUpload upload(nullptr, "/nonexistent/qdupload");
    upload.update();
    EXPECT_EQ(upload.enabledTypes().count(), 8);
    EXPECT_EQ(upload.enabledExtensions().count(), 119);
    EXPECT_STREQ(upload.typeOfExtension("jpg").c_str(), "Image");
}

TEST(Statistics, AddTheCountersEachTimeTheyAreAskedFor) {
    APIUpload upload(nullptr, "/nonexistent/qdupload");
    upload.documentCount = 3;
    upload.errorCount = -1;
    upload.statisticsList.add("FilesNotKnown", "README");
    EXPECT_STREQ(upload.statistics().toRecord().c_str(),
                 "AddNames=0\nCollections=0\nDocuments=3\nFilesNotKnown=README\nerrors=-1\n"
                 "existing=0\ninserted=0\nreplaced=0\n");
    upload.documentCount = 4;
    EXPECT_STREQ(upload.statistics().value("Documents").c_str(), "3");
    EXPECT_EQ(upload.statistics().attribute("Documents").count(), 2);
    upload.resetStatistics();
    EXPECT_EQ(upload.documentCount, 0);
    EXPECT_EQ(upload.statisticsList.count(), 0);
}

// The program directory, from an absolute path, a relative one and PATH,
// and with it the magic file beside the program.
class ProgramDirectory : public UploadTempDir {
  protected:
    void SetUp() override {
        UploadTempDir::SetUp();
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        invoked_ = here;
        const char* path = std::getenv("PATH");
        path_ = path ? path : "";
        makeDir("bin1");
        makeDir("bin2");
        makeDir("bin3");
        writeFile("bin2/qdupload", "#!/bin/sh\n");
        writeFile("bin3/qdupload", "#!/bin/sh\n");
        writeFile("bin3/magic", "0\tstring\tXYZ\tGeneric;x/y\n");
        writeFile("bin2/magic", "0\tstring\tABC\tGeneric;a/b\n");
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        setenv("PATH", path_.c_str(), 1);
        EXPECT_EQ(chdir(invoked_.c_str()), 0);
        MagicNumberTest::instance(nullptr);
        UploadTempDir::TearDown();
    }
    RString directoryOf(const char* program) {
        APIUpload upload(nullptr, program);
        RString directory;
        return upload.findProgramDirectory(directory) ? directory : RString("(none)");
    }
    std::string invoked_, path_;
};

TEST_F(ProgramDirectory, IsFoundByPathOrThroughTheSearchPath) {
    EXPECT_EQ(std::string(directoryOf("./bin2/qdupload").c_str()), dir_ + "/./bin2/");
    EXPECT_EQ(std::string(directoryOf((dir_ + "/bin3/qdupload").c_str()).c_str()), dir_ + "/bin3/");
    EXPECT_STREQ(directoryOf("./bin1/qdupload").c_str(), "(none)");
    // The first PATH directory that holds the program, also a relative one.
    setenv("PATH", ("::" + dir_ + "/bin1:bin3:" + dir_ + "/bin2").c_str(), 1);
    EXPECT_EQ(std::string(directoryOf("qdupload").c_str()), dir_ + "/bin3/");
    setenv("PATH", "", 1);
    EXPECT_STREQ(directoryOf("qdupload").c_str(), "(none)");
}

TEST_F(ProgramDirectory, HoldsTheMagicFileThatSwitchesTheContentTest) {
    APIUpload beside(nullptr, (dir_ + "/bin3/qdupload").c_str());
    EXPECT_TRUE(beside.magicTest());
    RString description;
    EXPECT_EQ(MagicNumberTest::instance()->test("XYZ", 3, description), 0);
    EXPECT_STREQ(description.c_str(), "Generic;x/y");

    // No program found: no magic file read, from the current directory least
    // of all (it may be the tree being uploaded).
    writeFile("magic", "0\tstring\tXYZ\tGeneric;from/the/tree\n");
    APIUpload nowhere(nullptr, "./bin1/qdupload");
    EXPECT_FALSE(nowhere.magicTest());
    // A program without a magic file beside it.
    writeFile("bin1/qdupload", "#!/bin/sh\n");
    APIUpload without(nullptr, "./bin1/qdupload");
    EXPECT_FALSE(without.magicTest());
}

}  // namespace
