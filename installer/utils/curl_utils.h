#pragma once
// What both HTTPS requests share: the TLS set-up, in which the context trusts
// the Windows trusted roots and a certificate whose issuer is not among them is
// accepted when Windows builds a trusted chain for server authentication, and
// the limits that keep a service that stops answering from holding the run.

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

namespace installer::utils {

// Installs ssl_ctx_callback, turns signals off and gives the transfer up when
// no connection comes within 5 s, or when less than a byte a second moves for 5 s.
void set_request_options(CURL* curl);

// libcurl's TLS-context function (CURLOPT_SSL_CTX_FUNCTION): adds every
// currently valid certificate of the ROOT store to the context's store and
// installs verify_certificate_callback there. CURLE_OUT_OF_MEMORY when the
// context has no store and none can be made, else CURLE_OK.
CURLcode ssl_ctx_callback(CURL* curl, void* ssl_ctx, void* user);

// OpenSSL's verification callback: OpenSSL's verdict, except that "unable to
// get local issuer certificate" is overruled by the Windows chain check.
int verify_certificate_callback(int preverify_ok, X509_STORE_CTX* store);

}  // namespace installer::utils
