// QD_API_ODCSP: document contents. The operation reads the document's record
// and hands the caller a stream: the stored bytes (in memory up to 32,768
// bytes, from the document cache beyond) or an HTML page rebuilt from the
// stored text and anchors. It never reads the document itself.

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/cplusplus/odcsp/odcsp_frame.h"
#include "api/cplusplus/private/content_private.h"
#include "api/cplusplus/private/get_content.h"
#include "api/cplusplus/private/get_object.h"
#include "api/cplusplus/public/qd_api_attribute.h"
#include "common/ordale/objrecord.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

// Reason codes (source 50001) of the content operation.
enum {
    CONTENT_UNSUPPORTED_TYPE = 1,  // quoting the DocumentType
    CONTENT_REMOTE_DOCUMENT = 4,   // quoting the Protocol
    CONTENT_NOT_A_DOCUMENT = 9,    // quoting the Type
    CONTENT_UNKNOWN_PARAMETER = 86,
};

// Stored documents up to this size travel inline in one reply; larger ones
// (and those of unknown size) stream from the document cache.
const int kInlineLimit = 32768;

// Modes of the content operation for HTML documents.
enum : uint32_t {
    MODE_HTML_FOR_PLAIN_TEXT = 1,  // the rebuild's second switch
    MODE_STORED_TEXT = 2,          // the stored text, links not re-inserted
    MODE_HIGHEST_FLAG = 2,
};

// The document types whose content is the stored bytes, whatever their
// MimeType. Stored methods of document classes are "generic" documents:
// without that spelling their bodies could not be read over this protocol.
bool isStoredBytesType(const RString& documentType) {
    static const char* const types[] = {"Program", "Scene",      "Image",   "Movie",
                                        "Sound",   "PostScript", "Generic", "generic"};
    for (const char* type : types)
        if (documentType == type) return true;
    return false;
}

// Reason 86 for every given parameter (the operation takes none); true when
// there was one.
bool refuseParameters(OdcspOperation& op, const QD_API_Object& parameters) {
    for (int i = 0; i < parameters.count(); ++i) {
        QD_API_Attribute attribute;
        if (parameters.attribute(i, attribute))
            op.addApiError(CONTENT_UNKNOWN_PARAMETER, attribute.key().impl_());
    }
    return op.failed();
}

// Decides, from the record, how the document's content is fetched, and
// fetches the stream. The reasons go to op; stream is set on success.
void fetchContent(OdcspOperation& op, const RString& record, uint32_t mode,
                  ContentImplPtr& stream) {
    const RString type = recordValue(record, "Type=");
    if (type != "Document") {
        QD_VERBOSE_LINE("QD_API_ODCSP::content(): not a document");
        op.addApiError(CONTENT_NOT_A_DOCUMENT, type);
        return;
    }
    const RString documentType = recordValue(record, "DocumentType=");
    if (documentType == "Remote") {
        const RString protocol = recordValue(record, "Protocol=");
        QD_VERBOSE_TEXT(RString("QD_API_ODCSP::content(): remote document. cannot handle ") +
                        protocol + ".");
        op.addApiError(CONTENT_REMOTE_DOCUMENT, protocol);
        return;
    }
    bool rebuildHtml = false;
    if (documentType == "text") {
        RString mimeType;
        if (!findValue(record, "MimeType=", mimeType))
            QD_VERBOSE_LINE(
                "QD_API_ODCSP::content(): \"text\" with no mimetype: retrieving HTF as "
                "text/plain");
        else
            rebuildHtml = mimeType.toLower() == "text/html" && mode != MODE_STORED_TEXT;
    } else if (!isStoredBytesType(documentType)) {
        QD_VERBOSE_TEXT(RString("QD_API_ODCSP::content(): cannot get content of DocumentType=") +
                        documentType);
        op.addApiError(CONTENT_UNSUPPORTED_TYPE,
                       RString("get content of document with DocumentType=") + documentType);
        return;
    }
    if (rebuildHtml) {
        if (op.add(get_html(op.stub(), record, (mode & MODE_HTML_FOR_PLAIN_TEXT) != 0, stream)))
            return;
    } else if (op.add(get_plain(op.stub(), record, stream, kInlineLimit))) {
        return;
    }
    QD_ASSERT(stream.get() != nullptr, "QD_API_ODCSP::content(): should not get here");
}

QD_API_Content errorContent() {
    return QD_API_Content(ContentPrivate(ContentImplPtr(new ContentImpl_Error()), nullptr));
}

}  // namespace

QD_API_DEFINITION(QD_API_ODCSP, content) {
    OdcspOperation op(server_, "content");
    QD_API_content_Out out;
    if (!op.connected()) {
        out.content = errorContent();
        out.error = op.result();
        return out;
    }
    // A refused option or parameter leaves the content without stream: the
    // call was never made, as opposed to a document that could not be read.
    const uint32_t mode = static_cast<uint32_t>(in.mode);
    if (!op.optionsAccepted(mode, MODE_HIGHEST_FLAG) || refuseParameters(op, in.parameters)) {
        out.error = op.result();
        return out;
    }
    RString record;
    ContentImplPtr stream;
    if (!op.add(get_object(op.server(), in.objectIdentifier.impl_(), SortedArray<RString>(), record,
                           RString(), true)))
        fetchContent(op, record, mode, stream);
    out.content = op.failed() ? errorContent() : QD_API_Content(ContentPrivate(stream, nullptr));
    out.error = op.result();
    return out;
}
