// The signed update archive: the descriptor lists every database file by name, digest and size;
// the signature is RSA PKCS#1 v1.5 over its SHA-256, stored big-endian.
#include "UpdateArchive.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "InputFiles.h"
#include "archive/ZipWriter.h"
#include "core/files/qFileNames.h"
#include "core/text/QBase64.h"
#include "core/security/md5.h"

namespace ytkdb {

namespace {

// Makes an RSA signing key pair, and packs a signed XML descriptor of database files into a zip.
// CmdUpdate goes through its arguments once, collecting a FILE element per database file while
// options set the root attributes; only then does it build the descriptor, load the key, sign and
// zip. The database files themselves stay out of the zip. The output path is not touched until the
// signature exists, so a bad argument or key leaves an earlier archive as it was.
constexpr uint64_t kMaxDatabaseFileBytes = 256ull << 20;  // the updater's own cap

// Deleter for unique_ptr, so that each early error return still releases the key.
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// A failed open leaves the stream in a failed state and the write then does nothing, so the test
// at the end covers the open too.
bool WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

// Escapes in a single pass over the input, so the "&" of an entity just added is not escaped
// again: a&"b becomes a&amp;&quot;b. The quote matters because the attributes are delimited by it.
std::string XmlAttr(std::string_view v) {
  std::string out;
  for (char c : v) {
    if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

// The updater takes a set only when its serial is above the one installed: by default the
// UTC time of writing (SOURCE_DATE_EPOCH when set) as YYYYMMDDhhmmss, which grows with every
// set written a second or more after the last.
std::string DefaultSerial() {
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  const std::time_t t = epoch ? static_cast<std::time_t>(std::strtoll(epoch, nullptr, 10)) : std::time(nullptr);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  // The fixed width of 14 digits makes numeric order the same as time order; epoch 0 gives
  // 19700101000000.
  std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &utc);
  return text;
}

// Digits only, so a sign or blank fails; "000" fails as zero while "007" passes.
bool IsSerial(const std::string& s) {
  if (s.empty() || s.size() > 19 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  return s.find_first_not_of('0') != std::string::npos;
}

}  // namespace

int CmdKeygen(const char* privatePem, const char* publicBase64) {
  std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_RSA_gen(2048));
  if (!key) {
    std::fprintf(stderr, "ytkdb: cannot make an RSA key\n");
    return 1;
  }
  // The mask must be set before fopen creates the file: a new file then has mode 0600 from the
  // start. It belongs to the whole process, so it is put back at once.
  const mode_t old = umask(077);
  FILE* f = std::fopen(privatePem, "wb");
  umask(old);
  if (f == nullptr || !PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr)) {
    if (f) std::fclose(f);
    std::fprintf(stderr, "ytkdb: cannot write %s\n", privatePem);
    return 1;
  }
  std::fclose(f);
  unsigned char* der = nullptr;
  // With der null, OpenSSL allocates the buffer itself; it must go back through OPENSSL_free,
  // after the base64 text has been made from it.
  const int n = i2d_PUBKEY(key.get(), &der);
  if (n <= 0) {
    std::fprintf(stderr, "ytkdb: cannot encode the public key\n");
    return 1;
  }
  const std::string pub = ytk::EncodeBase64(std::string_view(reinterpret_cast<const char*>(der), static_cast<size_t>(n)));
  OPENSSL_free(der);
  if (!WriteAll(publicBase64, pub + "\n")) {
    std::fprintf(stderr, "ytkdb: cannot write %s\n", publicBase64);
    return 1;
  }
  return 0;
}

// Returns 2 when arguments are missing, which main answers with the usage text; other failures
// print their reason and return 1.
int CmdUpdate(int argc, char** argv) {
  // argv: OUT.zip KEY.pem [options] FILE...
  if (argc < 3) return 2;
  const std::string out = argv[0], keyPath = argv[1];
  std::string minVer, curVer, files, serial = DefaultSerial();
  int fileCount = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--serial=", 0) == 0) {
      serial = a.substr(9);
      if (!IsSerial(serial)) {
        std::fprintf(stderr, "ytkdb: %s: the serial is a whole number of 1 to 19 digits, above 0\n", a.c_str());
        return 1;
      }
      continue;
    }
    if (a.rfind("--min-ver=", 0) == 0) {
      minVer = a.substr(10);
      continue;
    }
    if (a.rfind("--cur-ver=", 0) == 0) {
      curVer = a.substr(10);
      continue;
    }
    std::string path = a, serverName;
    // The first "=" splits the argument: db/a.ytk=b.ytk reads db/a.ytk and lists a.ytk with
    // ServerName b.ytk. Nothing after the "=" counts as no server name.
    const size_t eq = a.find('=');
    if (eq != std::string::npos) {
      path = a.substr(0, eq);
      serverName = a.substr(eq + 1);
    }
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!ytk::IsPlainFileName(name) || (!serverName.empty() && !ytk::IsPlainFileName(serverName))) {
      std::fprintf(stderr, "ytkdb: %s: not a plain file name\n", a.c_str());
      return 1;
    }
    std::string bytes, error;
    if (!ReadInputFile(path, kMaxDatabaseFileBytes, "database file", bytes, &error)) {
      std::fprintf(stderr, "ytkdb: %s\n", error.c_str());
      return 1;
    }
    ytk::TMD5Digest digest;
    ytk::MD5OfBuffer(bytes.data(), bytes.size(), digest);
    // Digest and size come from the same bytes in memory, so they agree even if the file changes
    // on disk meanwhile.
    files += "<FILE Name=\"" + XmlAttr(name) + "\" MD5=\"" + ytk::MD5DigestToHex(digest) + "\" Size=\"" +
             std::to_string(bytes.size()) + "\"";
    if (!serverName.empty()) files += " ServerName=\"" + XmlAttr(serverName) + "\"";
    files += "/>\r\n";
    ++fileCount;
  }
  // The serial needs no escaping, since both of its sources yield digits only.
  std::string descriptor = "<?xml version=\"1.0\"?>\r\n<YTK Serial=\"" + serial + "\"";
  if (!minVer.empty()) descriptor += " MinVer=\"" + XmlAttr(minVer) + "\"";
  if (!curVer.empty()) descriptor += " CurVer=\"" + XmlAttr(curVer) + "\"";
  descriptor += ">\r\n<BASE>\r\n" + files + "</BASE>\r\n</YTK>\r\n";

  FILE* kf = std::fopen(keyPath.c_str(), "rb");
  std::unique_ptr<EVP_PKEY, PkeyFree> key(kf ? PEM_read_PrivateKey(kf, nullptr, nullptr, nullptr) : nullptr);
  if (kf) std::fclose(kf);
  // The null test must come first; the type test is needed because the padding set below applies
  // to RSA keys only.
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA || EVP_PKEY_get_bits(key.get()) < 2048) {
    std::fprintf(stderr, "ytkdb: %s: not an RSA private key of 2048 bits or more\n", keyPath.c_str());
    return 1;
  }
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> md(EVP_MD_CTX_new());
  EVP_PKEY_CTX* pctx = nullptr;
  size_t sigLen = 0;
  std::string signature;
  // pctx belongs to md and must not be freed here. The last call, with a null buffer, only asks
  // for the largest signature size.
  bool ok = md && EVP_DigestSignInit(md.get(), &pctx, EVP_sha256(), nullptr, key.get()) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) == 1 &&
            EVP_DigestSignUpdate(md.get(), descriptor.data(), descriptor.size()) == 1 &&
            EVP_DigestSignFinal(md.get(), nullptr, &sigLen) == 1;
  if (ok) {
    signature.resize(sigLen);
    ok = EVP_DigestSignFinal(md.get(), reinterpret_cast<unsigned char*>(signature.data()), &sigLen) == 1;
    // The second call sets sigLen to the bytes really written, so the string is trimmed to that; a
    // 2048-bit key gives 256.
    signature.resize(sigLen);
  }
  if (!ok) {
    std::fprintf(stderr, "ytkdb: cannot sign the descriptor\n");
    return 1;
  }
  ytk::archive::ZipWriter zip;
  // The descriptor must go in byte for byte as signed, or the signature no longer matches it.
  if (!zip.Add("file.dta", ytk::ByteView(descriptor.data(), descriptor.size())) ||
      !zip.Add("file.sig", ytk::ByteView(signature.data(), signature.size()), 0, 0x21, false) ||
      !WriteAll(out, zip.Finish())) {
    std::fprintf(stderr, "ytkdb: cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("%s: %d files, serial %s, signed\n", out.c_str(), fileCount, serial.c_str());
  return 0;
}

}  // namespace ytkdb
