#pragma once
// The certificate authorities the program trusts, for every TLS connection it makes (the HTTP
// client's and the push channel's): the system's, plus the PEM file SSL_CERT_FILE names and the
// hashed folders SSL_CERT_DIR names (":"-separated, c_rehash names) when they are set. A studio
// that signs its servers with its own authority sets those once and both ways to its servers
// work, or neither does.

struct ssl_ctx_st; // OpenSSL's SSL_CTX

namespace net {

// Puts the trust store into a TLS client context, in place of the one it had. The store is built
// once and again only when SSL_CERT_FILE or SSL_CERT_DIR changed since. False when no store could
// be made; the context is left as it was.
bool use_trust_store(ssl_ctx_st* context);

} // namespace net
