// Certificates made at start: a certificate authority of this run and a server certificate it
// signs for the loopback names. Nothing is written but the authority's certificate (public).
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace zev::verify {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

struct KeyAndCertificate {
    KeyPtr key;
    CertPtr certificate;
};

// A self-signed authority (P-256, valid for a week) named `common_name`; empty on failure.
KeyAndCertificate make_authority(const std::string& common_name);

// A server certificate signed by `authority` for `names` (IP addresses or DNS names); empty on
// failure.
KeyAndCertificate make_server_certificate(const KeyAndCertificate& authority, const std::vector<std::string>& names);

// The certificate as PEM text.
std::string certificate_pem(X509* certificate);

}  // namespace zev::verify
