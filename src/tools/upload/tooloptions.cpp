/*
 * Parses the tools' command line into one shared ToolSettings object and judges its values before
 * a run starts its work. An id list picks rows of kTable, and the kind of a row tells
 * ToolParser::store_ how to read and keep the argument. Values are laid over each other in a fixed
 * order: built-in defaults, then environment variables, then options. startToolCommandLine drives
 * this and turns the parser's result into an exit status or a sign to go on. Type entries are
 * checked against the tables of extensions, MIME types and storable types kept here. The functions
 * at the end refuse guarded paths and send the output to the log file.
 */
#include "tools/upload/tooloptions.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>

#include "common/errorhandler/messagehandler.h"
#include "common/errorhandler/programerror.h"
#include "common/errorhandler/resourcefile.h"
#include "common/utils/environ.h"
#include "common/utils/guardedpath.h"
#include "common/utils/outputpath.h"
#include "common/utils/verbose.h"
#include "tools/upload/toolident.h"

namespace {

// Every option of the command-line tools. The uploaders accept the subset in
// their id lists; the kinds of the other rows follow their names.
const ToolOptionRow kTable[] = {
    {"-help", 1, kHelp},
    {"-version", 73, kVersion},
    {"-identify", 33, kIdentify},
    {"-qdhost", 26, kString},
    {"-qdport", 27, kPort},
    {"-user", 4, kString},
    {"-parent", 49, kString},
    {"-language", 38, kString},
    {"-basedir", 74, kString},
    {"-startdir", 75, kString},
    {"-nochanges", 76, kFlag},
    {"-txt", 77, kFlag},
    {"-ps", 78, kFlag},
    {"-html", 31, kFlag},
    {"-image", 79, kFlag},
    {"-replacedocs", 90, kFlag},
    {"-java", 80, kFlag},
    {"-movie", 81, kFlag},
    {"-sound ", 82, kFlag},
    {"-zbc", 83, kFlag},
    {"-fulltitle", 100, kFlag},
    {"-nocollections", 84, kFlag},
    {"-addtype", 94, kAddType},
    {"-logfile", 93, kString},
    {"-magicnumtest", 96, kFlag},
    {"-statistics", 97, kFlag},
    {"-older", 91, kFlag},
    {"-qdm", 98, kFlag},
    {"-prefix", 99, kString},
    {"-nolinks", 85, kFlag},
    {"-hopo", 86, kHostPort},
    {"-nonrecursive", 87, kFlag},
    {"-exist", 88, kFlag},
    {"-nodot", 89, kFlag},
    {"-other", 92, kFlag},
    {"-verbose", 68, kFlag},
    {"-tarfile", 102, kString},
    {"-checkout", 108, kFlag},
    {"-defaulttype", 95, kTypeEntry},
    {"-checkin", 109, kFlag},
    {"-noautocommit", 150, kFlag},
    {"-forcedcheckin", 110, kFlag},
    {"-proxy", 144, kString},
    {"-proxyport", 145, kPort},
    {"-qdtp", 134, kFlag},
    {"-vlevel", 69, kVlevel},
    {"-accountattr", 2, kIntAuto},
    {"-anchor", 3, kString},
    {"-arguments", 5, kString},
    {"-attribute", 6, kString},
    {"-attributes", 7, kUnchecked},
    {"-base", 9, kBase},
    {"-cdate", 8, kString},
    {"-cluster", 10, kString},
    {"-multicluster", 11, kString},
    {"-confirm", 12, kFlag},
    {"-link", 14, kLink},
    {"-dellinks", 15, kFlag},
    {"-description", 13, kString},
    {"-descrattr", 16, kSet},
    {"-collection", 18, kString},
    {"-command", 19, kString},
    {"-edate", 17, kString},
    {"-epasswdattr", 20, kSet},
    {"-file", 21, kSplitList},
    {"-formatted", 22, kFlag},
    {"-fpfx", 23, kUnchecked},
    {"-ftquery", 24, kString},
    {"-gophtype", 25, kString},
    {"-groupattr", 28, kSet},
    {"-homeattr", 29, kString},
    {"-host", 30, kString},
    {"-hostattr", 32, kSet},
    {"-ids", 34, kString},
    {"-insgroup", 35, kString},
    {"-insuser", 36, kString},
    {"-keyquery", 37, kString},
    {"-list", 39, kFlag},
    {"-mime", 40, kString},
    {"-move", 41, kMove},
    {"-multiple", 42, kFlag},
    {"-name", 43, kSplitSet},
    {"-noconfirm", 44, kFlag},
    {"-object", 46, kString},
    {"-odate", 45, kString},
    {"-oid", 47, kInt16},
    {"-query", 48, kString},
    {"-path", 50, kString},
    {"-parents", 51, kFlag},
    {"-passwdattr", 52, kSet},
    {"-pcollection", 53, kString},
    {"-permissive", 54, kFlag},
    {"-pid", 55, kInt16},
    {"-pname", 56, kString},
    {"-port", 57, kPort},
    {"-recursive", 58, kFlag},
    {"-protocol", 59, kString},
    {"-relurl", 63, kString},
    {"-replace", 64, kFlag},
    {"-rights", 60, kString},
    {"-sortorder", 61, kUnchecked},
    {"-sortorder", 62, kUnchecked},
    {"-strict", 65, kFlag},
    {"-genmime", 66, kFlag},
    {"-title", 67, kString},
    {"-test", 70, kFlag},
    {"-type", 71, kType},
    {"-unlink", 72, kUnlink},
    {"-sleep", 101, kInt10},
    {"-timeout", 103, kInt10},
    {"-stopwrite", 104, kFlag},
    {"-contwrite", 105, kFlag},
    {"-stopserver", 106, kFlag},
    {"-author", 107, kString},
    {"-forcedcheckout", 111, kFlag},
    {"-ignorewarnings", 112, kFlag},
    {"-ignoreerrors", 113, kFlag},
    {"-comment", 114, kString},
    {"-number", 115, kInt10},
    {"-strictmirror", 116, kFlag},
    {"-mailto", 117, kUnchecked},
    {"-targetdir", 118, kUnchecked},
    {"-sourcedir", 119, kUnchecked},
    {"-backup", 120, kFlag},
    {"-restore", 121, kFlag},
    {"-stripprefix", 122, kString},
    {"-currentversion", 123, kFlag},
    {"-allversions", 124, kFlag},
    {"-qdxfile", 125, kString},
    {"-incremental", 126, kFlag},
    {"-update", 127, kFlag},
    {"-objects", 128, kSplitSet},
    {"-objparentrel", 129, kSplitList},
    {"-users", 130, kSplitSet},
    {"-groups", 131, kSplitSet},
    {"-subgroups", 132, kFlag},
    {"-allauthentication", 133, kFlag},
    {"-allobjects", 135, kFlag},
    {"-cid", 136, kString},
    {"-scope", 137, kString},
    {"-owner", 138, kString},
    {"-keepowner", 139, kFlag},
    {"-keeptime", 140, kFlag},
    {"-keeppermissions", 141, kFlag},
    {"-noqdm", 142, kFlag},
    {"-nooutofscopeconversion", 143, kFlag},
    {"-rootcollection", 146, kString},
    {"-checktime", 147, kFlag},
    {"-nonblocking", 148, kFlag},
    {"-filter", 149, kString},
    {nullptr, 0, kFlag},
};

// The row without a name ends the table, so an id that no row has gives nullptr after a full scan.
const ToolOptionRow* rowOf(int32_t id) {
    for (const ToolOptionRow* row = kTable; row->name; ++row)
        if (row->id == id) return row;
    return nullptr;
}

// The one settings object, shared by instance() and reset(). The static is inside the function, so
// it is built at the first call and does not depend on the order in which globals of other sources
// are set up.
std::unique_ptr<ToolSettings>& holder() {
    static std::unique_ptr<ToolSettings> settings;
    return settings;
}

// Environment variables that give defaults, and how they are stored.
enum EnvForm { kEnvString, kEnvDate, kEnvPort, kEnvBool };
// loadEnvironment_ applies a row only when its id is in the parser's id list. Neither uploader
// list below holds 8, for example, so QDCDATE changes nothing for them, while QDHOST (26) counts
// for both.
const struct {
    int32_t id;
    const char* variable;
    EnvForm form;
} kEnvironment[] = {
    {4, "QDUSER", kEnvString},         {8, "QDCDATE", kEnvDate},
    {13, "QDDESCRIPTION", kEnvString}, {17, "QDEDATE", kEnvDate},
    {26, "QDHOST", kEnvString},        {27, "QDPORT", kEnvPort},
    {38, "QDLANGUAGE", kEnvString},    {45, "QDODATE", kEnvDate},
    {49, "QDPARENT", kEnvString},      {60, "QDRIGHTS", kEnvString},
    {61, "QDSORTORDER", kEnvString},   {68, "QDVERBOSE", kEnvBool},
};

void splitAtBlanks(const RString& text, SortedArray<RString>* set, Array<RString>* list) {
    int position = 0;
    RString word;
    // Only the blank separates words here, unlike in toolIdentifyWords, where a tab does too. The
    // caller passes nullptr for the container it does not want.
    while (text.nextToken(position, ' ', word)) {
        if (set) set->insert(word);
        if (list) list->append(word);
    }
}

void internalError() {
    std::cerr << "Oops: internal error in parser; this shouldn't happen!" << std::endl;
}

// The port of a host written as HOST:PORT or [ADDRESS]:PORT, as a web
// address has it; empty for a host that is none (an IPv6 address has more
// than one colon and no brackets).
std::string portWrittenWith(const std::string& host) {
    // The last colon is taken, because an address in brackets has colons of its own: "[::1]:80"
    // splits into "[::1]" and "80".
    const size_t colon = host.rfind(':');
    if (colon == std::string::npos || colon + 1 == host.size()) return std::string();
    const std::string port = host.substr(colon + 1);
    // "[::1]" without a port ends here, since what follows its last colon is "1]". The digits are
    // not held to 65535: "web:99999" still counts as a host written with a port.
    if (port.find_first_not_of("0123456789") != std::string::npos) return std::string();
    const std::string before = host.substr(0, colon);
    const bool bracketed = before.size() > 2 && before.front() == '[' && before.back() == ']';
    // "::1" would pass as the host ":" with port 1 if the colon left in front did not rule it out.
    // Brackets lift that rule, but need something between them.
    if (!bracketed && (before.empty() || before.find(':') != std::string::npos))
        return std::string();
    return port;
}

// A host option written with its port would be looked up as a name that
// holds a colon, which none does: the line says where the port goes.
bool hostWithPort(const ToolSettings& settings, int hostId, const char* hostOption,
                  const char* portOption) {
    // The server host is judged even when its option was not given, because QDHOST may have set
    // it. The built-in "localhost" has no colon and passes.
    if (!settings.given(hostId) && hostId != kOptQdHost) return false;
    const std::string host = settings.string(hostId).c_str();
    const std::string port = portWrittenWith(host);
    if (port.empty()) return false;
    // The port and its colon are cut off: "web:8080" has 8 characters, and 8 - 4 - 1 leaves the 3
    // of "web".
    const std::string name = host.substr(0, host.size() - port.size() - 1);
    // The message quotes the value as the user gave it, so that one set by the environment is not
    // looked for on the command line.
    const std::string typed = settings.given(hostId) ? std::string(hostOption) + " " + host
                                                     : std::string("QDHOST=") + host;
    std::cerr << "Parser: " << typed << " names a port: give the host alone and the port with "
              << portOption << " (" << hostOption << " " << name << " " << portOption << " " << port
              << ")" << std::endl;
    return true;
}

// The host of a host option written as a web address ("http://HOST:PORT/
// path", "HOST/path"): the text between the scheme and the first '/', '?'
// or '#'; empty for a text that is no web address (no "://", and no '/'
// after a host's letters) or names no host.
std::string hostOfWebAddress(const std::string& text) {
    const size_t scheme = text.find("://");
    const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t end = text.find_first_of("/?#", start);
    // When no such character follows, end is npos; the count is then larger than the text, and
    // substr stops at the text's end.
    const std::string host = text.substr(start, end - start);
    // Without a scheme, only a '/' directly after host characters makes the text an address:
    // "web/docs" gives "web", but plain "web" gives nothing and is left to the other checks.
    if (scheme == std::string::npos &&
        (end == std::string::npos || text[end] != '/' ||
         host.find_first_not_of(
             "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_:[]") !=
             std::string::npos))
        return std::string();
    return host;
}

// A host option written as a web address would be looked up as a name that
// holds "://" or '/', which none does, and fail as a name that gives no
// address: the line says to give the host alone, and the port with the
// port option (portOption empty: after a colon, as -hopo takes it).
bool hostAsWebAddress(const std::string& typed, const std::string& text, const char* hostOption,
                      const char* portOption) {
    const std::string address = hostOfWebAddress(text);
    if (address.empty()) return false;
    const std::string port = portWrittenWith(address);
    // The port is taken off only where one was found, so an address without a port is repeated
    // whole in the advice.
    const std::string name =
        port.empty() ? address : address.substr(0, address.size() - port.size() - 1);
    if (name.empty()) return false;
    std::cerr << "Parser: " << typed << " is a web address: give the host alone";
    if (port.empty() || !*portOption)
        std::cerr << " (" << hostOption << " " << address << ")" << std::endl;
    else
        std::cerr << " and the port with " << portOption << " (" << hostOption << " " << name << " "
                  << portOption << " " << port << ")" << std::endl;
    return true;
}

bool hostOptionAsWebAddress(const ToolSettings& settings, int hostId, const char* hostOption,
                            const char* portOption) {
    // The same rule as in hostWithPort: the server host is always judged, another host only when
    // its option was given.
    if (!settings.given(hostId) && hostId != kOptQdHost) return false;
    const std::string host = settings.string(hostId).c_str();
    const std::string typed = settings.given(hostId) ? std::string(hostOption) + " " + host
                                                     : std::string("QDHOST=") + host;
    return hostAsWebAddress(typed, host, hostOption, portOption);
}

}  // namespace

// A 0 ends an id list, so no option can have the id 0. This list has -proxy, -proxyport, -qdtp and
// -vlevel, which the next one lacks; the next one has -noautocommit instead. An option missing
// from a tool's list is not in its parser's table, even though kTable has a row for it.
const int32_t kQdUploadOptions[] = {1,   73,  33, 26,  27,  4,   49,  38,  74,  75, 76, 77,
                                    78,  31,  79, 90,  80,  81,  82,  83,  100, 84, 94, 93,
                                    96,  97,  91, 98,  99,  85,  86,  87,  88,  89, 92, 68,
                                    102, 108, 95, 109, 110, 144, 145, 134, 69,  0};
// With no -proxy in this list, that option is never marked as given, and the proxy checks at the
// end of parse() pass without reading a value.
const int32_t kQdWebloadOptions[] = {
    1,  73, 33, 26, 27, 4,  49, 38, 74, 75, 76, 77, 78, 31, 79,  90,  80, 81,  82,  83,  100, 84,
    94, 93, 96, 97, 91, 98, 99, 85, 86, 87, 88, 89, 92, 68, 102, 108, 95, 109, 150, 110, 0};

const ToolOptionRow* toolOptionTable() {
    return kTable;
}

// Copies the rows of the listed ids, in the order of the list, into a new array that ends with a
// nullptr name. The caller owns the array and must free it with delete[]; tableFor_ does so
// through a unique_ptr.
const CommandLineParser::Option* buildOptionTable(const int32_t* ids) {
    // At most 99 rows are taken, which leaves the last place for the end mark. The longer uploader
    // list has 45 ids. A list that selects more than 99 rows is cut without a message, so this
    // number has to grow before such a list is used.
    const int kRoom = 100;
    auto* table = new CommandLineParser::Option[kRoom]();
    int n = 0;
    for (const int32_t* id = ids; *id; ++id)
        for (const ToolOptionRow* row = kTable; row->name && n < kRoom - 1; ++row)
            if (row->id == *id) table[n++] = {row->name, row->id};
    table[n] = {nullptr, 0};
    return table;
}

// These values stand until the environment or an option replaces them. A string or number option
// without a default here has to be read with that in mind, or through given().
ToolSettings::ToolSettings() {
    strings_[kOptQdHost] = "localhost";
    integers_[kOptQdPort] = 418;
    strings_[kOptLanguage] = "en";
    strings_[61] = "ATC";
    for (const ToolOptionRow* row = kTable; row->name; ++row) {
        // The time is taken when the settings are built, not when they are read, so one run keeps
        // one default date until reset().
        if (RString(row->name) == "-cdate") strings_[row->id] = Environ::timeString();
        if (RString(row->name) == "-gophtype") strings_[row->id] = "1";
        if (RString(row->name) == "-base")
            strings_[row->id] = RString("http://") + Environ::hostName() + "/";
    }
}

ToolSettings& ToolSettings::instance() {
    // The first caller builds the object, so defaults exist even where no command line was parsed.
    if (!holder()) holder().reset(new ToolSettings);
    return *holder();
}

void ToolSettings::reset() {
    // The old object is destroyed here. References that instance() gave out earlier must not be
    // used afterwards; callers have to fetch the settings again.
    holder().reset(new ToolSettings);
}

// Accepts a type name or a short code, and replaces a code by its name in the caller's string:
// "3D" becomes "Scene". These names are not those of toolStorableTypes: Remote and CGI are here,
// Html is not.
bool toolCheckType(RString& type, SortedArray<RString>& known) {
    static const char* const kNames[] = {"Remote", "Program", "CGI",   "Generic", "Image",
                                         "text",   "Movie",   "Sound", "Scene",   "PostScript"};
    static const struct {
        const char* code;
        const char* name;
    } kCodes[] = {{"I", "Image"},  {"M", "Movie"},      {"S", "Sound"},
                  {"3D", "Scene"}, {"C", "CGI"},        {"G", "Generic"},
                  {"R", "Remote"}, {"P", "PostScript"}, {"T", "text"}};
    // The names are filled in before anything is compared, so that a caller can list them after a
    // refusal.
    for (const char* name : kNames) known.insert(name);
    for (const auto& code : kCodes) {
        if (type == code.code) {
            type = code.name;
            return true;
        }
    }
    // A full name is left as it was written; an unknown text is left unchanged as well, and the
    // result is false.
    return known.contains(type);
}

bool toolParsePort(const RString& text, int32_t& port) {
    // Five digits hold the largest port, and the limit keeps value at 99999 or less, so the sum
    // below cannot overflow.
    if (text.isEmpty() || text.length() > 5) return false;
    int32_t value = 0;
    for (int i = 0; i < text.length(); ++i) {
        // Each character must be a digit, so a sign, a blank or a trailing letter refuses the
        // text, where strtol would read the number in front. Leading zeros pass: "00080" is 80.
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    // port is written only after this test. Callers rely on that: a refused text leaves the
    // default or an earlier value in place.
    if (value < 1 || value > 65535) return false;
    port = value;
    return true;
}

namespace {

// The ranges are spelled out so that the locale has no say in what a letter is. The underscore is
// let through, though strict host names do not have it.
bool isHostNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

bool isIpv6Character(char c) {
    return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' ||
           c == '.';
}

// The length of the host at the text's start; 0 when it begins with none.
int hostLength(const std::string& text) {
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        // The shortest address is "[::]", whose closing bracket is at index 3. "[]" and "[:]"
        // therefore count as no host.
        if (close == std::string::npos || close < 3) return 0;
        for (size_t i = 1; i < close; ++i)
            if (!isIpv6Character(text[i])) return 0;
        // The brackets belong to the length, so the character after it is the colon of a port or
        // the end of the text.
        return int(close + 1);
    }
    size_t length = 0;
    while (length < text.size() && isHostNameCharacter(text[length])) ++length;
    // A colon ends the run, so an IPv6 address without brackets is not taken whole: "::1" gives 0
    // and "fe80::1" gives 4, after which the port check refuses the rest.
    return int(length);
}

}  // namespace

bool toolParseHostPort(const RString& text) {
    const std::string value(text.c_str(), size_t(text.length()));
    const int host = hostLength(value);
    if (host == 0) return false;
    // A host alone is enough; the port is optional.
    if (size_t(host) == value.size()) return true;
    int32_t port = 0;
    // For "web:80" host is 3: the port text starts at 4 and has 6 - 3 - 1 = 2 characters. "web:"
    // passes an empty text, which toolParsePort refuses. The number itself is dropped, because
    // only the form is judged here.
    return value[size_t(host)] == ':' &&
           toolParsePort(RString(value.data() + host + 1, int(value.size()) - host - 1), port);
}

// The table is written as one blank-separated line per type and handed out as one pair per
// extension: the Html line gives {Html, htm} and {Html, html}. The extensions have no dot and are
// in lower case, so a text to be looked up must have the same form.
const std::vector<ToolTypeExtension>& toolTypeExtensions() {
    static const struct {
        const char* type;
        const char* extensions;  // blank-separated
    } kTypes[] = {
        {"Html", "htm html"},
        {"Image",
         "bmp gif ief jfif jfif-tbnl jpe jpeg jpg pbm pgm png pnm ppm ras rgb tif tiff xbm xpm "
         "xwd ico svg webp"},
        {"Movie", "mov movie mpeg mpg mv qt"},
        {"Sound", "aif aifc aiff au snd wav"},
        {"text", "c c++ cc h java pl text txt"},
        {"PostScript", "ps"},
        {"Program", "class"},
        {"Generic",
         "a ai arc avi bcpio bin cdf cpio css doc dot dump dvi eps exe gtar gz hdf hqx js latex "
         "man me ms nc o oda pdf pot ppa pps ppt pwz roff rtf rtx saveme sh shar src sv4cpio "
         "sv4crc t tar tex texi texinfo tr ustar uu wiz wsrc xlb xls xml z zbc zbw zip "
         "csv eot etx json map md mjs otf py ttf tsv woff woff2"},
    };
    // The function-local static runs the lambda once, at the first call. The vector lives until
    // the process ends, so callers may keep references to its rows.
    static const std::vector<ToolTypeExtension> pairs = [] {
        std::vector<ToolTypeExtension> all;
        for (const auto& row : kTypes) {
            const RString extensions(row.extensions);
            RString extension;
            int position = 0;
            while (extensions.nextToken(position, ' ', extension))
                all.push_back({row.type, extension});
        }
        return all;
    }();
    return pairs;
}

// Rows are searched from the top and the first match counts. Several extensions here, such as
// "mp3" and "wrl", stand in no line of toolTypeExtensions; for builtInType they have no type of
// their own, and an -addtype entry may give them one.
const std::vector<ToolMimeType>& toolMimeTypes() {
    // "pot" has two types; the one added first is the smaller text and so
    // the one used.
    static const std::vector<ToolMimeType> rows = {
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
        {"avi", "video/x-msvideo"},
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
        {"csv", "text/csv"},
        {"doc", "application/msword"},
        {"dot", "application/msword"},
        {"dump", "application/octet-stream"},
        {"dus", "audio/x-dspeech"},
        {"dvi", "application/x-dvi"},
        {"dwg", "image/vnd"},
        {"dxf", "image/vnd"},
        {"ebk", "application/x-expandedbook"},
        {"eot", "application/vnd.ms-fontobject"},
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
        {"ico", "image/vnd.microsoft.icon"},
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
        {"json", "application/json"},
        {"latex", "application/x-latex"},
        {"m3u", "audio/x-mpeg"},
        {"man", "application/x-troff-man"},
        {"md", "text/markdown"},
        {"me", "application/x-troff-me"},
        {"mid", "audio/X-midi"},
        {"mime", "message/rfc822"},
        {"mjs", "text/javascript"},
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
        {"otf", "font/otf"},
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
        {"py", "text/x-python"},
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
        {"svg", "image/svg+xml"},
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
        {"ttf", "font/ttf"},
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
        {"webp", "image/webp"},
        {"wid", "application/x-DemoShield"},
        {"wiz", "application/msword"},
        {"wlt", "application/x-mswallet"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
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
    return rows;
}

// isStorableType tests against this list and joinedTypes prints it in this order, so a type added
// here is accepted and named in the refusal messages at once.
const std::vector<const char*>& toolStorableTypes() {
    // The server stores no content for a Remote or CGI document.
    static const std::vector<const char*> types = {
        "Html", "Image", "Movie", "Sound", "Scene", "text", "PostScript", "Program", "Generic"};
    return types;
}

namespace {

bool isStorableType(const RString& type) {
    for (const char* storable : toolStorableTypes())
        if (type == storable) return true;
    return false;
}

// The storable types as a message lists them: "Html, Image, ...".
std::string joinedTypes() {
    std::string text;
    for (const char* type : toolStorableTypes())
        text += std::string(text.empty() ? "" : ", ") + type;
    return text;
}

// A MIME type's text: "kind/subtype", printable, without blanks.
bool isMimeTypeText(const RString& text) {
    int slashes = 0, slash = -1;
    for (int i = 0; i < text.length(); ++i) {
        // The cast makes bytes above 0x7f positive on platforms where char is signed, so that the
        // upper test below catches them.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c <= ' ' || c >= 0x7f) return false;
        if (c == '/') ++slashes, slash = i;
    }
    // slash holds the place of the last one, which is the only one when the count is 1. Both sides
    // must have text: "/plain" fails with slash at 0, "text/" with slash at 4 and a length of 5.
    return slashes == 1 && slash > 0 && slash < text.length() - 1;
}

// The fields of an entry, split at every "|": "a||b" has an empty second one.
std::vector<RString> entryFields(const RString& text) {
    // One field exists from the start, so n bars give n + 1 fields and an empty text gives one
    // empty field, not none.
    std::vector<RString> fields(1);
    for (int i = 0; i < text.length(); ++i) {
        if (text[i] == '|')
            fields.emplace_back();
        else
            fields.back() += text[i];
    }
    return fields;
}

// The built-in type and MIME type of an extension; false when it has none.
bool builtInType(const RString& extension, RString& type, RString& mimeType) {
    // Type and MIME type come from two tables: the first decides whether the extension is known at
    // all, the second only adds to it. "map" is Generic but has no MIME row, so its result is true
    // with an empty mimeType.
    type = RString();
    for (const ToolTypeExtension& pair : toolTypeExtensions())
        if (pair.extension == extension) type = pair.type;
    if (type.isEmpty()) return false;
    mimeType = RString();
    for (const ToolMimeType& row : toolMimeTypes()) {
        if (extension == row.extension) {
            mimeType = row.mimeType;
            // Stopping at the first match is what settles an extension with more than one row:
            // "pot" becomes application/pot. The loop over the types above has no such stop, so
            // there the last match would count.
            break;
        }
    }
    return true;
}

}  // namespace

// Reads "EXTENSION|TYPE[|MIMETYPE]" with withExtension, or "TYPE[|MIMETYPE]" without it. The
// result is false with the reason in why, worded to stand in parentheses at the end of a message.
// entry may then be partly filled, so use it only after true.
bool toolParseTypeEntry(const RString& text, bool withExtension, ToolTypeEntry& entry,
                        RString& why) {
    entry = ToolTypeEntry();
    const std::vector<RString> fields = entryFields(text);
    // first is the index of the type field. With an extension, 2 or 3 fields are allowed and the
    // type is fields[1]; without one, 1 or 2 are allowed and the type is fields[0].
    const size_t first = withExtension ? 1 : 0;
    if (fields.size() < first + 1 || fields.size() > first + 2) {
        why =
            withExtension ? "two or three fields between \"|\"" : "one or two fields between \"|\"";
        return false;
    }
    if (withExtension) {
        entry.extension = fields[0];
        // Lower case matches the built-in tables, so "GIF|Image" is judged as "gif".
        entry.extension.toLower();
        if (entry.extension.isEmpty()) {
            why = "no extension before the first \"|\"";
            return false;
        }
        for (int i = 0; i < entry.extension.length(); ++i) {
            const char c = entry.extension[i];
            // A dot is refused both in ".md" and in "tar.gz", because only the text after the last
            // dot of a file name is an extension. The cast keeps bytes above 0x7f from counting as
            // control characters where char is signed.
            if (c == '.' || c == '/' || static_cast<unsigned char>(c) <= ' ') {
                why = "an extension is the text after a file name's last \".\"";
                return false;
            }
        }
    }
    entry.type = fields[first];
    if (!isStorableType(entry.type)) {
        why = "\"" + entry.type + "\" is not one of the types";
        return false;
    }
    // A missing MIME field and an empty one mean the same: "foo|text" and "foo|text|" both leave
    // mimeType empty.
    if (fields.size() > first + 1) entry.mimeType = fields[first + 1];
    if (!entry.mimeType.isEmpty() && !isMimeTypeText(entry.mimeType)) {
        why = "\"" + entry.mimeType + "\" is not a MIME type (kind/subtype)";
        return false;
    }
    // The lower-case copy is for this comparison only, so "Text/Plain" passes for a text document;
    // entry.mimeType keeps the spelling of the entry.
    RString lower = entry.mimeType;
    lower.toLower();
    if (entry.type == "text" && !lower.isEmpty() && !(lower == "text/plain") &&
        !(lower == "text/html")) {
        // The server refuses such a document, each of them.
        why = "a text document takes only text/plain or text/html";
        return false;
    }
    RString builtIn, builtInMime;
    // An extension with a built-in type may be given only in agreement with it. "gif|Image" passes
    // and "gif|Image|image/gif" does too, while "gif|Generic" is refused with "gif has a type of
    // its own: Image image/gif".
    if (withExtension && builtInType(entry.extension, builtIn, builtInMime)) {
        // A text document with text/html counts as Html in this comparison, so
        // "html|text|text/html" agrees with the built-in type. entry.type itself stays "text".
        const bool html = entry.type == "text" && entry.mimeType == "text/html";
        const RString type = html ? RString("Html") : entry.type;
        if (!(type == builtIn) || !(entry.mimeType.isEmpty() || entry.mimeType == builtInMime)) {
            // The built-in MIME type is left out of the message where the tables have none, as for
            // "map".
            why = entry.extension + " has a type of its own: " + builtIn +
                  (builtInMime.isEmpty() ? RString() : " " + builtInMime);
            return false;
        }
    }
    return true;
}

// One table per id list for the life of the process: the parser keeps a
// pointer to it.
const CommandLineParser::Option* ToolParser::tableFor_(const int32_t* ids) {
    // The key is the address of the list, not its content, so a list has to stay in place and
    // unchanged while parsers use it. A list built on the stack could meet the table of an earlier
    // one at the same address.
    static std::map<const int32_t*, std::unique_ptr<const CommandLineParser::Option[]>> tables;
    // The first access for a list creates an empty pointer, which the next line fills; later
    // parsers with the same list share that table.
    auto& table = tables[ids];
    if (!table) table.reset(buildOptionTable(ids));
    return table.get();
}

// The base class is built first and needs the table, so tableFor_ is given the argument ids and
// not the member ids_, which has no value yet at that point.
ToolParser::ToolParser(int count, char** arguments, const int32_t* ids, bool noArgumentsOk)
    : CommandLineParser(count, arguments, tableFor_(ids)),
      ids_(ids),
      noArgumentsOk_(noArgumentsOk) {}

void ToolParser::loadEnvironment_() {
    ToolSettings& settings = toolSettings();
    // Going through the tool's own id list keeps variables for options it does not have from
    // touching the settings.
    for (const int32_t* id = ids_; *id; ++id) {
        for (const auto& env : kEnvironment) {
            if (env.id != *id) continue;
            RString value;
            const bool set = Environ::getenv(env.variable, value);
            switch (env.form) {
                case kEnvString:
                    // A variable that is set but empty replaces the default: QDLANGUAGE="" leaves
                    // an empty language, not "en". Only the port form treats empty as unset.
                    if (set) settings.strings_[*id] = value;
                    break;
                case kEnvDate:
                    // A date that is too long is cut to its beginning, not refused.
                    if (set) settings.strings_[*id] = value.substring(0, 16);
                    break;
                case kEnvPort:
                    // An empty variable is taken as unset.
                    if (set && !value.isEmpty() && !toolParsePort(value, settings.integers_[*id])) {
                        // The bad text is only remembered here. A valid -qdport clears the mark
                        // later, so a wrong QDPORT ends the run only when it would have been used.
                        // The port itself keeps its default.
                        badEnvironmentPort_ = value;
                        environmentPortBad_ = true;
                    } else if (set && !value.isEmpty()) {
                        // Keeps the wording of where the port came from, such as "QDPORT=4180"; a
                        // port option replaces it with its own text.
                        settings.typedAs_[*id] = RString(env.variable) + "=" + value;
                    }
                    break;
                case kEnvBool:
                    // Only "true" and "1" switch the flag on. Any other text, or no variable,
                    // switches it off, which is the state before the options are read.
                    settings.flags_[*id] = set && (value == "true" || value == "1");
                    break;
            }
        }
    }
}

// Returns 0 to go on, 1 for -help, 2 for -version, and a negative number for an error whose
// message is already printed, apart from a command line without arguments when noArgumentsOk_ is
// set.
int ToolParser::parse() {
    // The base class judged the arguments and the table while it was built, so its error is
    // handled before any setting is touched.
    switch (error()) {
        case noError:
            break;
        case noArguments:
            // noArgumentsOk_ only silences the message. The result is -4 in both cases, and a
            // caller that allows an empty command line has to handle it. The environment has not
            // been loaded by then.
            if (!noArgumentsOk_) std::cerr << "Parser: no arguments specified!" << std::endl;
            return -4;
        case emptyTable:
            std::cerr << "Parser: no options specified!" << std::endl;
            return -5;
        case badIndex:
            internalError();
            return -3;
        default:
            std::cerr << "Oops: unknown parser error: " << int(error()) << std::endl;
            return -1;
    }
    // This must come before the loop: options overwrite what the variables set, and in the other
    // order the environment would win.
    loadEnvironment_();
    while (more()) {
        const int id = option();
        // word goes into messages and a std::string, neither of which may get a null pointer, so a
        // missing argument becomes an empty text.
        const char* word = current() ? current() : "";
        switch (id) {
            case endOfArguments:
                std::cerr << "Parser: no more unprocessed arguments!" << std::endl;
                return -6;
            case badIndex:
                internalError();
                return -3;
            case ambiguousOption:
                std::cerr << "Parser: ambiguous option: " << word
                          << "; possible values: " << ambiguous() << std::endl;
                return -2;
            case unknownOption:
                std::cerr << "Parser: unknown option: " << word << std::endl;
                return -1;
            default:
                break;
        }
        // Ids of options are above 0. What is left after the switch and is not an option's id is
        // reported as an internal error, not looked up.
        const ToolOptionRow* row = id > 0 ? rowOf(id) : nullptr;
        if (!row) {
            std::cerr << "Oops: unknown return value from parser: " << id << std::endl;
            return -3;
        }
        const int result = store_(*row, word);
        // The first option with a result ends the loop, so nothing behind -help or -version is
        // read, and a faulty option in front of them is reported in their place.
        if (result != 0) return result;
    }
    // Reported only after the loop, so that -qdport can overrule the variable and -help still
    // works with a wrong one.
    if (environmentPortBad_) {
        std::cerr << "Parser: QDPORT is not a port (1 to 65535): \"" << badEnvironmentPort_ << "\""
                  << std::endl;
        return -1;
    }
    if (hostOptionAsWebAddress(toolSettings(), kOptQdHost, "-qdhost", "-qdport") ||
        hostOptionAsWebAddress(toolSettings(), kOptProxy, "-proxy", "-proxyport") ||
        hostWithPort(toolSettings(), kOptQdHost, "-qdhost", "-qdport") ||
        hostWithPort(toolSettings(), kOptProxy, "-proxy", "-proxyport"))
        return -1;
    return 0;
}

// Stores one option; 0 to go on, or the result that ends parsing.
int ToolParser::store_(const ToolOptionRow& row, const char* word) {
    ToolSettings& settings = toolSettings();
    const int id = row.id;
    // Marked before the argument is checked, so given() says that the option stood on the command
    // line, not that its value was accepted.
    settings.given_[id] = true;
    switch (row.kind) {
        case kHelp:
            return 1;
        case kVersion:
            return 2;
        case kFlag:
            settings.flags_[id] = true;
            return 0;
        case kIdentify:
            settings.flags_[id] = true;
            // The argument is optional here. Without one the flag is set and the string is not,
            // and toolIdentify asks for the name and the password.
            if (more() && !nextIsOption()) settings.strings_[id] = parameter();
            return 0;
        default:
            break;
    }
    // An option that stands last has no argument either: taking the empty
    // text would run with a default the user never chose (the working
    // directory for -basedir, the disk for -tarfile).
    if (!more() || (row.kind != kUnchecked && nextIsOption())) {
        std::cerr << "Parser: no argument for " << word << std::endl;
        return -4;
    }
    // Each call of parameter() takes one argument off the command line, so it is read once and
    // kept for the messages below.
    RString argument = parameter();
    switch (row.kind) {
        case kString:
        // An option of this kind also takes a word that looks like an option, because the test
        // above spares it; kString is refused in that case.
        case kUnchecked:
            settings.strings_[id] = argument;
            break;
        case kHostPort:
            // Refused here, before any connection: a wrong one makes every
            // page's base address fail to parse, and the run would store
            // no page with its links. An empty value gives none, as it always
            // did: the walk keeps QDHOST or "localhost", and a caller's
            // -hopo "$HOST" with HOST unset goes on working.
            if (!argument.isEmpty() && !toolParseHostPort(argument)) {
                // Tried first because its message shows how to write the option. For a text that
                // is no web address it prints nothing and the general message follows, so one line
                // appears either way.
                if (hostAsWebAddress(std::string(word) + " " + argument.c_str(), argument.c_str(),
                                     word, ""))
                    return -1;
                std::cerr << "Parser: " << word
                          << " is not HOST or HOST:PORT (a port 1 to 65535): \"" << argument << "\""
                          << std::endl;
                return -1;
            }
            settings.strings_[id] = argument;
            break;
        case kInt10:
        case kInt16:
        case kIntAuto:
            // The kind selects the base: "010" is 10 for -sleep, 16 for -oid and 8 for
            // -accountattr, where base 0 lets a leading 0 or 0x decide. A text that does not begin
            // with a number gives 0.
            settings.integers_[id] = int32_t(std::strtol(argument.c_str(), nullptr,
                                                         row.kind == kInt10   ? 10
                                                         : row.kind == kInt16 ? 16
                                                                              : 0));
            break;
        case kPort:
            // On a refusal the stored port is unchanged, but the run ends here in any case.
            if (!toolParsePort(argument, settings.integers_[id])) {
                std::cerr << "Parser: " << word << " is not a port (1 to 65535): \"" << argument
                          << "\"" << std::endl;
                return -1;
            }
            // The command line wins over the environment.
            if (id == kOptQdPort) environmentPortBad_ = false;
            settings.typedAs_[id] = RString(word) + " " + argument;
            break;
        case kSet:
            settings.sets_[id].insert(argument);
            break;
        case kAddType:
        case kTypeEntry: {
            // Refused here, before any connection, in the same words by both
            // uploaders: a type the server cannot store a file as would make
            // every such file an error, and a field out of its place would
            // give the type to the wrong thing.
            ToolTypeEntry entry;
            RString why;
            const bool withExtension = row.kind == kAddType;
            // An empty -defaulttype is accepted and stored as no default, while an empty -addtype
            // is refused because it has no type field.
            if ((withExtension || !argument.isEmpty()) &&
                !toolParseTypeEntry(argument, withExtension, entry, why)) {
                std::cerr << "Parser: " << word << " is not "
                          << (withExtension ? "EXTENSION|TYPE[|MIMETYPE]" : "TYPE[|MIMETYPE]")
                          << " with a TYPE of " << joinedTypes() << ": \"" << argument << "\" ("
                          << why << ")" << std::endl;
                return -1;
            }
            // The text is stored as written, and entry served only to check it, so whoever uses
            // the setting has to parse it again. -addtype may be repeated and collects its
            // entries; of several -defaulttype options the last one counts.
            if (withExtension)
                settings.sets_[id].insert(argument);
            else
                settings.strings_[id] = argument;
            break;
        }
        case kSplitSet:
            splitAtBlanks(argument, &settings.sets_[id], nullptr);
            break;
        case kSplitList:
            splitAtBlanks(argument, nullptr, &settings.lists_[id]);
            break;
        case kVlevel:
            // The level goes straight to the Verbose object and is not kept in the settings, so
            // reset() does not take it back.
            Verbose::instance().setLevel(argument);
            break;
        case kMove:
            settings.flags_[id] = true;
            settings.moveSource_ = argument;
            // -move needs two arguments. The first was checked before the switch, the second has
            // to be checked here, or the next option would be taken as the destination.
            if (!more() || nextIsOption()) {
                std::cerr << "Parser: only one argument for -move " << std::endl;
                return -4;
            }
            settings.moveDestination_ = parameter();
            break;
        case kLink:
            settings.flags_[id] = true;
            // -link and -unlink share their two strings with -move: "-move a b -link c" leaves the
            // source a and the destination c, with both flags set.
            settings.moveDestination_ = argument;
            break;
        case kUnlink:
            settings.flags_[id] = true;
            settings.moveSource_ = argument;
            break;
        case kBase:
            settings.flags_[id] = true;
            // -base switches the HTML flag on as well, but does not mark -html as given; code that
            // asks given() for it sees no such option.
            settings.flags_[kOptHtml] = true;
            settings.strings_[id] = argument;
            break;
        case kType: {
            settings.strings_[id] = argument;
            SortedArray<RString> known;
            // The setting is passed in, not the argument, because a code is replaced in place:
            // "-type I" is stored as "Image". The message below shows the text as typed.
            if (!toolCheckType(settings.strings_[id], known)) {
                std::cerr << "Parser: unknown doctype " << argument << std::endl << "Known types: ";
                known.print(std::cerr);
                std::cerr << std::endl;
                return -1;
            }
            break;
        }
        default:
            // Reached only by a kind that has no case in either switch, so a new kind needs one of
            // its own in this function.
            internalError();
            return -3;
    }
    return 0;
}

// Returns the exit status when the run is over, 0 after -help or -version and 1 after an error, or
// -1 when the tool is to go on. A caller must test for -1 before it uses the settings.
int startToolCommandLine(int argc, char** argv, const int32_t* ids, const std::string& usage,
                         const char* versionText) {
    setProgramName(argv[0], nullptr);
    ToolParser parser(argc, argv, ids, false);
    const int parsed = parser.parse();
    const ToolSettings& settings = toolSettings();
    if (parsed == 1) {
        // snprintf cuts the text to this size with its closing zero, so a long host name from the
        // environment shortens the output and does not overrun the array.
        char defaults[1024];
        std::snprintf(defaults, sizeof defaults,
                      "Defaults:\n\tqdhost:\t\t%s\n\tqdport:\t\t%d\n\tlanguage:\t%s\n\tparent:\t\t/"
                      "\n\tbasedir:\t.\n\n",
                      settings.string(kOptQdHost).c_str(), int(settings.integer(kOptQdPort)),
                      settings.string(kOptLanguage).c_str());
        std::cerr << usage << defaults << std::flush;
        return 0;
    }
    if (parsed == 2) {
        std::cerr << versionText << std::endl;
        return 0;
    }
    if (parsed < 0) {
        std::cerr << "Try -help" << std::endl;
        return 1;
    }
    // The flag may come from -verbose or from QDVERBOSE; it is copied to the global only after a
    // parse without an error.
    if (settings.flag(kOptVerbose)) verboseFlag = 1;
    return -1;
}

void warnOfOverruledOptions(const ToolSettings& settings) {
    // Giving both is no error: the line is printed and the run goes on.
    if (settings.flag(kOptExist) && settings.flag(kOptReplaceDocs))
        printMessage(
            "warning: -exist wins over -replace: what exists is kept as it is, and -replace "
            "replaces nothing");
}

namespace {

// The line that ends a run for a path of its command line that the
// kernel's guards for folders others may write in would refuse.
std::string refusedPathLine(const char* option, const RString& path, const std::string& why) {
    return std::string(option) + " " + path.c_str() + " is refused: " + why;
}

// The message texts are read at the first message a run prints, which may
// come after it has connected: the ones the setting points at are judged
// now, in the run's language and in the default one it falls back to.
void refuseGuardedMessageTexts(const RString& language) {
    const RString directory = MessageHandler::configuredDirectory();
    // Without a configured directory there is no path of the user's choosing to judge.
    if (directory.isEmpty()) return;
    const RString name = ResourceFile::instance().name();
    // Each file is directory/name.language: with "/m", "tool" and "en", "/m/tool.en" is judged.
    // Where the run's language is the default one, the same file is judged twice with the same
    // result.
    for (const RString& in : {language, ResourceFile::defaultLanguage()}) {
        const RString path = directory + "/" + name + "." + in;
        // An empty reason means that the path is accepted; anything else becomes the end of the
        // message.
        const std::string why = guardedRefusal(path.c_str(), GuardedKind::kFile);
        if (!why.empty())
            fatalError(("QD_MESSAGE_DIR's message file " + std::string(path.c_str()) +
                        " is refused: " + why)
                           .c_str(),
                       -15);
    }
}

}  // namespace

// Call this after parsing and before the paths are used. A refusal ends the run inside fatalError,
// so a return means that the paths judged here were accepted. A message file or a folder ends it
// with -15, the log file with -16.
void refuseGuardedPaths(const ToolSettings& settings, bool fromArchive) {
    refuseGuardedMessageTexts(settings.string(kOptLanguage));
    const RString& log = settings.string(kOptLogFile);
    if (!log.isEmpty()) {
        const std::string why = outputPathRefusal(log.c_str());
        if (!why.empty()) fatalError(refusedPathLine("-logfile", log, why).c_str(), -16);
    }
    // For an archive the two folder options are not judged as folders of the disk; the message
    // texts and the log file were judged above in either case.
    if (fromArchive) return;
    const struct {
        int option;
        const char* name;
    } folders[] = {{kOptBaseDir, "-basedir"}, {kOptStartDir, "-startdir"}};
    for (const auto& folder : folders) {
        const RString& path = settings.string(folder.option);
        // An empty path means that the option was not given, so there is nothing to judge.
        if (path.isEmpty()) continue;
        const std::string why = guardedRefusal(path.c_str(), GuardedKind::kFolder);
        if (!why.empty()) fatalError(refusedPathLine(folder.name, path, why).c_str(), -15);
    }
}

// Sends standard output and standard error into the file at path for the rest of the process. The
// refusals are printed before the descriptors are exchanged, so they still reach the place where
// the user started the tool.
void redirectToolOutput(const RString& path) {
    std::string problem;
    bool refused = false;
    const int fd = openOutputPath(path.c_str(), problem, refused);
    // What is still buffered belongs to the old output. Without these flushes it would be written
    // after the exchange and end up in the log file.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    if (refused) fatalError(refusedPathLine("-logfile", path, problem).c_str(), -16);
    // A FIFO nobody reads would have held the run in its open for ever.
    if (fd < 0 && problem.rfind("no process reads", 0) == 0)
        fatalError(
            ("-logfile " + std::string(path.c_str()) + " cannot be written: " + problem).c_str(),
            -16);
    // Descriptors 1 and 2 become copies of one open file and share its position, so messages and
    // normal output follow each other and do not overwrite one another. The copies stay open when
    // fd is closed.
    if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0)
        fatalError(toolErrorText(-16).c_str(), -16);
    ::close(fd);
}
