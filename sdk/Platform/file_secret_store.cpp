/*
 * Stores each secret as a file in one private folder, named by the hex SHA-256 of service, a NUL
 * and account. Every operation holds mutex_ and opens the folder through openDirectory, which
 * refuses a link or a folder owned by another user and tightens loose permissions to 0700. It then
 * works relative to that descriptor with openat, renameat and unlinkat, so the checked folder is
 * the one used. write goes through a uniquely named temporary file that is synced and renamed over
 * the target, followed by a sync of the folder.
 */
#include "Platform/file_secret_store.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "Platform/file_util.h"
#include "Platform/system_info.h"

namespace zev::platform {

FileSecretStore::FileSecretStore(std::string directory) : directory_(std::move(directory)) {}

std::string FileSecretStore::fileName(const std::string& service, const std::string& account) {
    // A NUL separates the two, so ("ab", "c") and ("a", "bc") get different names.
    std::string key = service;
    key.push_back('\0');
    key += account;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(key.data(), key.size(), digest, &length, EVP_sha256(), nullptr);
    std::string name;
    char hex[3];
    // SHA-256 gives 32 bytes, so names are 64 lowercase hex characters.
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        name += hex;
    }
    return name;
}

int FileSecretStore::openDirectory(bool create) {
    if (create && !make_private_directories(directory_)) return -1;
    int fd = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {  // keep others out of our folder
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<std::string> FileSecretStore::read(const std::string& service, const std::string& account) {
    std::lock_guard<std::mutex> lock(mutex_);
    int dir = openDirectory(false);
    if (dir < 0) return std::nullopt;
    auto secret = read_private_file(dir, fileName(service, account));
    ::close(dir);
    return secret;
}

bool FileSecretStore::write(const std::string& service, const std::string& account, const std::string& secret) {
    std::lock_guard<std::mutex> lock(mutex_);
    int dir = openDirectory(true);
    if (dir < 0) return false;
    const std::string name = fileName(service, account);
    // The leading dot and a fresh UUID keep temporaries apart from secret files and from each
    // other; O_EXCL below refuses a name that already exists.
    const std::string temp = "." + name + "." + make_uuid_text() + ".tmp";
    bool ok = false;
    int fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ok = write_all(fd, secret.data(), secret.size()) && ::fsync(fd) == 0;
        ok = (::close(fd) == 0) && ok;
        // rename replaces the old file in one step: a reader sees the old or the new secret.
        ok = ok && ::renameat(dir, temp.c_str(), dir, name.c_str()) == 0;
        // On any failure the temporary is removed and the old secret stays as it was.
        if (!ok) ::unlinkat(dir, temp.c_str(), 0);
        if (ok) ::fsync(dir);
    }
    ::close(dir);
    return ok;
}

bool FileSecretStore::remove(const std::string& service, const std::string& account) {
    std::lock_guard<std::mutex> lock(mutex_);
    int dir = openDirectory(false);
    // A folder that does not exist holds no secret, so removal counts as done; one that exists but
    // fails the checks does not.
    if (dir < 0) return !path_exists(directory_);
    const bool ok = ::unlinkat(dir, fileName(service, account).c_str(), 0) == 0 || errno == ENOENT;
    ::close(dir);
    return ok;
}

}  // namespace zev::platform
