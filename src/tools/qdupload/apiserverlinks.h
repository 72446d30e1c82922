#ifndef QD_TOOLS_QDUPLOAD_APISERVERLINKS_H
#define QD_TOOLS_QDUPLOAD_APISERVERLINKS_H

#include <vector>

#include "common/utils/plainfile.h"
#include "common/utils/str.h"

// Over QDTP the server takes a page's links and resolves them against the
// base the page is sent with. A server that joins a relative link to the
// base's folder by the address grammar alone reads that folder again, and
// where the folder's first escape is an escaped ";" (a folder named with a
// ";", kept in the base by an escaped "." folder in front), it takes the
// escape for the start of params: such a link would get the Hint of
// another document. These helpers find the pages and links concerned, so
// that the uploader can say so.

// Whether the folder of the page (its server name) is cut so.
bool serverCutsFolderOf(const RString& pageName);

// The links of the HTML file opened as page, read against base, that
// resolve in the page's folder: relative links of this server that do not
// begin with "/". As the page writes them, in the page's order.
std::vector<RString> folderRelativeLinks(const PlainFilePtr& page, const RString& base);

#endif
