// Shared by the archive tests: a throw-away RSA-4096 key pair made at test time and cached in
// the temporary folder for the rest of the run (making one takes a second or more), and
// helpers that pack and sign archives in memory.
#pragma once

#include "engine/data/Signature.h"
#include "engine/data/Wad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace WadTestKit {

inline std::string TempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Makes or loads a key pair; index picks one of several independent keys.
inline const std::string& PrivateKey(int index = 0)
{
    static std::string keys[2];
    std::string& key = keys[index];
    if (!key.empty()) return key;
    const std::string path = TempFolder() + "/brannoc-wad-test-key-" + std::to_string(getuid()) + "-" + std::to_string(index) + ".pem";
    std::string pub, error;
    key = ReadText(path);
    if (!key.empty() && QV::PublicKeyOf(key, pub, nullptr)) return key;
    EXPECT_TRUE(QV::GenerateSigningKey(key, pub, &error)) << error;
    const std::string temp = path + "." + std::to_string(getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << key;
    }
    std::rename(temp.c_str(), path.c_str());
    return key;
}

inline std::string PublicKey(int index = 0)
{
    std::string pub;
    EXPECT_TRUE(QV::PublicKeyOf(PrivateKey(index), pub, nullptr));
    return pub;
}

// Makes the test key the archive key for the test's duration.
class UseTestKey {
public:
    explicit UseTestKey(int index = 0) { EXPECT_TRUE(qv_Wad_SetPublicKey(PublicKey(index).c_str())); }
    ~UseTestKey() { qv_Wad_SetPublicKey(nullptr); }
};

struct Member {
    std::string name;
    std::vector<uint8_t> data;
    QV::WadWriter::Packing packing = QV::WadWriter::Packing::Auto;
};

inline std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Compressible text of a given size, varied by seed.
inline std::vector<uint8_t> TextBytes(size_t size, unsigned seed)
{
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i) out[i] = uint8_t("the quick brown fox "[(i * 7 + seed) % 20] + (i / 997 + seed) % 3);
    return out;
}

// Bytes that do not compress.
inline std::vector<uint8_t> NoiseBytes(size_t size, unsigned seed)
{
    std::vector<uint8_t> out(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x);
    }
    return out;
}

// Packed but unsigned.
inline std::vector<uint8_t> PackBody(const std::vector<Member>& members, uint16_t version = QV_WAD_VERSION,
                                     const std::string& header = "<WAD_HEADER/>")
{
    std::vector<uint8_t> out;
    QV::WadWriter writer(out);
    std::string error;
    EXPECT_TRUE(writer.Begin(version, version == QV_WAD_VERSION ? header : std::string(), &error)) << error;
    for (const Member& m : members) EXPECT_TRUE(writer.Add(m.name, m.data.data(), m.data.size(), m.packing, &error)) << error;
    EXPECT_TRUE(writer.Finish(&error)) << error;
    return out;
}

inline std::vector<uint8_t> Sign(std::vector<uint8_t> body, int key = 0)
{
    std::string error;
    EXPECT_TRUE(QV::AppendWadSignature(body, PrivateKey(key), &error)) << error;
    return body;
}

inline std::vector<uint8_t> Pack(const std::vector<Member>& members, uint16_t version = QV_WAD_VERSION,
                                 const std::string& header = "<WAD_HEADER/>")
{
    return Sign(PackBody(members, version, header));
}

// Drops the signature, lets the caller damage the body, signs again: a faulty archive that a
// holder of the key signed, which the structural checks alone must refuse.
template <class Damage>
std::vector<uint8_t> Resigned(std::vector<uint8_t> archive, Damage damage)
{
    archive.erase(archive.end() - std::ptrdiff_t(std::min<size_t>(archive.size(), QV_SIGNATURE_SIZE)), archive.end());
    damage(archive);
    return Sign(std::move(archive));
}

inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
inline uint32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

inline std::string WriteTempFile(const std::string& stem, const std::vector<uint8_t>& bytes)
{
    const std::string path = TempFolder() + "/" + stem + "-" + std::to_string(getpid()) + ".WAD";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

} // namespace WadTestKit
