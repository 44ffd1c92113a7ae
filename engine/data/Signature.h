// Signatures of archives: RSA with a 4096-bit key over the SHA-256 digest of the signed bytes,
// padded as RSASSA-PKCS1-v1_5, through OpenSSL's EVP interface. The padding is deterministic, so
// packing the same folder with the same key gives the same archive bytes. A signature is exactly
// 512 bytes and a key exactly 4096 bits; anything else is refused.
// The public key that archives are checked against is a setting. Its default is the key
// compiled in here. BRANNOC_WAD_PUBLIC_KEY, when set in the environment at the first check,
// names a PEM file that replaces it, and qv_Wad_SetPublicKey replaces it at run time (tests and
// developer builds use that with a key pair of their own). The private key never lives in the
// program or the repository: only the packing tool and the tests sign, with a key they are given.
// The key setting is guarded by a lock; verifiers take a reference to the key when they begin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr size_t QV_SIGNATURE_SIZE = 512;
constexpr int QV_SIGNATURE_KEY_BITS = 4096;

// Replaces the public key archives are checked against. A null or empty text goes back to the
// default. False, key unchanged, when the text is not a PEM RSA public key of 4096 bits.
bool qv_Wad_SetPublicKey(const char* pem, std::string* error = nullptr);
// The PEM text of the public key in force.
std::string qv_Wad_GetPublicKey();
// The compiled-in default key.
const char* qv_Wad_DefaultPublicKey();

namespace QV {

// Checks a signature over bytes handed in pieces, against the key in force when Begin ran.
class SignatureVerifier {
public:
    SignatureVerifier();
    ~SignatureVerifier();
    SignatureVerifier(const SignatureVerifier&) = delete;
    SignatureVerifier& operator=(const SignatureVerifier&) = delete;

    bool Begin(std::string* error);
    void Update(const void* data, size_t size);
    // True when signature (which must be QV_SIGNATURE_SIZE bytes) signs everything updated.
    bool Finish(const void* signature, size_t size, std::string* error);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Signs bytes handed in pieces with a private RSA-4096 key in PEM form (the packing tool).
class SignatureSigner {
public:
    SignatureSigner();
    ~SignatureSigner();
    SignatureSigner(const SignatureSigner&) = delete;
    SignatureSigner& operator=(const SignatureSigner&) = delete;

    bool Begin(const std::string& privatePem, std::string* error);
    void Update(const void* data, size_t size);
    bool Finish(std::vector<uint8_t>& signature, std::string* error);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The same over one buffer.
bool VerifySignature(const void* data, size_t size, const void* signature, size_t signatureSize,
                     std::string* error);

// Signs data with a private RSA-4096 key in PEM form (the packing tool and tests).
bool SignData(const std::string& privatePem, const void* data, size_t size,
              std::vector<uint8_t>& signature, std::string* error);
// Makes a fresh RSA-4096 key pair in PEM form (the packing tool's "keygen" and tests).
bool GenerateSigningKey(std::string& privatePem, std::string& publicPem, std::string* error);
// The PEM public key of a PEM private key.
bool PublicKeyOf(const std::string& privatePem, std::string& publicPem, std::string* error);

} // namespace QV
