// The TLS helpers against local HTTPS servers with certificates made here.

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <filesystem>
#include <fstream>

#include "installer/utils/curl_utils.h"
#include "platform/system/certs.h"
#include "platform/system/fault_injection.h"
#include "tests/support/profile_fixture.h"
#include "tests/tls/https_server.h"
#include "tests/tls/test_certs.h"

namespace {

// libcurl takes any return value other than the number of bytes offered as a write error, so the
// full size is reported although nothing is kept.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// Fetches the URL with libcurl's peer verification left at its default, on, and returns the
// verdict as a CURLcode. The callback under test gets the SSL_CTX before the handshake.
CURLcode fetch(const std::string& url) {
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, installer::utils::ssl_ctx_callback);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
  // The limits keep a server that hangs from blocking the test run.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 15000L);
  const CURLcode result = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return result;
}

// Makes a new set of certificates in each test's own root. Nothing in it is trusted until a test
// copies a file into the profile's certs/ROOT or certs/CA.
class tls_test_case : public zintra_test::profile_fixture {
 protected:
  void SetUp() override {
    profile_fixture::SetUp();
    pki_ = path("pki");
    tls_test::make_test_pki(pki_);
  }
  std::string pki(const std::string& name) const { return pki_ + "/" + name; }
  void trust_root(const std::string& pem) const { copy(pem, "certs/ROOT/" + pem); }
  void add_intermediate(const std::string& pem) const { copy(pem, "certs/CA/" + pem); }

 private:
  void copy(const std::string& from, const std::string& to) const {
    std::filesystem::create_directories(std::filesystem::path(path(to)).parent_path());
    std::filesystem::copy_file(pki(from), path(to));
  }
  std::string pki_;
};

TEST_F(tls_test_case, verdicts_for_server_chains_and_stores) {
  // A null chain_extra, root or intermediate means that this part is left out of the row's set-up.
  struct row {
    const char* what;
    const char* cert;
    const char* chain_extra;  // sent after the server certificate
    const char* root;
    const char* intermediate;
    CURLcode expected;
  };
  const row rows[] = {
      {"root in certs/ROOT", "direct", nullptr, "root.pem", nullptr, CURLE_OK},
      {"root not trusted", "direct", nullptr, nullptr, nullptr, CURLE_PEER_FAILED_VERIFICATION},
      {"server sends its intermediate", "leaf", "intermediate.pem", "root.pem", nullptr, CURLE_OK},
      {"leaf only, intermediate in certs/CA", "leaf", nullptr, "root.pem", "intermediate.pem", CURLE_OK},
      {"leaf only, intermediate nowhere", "leaf", nullptr, "root.pem", nullptr, CURLE_PEER_FAILED_VERIFICATION},
      {"expired root is skipped", "leaf_of_expired_root", nullptr, "expired_root.pem", nullptr,
       CURLE_PEER_FAILED_VERIFICATION},
      {"self-signed server", "self", nullptr, nullptr, nullptr, CURLE_PEER_FAILED_VERIFICATION},
      {"expired server certificate", "expired", nullptr, "root.pem", nullptr, CURLE_PEER_FAILED_VERIFICATION},
      {"chain check requires server authentication", "client_only", nullptr, "root.pem", "intermediate.pem",
       CURLE_PEER_FAILED_VERIFICATION},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Empties both stores, or a root trusted for one row would still be trusted in the next.
    std::filesystem::remove_all(path("certs"));
    if (r.root) trust_root(r.root);
    if (r.intermediate) add_intermediate(r.intermediate);
    std::string served = pki(std::string(r.cert) + ".pem");
    // The server certificate must come first in the file, with the intermediate after it. An
    // earlier copy is removed because copy_file does not overwrite. The key is still the one of
    // the server certificate.
    if (r.chain_extra) {
      served = path("served.pem");
      std::filesystem::remove(served);
      std::filesystem::copy_file(pki(std::string(r.cert) + ".pem"), served);
      std::ofstream(served, std::ios::app) << zintra_test::read_file(pki(r.chain_extra));
    }
    tls_test::https_server server(served, pki(std::string(r.cert) + ".key"));
    EXPECT_EQ(fetch(server.url() + "/"), r.expected);
  }
}

TEST_F(tls_test_case, root_store_holds_system_and_profile_roots) {
  // Counts the certificates in a store and, if `current` is given, those valid now. A store that
  // does not open counts as 0.
  auto count_in = [](const wchar_t* name, int* current) {
    HCERTSTORE store = CertOpenSystemStoreW(0, name);
    int count = 0;
    // Each find call frees the context passed in as the previous one, so the loop frees nothing
    // itself and ends when null comes back.
    for (PCCERT_CONTEXT c = nullptr;
         store && (c = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_ANY, nullptr, c));) {
      ++count;
      // 0 means valid now; a certificate not yet valid or expired gives -1 or 1.
      if (current && CertVerifyTimeValidity(nullptr, c->pCertInfo) == 0) ++*current;
    }
    if (store) CertCloseStore(store, 0);
    return count;
  };
  // Taken before any test root is added, since the number of system roots differs between
  // machines.
  const int system_count = count_in(L"ROOT", nullptr);
  trust_root("root.pem");
  trust_root("expired_root.pem");
  int current = 0;
  // With 140 system roots this must be 142: the expired root is listed as well. The lowercase name
  // must open the same store as "ROOT".
  EXPECT_EQ(count_in(L"root", &current), system_count + 2);
  // Only an upper limit, because some system roots may have expired too.
  EXPECT_LE(current, system_count + 1) << "the expired root reads as not time-valid";
  EXPECT_EQ(CertOpenSystemStoreW(0, L"MY"), nullptr);
}

// Filling the same context again meets certificates it already holds. The callback must still
// return CURLE_OK and the number of objects must stay the same.
TEST_F(tls_test_case, a_second_fill_of_the_same_context_adds_nothing_and_fails_nothing) {
  trust_root("root.pem");
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  ASSERT_EQ(installer::utils::ssl_ctx_callback(nullptr, context, nullptr), CURLE_OK);
  const int first = sk_X509_OBJECT_num(X509_STORE_get0_objects(SSL_CTX_get_cert_store(context)));
  EXPECT_GT(first, 0);
  ASSERT_EQ(installer::utils::ssl_ctx_callback(nullptr, context, nullptr), CURLE_OK);
  EXPECT_EQ(sk_X509_OBJECT_num(X509_STORE_get0_objects(SSL_CTX_get_cert_store(context))), first);
  SSL_CTX_free(context);
}

// Even with no store to read, the context must end up with the product's verify callback. The
// fixture disarms the fault afterwards.
TEST_F(tls_test_case, store_that_cannot_be_opened_leaves_the_callback_installed) {
  platform::fault::arm("CertOpenSystemStoreW");
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  EXPECT_EQ(installer::utils::ssl_ctx_callback(nullptr, context, nullptr), CURLE_OK);
  EXPECT_EQ(X509_STORE_get_verify_cb(SSL_CTX_get_cert_store(context)), &installer::utils::verify_certificate_callback);
  SSL_CTX_free(context);
}

}  // namespace

namespace {

// The direct certificate passes while the chain engine is failing, so that engine was not needed.
// The leaf comes without its intermediate and does need it. The same set-up passes in the table
// above, so the rejection comes from the armed fault.
TEST_F(tls_test_case, a_chain_to_a_trusted_root_needs_no_chain_check) {
  platform::fault::arm("CertGetCertificateChain");  // the chain engine fails whenever it is asked
  trust_root("root.pem");
  {
    tls_test::https_server server(pki("direct.pem"), pki("direct.key"));
    EXPECT_EQ(fetch(server.url() + "/"), CURLE_OK);
  }
  add_intermediate("intermediate.pem");
  tls_test::https_server server(pki("leaf.pem"), pki("leaf.key"));
  EXPECT_EQ(fetch(server.url() + "/"), CURLE_PEER_FAILED_VERIFICATION) << "a failed chain check rejects";
}

}  // namespace
