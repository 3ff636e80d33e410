#pragma once
// The Windows certificate stores and chain engine.
//
// - "ROOT" (CertOpenSystemStoreW): the system's trusted certificates (the
//   OpenSSL default certificate file, or $SSL_CERT_FILE) plus every
//   certificate in the profile root's certs/ROOT/*.pem.
// - "CA": the profile root's certs/CA/*.pem.
// - CertGetCertificateChain builds a chain with OpenSSL from the certificate
//   up to a root of "ROOT", through the certificates of both stores and
//   certs/CA, and checks the requested usage (server authentication). The
//   chain is built whatever its faults; they are bits of TrustStatus.
//
// Certificates are read from disk at every CertOpenSystemStoreW, nothing is
// cached. Fault names: "CertOpenSystemStoreW" (subject the store name),
// "CertGetCertificateChain".

#include "platform/system/windows_structs.h"
#include "platform/system/windows_types.h"

using HCERTSTORE = void*;
using HCERTCHAINENGINE = void*;
using HCRYPTPROV_LEGACY = std::uintptr_t;
using LPSTR = char*;

constexpr DWORD X509_ASN_ENCODING = 0x1;
constexpr DWORD PKCS_7_ASN_ENCODING = 0x10000;
constexpr DWORD CERT_FIND_ANY = 0;
constexpr DWORD USAGE_MATCH_TYPE_AND = 0;
constexpr DWORD USAGE_MATCH_TYPE_OR = 1;
inline constexpr char szOID_PKIX_KP_SERVER_AUTH[] = "1.3.6.1.5.5.7.3.1";

constexpr DWORD CERT_TRUST_NO_ERROR = 0x0;
constexpr DWORD CERT_TRUST_IS_NOT_TIME_VALID = 0x1;
constexpr DWORD CERT_TRUST_IS_REVOKED = 0x4;
constexpr DWORD CERT_TRUST_IS_NOT_SIGNATURE_VALID = 0x8;
constexpr DWORD CERT_TRUST_IS_NOT_VALID_FOR_USAGE = 0x10;
constexpr DWORD CERT_TRUST_IS_UNTRUSTED_ROOT = 0x20;
constexpr DWORD CERT_TRUST_INVALID_BASIC_CONSTRAINTS = 0x400;
constexpr DWORD CERT_TRUST_IS_PARTIAL_CHAIN = 0x10000;

// The fields of a certificate that the stand-in fills.
struct CERT_INFO {
  DWORD dwVersion;
  FILETIME NotBefore;
  FILETIME NotAfter;
};
using PCERT_INFO = CERT_INFO*;

struct CERT_CONTEXT {
  DWORD dwCertEncodingType;
  BYTE* pbCertEncoded;
  DWORD cbCertEncoded;
  PCERT_INFO pCertInfo;
  HCERTSTORE hCertStore;
};
using PCCERT_CONTEXT = const CERT_CONTEXT*;

struct CTL_USAGE {
  DWORD cUsageIdentifier;
  LPSTR* rgpszUsageIdentifier;
};
using CERT_ENHKEY_USAGE = CTL_USAGE;
struct CERT_USAGE_MATCH {
  DWORD dwType;
  CERT_ENHKEY_USAGE Usage;
};
struct CERT_CHAIN_PARA {
  DWORD cbSize;
  CERT_USAGE_MATCH RequestedUsage;
  // the optional fields of later versions follow on Windows; callers give the
  // size without them
};
using PCERT_CHAIN_PARA = CERT_CHAIN_PARA*;

struct CERT_TRUST_STATUS {
  DWORD dwErrorStatus;
  DWORD dwInfoStatus;
};
struct CERT_CHAIN_CONTEXT {
  DWORD cbSize;
  CERT_TRUST_STATUS TrustStatus;
  DWORD cChain;  // 1: one simple chain
  DWORD cElements;  // certificates in it, the end certificate included
};
using PCCERT_CHAIN_CONTEXT = const CERT_CHAIN_CONTEXT*;

// Null for a store name other than "ROOT" and "CA" (compared without case).
HCERTSTORE CertOpenSystemStoreW(HCRYPTPROV_LEGACY provider, LPCWSTR name);
BOOL CertCloseStore(HCERTSTORE store, DWORD flags);
// With CERT_FIND_ANY the certificate after `previous` (the first for null),
// null after the last. The previous context is released.
PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE store, DWORD encoding, DWORD flags, DWORD find_type,
                                          const void* find_parameter, PCCERT_CONTEXT previous);
// -1 before NotBefore, 1 after NotAfter, 0 inside; `time` null: now.
LONG CertVerifyTimeValidity(const FILETIME* time, PCERT_INFO info);
// Null when the bytes are no DER certificate.
PCCERT_CONTEXT CertCreateCertificateContext(DWORD encoding, const BYTE* encoded, DWORD size);
BOOL CertFreeCertificateContext(PCCERT_CONTEXT context);
// Only the default engine (null) and no additional store; `time` null: now.
BOOL CertGetCertificateChain(HCERTCHAINENGINE engine, PCCERT_CONTEXT context, const FILETIME* time,
                             HCERTSTORE additional_store, PCERT_CHAIN_PARA parameters, DWORD flags, void* reserved,
                             PCCERT_CHAIN_CONTEXT* chain);
void CertFreeCertificateChain(PCCERT_CHAIN_CONTEXT chain);
