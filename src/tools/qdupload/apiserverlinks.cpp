/*
 * Finds out whether a page's folder has an escaped ";" as its first escape, and which links of the
 * page depend on that folder. The first question is answered from the server name alone; the
 * second parses the page and filters the anchors found.
 */
#include "tools/qdupload/apiserverlinks.h"

#include <string>

#include "common/errorhandler/universalerrorhandler.h"
#include "common/server/newhtmlparser.h"
#include "tools/upload/servernames.h"
#include "tools/upload/tfilestream.h"

namespace {

// Reads a page for its anchors and stores nothing.
class LinkReader : public NewHTMLParser {
  public:
    bool complete() override { return flushPending(); }
};

}  // namespace

bool serverCutsFolderOf(const RString& pageName) {
    const RString urlPath = urlPathOfServerName(pageName);
    const std::string path(urlPath.c_str(), size_t(urlPath.length()));
    const size_t lastSlash = path.rfind('/');
    if (lastSlash == std::string::npos) return false;
    const std::string folder = path.substr(0, lastSlash + 1);
    // The search skips a leading "%2E/". In "%2E/a%3Bb/p.html" it starts at 4 and finds "%3B" at
    // 5, so the answer is true; "a%20b%3Bc/p.html" meets "%20" first and gives false.
    const size_t first = folder.find('%', folder.compare(0, 4, "%2E/") == 0 ? 4 : 0);
    return first != std::string::npos && folder.compare(first, 3, "%3B") == 0;
}

std::vector<RString> folderRelativeLinks(const PlainFilePtr& page, const RString& base) {
    std::vector<RString> links;
    // The reading's own reasons (a link that does not parse) are the
    // insertion's to report.
    UniversalErrorHandler& recorder = UniversalErrorHandler::instance();
    // The recorder is shared, so all three flags are put back after parsing. A return in between
    // would leave reasons switched off, and without restoring failed a bad link could mark the
    // whole run as failed.
    const bool keepErrors = recorder.keepErrors, keepWarnings = recorder.keepWarnings;
    const bool failed = recorder.failed;
    recorder.keepErrors = recorder.keepWarnings = false;
    LinkReader reader;
    TFileInStream in(page);
    if (in.good() && reader.setBase(base)) reader.parse(in);
    recorder.keepErrors = keepErrors;
    recorder.keepWarnings = keepWarnings;
    recorder.failed = failed;
    for (IntrusiveListItem* item = reader.anchors().first(); item != nullptr; item = item->next()) {
        const HtmlAnchor* anchor = static_cast<const HtmlAnchor*>(item);
        // A link that begins with "/" resolves from the root, so the page's folder plays no part
        // in it.
        if (anchor->isSource() && anchor->uri().isRelative() && !anchor->text().startsWith("/"))
            links.push_back(anchor->text());
    }
    return links;
}
