#ifndef QD_COMMON_RESREP_RES_MAP_H
#define QD_COMMON_RESREP_RES_MAP_H

#include "api/cplusplus/private/error_private.h"
#include "common/resrep/res_fetcher.h"
#include "common/utils/mutexlock.h"
#include "common/utils/smartptr.h"
#include "common/utils/sortedmap.h"
#include "common/utils/str.h"

// The parsed contents of one resource file: identifier to text. A file is
// free text with blocks
//   <res name=IDENTIFIER>text</res>
// whose tags match in any letter case; the identifier holds letters, digits
// and underscores; carriage returns and line feeds right after ">" and one
// line end before the closing tag are not part of the text.
class ResourceMap : public RefCountedMTSafe {
  public:
    typedef SortedMap<RString, RString> Entries;

    ResourceMap();
    ~ResourceMap() override;

    // Reads the text through the fetcher and adds one entry per block. The
    // result holds the fetcher's reasons, then the parser's (source 100000,
    // codes 1, 2, 3 and 6, all errors); entries added before a fault stay.
    // `file` names the file read (or the caller's source) in the file field
    // of a duplicate, and in its quote when the map is not in the cache.
    ErrorPrivate buildMap(const FetcherPtr& fetcher, const RString& file);

    // The text of the identifier (exact match), or empty text and the
    // warning 100000/5.
    ErrorPrivate getResource(const RString& resname, RString& resval);

    // Lists every entry on the debug output.
    void DisplayMap() const;

    const Entries& entries() const { return entries_; }

  private:
    class Parser;

    Entries entries_;
    QDMutexLock lock_;
};

typedef SmartPtr<ResourceMap> ResourceMapPtr;

#endif
