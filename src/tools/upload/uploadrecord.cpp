#include "tools/upload/uploadrecord.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/errorhandler/programerror.h"

namespace {

// The file: the magic text, the payload's length and checksum (both
// little-endian), then the payload: the fields, each as its length and its
// bytes.
constexpr char kMagic[8] = {'Q', 'D', 'U', 'P', 'R', 'E', 'C', '1'};
constexpr size_t kHeadSize = sizeof kMagic + 2 * sizeof(uint32_t);
// No record of ours comes near this; a larger file is none of ours.
constexpr size_t kLargestRecord = 1 << 20;
// The part of the file that a run maps: every record of a usual size fits.
constexpr size_t kMappedSize = 4096;

enum Field { kServer, kProtocol, kParent, kTree, kProcess, kObject, kLocalPath, kFields };

uint32_t checksum(const std::string& bytes) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char byte : bytes) hash = (hash ^ byte) * 16777619u;
    return hash;
}

void appendNumber(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out += char((value >> (8 * i)) & 0xff);
}

uint32_t numberAt(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
    return value;
}

void appendField(std::string& payload, const std::string& field) {
    appendNumber(payload, uint32_t(field.size()));
    payload += field;
}

std::string withHead(const std::string& payload) {
    std::string record(kMagic, sizeof kMagic);
    appendNumber(record, uint32_t(payload.size()));
    appendNumber(record, checksum(payload));
    return record + payload;
}

// The fields of a whole record; false for a torn, foreign or empty file.
bool decode(const std::string& bytes, std::vector<std::string>& fields) {
    if (bytes.size() < kHeadSize || bytes.compare(0, sizeof kMagic, kMagic, sizeof kMagic) != 0)
        return false;
    const size_t length = numberAt(bytes, sizeof kMagic);
    if (length > bytes.size() - kHeadSize) return false;
    const std::string payload = bytes.substr(kHeadSize, length);
    if (checksum(payload) != numberAt(bytes, sizeof kMagic + 4)) return false;
    fields.clear();
    size_t at = 0;
    while (at < payload.size()) {
        if (payload.size() - at < 4) return false;
        const size_t size = numberAt(payload, at);
        at += 4;
        if (size > payload.size() - at) return false;
        fields.push_back(payload.substr(at, size));
        at += size;
    }
    return fields.size() == kFields;
}

bool readWhole(int fd, std::string& bytes) {
    struct stat status;
    if (::fstat(fd, &status) != 0 || size_t(status.st_size) > kLargestRecord) return false;
    bytes.assign(size_t(status.st_size), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, &bytes[got], bytes.size() - got, off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    bytes.resize(got);
    return true;
}

// Makes the folder and its missing parents, private to the user as the
// state folder's are.
bool makeFolders(const std::string& folder) {
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

std::string hex(uint64_t value, int digits) {
    char text[17];
    std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

UploadRecord::UploadRecord(const Key& key) : key_(key) {}

UploadRecord::~UploadRecord() {
    close();
}

std::string UploadRecord::stateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string base;
    if (state && state[0] == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !home[0]) return "";
        base = std::string(home) + "/.local/state";
    }
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/qd-uploads";
}

std::string UploadRecord::realPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    const std::string resolved = real ? real : path;
    std::free(real);
    return resolved;
}

// The runs over one key share the beginning of their file names: a hash of
// the key (the key itself is in the record, and compared).
std::string UploadRecord::fileNamePrefix_() const {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a, 64 bits
    for (const std::string* part : {&key_.server, &key_.protocol, &key_.parent, &key_.tree}) {
        for (unsigned char byte : *part) hash = (hash ^ byte) * 1099511628211ull;
        hash = hash * 1099511628211ull;  // the end of the part
    }
    return hex(hash, 16) + "-";
}

bool UploadRecord::open() {
    if (fd_ >= 0) return true;
    folder_ = stateFolder();
    if (folder_.empty()) {
        warn_(
            "cannot keep the record of the object in progress: neither XDG_STATE_HOME nor "
            "HOME is set; the upload goes on without it");
        return false;
    }
    if (!makeFolders(folder_)) {
        giveUp_(folder_, errno);
        return false;
    }
    takeEarlierRecords_();
    // What every record of the run begins with, made once.
    fixedFields_.clear();
    for (const std::string& field :
         {key_.server, key_.protocol, key_.parent, key_.tree, std::to_string(::getpid())})
        appendField(fixedFields_, field);
    // Made under a name no other run looks at, locked and written, and only
    // then given its real name: a run that looks for earlier records never
    // meets this one unlocked or empty.
    static int made = 0;
    const std::string unique =
        std::to_string(::getpid()) + "-" +
        hex(uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()), 12) +
        std::to_string(made++);
    const std::string temporary = folder_ + "/.new-" + unique;
    fd_ = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        giveUp_(temporary, errno);
        return false;
    }
    path_ = folder_ + "/" + fileNamePrefix_() + unique + ".rec";
    mapFile_();
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 || !write_("", "") ||
        ::rename(temporary.c_str(), path_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        if (fd_ >= 0) giveUp_(path_, error);
        path_.clear();
        return false;
    }
    return true;
}

void UploadRecord::takeEarlierRecords_() {
    DIR* folder = ::opendir(folder_.c_str());
    if (!folder) return;
    const std::string prefix = fileNamePrefix_();
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0 || name.size() < 4 ||
            name.compare(name.size() - 4, 4, ".rec") != 0)
            continue;
        const std::string path = folder_ + "/" + name;
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        // A run that still holds its lock is at work: its object is its own.
        // A file already removed was taken and completed by another run.
        struct stat status;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &status) != 0 ||
            status.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        std::string bytes;
        std::vector<std::string> fields;
        const bool whole = readWhole(fd, bytes) && decode(bytes, fields);
        if (whole && (fields[kServer] != key_.server || fields[kProtocol] != key_.protocol ||
                      fields[kParent] != key_.parent || fields[kTree] != key_.tree)) {
            // Another key with the same hash: that upload's business.
            ::close(fd);
            continue;
        }
        if (whole && !fields[kObject].empty()) {
            taken_.push_back({fd, path, fields[kObject]});
            continue;
        }
        // An earlier run that had no object on its way (or died while its
        // record was written, when none was either).
        ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(folder);
}

// The blocks are reserved first: a store into a mapped page the file system
// has no room for would end the process with SIGBUS. Without the mapping
// every record is written with pwrite.
void UploadRecord::mapFile_() {
    if (::posix_fallocate(fd_, 0, off_t(kMappedSize)) != 0) return;
    void* map = ::mmap(nullptr, kMappedSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (map != MAP_FAILED) map_ = static_cast<char*>(map);
}

void UploadRecord::unmapFile_() {
    if (map_) ::munmap(map_, kMappedSize);
    map_ = nullptr;
}

bool UploadRecord::write_(const std::string& name, const std::string& localPath) {
    if (fd_ < 0) return false;
    std::string payload = fixedFields_;
    appendField(payload, name);
    appendField(payload, localPath);
    const std::string record = withHead(payload);
    // A store into the mapped page is in the file's page cache at once: it
    // costs no system call and outlives the process as a write does.
    if (map_ && record.size() <= kMappedSize) {
        std::memcpy(map_, record.data(), record.size());
        holdsObject_ = !name.empty();
        return true;
    }
    // One write puts the whole record in place; the length in front of the
    // payload says where it ends when an earlier record was longer.
    ssize_t written;
    do {
        written = ::pwrite(fd_, record.data(), record.size(), 0);
    } while (written < 0 && errno == EINTR);
    if (written == ssize_t(record.size())) {
        holdsObject_ = !name.empty();
        return true;
    }
    giveUp_(path_.empty() ? folder_ : path_, written < 0 ? errno : ENOSPC);
    return false;
}

void UploadRecord::giveUp_(const std::string& what, int error) {
    warn_("cannot keep the record of the object in progress in " + what + " (" +
          std::strerror(error) + "); the upload goes on without it");
    unmapFile_();
    if (fd_ >= 0) {
        ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    fd_ = -1;
    holdsObject_ = false;
}

void UploadRecord::warn_(const std::string& text) {
    if (!warning_.empty()) return;
    warning_ = text;
    printMessage(("warning: " + text).c_str());
}

void UploadRecord::writing(const std::string& name, const std::string& localPath) {
    write_(name, localPath);
}

void UploadRecord::cleared(const std::string& name, bool whole) {
    if (holdsObject_) write_("", "");
    if (!whole) return;
    for (size_t i = 0; i < taken_.size();) {
        if (taken_[i].name != name) {
            ++i;
            continue;
        }
        ::unlink(taken_[i].path.c_str());
        ::close(taken_[i].fd);
        taken_.erase(taken_.begin() + long(i));
    }
}

bool UploadRecord::leftIncomplete(const std::string& name) const {
    for (const Taken& taken : taken_)
        if (taken.name == name) return true;
    return false;
}

void UploadRecord::close() {
    for (const Taken& taken : taken_) ::close(taken.fd);
    taken_.clear();
    if (fd_ < 0) return;
    if (!holdsObject_) ::unlink(path_.c_str());
    unmapFile_();
    ::close(fd_);
    fd_ = -1;
}
