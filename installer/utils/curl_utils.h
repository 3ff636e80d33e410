#pragma once
// The TLS set-up that both HTTPS requests share: the context trusts the
// Windows trusted roots, and a certificate whose issuer is not among them is
// accepted when Windows builds a trusted chain for server authentication.

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

namespace installer::utils {

// libcurl's TLS-context function (CURLOPT_SSL_CTX_FUNCTION): adds every
// currently valid certificate of the ROOT store to the context's store and
// installs verify_certificate_callback there. CURLE_OUT_OF_MEMORY when the
// context has no store and none can be made, else CURLE_OK.
CURLcode ssl_ctx_callback(CURL* curl, void* ssl_ctx, void* user);

// OpenSSL's verification callback: OpenSSL's verdict, except that "unable to
// get local issuer certificate" is overruled by the Windows chain check.
int verify_certificate_callback(int preverify_ok, X509_STORE_CTX* store);

}  // namespace installer::utils
