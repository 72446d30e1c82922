#include "common/errorhandler/resourcefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "common/utils/guardedpath.h"
#include "common/utils/qdassert.h"

namespace {

// The key (10001, 1) holds the stamp that marks a finished database.
const int32_t STAMP_SOURCE = 10001;
const int32_t STAMP_CODE = 1;
const char STAMP[] = "ResourceFile";

// Include lines deeper than this end an include cycle with a parse error.
const int MAX_INCLUDE_DEPTH = 16;

const char BLANKS[] = " \t";

ResourceFile* current = nullptr;

const RString& emptyText() {
    static const RString* empty = new RString;
    return *empty;
}

// The 8-byte key: both numbers as 32-bit big-endian integers.
struct MessageKey {
    MessageKey(int32_t source, int32_t code) {
        uint32_t s = static_cast<uint32_t>(source), c = static_cast<uint32_t>(code);
        for (int i = 0; i < 4; ++i) {
            bytes[i] = static_cast<unsigned char>(s >> (24 - 8 * i));
            bytes[4 + i] = static_cast<unsigned char>(c >> (24 - 8 * i));
        }
        dbt.data = bytes;
        dbt.size = sizeof bytes;
    }
    unsigned char bytes[8];
    DBT dbt;
};

bool statPath(const RString& path, struct stat& st) {
    int result;
    do {
        result = ::stat(path.c_str(), &st);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// Opens a message file (a text, an included text, a database) as the
// kernel's guards for folders others may write in would open it, whatever
// the machine sets them to: QD_MESSAGE_DIR may name a folder of /tmp,
// where another user's link must not lead the texts to a file of their
// choosing, and a FIFO must not hold the program in its open. A file that
// is there and refused so, or that is no regular file, is told on
// standard error, naming the path and why; a missing one reads as before.
int openMessageFile(const char* sourceName, const char* what, const RString& path) {
    std::string problem;
    bool refused = false;
    const int fd = openGuarded(path.c_str(), GuardedKind::kFile, problem, refused);
    if (fd >= 0) return fd;
    const bool special = problem == "not a regular file";
    if (refused || special)
        std::cerr << '\n'
                  << sourceName << ": the " << what << ' ' << path.c_str()
                  << (refused ? " is refused: " : " is not read: ") << problem << std::endl;
    return -1;
}

// The bytes the message texts may take, a text and the files it includes
// together: another user's text in a shared folder (a sparse file of
// gigabytes costs them nothing) must not take the program's memory and
// time. The QD_MESSAGE_TEXT_LIMIT setting, a whole number of bytes above
// 0; else 4 MiB, ten times the texts the programs ship.
size_t textLimit() {
    constexpr size_t kDefault = size_t(4) << 20;
    const char* text = std::getenv("QD_MESSAGE_TEXT_LIMIT");
    if (!text || *text < '0' || *text > '9') return kDefault;
    errno = 0;
    char* end = nullptr;
    const unsigned long long bytes = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || bytes == 0 || bytes > SIZE_MAX / 2) return kDefault;
    return size_t(bytes);
}

// The line for a message file left unread for its size.
void tellTooLarge(const char* sourceName, const char* what, const RString& path, off_t size,
                  size_t room) {
    std::cerr << '\n'
              << sourceName << ": the " << what << ' ' << path.c_str() << " is not read: it holds "
              << (long long)size << " bytes, more than the " << room
              << " the texts may still take (QD_MESSAGE_TEXT_LIMIT)" << std::endl;
}

// At most room bytes of an opened file, in content; false when it holds
// more (content is then empty). What a read error leaves out is not there.
bool contentOf(int fd, size_t room, std::string& content) {
    content.clear();
    char buffer[65536];
    for (;;) {
        const size_t wanted = std::min(sizeof buffer, room + 1 - content.size());
        const ssize_t n = ::read(fd, buffer, wanted);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        content.append(buffer, size_t(n));
        if (content.size() > room) {
            content.clear();
            return false;
        }
    }
    return true;
}

// The status of the message text at path, when it may be read: a text
// larger than the limit is not, and says so.
bool readableText(const char* sourceName, const RString& path, struct stat& st) {
    const int fd = openMessageFile(sourceName, "message file", path);
    if (fd < 0) return false;
    const bool known = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (known && size_t(st.st_size) > textLimit()) {
        tellTooLarge(sourceName, "message file", path, st.st_size, textLimit());
        return false;
    }
    return known;
}

// Whether a database of that status in that folder is trusted: it is the
// user's, root's or the folder owner's. In a folder others may write in
// anyone may put a database there, newer than the text, for its words to
// be printed as the user's messages.
bool trustedDatabase(const struct stat& db, const RString& folder) {
    if (db.st_uid == ::geteuid() || db.st_uid == 0) return true;
    struct stat status;
    return ::stat(folder.c_str(), &status) == 0 && db.st_uid == status.st_uid;
}

// Removes the file made at path, which the descriptor holds, when the name
// still leads to it: never what someone else put in its place.
void removeMade(const std::string& path, int fd) {
    struct stat named, made;
    if (::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &made) == 0 &&
        named.st_dev == made.st_dev && named.st_ino == made.st_ino)
        ::unlink(path.c_str());
}

// The database library opens a file by its path: the path of a descriptor
// already opened (procfs) makes it open exactly the file that was judged.
std::string descriptorPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// A decimal integer as far as it goes: optional sign, digits.
int32_t leadingNumber(const std::string& token) {
    return static_cast<int32_t>(std::strtol(token.c_str(), nullptr, 10));
}

// The text from position up to the next blank or tab; position moves past it.
std::string nextToken(const std::string& line, size_t& position) {
    size_t end = line.find_first_of(BLANKS, position);
    if (end == std::string::npos) end = line.size();
    std::string token = line.substr(position, end - position);
    position = end;
    return token;
}

void skipBlanks(const std::string& line, size_t& position) {
    while (position < line.size() && (line[position] == ' ' || line[position] == '\t')) ++position;
}

// A relative include path names a file beside the file that includes it.
RString includedPath(const RString& includingFile, const std::string& path) {
    if (!path.empty() && path[0] == '/') return RString(path.c_str());
    int slash = -1;
    for (int i = 0; i < includingFile.length(); ++i)
        if (includingFile[i] == '/') slash = i;
    RString result = slash >= 0 ? RString(includingFile.c_str(), slash + 1) : RString();
    result += path.c_str();
    return result;
}

}  // namespace

ResourceFile::ResourceFile()
    : directory_(defaultDirectory()), name_(defaultName()), language_(defaultLanguage()) {}

ResourceFile& ResourceFile::instance() {
    if (!current) {
        current = new ResourceFile;
        // The databases close at exit, so the library gives back what it holds.
        static bool registered = false;
        if (!registered) registered = std::atexit([] { setInstance(nullptr); }) == 0;
    }
    return *current;
}

void ResourceFile::setInstance(ResourceFile* resourceFile) {
    delete current;
    current = resourceFile;
}

RString ResourceFile::defaultDirectory() {
    char path[4096];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return RString("/");
    path[n] = '\0';
    char* slash = std::strrchr(path, '/');
    if (!slash || slash == path) return RString("/");
    return RString(path, static_cast<int>(slash - path));
}

bool ResourceFile::setDirectory(const RString& directory) {
    directory_ = directory;
    return true;
}

bool ResourceFile::setName(const RString& name) {
    name_ = name;
    return true;
}

bool ResourceFile::setLanguage(const RString& language) {
    language_ = language;
    return true;
}

const ResourceFileEntryPtr& ResourceFile::entry(const RString& language) const {
    static const ResourceFileEntryPtr none;
    auto found = languages_.find(language);
    return found == languages_.end() ? none : found->second;
}

const RString& ResourceFile::getmessage(int32_t source, int32_t code, const QDLanguage& language) {
    language_ = language.isEmpty() ? defaultLanguage() : language.code();
    auto found = languages_.find(language_);
    if (found == languages_.end()) {
        if (!load_db()) return emptyText();
        found = languages_.find(language_);
        if (found == languages_.end()) {
            std::string text = std::string("ResourceFile::getmessage(): DB loadedbut lang (") +
                               language_.c_str() + ") not found";
            QD_FAIL(text.c_str());
        }
    }
    ResourceFileEntry& entry = *found->second;
    if (entry.state != ResourceFileEntry::OPEN) return emptyText();
    MessageKey key(source, code);
    DBT data = {nullptr, 0};
    if (entry.db->get(&key.dbt, &data, 0) != 0) return emptyText();
    message_ = RString(static_cast<const char*>(data.data), static_cast<int>(data.size));
    return message_;
}

bool ResourceFile::load_db() {
    if (languages_.count(language_)) {
        std::string text =
            std::string("ResourceFile::load_db(") + language_.c_str() + "): already loaded!";
        QD_FAIL(text.c_str());
    }
    current_ = new ResourceFileEntry;
    languages_[language_] = current_;
    ResourceFileEntry& entry = *current_;

    RString textPath = directory_ + RString("/") + name_ + RString(".") + language_;
    entry.dbPath = textPath + RString(".db");

    struct stat text, db;
    bool compiled = true;
    if (readableText(sourceName(), textPath, text)) {
        entry.textPath = textPath;
        if (!statPath(entry.dbPath, db) || text.st_mtime > db.st_mtime ||
            !trustedDatabase(db, directory_))
            compiled = compile_(entry, text.st_mode & 0666);
    }
    if (compiled && statPath(entry.dbPath, db) && open_(entry)) return true;
    // A database that cannot be written, read or trusted (another user's,
    // in a folder the user may not write to, damaged) is no obstacle: the
    // texts are compiled into memory from the text file instead.
    if (entry.textPath.length() > 0 && compileInMemory_(entry)) return true;
    std::cerr << '\n'
              << sourceName() << ": couldn't open dbfile: " << entry.dbPath.c_str() << std::endl;
    entry.state = ResourceFileEntry::FAILED;
    return false;
}

// Compiles into a file of its own that replaces the database only when it
// is complete, so an interrupted compilation never leaves a stamped but
// partial database behind: the next run compiles again. The file is made
// under a name nobody can know beforehand (mkstemp), so nothing another
// user put in the folder is written into, followed or removed; a failed
// compilation removes that file alone and leaves the database as it was
// (it is not read, being older than the text). The database gets the text
// file's permissions whatever the umask, so everyone who may read the
// texts may read the database that the first of them wrote.
bool ResourceFile::compile_(ResourceFileEntry& entry, unsigned mode) {
    std::string temporary = std::string(entry.dbPath.c_str()) + ".XXXXXX";
    const int fd = ::mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0) {
        entry.state = ResourceFileEntry::FAILED;
        return false;
    }
    // The library opens by path: the descriptor's path opens the file made,
    // whatever its name leads to by now.
    BSD_Hash db;
    const bool created = db.open(descriptorPath(fd).c_str(), O_RDWR | O_TRUNC, 0600, nullptr) == 0;
    MessageKey key(STAMP_SOURCE, STAMP_CODE);
    DBT stamp = {const_cast<char*>(STAMP), sizeof STAMP - 1};
    bool written = created && db.putUnique(&key.dbt, &stamp) == 0;
    if (written) {
        entry.count = 0;
        textRoom_ = textLimit();
        readTextFile_(db, entry, entry.textPath, 0);
    }
    if (created) written = db.close() == 0 && written;
    written = written && ::fchmod(fd, mode_t(mode)) == 0 &&
              ::rename(temporary.c_str(), entry.dbPath.c_str()) == 0;
    if (!written) {
        removeMade(temporary, fd);
        entry.state = ResourceFileEntry::FAILED;
    }
    ::close(fd);
    return written;
}

bool ResourceFile::compileInMemory_(ResourceFileEntry& entry) {
    BSD_HashPtr db(new BSD_Hash);
    if (db->open(nullptr, O_RDWR | O_CREAT, 0660, nullptr) != 0) return false;
    MessageKey key(STAMP_SOURCE, STAMP_CODE);
    DBT stamp = {const_cast<char*>(STAMP), sizeof STAMP - 1};
    if (db->putUnique(&key.dbt, &stamp) != 0) return false;
    entry.count = 0;
    textRoom_ = textLimit();
    readTextFile_(*db, entry, entry.textPath, 0);
    entry.db = db;
    entry.state = ResourceFileEntry::OPEN;
    return true;
}

bool ResourceFile::open_(ResourceFileEntry& entry) {
    BSD_HashPtr db(new BSD_Hash);
    const int fd = openMessageFile(sourceName(), "message database", entry.dbPath);
    struct stat status;
    const bool trusted =
        fd >= 0 && ::fstat(fd, &status) == 0 && trustedDatabase(status, directory_);
    if (fd >= 0 && !trusted)
        std::cerr << '\n'
                  << sourceName() << ": the message database " << entry.dbPath.c_str()
                  << " is not read: it belongs to user " << status.st_uid
                  << ", neither yours, root's nor the folder owner's" << std::endl;
    const bool opened = trusted && db->open(descriptorPath(fd).c_str(), 0, 0660, nullptr) == 0;
    if (fd >= 0) ::close(fd);
    if (opened) {
        MessageKey key(STAMP_SOURCE, STAMP_CODE);
        DBT data = {nullptr, 0};
        if (db->get(&key.dbt, &data, 0) == 0 && data.size == std::strlen(sourceName()) &&
            std::memcmp(data.data, sourceName(), data.size) == 0) {
            entry.db = db;
            entry.state = ResourceFileEntry::OPEN;
            return true;
        }
    }
    entry.state = ResourceFileEntry::FAILED;
    return false;
}

void ResourceFile::readTextFile_(BSD_Hash& db, ResourceFileEntry& entry, const RString& path,
                                 int depth) {
    if (path.length() == 0) return;
    const char* what = depth == 0 ? "message file" : "included message file";
    const int fd = openMessageFile(sourceName(), what, path);
    std::string content;
    struct stat status = {};
    if (fd >= 0 && (::fstat(fd, &status) != 0 || size_t(status.st_size) > textRoom_ ||
                    !contentOf(fd, textRoom_, content)))
        tellTooLarge(sourceName(), what, path, status.st_size, textRoom_);
    if (fd >= 0) ::close(fd);
    textRoom_ -= content.size();
    std::istringstream in(content);
    std::string physical;
    std::string logical;
    bool continued = false;
    int lineNumber = 0;
    auto complete = [&](const std::string& text, const std::string& shown) {
        RString line(text.c_str(), static_cast<int>(text.size()));
        if (!parseLine_(db, entry, line, path, depth))
            parseError_(entry, lineNumber, RString(shown.c_str(), static_cast<int>(shown.size())));
    };
    while (std::getline(in, physical)) {
        ++lineNumber;
        size_t start = physical.find_first_not_of(BLANKS);
        std::string text = start == std::string::npos ? std::string() : physical.substr(start);
        // Comments and blank lines are recognised on a logical line's first
        // physical line only.
        if (!continued && (text.empty() || text[0] == '#')) continue;
        bool continues = !text.empty() && text.back() == '\\';
        if (continues) text.pop_back();
        logical += text;
        if (continues) {
            continued = true;
            continue;
        }
        complete(logical, continued ? logical : physical);
        logical.clear();
        continued = false;
    }
    if (continued) complete(logical, logical);
}

bool ResourceFile::parseLine_(BSD_Hash& db, ResourceFileEntry& entry, const RString& rline,
                              const RString& filePath, int depth) {
    std::string line(rline.c_str(), rline.length());
    size_t position = 0;
    std::string first = nextToken(line, position);
    skipBlanks(line, position);

    if (first == "include") {
        if (position >= line.size() || line[position] != '"') return false;
        size_t close = line.find('"', position + 1);
        if (close == std::string::npos || depth >= MAX_INCLUDE_DEPTH) return false;
        std::string path = line.substr(position + 1, close - position - 1);
        readTextFile_(db, entry, includedPath(filePath, path), depth + 1);
        return true;
    }

    std::string second = nextToken(line, position);
    if (first.empty() || second.empty()) return false;
    int32_t source = leadingNumber(first);
    int32_t code = leadingNumber(second);
    if (source == 0 || code == 0) return false;
    skipBlanks(line, position);

    MessageKey key(source, code);
    DBT text = {const_cast<char*>(line.data() + position), line.size() - position};
    int result = db.putUnique(&key.dbt, &text);
    if (result != 0) {
        std::cerr << "putUnique returned: " << result << "; errno=" << db.errorNumber()
                  << std::endl;
        return false;
    }
    ++entry.count;
    return true;
}

void ResourceFile::parseError_(const ResourceFileEntry& entry, int lineNumber,
                               const RString& line) const {
    std::cerr << '\n'
              << sourceName() << ": Parse error in file " << entry.textPath.c_str() << " in line "
              << lineNumber << ": \"" << line.c_str() << '"' << std::endl;
}
