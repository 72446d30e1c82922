#include "tools/upload/qdmfile.h"

#include <fcntl.h>

#include "common/utils/plainfile.h"
#include "tools/upload/tfileio.h"
#include "tools/upload/tfilestream.h"

const RStringConstant kQdmHeader("Quendle Meta Information/1.0\n\n");

namespace {

// Opens only a regular file: a side file that is a FIFO or a device is no
// side file, and is never opened; nor is one behind a link that the
// kernel's guards for folders others may write in would not follow
// (another user's link in a sticky folder of the tree, to a private file).
// The open alone: it looks at the file itself, before and after, so the
// look of openRegularFile would only be a second one.
bool openRegular(const RString& path, PlainFile& file, RString* refusal) {
    RString reason;
    bool refused = false;
    const int fd = openLookedRegular(path, reason, refused);
    if (refusal) *refusal = refused ? reason : RString();
    if (fd < 0) return false;
    file.attach(fd);
    return true;
}

bool readWhole(const RString& path, RString& text, const TarPtr& tar, RString* refusal) {
    const bool inArchive = tar.ok();
    PlainFile file;
    if (inArchive ? !tar->open(path, false, 0) : !openRegular(path, file, refusal)) return false;
    char piece[1024];
    bool ok = true;
    for (;;) {
        const int n =
            inArchive ? tar->read(piece, unsigned(sizeof piece)) : file.read(piece, sizeof piece);
        if (n < 0) ok = false;
        if (n <= 0) break;
        text.append(piece, n);
    }
    // Only one entry of an archive can be open at a time.
    if (inArchive) tar->close();
    return ok;
}

RString dropCRBeforeLF(const RString& text) {
    RString out;
    for (int i = 0; i < text.length(); ++i) {
        if (text[i] == '\r' && i + 1 < text.length() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

bool readBody(const RString& path, RString& body, const TarPtr& tar, RString* refusal = nullptr) {
    RString raw;
    if (!readWhole(path, raw, tar, refusal)) return false;
    const RString text = dropCRBeforeLF(raw);
    if (text.length() < kQdmHeader.length() ||
        RString(text.c_str(), kQdmHeader.length()) != kQdmHeader)
        return false;
    body = text.substring(kQdmHeader.length());
    return true;
}

bool store(const RString& path, const RString& text, const TarPtr& tar) {
    TFileOutStream out(path, tar, tar.ok());
    out << kQdmHeader.c_str();
    out.write(text.c_str(), text.length());
    return out.close();
}

}  // namespace

bool readQdm(const RString& path, RString& text, const TarPtr& tar, RString* refusal) {
    if (refusal) *refusal = RString();
    RString body;
    if (!readBody(path, body, tar, refusal)) return false;
    text = body;
    return true;
}

bool readQdmList(const RString& path, SortedArray<RString>& records, const TarPtr& tar) {
    RString text;
    if (!readBody(path, text, tar)) return false;
    for (;;) {
        const int end = text.findEnd("\n\n");
        if (end < 0) break;
        records.insert(text.substring(0, end - 1));
        int rest = end;
        while (rest < text.length() && text[rest] == '\n') ++rest;
        text = text.substring(rest);
    }
    if (!text.isEmpty()) records.insert(text);
    return true;
}

bool writeQdm(const RString& path, const RString& text, const TarPtr& tar) {
    return store(path, text, tar);
}

bool writeQdmList(const RString& path, const SortedArray<RString>& records, const TarPtr& tar) {
    RString text;
    for (int i = 0; i < records.count(); ++i) {
        if (i > 0) text += "\n";
        text += records[i];
    }
    return store(path, text, tar);
}
