// anmpack: turns a key list of ours (XML) into an animation file ("ANM").
//
//   anmpack <keys.xml> <out.ANM> [--rotations bytes|u16|float] [--offsets bone|frame|none] [--old]
//
//   <Animation rate="30" bones="Root Tip">
//     <Frame root="0 0 0" rotations="0 0 0 1  0 0 0.38 0.92"/>   (x y z w per bone)
//     <Offsets values="0 0 0  1 0 0"/>     (per bone, or per frame and bone with --offsets frame)
//   </Animation>
//
// Version 0x101; --old writes 0x100, which has no flags word (float rotations, no offsets).
#include "engine/data/XmlTree.h"
#include "engine/scene/AnimFile.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

namespace {

std::string Narrow(const std::wstring* w)
{
    std::string s;
    if (w)
        for (wchar_t c : *w) s += c < 128 ? char(c) : '?';
    return s;
}

bool Numbers(const std::string& text, std::vector<float>& out)
{
    out.clear();
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == ',')) ++p;
        if (p == end) break;
        float v = 0;
        const auto r = std::from_chars(p, end, v);
        if (r.ec != std::errc()) return false;
        out.push_back(v);
        p = r.ptr;
    }
    return true;
}

int Fail(const char* file, const std::string& why)
{
    std::fprintf(stderr, "anmpack: %s: %s\n", file, why.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: anmpack <keys.xml> <out.ANM> [--rotations bytes|u16|float] [--offsets bone|frame|none] [--old]\n");
        return 2;
    }
    uint16_t flags = 0;
    bool old = false;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        const std::string v = i + 1 < argc ? argv[i + 1] : "";
        if (a == "--rotations" && (v == "bytes" || v == "u16" || v == "float")) {
            flags |= v == "bytes" ? QV_ANM_BYTE_ROTATIONS : v == "u16" ? QV_ANM_U16_ROTATIONS
                                                                       : 0;
            ++i;
        } else if (a == "--offsets" && (v == "bone" || v == "frame" || v == "none")) {
            flags |= v == "bone" ? QV_ANM_BONE_OFFSETS : v == "frame" ? QV_ANM_FRAME_OFFSETS
                                                                      : 0;
            ++i;
        } else if (a == "--old") {
            old = true;
        } else {
            std::fprintf(stderr, "anmpack: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::unique_ptr<qvXmlTree, void (*)(qvXmlTree*)> tree(qv_XmlTree_Parse(text.data(), text.size(), argv[1]), qv_XmlTree_Free);
    qvXmlNode* root = qv_XmlTree_Root(tree.get());
    if (!root || root->name != L"Animation") return Fail(argv[1], "not an <Animation> key list");
    qvSkeletalAnim anim;
    anim.flags = flags;
    std::vector<float> v;
    if (!Numbers(Narrow(qv_XmlNode_GetAttribute(root, L"rate")), v) || v.size() != 1 || v[0] < 1 || v[0] > 65535)
        return Fail(argv[1], "rate must be one number from 1 to 65535");
    anim.frameRate = uint16_t(v[0]);
    std::istringstream names(Narrow(qv_XmlNode_GetAttribute(root, L"bones")));
    for (std::string n; names >> n;) {
        if (n.size() > 31) return Fail(argv[1], "bone name over 31 characters: " + n);
        anim.boneNames.push_back(n);
    }
    anim.boneCount = int32_t(anim.boneNames.size());
    if (anim.boneCount == 0) return Fail(argv[1], "no bones");
    for (auto& child : root->children) {
        if (child->name == L"Frame") {
            if (!Numbers(Narrow(qv_XmlNode_GetAttribute(child.get(), L"root")), v) || v.size() != 3)
                return Fail(argv[1], "frame " + std::to_string(anim.frameCount) + ": root needs 3 numbers");
            anim.rootPositions.push_back({v[0], v[1], v[2]});
            if (!Numbers(Narrow(qv_XmlNode_GetAttribute(child.get(), L"rotations")), v) || v.size() != size_t(anim.boneCount) * 4)
                return Fail(argv[1], "frame " + std::to_string(anim.frameCount) + ": rotations need 4 numbers a bone");
            for (size_t k = 0; k < v.size(); k += 4) anim.rotations.push_back({v[k], v[k + 1], v[k + 2], v[k + 3]});
            ++anim.frameCount;
        } else if (child->name == L"Offsets") {
            if (!Numbers(Narrow(qv_XmlNode_GetAttribute(child.get(), L"values")), v) || v.size() % 3)
                return Fail(argv[1], "offsets need 3 numbers each");
            for (size_t k = 0; k < v.size(); k += 3) anim.offsets.push_back({v[k], v[k + 1], v[k + 2]});
        }
    }
    const size_t wanted = (flags & QV_ANM_BONE_OFFSETS)    ? size_t(anim.boneCount)
                          : (flags & QV_ANM_FRAME_OFFSETS) ? size_t(anim.frameCount) * size_t(anim.boneCount)
                                                           : 0;
    if (!old && wanted && anim.offsets.size() != wanted)
        return Fail(argv[1], "offsets: " + std::to_string(wanted) + " wanted, " + std::to_string(anim.offsets.size()) + " given");
    const std::vector<uint8_t> bytes = qv_SkeletalAnim_Write(anim, old);
    std::ofstream file(argv[2], std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file) return Fail(argv[2], "cannot be written");
    return 0;
}
