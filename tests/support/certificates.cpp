/*
 * Makes P-256 certificates and keys in memory with OpenSSL and hands them out as PEM text, so
 * callers never hold an OpenSSL object. A certificate made without an issuer is a self-signed
 * authority; its Pem, passed back as the issuer, signs server certificates. hashed_name then gives
 * the file name under which OpenSSL looks that authority up in a folder.
 */
#include "support/certificates.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>

#include <fmt/format.h>

namespace test {

namespace {

// The bytes belong to the memory BIO, so they are copied into the string before the BIO is freed.
std::string to_pem(const std::function<int(BIO*)>& write)
{
    BIO* bio = BIO_new(BIO_s_mem());
    write(bio);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return out;
}

// The BIO reads the string in place, without a copy. The caller owns the result and frees it with
// X509_free; it is null when the text holds no certificate.
X509* read_certificate(const std::string& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return cert;
}

} // namespace

// `issuer` needs both its certificate and its key. Without one, `alt_name` is ignored.
Pem make_certificate(const std::string& common_name, const std::optional<std::string>& alt_name, const Pem* issuer,
                     long serial)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Offsets are seconds from now: valid since an hour ago and for one day ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
    // By default the certificate is its own issuer; these pointers then alias cert and key, which
    // matters when freeing below.
    X509* issuer_cert = cert;
    EVP_PKEY* issuer_key = key;
    if (issuer) {
        issuer_cert = read_certificate(issuer->certificate);
        BIO* bio = BIO_new_mem_buf(issuer->key.data(), static_cast<int>(issuer->key.size()));
        issuer_key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
    }
    // Comes after the subject is filled in, because a self-signed certificate copies its own
    // subject here.
    X509_set_issuer_name(cert, X509_get_subject_name(issuer_cert));
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer_cert, cert, nullptr, nullptr, 0);
    auto add = [&](int nid, const std::string& value) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
        // X509_add_ext stores a copy, so the extension is still ours to free; -1 appends it.
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    };
    if (!issuer) {
        add(NID_basic_constraints, "critical,CA:TRUE");
        add(NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add(NID_basic_constraints, "CA:FALSE");
        add(NID_ext_key_usage, "serverAuth");
        if (alt_name) add(NID_subject_alt_name, *alt_name);
    }
    // The signature covers all the fields and extensions above, so anything set after this line
    // would invalidate it.
    X509_sign(cert, issuer_key, EVP_sha256());
    Pem out{to_pem([&](BIO* b) { return PEM_write_bio_X509(b, cert); }),
            to_pem([&](BIO* b) { return PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr); })};
    // Only an issuer read from PEM has objects of its own; freeing the aliases too would free cert
    // and key twice.
    if (issuer) {
        X509_free(issuer_cert);
        EVP_PKEY_free(issuer_key);
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    return out;
}

std::string hashed_name(const Pem& authority)
{
    X509* cert = read_certificate(authority.certificate);
    const unsigned long hash = X509_subject_name_hash(cert);
    X509_free(cert);
    // Eight hex digits with leading zeros: a hash of 0x1a2b3c gives "001a2b3c.0". The hash covers
    // the subject name alone, so two authorities with the same common name get the same file name.
    return fmt::format("{:08x}.0", hash);
}

} // namespace test
