#include "platform/tls_files.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

#include "platform/plain_file.h"

namespace rocof {
namespace {

// A bundle of every CA of a distribution is some 200 kB.
constexpr std::size_t LongestFile = std::size_t{16} * 1024 * 1024;

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// Asked for a pass phrase: gives none, and remembers that one was asked for.
int noPassPhrase(char* /*buffer*/, int /*size*/, int /*writing*/, void* asked) {
  *static_cast<bool*>(asked) = true;
  return 0;
}

}  // namespace

Problem tlsFileProblem(const std::string& path, TlsFileHolds holds, const std::string& named) {
  Result<PlainFileText> file = readPlainFile(path, named, LongestFile);
  if (!file) return Problem(file.problem());
  if (!file->whole) return Problem(named + " " + path + " is larger than 16 MiB");
  const std::unique_ptr<BIO, BioFree> text(
      BIO_new_mem_buf(file->text.data(), static_cast<int>(file->text.size())));
  if (!text) return Problem("cannot read " + named + " " + path + ": out of memory");
  // OpenSSL's queue of errors is left as it was found.
  ERR_set_mark();
  Problem problem;
  if (holds == TlsFileHolds::Certificates) {
    // As OpenSSL reads a client's certificate: CERTIFICATE or TRUSTED
    // CERTIFICATE, other blocks before it passed over.
    const std::unique_ptr<X509, X509Free> first(
        PEM_read_bio_X509_AUX(text.get(), nullptr, nullptr, nullptr));
    if (!first) {
      problem = Problem(named + " " + path +
                        " holds no certificate that OpenSSL can read (PEM, \"-----BEGIN "
                        "CERTIFICATE-----\")");
    }
  } else {
    bool asked = false;
    const std::unique_ptr<EVP_PKEY, KeyFree> key(
        PEM_read_bio_PrivateKey(text.get(), nullptr, noPassPhrase, &asked));
    if (!key && asked) {
      problem = Problem(named + " " + path +
                        " is protected by a pass phrase, which the viewer cannot give: store "
                        "the key without one (openssl pkey -in KEY -out NEW-KEY)");
    } else if (!key) {
      problem = Problem(named + " " + path +
                        " holds no private key that OpenSSL can read (PEM, \"-----BEGIN "
                        "... PRIVATE KEY-----\")");
    }
  }
  ERR_pop_to_mark();
  return problem;
}

}  // namespace rocof
