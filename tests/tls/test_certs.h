#pragma once
// Certificates made at test time: a key pair and a certificate signed by an
// issuer (or by itself), with chosen validity and usage, written as PEM.

#include <memory>
#include <string>

namespace tls_test {

struct issued {
  std::shared_ptr<void> key;   // EVP_PKEY
  std::shared_ptr<void> cert;  // X509
};

struct cert_options {
  std::string name;
  bool ca = false;
  long valid_from_days = -1;  // relative to now
  long valid_to_days = 30;
  std::string extended_usage;  // e.g. "serverAuth", "clientAuth"; empty: none
};

// Signed by `issuer`, or self-signed when issuer is null. A leaf names
// 127.0.0.1 and localhost.
issued make_cert(const cert_options& options, const issued* issuer);

void write_cert(const issued& c, const std::string& path);   // PEM certificate (appended when `append`)
void append_cert(const issued& c, const std::string& path);
void write_key(const issued& c, const std::string& path);    // PEM private key

// A root, an intermediate and a leaf for 127.0.0.1 below `folder`, files:
// root.pem, intermediate.pem, leaf.pem, leaf.key, self.pem, self.key,
// expired.pem, expired.key (leaf expired, signed by the root), expired_root.pem,
// leaf_of_expired_root.pem, leaf_of_expired_root.key, client_only.pem, client_only.key
// (leaf below the intermediate usable only for client authentication).
void make_test_pki(const std::string& folder);

}  // namespace tls_test
