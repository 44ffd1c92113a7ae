/*
 * Checks signing and verifying of data with RSA-4096 keys, and the rules for setting the public
 * key that verification uses. That key is process-wide state, so tests hold a test key for their
 * own scope or set the default again before they end. The keys come from WadTestKit, apart from a
 * 2048-bit one made here to be refused.
 */
#include "engine/data/Signature.h"

#include "WadTestKit.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <string>
#include <vector>

namespace {

using WadTestKit::PrivateKey;
using WadTestKit::PublicKey;

std::vector<uint8_t> Message() { return WadTestKit::TextBytes(300000, 3); }

// Uses EXPECT because a fatal ASSERT needs a function that returns void; after a failure the
// caller still gets a vector and goes on.
std::vector<uint8_t> SignedBy(int key, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> signature;
    std::string error;
    EXPECT_TRUE(QV::SignData(PrivateKey(key), data.data(), data.size(), signature, &error)) << error;
    return signature;
}

std::string Rsa2048PublicPem()
{
    EVP_PKEY* key = EVP_RSA_gen(2048);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // Copies the text out first, because data points into memory that BIO_free releases.
    std::string pem(data, size_t(size));
    BIO_free(bio);
    EVP_PKEY_free(key);
    return pem;
}

TEST(Signature, AcceptsOnlyTheExactSignedBytesUnderTheKeyInForce)
{
    // The object has to live as long as the checks. A later test expects the default key at its
    // start, so the change must end with this scope.
    WadTestKit::UseTestKey use(0);
    const std::vector<uint8_t> data = Message();
    const std::vector<uint8_t> signature = SignedBy(0, data);
    ASSERT_EQ(signature.size(), QV_SIGNATURE_SIZE);
    std::string error;
    EXPECT_TRUE(QV::VerifySignature(data.data(), data.size(), signature.data(), signature.size(), &error)) << error;

    std::vector<uint8_t> flipped = data;
    // One changed bit, with the length left alone, is enough to fail the check.
    flipped[123456] ^= 0x10;
    EXPECT_FALSE(QV::VerifySignature(flipped.data(), flipped.size(), signature.data(), signature.size(), &error));
    std::vector<uint8_t> badSignature = signature;
    badSignature[200] ^= 1;
    EXPECT_FALSE(QV::VerifySignature(data.data(), data.size(), badSignature.data(), badSignature.size(), &error));
    const std::vector<uint8_t> zeros(QV_SIGNATURE_SIZE);
    EXPECT_FALSE(QV::VerifySignature(data.data(), data.size(), zeros.data(), zeros.size(), &error));
    EXPECT_FALSE(QV::VerifySignature(data.data(), data.size() - 1, signature.data(), signature.size(), &error));
    EXPECT_FALSE(QV::VerifySignature(data.data(), data.size(), signature.data(), signature.size() - 1, &error));
    EXPECT_NE(error.find("not 512"), std::string::npos) << error;
    // A genuine signature over the same bytes, but made with key 1 while key 0 is in force.
    const std::vector<uint8_t> other = SignedBy(1, data);
    EXPECT_FALSE(QV::VerifySignature(data.data(), data.size(), other.data(), other.size(), &error));
}

TEST(Signature, CheckingInPiecesEqualsCheckingWhole)
{
    WadTestKit::UseTestKey use(0);
    const std::vector<uint8_t> data = Message();
    const std::vector<uint8_t> signature = SignedBy(0, data);
    QV::SignatureVerifier verifier;
    std::string error;
    ASSERT_TRUE(verifier.Begin(&error)) << error;
    // 300000 bytes give 38 pieces of 7777 and a last one of 4474, which min keeps inside the data.
    for (size_t at = 0; at < data.size(); at += 7777) verifier.Update(data.data() + at, std::min<size_t>(7777, data.size() - at));
    EXPECT_TRUE(verifier.Finish(signature.data(), signature.size(), &error)) << error;
}

TEST(Signature, KeySettingAcceptsOnlyRsa4096PublicKeys)
{
    std::string error;
    EXPECT_FALSE(qv_Wad_SetPublicKey("not a key", &error));
    EXPECT_FALSE(qv_Wad_SetPublicKey(Rsa2048PublicPem().c_str(), &error));
    EXPECT_NE(error.find("2048 bits"), std::string::npos) << error;
    EXPECT_FALSE(qv_Wad_SetPublicKey(PrivateKey(0).c_str(), &error)) << "a private key is not a public key";
    EXPECT_EQ(qv_Wad_GetPublicKey(), std::string(qv_Wad_DefaultPublicKey())) << "refusals leave the key as it was";

    ASSERT_TRUE(qv_Wad_SetPublicKey(PublicKey(1).c_str(), &error)) << error;
    EXPECT_EQ(qv_Wad_GetPublicKey(), PublicKey(1));
    // Under the default key, the test keys' signatures are refused.
    ASSERT_TRUE(qv_Wad_SetPublicKey(nullptr));
    // Null has put the default key back, which also leaves later tests with the key they expect.
    EXPECT_EQ(qv_Wad_GetPublicKey(), std::string(qv_Wad_DefaultPublicKey()));
    const std::vector<uint8_t> data = Message();
    const std::vector<uint8_t> signature = SignedBy(0, data);
    EXPECT_FALSE(QV::VerifySignature(data.data(), data.size(), signature.data(), signature.size(), &error));
}

TEST(Signature, SigningRefusesKeysOtherThanRsa4096Private)
{
    std::vector<uint8_t> signature;
    std::string error;
    const uint8_t byte = 1;
    EXPECT_FALSE(QV::SignData(PublicKey(0), &byte, 1, signature, &error));
    EXPECT_FALSE(QV::SignData("junk", &byte, 1, signature, &error));
}

} // namespace
