/*
 * Checks and makes archive signatures through OpenSSL, and holds the public key that checks use.
 * Key text goes through ParseKey, which accepts RSA keys of one size, before a signer, a verifier
 * or the shared setting can hold it. The setting is a lock-guarded singleton filled on first use.
 * A verifier copies its key reference from there in Begin, while a signer is handed its private
 * key directly and never touches the setting. Both must be called in the order Begin, any number
 * of Update calls, then Finish, which uses up the state.
 */
#include "engine/data/Signature.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

namespace {

// The default archive key. Only its public half exists anywhere; a release build that ships
// archives signed with another key replaces this text or sets the key at start-up.
constexpr const char* DEFAULT_PUBLIC_KEY =
    "-----BEGIN PUBLIC KEY-----\n"
    "MIICIjANBgkqhkiG9w0BAQEFAAOCAg8AMIICCgKCAgEAxxZo2uhoHVwvH0Dnb0Nu\n"
    "9Ox8pUkmrDRsBvVM85AOyMzvM5ksFCxJCAiYziszvyYzNdkBAOTM2qHqSsgPwEtk\n"
    "0anSUd7LXy6csWKNXHiMl/46KTi/sZGukXysn8veOHxJKM4oBpvaPuirvEi0Rb/q\n"
    "P7EqjgGFfnYYe12hN4+0+rfcA88SjcM4QVGl+RR8geQ9QRnj1szzck3keO8TcUTb\n"
    "q5we6NOGMh3rw8oruafd2jfA6uMWj4Zr7vfRY5tX99NxlD6aeiEDjickcodGUsJv\n"
    "l+yz62s+vEHv3gNOuBlF5NDvuhx6dg6yz9mQU9+K3ytd0CNNQg+TD6H5LTlvZbsR\n"
    "rTdrWU7Q55mKa3QIi/0EqhQ0UweOpIlq7a/l60h7Vc4qtmbd+tFjALd+z9uEz9+2\n"
    "mTTnuD1k2YYBH8mITTxIb6Lip8oh+3ChvrC011ytVXrDcIzt2IXLm6n3/xo5Po8H\n"
    "Y6Ojs+HxDcHd4bFixQFZ3uQcKC2xToPhhgckx4OyHhGuivpaWHh5guqBpgvT2luU\n"
    "qKVxRnJjIY0W+uiEWdRFfs9B8r/TTwcEhfvFicA19duPBJatN0upz3jGdN1NlNsL\n"
    "z8DjBmptUHowj2U5XgMDfcw38DEfv+Qctxd7cltRBxp2EEoU3geQzfz+7HYj8pNb\n"
    "2zlore4Xvgbl4XqSR8aHsiUCAwEAAQ==\n"
    "-----END PUBLIC KEY-----\n";

constexpr const char* KEY_ENVIRONMENT = "BRANNOC_WAD_PUBLIC_KEY";
constexpr size_t KEY_FILE_MAX = 64 * 1024; // a 4096-bit key in PEM takes under 1 KiB

using KeyPtr = std::shared_ptr<EVP_PKEY>;

// Callers may pass a null error. OpenSSL's error queue for the thread is emptied either way, so a
// handled failure doesn't surface in a later, unrelated OpenSSL call.
void SetError(std::string* error, const std::string& text)
{
    if (error) *error = text;
    ERR_clear_error();
}

// Takes over the caller's reference. EVP_PKEY_free runs when the last holder lets go, so a key
// replaced in the setting lives on while a verifier still uses it.
KeyPtr Wrap(EVP_PKEY* key) { return KeyPtr(key, EVP_PKEY_free); }

bool CheckRsa4096(EVP_PKEY* key, std::string* error)
{
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        SetError(error, "the key is not an RSA key");
        return false;
    }
    // An RSA signature is as long as the modulus, so 4096 bits give 4096 / 8 = 512 bytes, which is
    // the QV_SIGNATURE_SIZE that both Finish methods insist on.
    if (EVP_PKEY_get_bits(key) != QV_SIGNATURE_KEY_BITS) {
        SetError(error, "the key is " + std::to_string(EVP_PKEY_get_bits(key)) + " bits, not 4096");
        return false;
    }
    return true;
}

KeyPtr ParseKey(const std::string& pem, bool isPrivate, std::string* error)
{
    // The BIO reads pem's own memory without copying it, so pem has to outlive the BIO, which is
    // freed below before the function returns.
    BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
    if (!bio) {
        SetError(error, "out of memory");
        return nullptr;
    }
    EVP_PKEY* key = isPrivate ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr)
                              : PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!key) {
        SetError(error, isPrivate ? "not a PEM private key" : "not a PEM public key");
        return nullptr;
    }
    // Owned before the check, so a key that CheckRsa4096 refuses is freed on the early return.
    KeyPtr owned = Wrap(key);
    if (!CheckRsa4096(key, error)) return nullptr;
    return owned;
}

// Returns an empty string on failure, which callers test for. The private form is written with no
// cipher, so the PEM text is unencrypted.
std::string ToPem(EVP_PKEY* key, bool isPrivate)
{
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio) return {};
    const int ok = isPrivate ? PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr)
                             : PEM_write_bio_PUBKEY(bio, key);
    std::string text;
    if (ok == 1) {
        char* data = nullptr;
        // data points into the BIO's own buffer, so the text must be copied out before BIO_free.
        const long size = BIO_get_mem_data(bio, &data);
        if (size > 0) text.assign(data, size_t(size));
    }
    BIO_free(bio);
    return text;
}

// lock guards the other three fields. Once loaded is true, pem is the text that key was parsed
// from, so the two must be replaced together.
struct KeySetting {
    std::mutex lock;
    bool loaded = false;
    std::string pem;
    KeyPtr key;
};

KeySetting& Setting()
{
    static KeySetting setting;
    return setting;
}

// The key named by the environment, else the default. Called with the setting's lock held.
void LoadInitialKey(KeySetting& setting)
{
    // Set before anything can fail, so the environment is consulted at most once, whatever the
    // outcome.
    setting.loaded = true;
    setting.pem = DEFAULT_PUBLIC_KEY;
    if (const char* path = std::getenv(KEY_ENVIRONMENT); path && *path) {
        std::ifstream file(path, std::ios::binary);
        // A key is a few kilobytes: reading stops past that, so a path naming a device that never
        // ends (or a huge file) is refused instead of read for ever.
        std::string text(KEY_FILE_MAX + 1, '\0');
        // Asks for one byte over the limit so that too long can be told from just fitting: 65536
        // bytes are passed on to the parser, 65537 are refused. A shorter file sets the stream's
        // eof and fail bits but not bad, which is why bad() is tested below and gcount gives the
        // true length.
        file.read(text.data(), std::streamsize(text.size()));
        text.resize(size_t(file.gcount()));
        std::string error = text.size() > KEY_FILE_MAX ? "the file is larger than a key can be" : "";
        if (KeyPtr key = !file.bad() && error.empty() ? ParseKey(text, false, &error) : nullptr) {
            setting.pem = text;
            setting.key = key;
            return;
        }
        // A key setting that cannot be used must not leave archives open to any key: the
        // default stays in force and the problem is told.
        std::fprintf(stderr, "%s '%s' is not usable: %s\n", KEY_ENVIRONMENT, path,
                     error.empty() ? "cannot be read" : error.c_str());
    }
    setting.key = ParseKey(setting.pem, false, nullptr);
}

// The reference is copied under the lock, so the caller can go on using the key after the lock is
// released, even if another thread replaces the setting.
KeyPtr CurrentKey()
{
    KeySetting& setting = Setting();
    std::lock_guard guard(setting.lock);
    if (!setting.loaded) LoadInitialKey(setting);
    return setting.key;
}

using ContextPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

} // namespace

bool qv_Wad_SetPublicKey(const char* pem, std::string* error)
{
    const std::string text = pem && *pem ? pem : DEFAULT_PUBLIC_KEY;
    // Parsed before the lock is taken: a refused text leaves the setting as it was, and the lock
    // is held only for the swap.
    KeyPtr key = ParseKey(text, false, error);
    if (!key) return false;
    KeySetting& setting = Setting();
    std::lock_guard guard(setting.lock);
    // Keeps a later first check from running LoadInitialKey, which would overwrite this key with
    // the environment's or the default.
    setting.loaded = true;
    setting.pem = text;
    setting.key = key;
    return true;
}

std::string qv_Wad_GetPublicKey()
{
    KeySetting& setting = Setting();
    std::lock_guard guard(setting.lock);
    if (!setting.loaded) LoadInitialKey(setting);
    return setting.pem;
}

const char* qv_Wad_DefaultPublicKey() { return DEFAULT_PUBLIC_KEY; }

namespace QV {

// Members are destroyed in reverse order, so the context goes before the key it was set up with.
struct SignatureVerifier::State {
    KeyPtr key;
    ContextPtr context{nullptr, EVP_MD_CTX_free};
};

// Defined here and not in the header because the unique_ptr member needs the complete State type
// to destroy it.
SignatureVerifier::SignatureVerifier() = default;
SignatureVerifier::~SignatureVerifier() = default;

// The old state is dropped first and the new one stored only once everything has succeeded, so a
// non-null m_state means a context ready for data. Calling it again abandons an unfinished check.
bool SignatureVerifier::Begin(std::string* error)
{
    m_state.reset();
    auto state = std::make_unique<State>();
    state->key = CurrentKey();
    if (!state->key) {
        SetError(error, "no usable public key is set");
        return false;
    }
    state->context.reset(EVP_MD_CTX_new());
    EVP_PKEY_CTX* keyContext = nullptr;
    // keyContext belongs to the digest context and must not be freed separately. The padding can
    // only be set after the init call has produced it.
    if (!state->context || EVP_DigestVerifyInit(state->context.get(), &keyContext, EVP_sha256(), nullptr, state->key.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) <= 0) {
        SetError(error, "the signature check could not be set up");
        return false;
    }
    m_state = std::move(state);
    return true;
}

void SignatureVerifier::Update(const void* data, size_t size)
{
    // Without a successful Begin this does nothing, and Finish reports the failure.
    if (m_state && size) EVP_DigestVerifyUpdate(m_state->context.get(), data, size);
}

bool SignatureVerifier::Finish(const void* signature, size_t size, std::string* error)
{
    if (!m_state) {
        SetError(error, "the signature check was not set up");
        return false;
    }
    // Moved into a local so that each return below frees it. A second Finish without a new Begin
    // fails at the test above.
    std::unique_ptr<State> state = std::move(m_state);
    if (size != QV_SIGNATURE_SIZE) {
        SetError(error, "the signature is " + std::to_string(size) + " bytes, not 512");
        return false;
    }
    // Only 1 means a match. Zero (a mismatch) and negative values (other errors) are both refused,
    // so the result must not be tested as a plain truth value.
    const int result = EVP_DigestVerifyFinal(state->context.get(), static_cast<const unsigned char*>(signature), size);
    if (result != 1) {
        SetError(error, "the signature does not match the archive's contents and the archive key");
        return false;
    }
    return true;
}

bool VerifySignature(const void* data, size_t size, const void* signature, size_t signatureSize,
                     std::string* error)
{
    SignatureVerifier verifier;
    if (!verifier.Begin(error)) return false;
    verifier.Update(data, size);
    return verifier.Finish(signature, signatureSize, error);
}

struct SignatureSigner::State {
    KeyPtr key;
    ContextPtr context{nullptr, EVP_MD_CTX_free};
};

SignatureSigner::SignatureSigner() = default;
SignatureSigner::~SignatureSigner() = default;

bool SignatureSigner::Begin(const std::string& privatePem, std::string* error)
{
    m_state.reset();
    auto state = std::make_unique<State>();
    state->key = ParseKey(privatePem, true, error);
    if (!state->key) return false;
    state->context.reset(EVP_MD_CTX_new());
    EVP_PKEY_CTX* keyContext = nullptr;
    if (!state->context || EVP_DigestSignInit(state->context.get(), &keyContext, EVP_sha256(), nullptr, state->key.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) <= 0) {
        SetError(error, "signing could not be set up");
        return false;
    }
    m_state = std::move(state);
    return true;
}

void SignatureSigner::Update(const void* data, size_t size)
{
    if (m_state && size) EVP_DigestSignUpdate(m_state->context.get(), data, size);
}

bool SignatureSigner::Finish(std::vector<uint8_t>& signature, std::string* error)
{
    std::unique_ptr<State> state = std::move(m_state);
    size_t length = 0;
    // The first call, with a null buffer, only asks for the length; the second one signs. If this
    // step fails, the caller's vector is still untouched.
    if (!state || EVP_DigestSignFinal(state->context.get(), nullptr, &length) != 1 || length != QV_SIGNATURE_SIZE) {
        SetError(error, "signing failed");
        return false;
    }
    signature.resize(length);
    if (EVP_DigestSignFinal(state->context.get(), signature.data(), &length) != 1 || length != QV_SIGNATURE_SIZE) {
        SetError(error, "signing failed");
        return false;
    }
    return true;
}

bool SignData(const std::string& privatePem, const void* data, size_t size,
              std::vector<uint8_t>& signature, std::string* error)
{
    SignatureSigner signer;
    if (!signer.Begin(privatePem, error)) return false;
    signer.Update(data, size);
    return signer.Finish(signature, error);
}

bool GenerateSigningKey(std::string& privatePem, std::string& publicPem, std::string* error)
{
    EVP_PKEY* raw = EVP_RSA_gen(QV_SIGNATURE_KEY_BITS);
    if (!raw) {
        SetError(error, "the key pair could not be made");
        return false;
    }
    KeyPtr key = Wrap(raw);
    // Both outputs are overwritten before the check, so on failure one of them may hold text and
    // must not be used.
    privatePem = ToPem(key.get(), true);
    publicPem = ToPem(key.get(), false);
    if (privatePem.empty() || publicPem.empty()) {
        SetError(error, "the key pair could not be written");
        return false;
    }
    return true;
}

bool PublicKeyOf(const std::string& privatePem, std::string& publicPem, std::string* error)
{
    // An RSA private key in PEM form carries the public numbers too, so writing out its public
    // half needs no further input.
    KeyPtr key = ParseKey(privatePem, true, error);
    if (!key) return false;
    publicPem = ToPem(key.get(), false);
    return !publicPem.empty();
}

} // namespace QV
