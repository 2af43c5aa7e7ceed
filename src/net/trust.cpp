#include "net/trust.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace net {

namespace {

// Paths are bytes: the variables are taken as they are; an empty one counts as unset.
std::string env_path(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

struct Places {
    std::string file;
    std::string dir;
    bool operator==(const Places&) const = default;
};

// OpenSSL's own default paths give way to the variables when these are set; here they are read
// directly so that the variables add to the system's authorities instead of taking their place.
// A place that is missing or unreadable adds nothing.
X509_STORE* build_store(const Places& extra)
{
    X509_STORE* store = X509_STORE_new();
    if (!store) return nullptr;
    (void)X509_STORE_load_file(store, X509_get_default_cert_file());
    (void)X509_STORE_load_path(store, X509_get_default_cert_dir());
    if (!extra.file.empty()) (void)X509_STORE_load_file(store, extra.file.c_str());
    if (!extra.dir.empty()) (void)X509_STORE_load_path(store, extra.dir.c_str());
    ERR_clear_error(); // the failed loads above must not show up as a later call's error
    return store;
}

struct Cache {
    std::mutex mutex;
    Places places;
    X509_STORE* store = nullptr; // one reference held here; contexts hold their own
};

Cache& cache()
{
    static Cache* instance = new Cache; // never freed: contexts may outlive static destruction
    return *instance;
}

} // namespace

bool use_trust_store(ssl_ctx_st* context)
{
    if (!context) return false;
    const Places wanted{env_path("SSL_CERT_FILE"), env_path("SSL_CERT_DIR")};
    Cache& c = cache();
    {
        std::lock_guard lock(c.mutex);
        if (c.store && c.places == wanted) {
            SSL_CTX_set1_cert_store(context, c.store);
            return true;
        }
    }
    // Read outside the lock: other connections keep the store they have meanwhile.
    X509_STORE* fresh = build_store(wanted);
    if (!fresh) return false;
    std::lock_guard lock(c.mutex);
    if (c.store) X509_STORE_free(c.store);
    c.store = fresh;
    c.places = wanted;
    SSL_CTX_set1_cert_store(context, c.store);
    return true;
}

} // namespace net
