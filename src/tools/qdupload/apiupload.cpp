#include "tools/qdupload/apiupload.h"

#include <cstdlib>

#include "common/communication/editconst.h"
#include "common/utils/nstr.h"
#include "common/utils/verbose.h"
#include "tools/qdupload/apiconvert.h"
#include "tools/upload/magictest.h"
#include "tools/upload/tooloptions.h"

namespace {

struct MimeRow {
    const char* extension;
    const char* mimeType;
};

// The built-in MIME table. "pot" has two types; the one added first is the
// smaller text and so the one used.
const MimeRow kMimeTable[] = {
    {"a", "application/octet-stream"},
    {"aam", "application/x-authorware-map"},
    {"aas", "application/x-authorware-map"},
    {"adr", "application/x-msaddr"},
    {"ai", "application/postscript"},
    {"aif", "audio/x-aiff"},
    {"aifc", "audio/x-aiff"},
    {"aiff", "audio/x-aiff"},
    {"arc", "application/octet-stream"},
    {"asf", "video/x-ms-asf"},
    {"asx", "video/x-ms-asf"},
    {"au", "audio/basic"},
    {"avi", "application/x-msvideo"},
    {"axs", "application/olescript"},
    {"bcpio", "application/x-bcpio"},
    {"bin", "application/octet-stream"},
    {"c", "text/plain"},
    {"c++", "text/plain"},
    {"cc", "text/plain"},
    {"cdf", "application/x-netcdf"},
    {"chat", "application/x-chat"},
    {"cht", "audio/x-dspeech"},
    {"class", "application/octet-stream"},
    {"con", "application/x-connector"},
    {"cpio", "application/x-cpio"},
    {"csh", "application/x-csh"},
    {"css", "text/x-css"},
    {"doc", "application/msword"},
    {"dot", "application/msword"},
    {"dump", "application/octet-stream"},
    {"dus", "audio/x-dspeech"},
    {"dvi", "application/x-dvi"},
    {"dwg", "image/vnd"},
    {"dxf", "image/vnd"},
    {"ebk", "application/x-expandedbook"},
    {"eps", "application/postscript"},
    {"etx", "text/x-setext"},
    {"exe", "application/octet-stream"},
    {"fh4", "image/x-freehand"},
    {"fh5", "image/x-freehand"},
    {"fhc", "image/x-freehand"},
    {"frl", "application/freeloader"},
    {"gif", "image/gif"},
    {"gtar", "application/x-gtar"},
    {"gz", "application/gzip"},
    {"h", "text/plain"},
    {"hdf", "application/x-hdf"},
    {"hqx", "application/octet-stream"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"ief", "image/ief"},
    {"ips", "application/ips"},
    {"ivr", "i-world/i-vrml"},
    {"java", "text/plain"},
    {"jfif", "image/jpeg"},
    {"jfif-tbnl", "image/jpeg"},
    {"jpe", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "application/x-javascript"},
    {"latex", "application/x-latex"},
    {"m3u", "audio/x-mpeg"},
    {"man", "application/x-troff-man"},
    {"me", "application/x-troff-me"},
    {"mid", "audio/X-midi"},
    {"mime", "message/rfc822"},
    {"mov", "video/quicktime"},
    {"movie", "video/x-sgi-movie"},
    {"mp3", "audio/x-mpeg"},
    {"mpe", "video/mpeg"},
    {"mpeg", "video/mpeg"},
    {"mpg", "video/mpeg"},
    {"ms", "application/x-troff-ms"},
    {"mv", "video/x-sgi-movie"},
    {"nc", "application/x-netcdf"},
    {"o", "application/octet-stream"},
    {"oda", "application/oda"},
    {"pbm", "image/x-portable-bitmap"},
    {"pdf", "application/pdf"},
    {"pgm", "image/x-portable-graymap"},
    {"pgp", "application/x-pgp-plugin"},
    {"pgr", "text/parsnegar-document"},
    {"pl", "text/plain"},
    {"pnm", "image/x-portable-anymap"},
    {"pot", "application/pot"},
    {"pot", "application/vnd.ms-powerpoint"},
    {"pot", "application/vnd.ms-powerpoint"},
    {"ppa", "application/vnd.ms-powerpoint"},
    {"ppm", "image/x-portable-pixmap"},
    {"pps", "application/vnd.ms-powerpoint"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"ppz", "application/vnd.ms-powerpoint"},
    {"ps", "application/postscript"},
    {"pwz", "application/vnd.ms-powerpoint"},
    {"qt", "video/quicktime"},
    {"ras", "image/x-cmu-rast"},
    {"rgb", "image/x-rgb"},
    {"roff", "application/x-troff"},
    {"rtc", "application/rtc"},
    {"rtf", "application/rtf"},
    {"rtx", "application/rtf"},
    {"saveme", "application/octet-stream"},
    {"sh", "application/x-sh"},
    {"shar", "application/x-shar"},
    {"snd", "audio/basic"},
    {"src", "application/x-wais-source"},
    {"sv4cpio", "application/x-sv4cpio"},
    {"sv4crc", "application/x-sv4crc"},
    {"t", "application/x-troff"},
    {"tar", "application/x-tar"},
    {"tbk", "application/toolbook"},
    {"tex", "application/x-tex"},
    {"texi", "application/x-texinfo"},
    {"texinfo", "application/x-texinfo"},
    {"text", "text/plain"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"tr", "application/x-troff"},
    {"tsv", "text/tab-separated-values"},
    {"txt", "text/plain"},
    {"ua", "text/plain"},
    {"ustar", "application/x-ustar"},
    {"uu", "application/octet-stream"},
    {"vgm", "video/x-videogram"},
    {"vgp", "video/x-videogram-plugin"},
    {"vgx", "video/x-videogram"},
    {"viv", "video/vnd.vivo"},
    {"vivo", "video/vnd.vivo"},
    {"wav", "audio/x-wav"},
    {"wid", "application/x-DemoShield"},
    {"wiz", "application/msword"},
    {"wlt", "application/x-mswallet"},
    {"wrl", "model/vrml"},
    {"wsrc", "application/x-wais-source"},
    {"xbm", "image/x-xbitmap"},
    {"xlb", "application/vnd.ms-excel"},
    {"xls", "application/vnd.ms-excel"},
    {"xml", "text/xml"},
    {"xpm", "image/x-xpixmap"},
    {"xwd", "image/x-xwindowdump"},
    {"z", "application/x-compress"},
    {"zbc", "application/zbcpage"},
    {"zbw", "application/x-zbcard"},
    {"zip", "application/zip"},
    {"zpa", "application/pcphoto"},
};

}  // namespace

TFileIO& defaultFileAccess() {
    static TFileIO* files = new TFileIO;
    return *files;
}

APIUpload::APIUpload(QD_API* connection, const RString& programPath, TFileIO* files)
    : user(&APIUploadUser::defaultUser()),
      connection_(connection),
      files_(files ? files : &defaultFileAccess()),
      programPath_(programPath),
      insBase_(connection) {
    language_ = EditConst::defaultLanguage();
    QD_TRACE("DEB_APIUPLOAD", "APIUpload::APIUpload: language_= " << language_);
    for (const ToolTypeExtension& pair : toolTypeExtensions()) {
        types_.add(pair.type, pair.extension);
        knownExtensions_.insert(pair.extension);
    }
    for (const MimeRow& row : kMimeTable) mimeTypes_.add(row.extension, row.mimeType);
    const char* host = std::getenv("QDHOST");
    wwwServer = host ? host : "localhost";
    resetStatistics();

    // The magic file lives beside the program, never in the uploaded tree.
    RString directory;
    if (findProgramDirectory(directory)) {
        MagicNumberTest::instance(new MagicNumberTest(directory + "magic"));
        magicLoaded_ = MagicNumberTest::instance()->status() == 0;
        magicTest_ = magicLoaded_;
    } else {
        magicTest_ = false;
    }
    if (!magicTest_)
        QD_VERBOSE_TEXT(RString("APIUpload: no magic file beside the program (") + directory +
                        "magic); the content test is off");
}

APIUpload::~APIUpload() {
    // The stub outlives the run's lock watch.
    if (nativeStub) nativeStub->watchLocks(nullptr);
}

void APIUpload::clearError_() {
    errormessage_ = RString();
    errorCode_ = 0;
}

bool APIUpload::selectType(const RString& type, const RString& extension) {
    const AttributeEntry* entry = types_.get(type);
    if (!entry) return false;
    if (extension.isEmpty()) {
        enabledTypes_.insert(*entry);
        return true;
    }
    if (!entry->values().contains(extension)) return false;
    enabledTypes_.add(type, extension);
    return true;
}

bool APIUpload::addtype(const RString& type, const RString& extension, const RString& mimeType) {
    QD_TRACE("DEB_APIUPLOAD", "APIUpload::addtype: type= " << type << ", extension: " << extension
                                                           << ", mimetype: " << mimeType);
    clearError_();
    if (type.isEmpty() && extension.isEmpty()) {
        errormessage_ = "You have to specify type and extension";
        return false;
    }
    if (!knownExtensions_.contains(extension)) {
        const RString added = type == "text" && mimeType == "text/html" ? RString("Html") : type;
        addedTypes_.add(added, extension);
        if (!mimeType.isEmpty()) mimeTypes_.add(extension, mimeType);
    }
    QD_TRACE("DEB_APIUPLOAD", "APIUpload::addtype: ok");
    return true;
}

bool APIUpload::setParent(const RString& name) {
    clearError_();
    QD_API_Object object;
    if (!insBase_.object(name, object)) {
        errormessage_ = "specified parent does not exist";
        return false;
    }
    parent = objectValue(object, "Name");
    parentPending = true;
    return true;
}

RString APIUpload::resolvedParent() {
    if (parent == "/") return parent;
    QD_API_Object root;
    if (insBase_.object("/", root) && objectValue(root, "Name") == parent) return "/";
    return parent;
}

void APIUpload::update() {
    if (enabledTypes_.count() == 0) enabledTypes_ = types_;
    for (int i = 0; i < addedTypes_.count(); ++i) enabledTypes_.insert(addedTypes_.entry(i));
    for (int i = 0; i < enabledTypes_.count(); ++i) {
        const SortedArray<RString>& extensions = enabledTypes_.entry(i).values();
        for (int j = 0; j < extensions.count(); ++j) enabledExtensions_.insert(extensions[j]);
    }
    QD_TRACE("DEB_APIUPLOAD", "APIUpload::update: " << enabledTypes_.toRecord());
    QD_TRACE("DEB_APIUPLOAD", "APIUpload::update:" << mimeTypes_.toRecord());
}

void APIUpload::resetStatistics() {
    statisticsList.clear();
    collectionCount = documentCount = addNameCount = 0;
    insertedCount = replacedCount = existingCount = errorCount = 0;
}

Attributes APIUpload::statistics() {
    const struct {
        const char* key;
        int32_t value;
    } counters[] = {{"Collections", collectionCount},
                    {"Documents", documentCount},
                    {"AddNames", addNameCount},
                    {"inserted", insertedCount},
                    {"replaced", replacedCount},
                    {"existing", existingCount},
                    {"errors", errorCount}};
    for (const auto& counter : counters)
        statisticsList.add(counter.key, NString(long(counter.value), "%ld"));
    return statisticsList;
}

RString APIUpload::mimeTypeOf(const RString& extension) const {
    return mimeTypes_.value(extension);
}

RString APIUpload::typeOfExtension(const RString& extension) const {
    for (int i = 0; i < enabledTypes_.count(); ++i)
        if (enabledTypes_.entry(i).values().contains(extension))
            return enabledTypes_.entry(i).name();
    return RString();
}
