#include "platform/tls_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace rocof {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// A scratch folder with a certificate and its key made by the openssl
// command, the key also with a pass phrase, and the files a mistaken
// command line names in their place.
class TlsFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "rocof-tls-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    const std::string folder = "'" + root.string() + "'";
    const std::string made =
        "(cd " + folder +
        " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
        " -subj /CN=rocof-test -days 2 -keyout key.pem -out certificate.pem"
        " && openssl pkey -in key.pem -aes128 -passout pass:secret -out locked-key.pem"
        " && openssl x509 -in certificate.pem -outform DER -out certificate.der)";
    if (std::system((made + " > /dev/null 2>&1").c_str()) != 0) {
      GTEST_SKIP() << "needs the openssl command";
    }
    write("empty.pem", "");
    write("garbage.pem", "this is not a certificate\n\x01\x02\xff\n");
    write("truncated.pem", "-----BEGIN CERTIFICATE-----\nMIIB\n");
    write("both.pem", read("key.pem") + read("certificate.pem"));
    fs::create_directory(root / "folder");
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    fs::create_symlink(root / "certificate.pem", root / "link.pem");
  }
  void TearDown() override { fs::remove_all(root); }

  void write(const std::string& name, const std::string& text) const {
    std::ofstream(root / name, std::ios::binary) << text;
  }
  std::string read(const std::string& name) const {
    std::ifstream file(root / name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  fs::path root;
};

TEST_F(TlsFilesTest, AFileIsTakenOnlyWhenItHoldsWhatItIsGivenFor) {
  constexpr auto Certificates = TlsFileHolds::Certificates;
  constexpr auto Key = TlsFileHolds::PrivateKey;
  const struct {
    const char* file;
    TlsFileHolds holds;
    const char* fault;  // empty: taken
  } cases[] = {
      {"certificate.pem", Certificates, ""},
      {"link.pem", Certificates, ""},
      {"both.pem", Certificates, ""},
      {"key.pem", Key, ""},
      {"both.pem", Key, ""},
      {"fifo", Certificates, "is not a plain file"},
      {"fifo", Key, "is not a plain file"},
      {"folder", Certificates, "is not a plain file"},
      {"missing.pem", Certificates, ": No such file or directory"},
      {"empty.pem", Certificates, "holds no certificate that OpenSSL can read"},
      {"empty.pem", Key, "holds no private key that OpenSSL can read"},
      {"garbage.pem", Certificates, "holds no certificate that OpenSSL can read"},
      {"garbage.pem", Key, "holds no private key that OpenSSL can read"},
      {"truncated.pem", Certificates, "holds no certificate that OpenSSL can read"},
      {"certificate.der", Certificates, "holds no certificate that OpenSSL can read"},
      {"key.pem", Certificates, "holds no certificate that OpenSSL can read"},
      {"certificate.pem", Key, "holds no private key that OpenSSL can read"},
      {"locked-key.pem", Key, "is protected by a pass phrase"},
  };
  for (const auto& c : cases) {
    const std::string path = (root / c.file).string();
    const Problem problem = tlsFileProblem(path, c.holds, "the CA file");
    if (std::string(c.fault).empty()) {
      EXPECT_FALSE(problem) << c.file << ": " << problem.text();
      continue;
    }
    ASSERT_TRUE(problem) << c.file << " was taken";
    EXPECT_THAT(problem.text(), HasSubstr(c.fault)) << c.file;
    EXPECT_THAT(problem.text(), HasSubstr(path)) << c.file;
    EXPECT_THAT(problem.text(), HasSubstr("the CA file")) << c.file;
  }
}

}  // namespace
}  // namespace rocof
