#include "installer/utils/curl_utils.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <iterator>

#include "platform/system/certs.h"

namespace installer::utils {

void set_request_options(CURL* curl) {
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, ssl_ctx_callback);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 5L);
}

CURLcode ssl_ctx_callback(CURL*, void* ssl_ctx, void*) {
  auto* context = static_cast<SSL_CTX*>(ssl_ctx);
  X509_STORE* store = SSL_CTX_get_cert_store(context);
  if (!store) {
    store = X509_STORE_new();
    if (!store) return CURLE_OUT_OF_MEMORY;
    SSL_CTX_set_cert_store(context, store);
  }
  if (HCERTSTORE roots = CertOpenSystemStoreW(0, L"ROOT")) {
    PCCERT_CONTEXT certificate = nullptr;
    while ((certificate = CertFindCertificateInStore(roots, X509_ASN_ENCODING, 0, CERT_FIND_ANY, nullptr,
                                                     certificate))) {
      if (CertVerifyTimeValidity(nullptr, certificate->pCertInfo) != 0) continue;  // expired or not yet valid
      const unsigned char* bytes = certificate->pbCertEncoded;  // the decoder advances its own copy
      if (X509* decoded = d2i_X509(nullptr, &bytes, static_cast<long>(certificate->cbCertEncoded))) {
        X509_STORE_add_cert(store, decoded);
        X509_free(decoded);
      }
    }
    CertCloseStore(roots, 0);
  }
  X509_STORE_set_verify_cb(store, verify_certificate_callback);
  return CURLE_OK;
}

int verify_certificate_callback(int preverify_ok, X509_STORE_CTX* store) {
  if (preverify_ok == 1) return 1;
  // The issuer of the certificate at hand is not in the store. A server that
  // sends its certificate alone reports that as "unable to verify the first
  // certificate" once the missing issuer was overruled; that is the same case.
  const int error = X509_STORE_CTX_get_error(store);
  const bool issuer_missing = error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY ||
                              (error == X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE && X509_STORE_CTX_get_error_depth(store) == 0);
  if (!issuer_missing) return 0;
  X509* certificate = X509_STORE_CTX_get_current_cert(store);
  if (!certificate) return 0;
  unsigned char* encoded = nullptr;
  const int length = i2d_X509(certificate, &encoded);
  if (length <= 0) return 0;
  PCCERT_CONTEXT context = CertCreateCertificateContext(X509_ASN_ENCODING, encoded, static_cast<DWORD>(length));
  OPENSSL_free(encoded);
  if (!context) return 0;
  char server_auth[sizeof szOID_PKIX_KP_SERVER_AUTH];
  std::copy(std::begin(szOID_PKIX_KP_SERVER_AUTH), std::end(szOID_PKIX_KP_SERVER_AUTH), server_auth);
  LPSTR usages[] = {server_auth};
  CERT_CHAIN_PARA parameters{};
  parameters.cbSize = sizeof parameters;
  parameters.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  parameters.RequestedUsage.Usage.cUsageIdentifier = 1;
  parameters.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  const bool built = CertGetCertificateChain(nullptr, context, nullptr, nullptr, &parameters, 0, nullptr, &chain);
  const bool trusted = built && chain && chain->TrustStatus.dwErrorStatus == CERT_TRUST_NO_ERROR;
  if (chain) CertFreeCertificateChain(chain);
  CertFreeCertificateContext(context);
  if (!trusted) return 0;
  // Accepted: the verdict recorded for the handshake must say so too, or
  // libcurl still fails the transfer on it.
  X509_STORE_CTX_set_error(store, X509_V_OK);
  return 1;
}

}  // namespace installer::utils
