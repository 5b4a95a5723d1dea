#include "Platform/ca_bundle.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zev::platform {

namespace {

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

bool holds_ca_certificates(const std::string& path) {
    // Not blocking: opening a named pipe would otherwise wait for a writer.
    const FdCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    BIO* bio = BIO_new_fd(file.fd, BIO_NOCLOSE);
    if (bio == nullptr) return false;
    // The reader the TLS library's own loading of a CA file uses: it fails on a damaged block.
    STACK_OF(X509_INFO)* entries = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    bool certificate = false;
    for (int i = 0; entries != nullptr && i < sk_X509_INFO_num(entries); ++i) {
        certificate = certificate || sk_X509_INFO_value(entries, i)->x509 != nullptr;
    }
    sk_X509_INFO_pop_free(entries, X509_INFO_free);
    ERR_clear_error();  // no failure left behind for another caller of the library on this thread
    return certificate;
}

}  // namespace zev::platform
