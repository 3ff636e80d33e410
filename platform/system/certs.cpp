#include "platform/system/certs.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/fault_injection.h"
#include "platform/system/own_file_read.h"
#include "platform/system/profile.h"
#include "platform/system/text.h"

namespace {

struct certificate;
// A context handed out, with the certificate that owns it (the context first,
// so that a context pointer is a pointer to this).
struct context_holder {
  CERT_CONTEXT context;
  // Leads from a bare context back to the whole object, whose destruction also frees the bytes the
  // context points into.
  certificate* owner;
};

// The context in `holder` points into `der` and `info` of the same object, so a certificate must
// not be copied or moved once make_certificate has filled it.
struct certificate {
  std::vector<BYTE> der;
  CERT_INFO info{};
  context_holder holder{};
};

// What an HCERTSTORE points to. The certificates are held by pointer so that contexts already
// handed out keep their address when the vector grows or moves.
struct store {
  std::vector<std::unique_ptr<certificate>> certificates;
};

// Keeps OpenSSL's error queue as the caller left it: these calls run inside a
// TLS handshake, whose failure libcurl explains from that queue.
struct error_queue_guard {
  error_queue_guard() { ERR_set_mark(); }
  ~error_queue_guard() { ERR_pop_to_mark(); }
};

struct x509_free {
  void operator()(X509* x) const { X509_free(x); }
};
using x509_ptr = std::unique_ptr<X509, x509_free>;

// FILETIME counts 100 ns ticks since 1601-01-01.
constexpr std::uint64_t unix_epoch_seconds = 11644473600ull;
// Example: Unix second 1 becomes (1 + 11644473600) * 10000000 = 116444736010000000 ticks.
constexpr std::uint64_t ticks_per_second = 10000000ull;

// A negative time wraps in the cast and comes back into range with the addition, so dates from
// 1601 to 1970 convert as well.
std::uint64_t ticks_of_unix(std::time_t seconds) {
  return (static_cast<std::uint64_t>(seconds) + unix_epoch_seconds) * ticks_per_second;
}

// The division drops fractions of a second: 116444736015000000 ticks give Unix second 1.
std::time_t unix_of_ticks(std::uint64_t ticks) {
  return static_cast<std::time_t>(ticks / ticks_per_second - unix_epoch_seconds);
}

// A missing or unreadable time gives a zero FILETIME, that is 1601: as NotAfter it makes the
// certificate count as expired, as NotBefore it holds nothing back.
FILETIME to_filetime(const ASN1_TIME* time) {
  std::tm tm{};
  FILETIME out{};
  if (!time || ASN1_TIME_to_tm(time, &tm) != 1) return out;
  // The fields are in UTC, hence timegm; mktime would shift the result by the local time zone.
  const std::uint64_t ticks = ticks_of_unix(timegm(&tm));
  out.dwLowDateTime = static_cast<DWORD>(ticks);
  out.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return out;
}

std::uint64_t ticks_of(const FILETIME& t) {
  return static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}

// Null when the certificate cannot be encoded. `owner` is the store the context will belong to, or
// null for a context the caller must free.
std::unique_ptr<certificate> make_certificate(X509* x509, HCERTSTORE owner) {
  // With a null pointer i2d_X509 allocates the buffer itself, so it has to be released with
  // OPENSSL_free.
  unsigned char* der = nullptr;
  const int length = i2d_X509(x509, &der);
  if (length <= 0) return nullptr;
  auto c = std::make_unique<certificate>();
  c->der.assign(der, der + length);
  OPENSSL_free(der);
  c->info.dwVersion = static_cast<DWORD>(X509_get_version(x509));
  c->info.NotBefore = to_filetime(X509_get0_notBefore(x509));
  c->info.NotAfter = to_filetime(X509_get0_notAfter(x509));
  // `der` must have its final contents by now, because the context keeps a raw pointer to its
  // data.
  c->holder.context = {X509_ASN_ENCODING, c->der.data(), static_cast<DWORD>(c->der.size()), &c->info, owner};
  c->holder.owner = c.get();
  return c;
}

// The system's bundle of trusted certificates: a few hundred of them.
constexpr std::size_t system_bundle_limit = std::size_t{16} << 20;

// Every certificate of a PEM file (none when it is not a regular file within `limit`).
std::vector<x509_ptr> read_pem(const std::string& path, std::size_t limit) {
  std::vector<x509_ptr> out;
  std::string text;
  if (platform::read_own_file(path, limit, text) != platform::own_file_read::ok || text.empty()) return out;
  BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  if (!bio) return out;
  while (X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) out.emplace_back(x);
  BIO_free(bio);
  return out;
}

std::vector<x509_ptr> read_folder(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    if (it->path().extension() == ".pem") files.push_back(it->path().string());
  std::sort(files.begin(), files.end());
  std::vector<x509_ptr> out;
  for (const auto& f : files)
    for (auto& x : read_pem(f, platform::certificate_file_limit)) out.push_back(std::move(x));
  return out;
}

// An environment variable that is set but empty counts as unset.
std::string system_certificate_file() {
  const char* env = std::getenv(X509_get_default_cert_file_env());
  return env && *env ? env : X509_get_default_cert_file();
}

// The certificates of a store by name; false for an unknown name.
bool store_certificates(std::wstring name, std::vector<x509_ptr>& out) {
  std::transform(name.begin(), name.end(), name.begin(), [](wchar_t c) { return c >= L'a' && c <= L'z' ? c - 32 : c; });
  if (name == L"ROOT") {
    out = read_pem(system_certificate_file(), system_bundle_limit);
    for (auto& x : read_folder(platform::profile_path("certs/ROOT"))) out.push_back(std::move(x));
    return true;
  }
  if (name == L"CA") {
    out = read_folder(platform::profile_path("certs/CA"));
    return true;
  }
  return false;
}

// Reduces an OpenSSL verification code to one trust bit. Several codes can share a bit, so the
// exact cause is lost here.
DWORD trust_error(int error) {
  switch (error) {
    case X509_V_OK: return CERT_TRUST_NO_ERROR;
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD: return CERT_TRUST_IS_NOT_TIME_VALID;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY: return CERT_TRUST_IS_NOT_SIGNATURE_VALID;
    case X509_V_ERR_INVALID_PURPOSE: return CERT_TRUST_IS_NOT_VALID_FOR_USAGE;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED: return CERT_TRUST_IS_UNTRUSTED_ROOT;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY: return CERT_TRUST_IS_PARTIAL_CHAIN;
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_PATH_LENGTH_EXCEEDED: return CERT_TRUST_INVALID_BASIC_CONSTRAINTS;
    case X509_V_ERR_CERT_REVOKED: return CERT_TRUST_IS_REVOKED;
    // A code not listed still has to yield an error bit; otherwise the failure would look like a
    // good chain.
    default: return CERT_TRUST_IS_PARTIAL_CHAIN;
  }
}

}  // namespace

HCERTSTORE CertOpenSystemStoreW(HCRYPTPROV_LEGACY, LPCWSTR name) {
  error_queue_guard guard;
  if (!name || platform::fault::hit("CertOpenSystemStoreW", std::wstring_view(name))) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::vector<x509_ptr> certificates;
  if (!store_certificates(name, certificates)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  auto* s = new store;
  // Passing `s` ties each context to the store. A certificate that cannot be encoded is left out.
  for (auto& x : certificates)
    if (auto c = make_certificate(x.get(), s)) s->certificates.push_back(std::move(c));
  return s;
}

// Destroys the store's certificates too, so contexts obtained from it must not be used afterwards.
// A null handle does nothing.
BOOL CertCloseStore(HCERTSTORE handle, DWORD) {
  delete static_cast<store*>(handle);
  return TRUE;
}

PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE handle, DWORD, DWORD, DWORD find_type, const void*,
                                          PCCERT_CONTEXT previous) {
  auto* s = static_cast<store*>(handle);
  if (!s || find_type != CERT_FIND_ANY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The position is found again from the address of `previous` on every call. With three
  // certificates and the last as `previous`, `next` becomes 3 and the search ends; a context from
  // elsewhere gives 4, hence the >= below.
  std::size_t next = 0;
  if (previous) {
    while (next < s->certificates.size() && &s->certificates[next]->holder.context != previous) ++next;
    ++next;
  }
  if (next >= s->certificates.size()) {
    SetLastError(0x80092004u);  // CRYPT_E_NOT_FOUND
    return nullptr;
  }
  return &s->certificates[next]->holder.context;
}

// Both limits belong to the valid period: a time equal to NotBefore or NotAfter gives 0.
LONG CertVerifyTimeValidity(const FILETIME* time, PCERT_INFO info) {
  const std::uint64_t now = time ? ticks_of(*time) : ticks_of_unix(std::time(nullptr));
  if (now < ticks_of(info->NotBefore)) return -1;
  if (now > ticks_of(info->NotAfter)) return 1;
  return 0;
}

PCCERT_CONTEXT CertCreateCertificateContext(DWORD, const BYTE* encoded, DWORD size) {
  error_queue_guard guard;
  // d2i_X509 moves the pointer it is given, so it gets a copy.
  const unsigned char* p = encoded;
  x509_ptr x(d2i_X509(nullptr, &p, static_cast<long>(size)));
  if (!x) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Ownership passes to the caller. The null store is what later lets CertFreeCertificateContext
  // delete the object, and the DER bytes are its own copy, so `encoded` may go away.
  return &make_certificate(x.get(), nullptr).release()->holder.context;
}

BOOL CertFreeCertificateContext(PCCERT_CONTEXT context) {
  if (!context) return TRUE;
  // A context of a store lives with the store.
  if (context->hCertStore) return TRUE;
  // Deletes the enclosing certificate, which holds the context itself; the pointer is dead
  // afterwards.
  delete reinterpret_cast<const context_holder*>(context)->owner;
  return TRUE;
}

// TRUE means only that a result was produced. A chain that fails verification also returns TRUE,
// so the caller must read TrustStatus.dwErrorStatus.
BOOL CertGetCertificateChain(HCERTCHAINENGINE engine, PCCERT_CONTEXT context, const FILETIME* time,
                             HCERTSTORE additional, PCERT_CHAIN_PARA parameters, DWORD, void*,
                             PCCERT_CHAIN_CONTEXT* chain) {
  error_queue_guard guard;
  // Cleared first so that every FALSE return leaves a null chain.
  if (chain) *chain = nullptr;
  if (engine || additional || !context || !chain || platform::fault::hit("CertGetCertificateChain")) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const unsigned char* p = context->pbCertEncoded;
  x509_ptr end(d2i_X509(nullptr, &p, static_cast<long>(context->cbCertEncoded)));
  if (!end) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // These vectors must outlive the verification, since `untrusted` only borrows the intermediates.
  std::vector<x509_ptr> roots, intermediates;
  store_certificates(L"ROOT", roots);
  store_certificates(L"CA", intermediates);

  X509_STORE* trusted = X509_STORE_new();
  STACK_OF(X509)* untrusted = sk_X509_new_null();
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  // Value-initialised, so the error status starts at 0 and stays there when verification succeeds.
  auto result = std::make_unique<CERT_CHAIN_CONTEXT>();
  result->cbSize = sizeof(CERT_CHAIN_CONTEXT);
  result->cChain = 1;
  // A failed allocation is carried along in `ok` and ends as a partial chain, not as FALSE.
  bool ok = trusted && untrusted && ctx;
  for (auto& x : roots) ok = ok && X509_STORE_add_cert(trusted, x.get()) >= 0;
  // Intermediates can link the certificate to a root but are not trusted themselves. The push
  // returns the new element count, 0 on failure.
  for (auto& x : intermediates) ok = ok && sk_X509_push(untrusted, x.get()) > 0;
  if (ok && X509_STORE_CTX_init(ctx, trusted, end.get(), untrusted) == 1) {
    bool server_auth = false;
    // One server-authentication entry is enough, whatever the match type. Without one, or with
    // null parameters, no purpose is set.
    for (DWORD i = 0; parameters && i < parameters->RequestedUsage.Usage.cUsageIdentifier; ++i)
      server_auth = server_auth ||
                    std::strcmp(parameters->RequestedUsage.Usage.rgpszUsageIdentifier[i], szOID_PKIX_KP_SERVER_AUTH) == 0;
    if (server_auth) X509_STORE_CTX_set_purpose(ctx, X509_PURPOSE_SSL_SERVER);
    // Without an explicit time OpenSSL checks against the current clock.
    if (time) X509_STORE_CTX_set_time(ctx, 0, unix_of_ticks(ticks_of(*time)));
    if (X509_verify_cert(ctx) != 1) {
      // A failed check that records no error still counts as a partial chain.
      const DWORD status = trust_error(X509_STORE_CTX_get_error(ctx));
      result->TrustStatus.dwErrorStatus = status != CERT_TRUST_NO_ERROR ? status : CERT_TRUST_IS_PARTIAL_CHAIN;
    }
    // The chain belongs to `ctx`, so it is counted before the context is freed. With no chain
    // built, the end certificate alone counts as 1.
    STACK_OF(X509)* built = X509_STORE_CTX_get0_chain(ctx);
    result->cElements = built ? static_cast<DWORD>(sk_X509_num(built)) : 1;
  } else {
    result->TrustStatus.dwErrorStatus = CERT_TRUST_IS_PARTIAL_CHAIN;
    result->cElements = 1;
  }
  // Freed first, because it refers to both the stack and the store.
  X509_STORE_CTX_free(ctx);
  sk_X509_free(untrusted);  // the certificates stay owned by `intermediates`
  X509_STORE_free(trusted);
  *chain = result.release();
  return TRUE;
}

void CertFreeCertificateChain(PCCERT_CHAIN_CONTEXT chain) {
  delete chain;
}
