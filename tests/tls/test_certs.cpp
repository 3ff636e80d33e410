/*
 * Makes throwaway certificates with OpenSSL and writes them as PEM files for the TLS tests.
 * make_cert creates a key and a certificate signed by the given issuer, or by itself when there is
 * none. make_test_pki uses it to build a small hierarchy, issuers before what they sign, because
 * each signature needs the issuer's key in memory. The files then serve as server identities or as
 * entries for the trust stores.
 */
#include "tests/tls/test_certs.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace tls_test {
namespace {

// The handles are kept as shared_ptr<void>; these casts must match the types make_cert stores.
EVP_PKEY* key_of(const issued& c) { return static_cast<EVP_PKEY*>(c.key.get()); }
X509* cert_of(const issued& c) { return static_cast<X509*>(c.cert.get()); }

// The context names issuer and subject because some values are computed from them: "hash" is taken
// from the subject's public key, which must therefore be set already.
void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("extension");
  // X509_add_ext stores a copy, so the extension made here is still ours to free.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Mode "w" replaces the file and "a" adds another certificate to a chain. Keys are written without
// encryption, so no passphrase is needed to load them.
void write_pem(const std::string& path, const char* mode, const issued& c, bool key) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* f = std::fopen(path.c_str(), mode);
  if (!f) throw std::runtime_error("open " + path);
  if (key) PEM_write_PrivateKey(f, key_of(c), nullptr, nullptr, 0, nullptr, nullptr);
  else PEM_write_X509(f, cert_of(c));
  std::fclose(f);
}

}  // namespace

issued make_cert(const cert_options& o, const issued* issuer) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) throw std::runtime_error("key");
  X509* cert = X509_new();
  // Ownership passes to `out` at once, so a throw further down frees both objects.
  issued out{std::shared_ptr<void>(key, [](void* k) { EVP_PKEY_free(static_cast<EVP_PKEY*>(k)); }),
             std::shared_ptr<void>(cert, [](void* c) { X509_free(static_cast<X509*>(c)); })};
  static long serial = 1000;
  // The field counts from 0, so 2 means X.509 version 3, which extensions require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), ++serial);
  // Days relative to now: -1 gives -86400 seconds, so the certificate became valid yesterday.
  X509_gmtime_adj(X509_getm_notBefore(cert), o.valid_from_days * 86400L);
  X509_gmtime_adj(X509_getm_notAfter(cert), o.valid_to_days * 86400L);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(o.name.c_str()), -1,
                             -1, 0);
  // Without an issuer the certificate is its own. Its subject name has to be set before this
  // point, since the issuer name is copied from it.
  X509* issuer_cert = issuer ? cert_of(*issuer) : cert;
  X509_set_issuer_name(cert, X509_get_subject_name(issuer_cert));
  add_extension(cert, issuer_cert, NID_basic_constraints, o.ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
  add_extension(cert, issuer_cert, NID_subject_key_identifier, "hash");
  // Only a CA may sign certificates. The others carry the address and host name that clients
  // compare with the URL.
  if (o.ca) add_extension(cert, issuer_cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  else add_extension(cert, issuer_cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  if (!o.extended_usage.empty()) add_extension(cert, issuer_cert, NID_ext_key_usage, o.extended_usage.c_str());
  // Signing comes last because the signature covers all the fields and extensions set above.
  if (!X509_sign(cert, issuer ? key_of(*issuer) : key, EVP_sha256())) throw std::runtime_error("sign");
  return out;
}

void write_cert(const issued& c, const std::string& path) { write_pem(path, "w", c, false); }
void append_cert(const issued& c, const std::string& path) { write_pem(path, "a", c, false); }
void write_key(const issued& c, const std::string& path) { write_pem(path, "w", c, true); }

void make_test_pki(const std::string& folder) {
  const issued root = make_cert({"Test Root", true, -10, 3650, ""}, nullptr);
  const issued intermediate = make_cert({"Test Intermediate", true, -10, 3650, ""}, &root);
  const issued leaf = make_cert({"127.0.0.1", false, -1, 30, "serverAuth"}, &intermediate);
  const issued self = make_cert({"127.0.0.1", false, -1, 30, "serverAuth"}, nullptr);
  // Valid from 30 days ago until yesterday, under a good root, so only the date can make it fail.
  const issued expired = make_cert({"127.0.0.1", false, -30, -1, "serverAuth"}, &root);
  const issued direct = make_cert({"127.0.0.1", false, -1, 30, "serverAuth"}, &root);
  const issued expired_root = make_cert({"Expired Root", true, -30, -1, ""}, nullptr);
  const issued leaf_of_expired_root = make_cert({"127.0.0.1", false, -1, 30, "serverAuth"}, &expired_root);
  // Has the same issuer as `leaf` but allows client authentication only, so a server presenting it
  // must be refused.
  const issued client_only = make_cert({"127.0.0.1", false, -1, 30, "clientAuth"}, &intermediate);
  write_cert(root, folder + "/root.pem");
  write_cert(intermediate, folder + "/intermediate.pem");
  // Server certificates get a key file beside them. The CAs are written without keys, as they only
  // sign in memory.
  for (auto [c, stem] : {std::pair{&leaf, "leaf"}, {&self, "self"}, {&expired, "expired"}, {&direct, "direct"},
                         {&leaf_of_expired_root, "leaf_of_expired_root"}, {&client_only, "client_only"}}) {
    write_cert(*c, folder + "/" + stem + ".pem");
    write_key(*c, folder + "/" + stem + ".key");
  }
  write_cert(expired_root, folder + "/expired_root.pem");
}

}  // namespace tls_test
