#ifndef QD_TOOLS_UPLOAD_QDMFILE_H
#define QD_TOOLS_UPLOAD_QDMFILE_H

#include "common/utils/sortedarray.h"
#include "common/utils/str.h"
#include "tools/upload/tar.h"

// Meta-information side files: the header line "Quendle Meta Information/1.0",
// an empty line, then object records (name=value lines), several records
// separated by an empty line. A nil archive means the disk; otherwise the
// file is an entry of the archive, relative to its current directory.
extern const RStringConstant kQdmHeader;

// The text after the header; false (text unchanged) when the file is
// missing, unreadable or does not begin with the header. CR LF reads as LF.
// Where refusal is given, it gets the guards' words when they refused the
// file (another user's link in a folder others may write in), else "".
bool readQdm(const RString& path, RString& text, const TarPtr& tar, RString* refusal = nullptr);
// The records of the file, each added to the set.
bool readQdmList(const RString& path, SortedArray<RString>& records, const TarPtr& tar);
// Writes the header and the text (records joined by one line feed) as the
// whole file; false when it could not be stored.
bool writeQdm(const RString& path, const RString& text, const TarPtr& tar);
bool writeQdmList(const RString& path, const SortedArray<RString>& records, const TarPtr& tar);

#endif
