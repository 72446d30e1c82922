/*
 * Prepares an upload run: which file types and extensions take part, their MIME types, the content
 * test, the parent and the counters. The constructor loads the built-in tables, selectType and
 * addtype record the caller's choices, and update turns both into enabledTypes_ and
 * enabledExtensions_. So update belongs after the choices and before typeOfExtension is relied on.
 * addtype and setParent report failures through errormessage_, which each clears when it starts.
 */
#include "tools/qdupload/apiupload.h"

#include <cstdlib>

#include "common/communication/editconst.h"
#include "common/utils/nstr.h"
#include "common/utils/verbose.h"
#include "tools/qdupload/apiconvert.h"
#include "tools/upload/magictest.h"
#include "tools/upload/tooloptions.h"

TFileIO& defaultFileAccess() {
    // Created on first use and never deleted; every APIUpload constructed without its own files
    // shares it.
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
    // types_ groups the extensions by type, while knownExtensions_ holds them all in one set, by
    // which addtype recognises a built-in extension.
    for (const ToolTypeExtension& pair : toolTypeExtensions()) {
        types_.add(pair.type, pair.extension);
        knownExtensions_.insert(pair.extension);
    }
    for (const ToolMimeType& row : toolMimeTypes()) mimeTypes_.add(row.extension, row.mimeType);
    const char* host = std::getenv("QDHOST");
    // getenv gives null for an unset variable, and only then is "localhost" used; a variable set
    // to nothing is taken as it is.
    wwwServer = host ? host : "localhost";
    resetStatistics();

    // The magic file lives beside the program, never in the uploaded tree.
    RString directory;
    if (findProgramDirectory(directory)) {
        // The directory is joined to "magic" without a separator, so it has to end in one. The
        // content test is switched on only if the file loads with status 0.
        MagicNumberTest::instance(new MagicNumberTest(directory + "magic"));
        magicLoaded_ = MagicNumberTest::instance()->status() == 0;
        magicTest_ = magicLoaded_;
    } else {
        magicTest_ = false;
    }
    // Placed after both branches, so the message covers a directory that was not found as well as
    // a file that did not load.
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
    // Without an extension the type is enabled with all its extensions, otherwise with that one
    // alone. The first successful selection also narrows the run, since update falls back to the
    // full table only when nothing was selected. An unknown type, or an extension of another type,
    // changes nothing and gives false.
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
    // A built-in extension keeps its type and MIME type, and the call still succeeds. A new one
    // takes effect only with update, which reads addedTypes_.
    if (!knownExtensions_.contains(extension)) {
        // HTML is filed under its own type: "text" with "text/html" becomes "Html", while "text"
        // with another MIME type stays "text".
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
    // The object's own "Name" is stored, which may differ from the name it was found by. A failed
    // lookup leaves parent and parentPending unchanged.
    parent = objectValue(object, "Name");
    parentPending = true;
    return true;
}

RString APIUpload::resolvedParent() {
    if (parent == "/") return parent;
    QD_API_Object root;
    // The root may also be known by an ordinary name, so the server is asked whether parent is
    // that name. If the question fails, parent is returned as it stands.
    if (insBase_.object("/", root) && objectValue(root, "Name") == parent) return "/";
    return parent;
}

void APIUpload::update() {
    // This must come before the added types go in: with one of them already present the count
    // would not be 0, and the built-in types would be left out. Added types are enabled even when
    // selectType narrowed the choice.
    if (enabledTypes_.count() == 0) enabledTypes_ = types_;
    for (int i = 0; i < addedTypes_.count(); ++i) enabledTypes_.insert(addedTypes_.entry(i));
    for (int i = 0; i < enabledTypes_.count(); ++i) {
        const SortedArray<RString>& extensions = enabledTypes_.entry(i).values();
        // The extensions are flattened into one set, so they can be tested without knowing the
        // type.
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
    // The first enabled type that lists the extension wins; an extension of a type that was not
    // selected gives an empty string.
    for (int i = 0; i < enabledTypes_.count(); ++i)
        if (enabledTypes_.entry(i).values().contains(extension))
            return enabledTypes_.entry(i).name();
    return RString();
}
