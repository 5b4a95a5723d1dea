/*
 * Builds a P-256 certificate authority and the server certificates it signs, in memory, with
 * OpenSSL. new_certificate fills the fields both kinds share. make_authority makes the certificate
 * self-issued and self-signed as a CA that may sign only end certificates. make_server_certificate
 * names the authority as issuer, lists every name as a subject alternative name and signs with the
 * authority's key. Any failing step gives an empty KeyAndCertificate. certificate_pem turns a
 * certificate into PEM text.
 */
#include "certificates.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace zev::verify {

namespace {

// Seven days: 7 * 24 * 3600 = 604800 seconds.
constexpr long kValidSeconds = 7L * 24 * 3600;

bool add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    // Issuer and subject are set in the context so that "hash" and "keyid:always" can be worked
    // out from their keys.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (ext == nullptr) return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

bool set_random_serial(X509* cert) {
    BIGNUM* bn = BN_new();
    // At most 63 bits, so the non-negative serial stays below 2^63 and fits in eight DER bytes.
    bool ok = bn != nullptr && BN_rand(bn, 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1;
    ok = ok && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr;
    BN_free(bn);
    return ok;
}

// A certificate for `key` named `common_name`, valid from an hour ago for a week, not yet signed.
CertPtr new_certificate(EVP_PKEY* key, const std::string& common_name) {
    CertPtr cert(X509_new());
    // Version value 2 is X.509 v3, since versions count from zero; extensions need v3.
    if (!cert || X509_set_version(cert.get(), 2) != 1 || !set_random_serial(cert.get())) return nullptr;
    // Starting an hour back means a peer whose clock is up to an hour behind still sees the
    // certificate as valid.
    if (X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) == nullptr ||
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidSeconds) == nullptr ||
        X509_set_pubkey(cert.get(), key) != 1) {
        return nullptr;
    }
    X509_NAME* name = X509_get_subject_name(cert.get());
    if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0) != 1) {
        return nullptr;
    }
    return cert;
}

bool is_ip_address(const std::string& name) {
    // Sixteen bytes hold an IPv6 address, the larger of the two forms.
    unsigned char buffer[16];
    return inet_pton(AF_INET, name.c_str(), buffer) == 1 || inet_pton(AF_INET6, name.c_str(), buffer) == 1;
}

}  // namespace

KeyAndCertificate make_authority(const std::string& common_name) {
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key) return {};
    CertPtr cert = new_certificate(key.get(), common_name);
    // Issuer name equal to its own subject makes the certificate self-issued; it is then signed
    // with its own key.
    if (!cert || X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get())) != 1) return {};
    // pathlen:0 lets this authority sign end certificates but no further authorities.
    if (!add_extension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0") ||
        !add_extension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
        !add_extension(cert.get(), cert.get(), NID_subject_key_identifier, "hash") ||
        X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
        return {};
    }
    return {std::move(key), std::move(cert)};
}

KeyAndCertificate make_server_certificate(const KeyAndCertificate& authority, const std::vector<std::string>& names) {
    if (!authority.key || !authority.certificate || names.empty()) return {};
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key) return {};
    // The first name also becomes the subject common name.
    CertPtr cert = new_certificate(key.get(), names.front());
    if (!cert || X509_set_issuer_name(cert.get(), X509_get_subject_name(authority.certificate.get())) != 1) return {};
    std::string alt;
    for (const std::string& name : names) {
        if (!alt.empty()) alt += ",";
        alt += (is_ip_address(name) ? "IP:" : "DNS:") + name;
    }
    X509* issuer = authority.certificate.get();
    if (!add_extension(cert.get(), issuer, NID_basic_constraints, "critical,CA:FALSE") ||
        !add_extension(cert.get(), issuer, NID_key_usage, "critical,digitalSignature") ||
        !add_extension(cert.get(), issuer, NID_ext_key_usage, "serverAuth") ||
        !add_extension(cert.get(), issuer, NID_subject_alt_name, alt) ||
        !add_extension(cert.get(), issuer, NID_subject_key_identifier, "hash") ||
        !add_extension(cert.get(), issuer, NID_authority_key_identifier, "keyid:always") ||
        X509_sign(cert.get(), authority.key.get(), EVP_sha256()) == 0) {
        return {};
    }
    return {std::move(key), std::move(cert)};
}

std::string certificate_pem(X509* certificate) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (bio == nullptr) return {};
    std::string pem;
    if (PEM_write_bio_X509(bio, certificate) == 1) {
        char* data = nullptr;
        // The pointer refers into the BIO's own buffer, so the text is copied into pem before
        // BIO_free.
        const long size = BIO_get_mem_data(bio, &data);
        if (size > 0) pem.assign(data, static_cast<std::size_t>(size));
    }
    BIO_free(bio);
    return pem;
}

}  // namespace zev::verify
