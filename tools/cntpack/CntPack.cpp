/*
 * Turns an XML scene description into the bytes of a binary scene. qv_CntPack_Build parses the
 * text, and a Writer walks its lumps depth first, appending each to one byte buffer. When a lump
 * asks for a collision tree the scene is written twice: the engine loads the first bytes, trees
 * are built over the loaded lumps, and a second Writer repeats the walk with the trees put in. XML
 * node addresses tie each tree to its lump, so both passes need the same parsed document. A
 * failure travels up as false with its reason in a string, and the caller's output stays
 * unchanged.
 */
#include "CntPack.h"

#include "EmitPack.h"
#include "engine/data/XmlTree.h"
#include "engine/dynamics/CollisionOctree.h"
#include "engine/scene/Camera.h"
#include "engine/scene/CntFile.h"
#include "engine/scene/Light.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpObject.h"
#include "engine/scene/Model.h"
#include "engine/scene/SceneStream.h"
#include "engine/scene/SkinnedModel.h"
#include "engine/scene/SplineLump.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

namespace {

// Characters from 128 up each become '?', so names that differ only in such characters come out
// the same.
std::string Narrow(const std::wstring& w)
{
    std::string s;
    for (wchar_t c : w) s += c < 128 ? char(c) : '?';
    return s;
}

// A missing attribute and an empty one both give an empty string, so callers treat them alike.
std::string Attribute(qvXmlNode* node, const wchar_t* name)
{
    const std::wstring* v = qv_XmlNode_GetAttribute(node, name);
    return v ? Narrow(*v) : std::string();
}

// Reads numbers parted by blanks, tabs, line feeds or commas. Empty text succeeds with no numbers,
// so a caller that needs a value must check the count as well. On failure out still holds the
// numbers read so far.
bool Numbers(const std::string& text, std::vector<double>& out)
{
    out.clear();
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == ',')) ++p;
        if (p == end) break;
        double v = 0;
        // from_chars skips no leading blanks and ignores the locale, which is why separators are
        // passed over first. For "1.5x" it takes 1.5 and stops at the x; the next round then fails
        // there, so trailing junk refuses the whole text.
        const auto r = std::from_chars(p, end, v);
        if (r.ec != std::errc()) return false;
        out.push_back(v);
        p = r.ptr;
    }
    return true;
}

// Scenes before 0x400 name models in fixed 32-byte fields; the model's record writer gives the
// length-prefixed form, which is turned into that one (through a camera-aligned wrapper too).
std::vector<uint8_t> FixedModelNames(const std::vector<uint8_t>& record)
{
    // The skinned model's record names its model the same way.
    const auto tagAt = [&](size_t at) {
        return at + 4 <= record.size() &&
               (std::memcmp(&record[at], "MODL", 4) == 0 || std::memcmp(&record[at], "SKIN", 4) == 0);
    };
    size_t at = 0;
    std::vector<uint8_t> out;
    // Each wrapper tag is copied through unchanged, leaving at on the tag of the wrapped record.
    while (at + 4 <= record.size() && std::memcmp(&record[at], "ALN1", 4) == 0) {
        out.insert(out.end(), record.begin() + long(at), record.begin() + long(at) + 4);
        at += 4;
    }
    // A record that names no model is returned whole, so the caller can pass every kind of object
    // through here. The size test also keeps the subtraction in the copy below from wrapping.
    if (!tagAt(at) || at + 8 > record.size()) return record;
    // The length is stored low byte first: bytes 5, 0, 0, 0 mean a name of five bytes.
    const uint32_t length = uint32_t(record[at + 4]) | uint32_t(record[at + 5]) << 8 | uint32_t(record[at + 6]) << 16 |
                            uint32_t(record[at + 7]) << 24;
    out.insert(out.end(), record.begin() + long(at), record.begin() + long(at) + 4);
    char fixed[32] = {};
    // At most 31 bytes are copied, so the zeroed field always ends in a zero: a 40-byte name keeps
    // its first 31. The result ends with this field, and whatever followed the name in the record
    // is dropped.
    std::memcpy(fixed, &record[at + 8], std::min<size_t>(std::min<size_t>(length, 31), record.size() - at - 8));
    out.insert(out.end(), fixed, fixed + 32);
    return out;
}

// The version of the collision trees written: the newest stored form the dynamics read.
constexpr int kTreeVersion = 5;

using TreeMap = std::map<const qvXmlNode*, qvCollisionOctree*>;

// Holds one output buffer and the reason of the last failure. Lump uses a fresh Writer for each
// object record; only the outer one carries the name form and the trees.
struct Writer {
    qvSceneWriter out;
    bool shortNames = false;
    std::string why;
    // The lumps whose description asks for a collision tree, in document order.
    std::vector<const qvXmlNode*> treeLumps;
    // Their trees, when they have been built: written with their lumps' records.
    const TreeMap* trees = nullptr;

    // Builds a temporary engine object from the node and lets that object write its own tagged
    // record, so the bytes follow the engine's own writers. Returns false with the reason in why;
    // out may then hold part of a record.
    bool Object(qvXmlNode* node)
    {
        const std::string kind = Narrow(node->name);
        const std::string name = Attribute(node, L"name");
        if (kind == "Model" || kind == "AlignedModel") {
            if (name.empty()) return Fail(kind + " without a name");
            // The record names the model; its mesh is the model file of that name.
            QV::Model* model = qv_Model_Create(0, 0);
            qv_Model_SetName(model, name.c_str());
            int r = 0;
            if (kind == "Model") {
                r = model->WriteTagged(0, out);
                model->Release();
            } else {
                // The wrapper owns the model from here on, so this branch must not release it as
                // the plain one does.
                QV::ModelCameraAligned aligned(model); // takes the model's reference
                r = aligned.WriteTagged(0, out);
            }
            return r == 0 || Fail(kind + " " + name + " could not be written");
        }
        if (kind == "Camera") {
            QV::Camera camera;
            std::vector<double> v;
            // A camera value that is missing, malformed or not a single number is passed over, and
            // the camera keeps its own default for it.
            if (Numbers(Attribute(node, L"fov"), v) && v.size() == 1) camera.fov = float(v[0]);
            if (Numbers(Attribute(node, L"near"), v) && v.size() == 1) camera.nearPlane = float(v[0]);
            if (Numbers(Attribute(node, L"far"), v) && v.size() == 1) camera.farPlane = float(v[0]);
            return camera.WriteTagged(0, out) == 0 || Fail("Camera could not be written");
        }
        if (kind == "SkinnedModel") {
            if (name.empty()) return Fail(kind + " without a name");
            QV::SkinnedModel skinned;
            skinned.model = qv_Model_Create(0, 0); // released with the skinned model
            qv_Model_SetName(skinned.model, name.c_str());
            return skinned.WriteTagged(0, out) == 0 || Fail(kind + " " + name + " could not be written");
        }
        if (kind == "Light") return WriteLight(node);
        if (kind == "Spline") {
            QV::Spline spline;
            std::vector<double> v;
            // Coordinates are taken in threes: six numbers make two points, seven are refused. An
            // absent list passes with no points.
            if (!Numbers(Attribute(node, L"points"), v) || v.size() % 3 != 0)
                return Fail("Spline: points need three numbers each");
            for (size_t i = 0; i < v.size(); i += 3) spline.points.push_back({float(v[i]), float(v[i + 1]), float(v[i + 2])});
            const std::string closed = Attribute(node, L"closed");
            if (closed == "1" || closed == "true") spline.flags |= 0x1;
            else if (!closed.empty() && closed != "0" && closed != "false") return Fail("Spline: closed is 0 or 1");
            return spline.WriteTagged(0, out) == 0 || Fail("Spline could not be written");
        }
        if (kind == "Emitter") {
            std::string why;
            return qv_EmitPack_WriteRecord(node, out, why) || Fail("Emitter: " + why);
        }
        if (kind == "Record") {
            // A tagged record written by another tool (emitpack), embedded as it stands.
            const std::string file = Attribute(node, L"file");
            std::ifstream in(file, std::ios::binary);
            if (file.empty() || !in) return Fail("Record: cannot read \"" + file + "\"");
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (bytes.size() < 4) return Fail("Record: \"" + file + "\" holds no tag");
            // The bytes go in without being parsed; all that is asked of them is room for a
            // four-byte tag.
            out.WriteBytes(bytes.data(), bytes.size());
            return true;
        }
        return Fail("object <" + kind + "> has no record writer");
    }

    // <Light kind="directional" colour="1 1 1 1" range="100" inner="22.5" outer="45"/>: kinds
    // point, directional, spot or a number 0 to 4.
    bool WriteLight(qvXmlNode* node)
    {
        static const char* names[] = {"point", "directional", "spot"};
        const std::string kindText = Attribute(node, L"kind");
        int kind = -1;
        for (int k = 0; k < 3; ++k)
            if (kindText == names[k]) kind = k;
        std::vector<double> v;
        // Reached only when no word matched. The number must be whole, so "2" selects kind 2 while
        // "2.5" leaves kind at -1 and is refused below.
        if (kind < 0 && Numbers(kindText, v) && v.size() == 1 && v[0] == int(v[0])) kind = int(v[0]);
        if (!qv_Light_KindValid(kind)) return Fail("Light: kind \"" + kindText + "\" is not point, directional, spot or 0 to 4");
        float colour[4] = {1, 1, 1, 1};
        const std::string colourText = Attribute(node, L"colour");
        if (!colourText.empty()) {
            if (!Numbers(colourText, v) || (v.size() != 3 && v.size() != 4)) return Fail("Light: colour needs 3 or 4 numbers");
            // With three numbers the fourth component keeps its default of 1.
            for (size_t i = 0; i < v.size(); ++i) colour[i] = float(v[i]);
        }
        float values[3] = {100, 22.5f, 45};
        const wchar_t* keys[3] = {L"range", L"inner", L"outer"};
        for (int i = 0; i < 3; ++i) {
            const std::string text = Attribute(node, keys[i]);
            if (text.empty()) continue;
            if (!Numbers(text, v) || v.size() != 1) return Fail("Light: " + Narrow(keys[i]) + " needs one number");
            values[i] = float(v[0]);
        }
        std::unique_ptr<QV::Light, void (*)(QV::Light*)> light(
            qv_Light_Create(nullptr, colour, nullptr, kind, values[0], values[1], values[2], 1, 0, 0, 0, 0.003f, 20, 20),
            [](QV::Light* l) {
                if (l) l->Release();
            });
        if (!light) return Fail("Light could not be made");
        return light->WriteTagged(0, out) == 0 || Fail("Light could not be written");
    }

    // Returns false so that it can end a "succeeded || Fail(...)" expression or be returned
    // directly.
    bool Fail(const std::string& text)
    {
        why = text;
        return false;
    }

    // Writes one lump in a fixed order: name, flag codes, user value, matrix, object record, child
    // count, children, optional sections, end mark. The order is the file format, so a step cannot
    // be moved without changing what a reader sees.
    bool Lump(qvXmlNode* node, int depth)
    {
        // The top lump has depth 0, so 257 levels pass. The limit also bounds the recursion.
        if (depth > 256) return Fail("lumps nested deeper than 256");
        const std::string name = Attribute(node, L"name");
        if (name.size() > 255) return Fail("lump name over 255 bytes: " + name.substr(0, 32) + "...");
        if (shortNames) {
            char fixed[16] = {};
            // The short field is padded with zeros, but a name of 16 bytes or more fills it with
            // no zero at the end, and the excess is cut off.
            std::memcpy(fixed, name.data(), std::min<size_t>(name.size(), 16));
            out.WriteBytes(fixed, 16);
        } else {
            out.WriteName(name.c_str());
        }
        std::vector<double> v;
        if (!Numbers(Attribute(node, L"codes"), v)) return Fail("lump " + name + ": codes");
        for (double c : v) {
            if (c < 1 || c > 12 || c != int(c)) return Fail("lump " + name + ": flag code out of 1 to 12");
            const uint8_t code = uint8_t(c);
            out.WriteBytes(&code, 1);
        }
        // A zero byte ends the flag codes, which is why 0 is not accepted as a code.
        const uint8_t end = 0;
        out.WriteBytes(&end, 1);
        if (!Numbers(Attribute(node, L"user"), v) || v.size() > 1) return Fail("lump " + name + ": user");
        // Going through a signed 64-bit integer lets negative values wrap to their 32-bit pattern:
        // -1 is written as 0xFFFFFFFF.
        out.WriteU32(v.empty() ? 0 : uint32_t(int64_t(v[0])));
        const std::string matrix = Attribute(node, L"matrix");
        // Without a matrix the lump gets the identity: nine numbers for the axes, then three zeros
        // for the position.
        if (!Numbers(matrix.empty() ? "1 0 0 0 1 0 0 0 1 0 0 0" : matrix, v) || v.size() != 12)
            return Fail("lump " + name + ": matrix needs 12 numbers");
        for (double f : v) out.WriteFloat(float(f));
        std::vector<qvXmlNode*> lumps;
        qvXmlNode* object = nullptr;
        // Any child element not called Lump counts as the lump's object, and at most one is
        // allowed.
        for (auto& child : node->children) {
            if (child->name == L"Lump") lumps.push_back(child.get());
            else if (object) return Fail("lump " + name + " carries more than one object");
            else object = child.get();
        }
        if (!object) {
            // A lump without an object still writes a tag, so the record's place is never empty.
            out.WriteU32(qv_SaveTag("NULL"));
        } else {
            // Each record pads against its own count (the name readers skip (-length) mod 4), so
            // it is written on a writer of its own and then appended.
            Writer record;
            // The inner writer's reason has to be copied out, since it is lost with that writer.
            if (!record.Object(object)) return Fail(record.why);
            const std::vector<uint8_t> bytes = shortNames ? FixedModelNames(record.out.bytes) : record.out.bytes;
            out.WriteBytes(bytes.data(), bytes.size());
        }
        out.WriteU32(uint32_t(lumps.size()));
        for (qvXmlNode* child : lumps)
            if (!Lump(child, depth + 1)) return false;
        if (!Numbers(Attribute(node, L"value"), v) || v.size() > 1) return Fail("lump " + name + ": value");
        // The optional sections each start with a number: 3 for the value, 1 for the collision
        // tree. The 0 written last closes the list.
        if (!v.empty()) {
            out.WriteU32(3);
            out.WriteFloat(float(v[0]));
        }
        const std::string collision = Attribute(node, L"collision");
        if (collision == "1" || collision == "true") {
            // Noted on both passes, but on the first one trees is null and no section is written;
            // the filled list is what tells qv_CntPack_Build that a second pass is needed.
            treeLumps.push_back(node);
            if (trees) {
                const auto found = trees->find(node);
                if (found == trees->end()) return Fail("lump " + name + ": its collision tree was not built");
                out.WriteU32(1);
                if (qv_CollisionOctree_Write(*found->second, kTreeVersion, true, out) != 0)
                    return Fail("lump " + name + ": its collision tree could not be written");
            }
        } else if (!collision.empty() && collision != "0" && collision != "false") {
            return Fail("lump " + name + ": collision is 0 or 1");
        }
        out.WriteU32(0);
        return true;
    }
};

// The child descriptions of a lump that are lumps, in order.
std::vector<qvXmlNode*> ChildLumps(const qvXmlNode* node)
{
    std::vector<qvXmlNode*> out;
    for (const auto& child : node->children)
        if (child->name == L"Lump") out.push_back(child.get());
    return out;
}

// Walks a description and the scene loaded from it side by side (the loader keeps the children
// in their written order) and builds the tree of every lump that asks for one.
bool BuildTrees(qvXmlNode* node, QV::Lump* lump, TreeMap& trees, std::string& why)
{
    const std::string collision = Attribute(node, L"collision");
    if (collision == "1" || collision == "true") {
        qvCollisionOctree* tree = qv_CollisionOctree_Build(lump);
        if (!tree) {
            why = "lump " + std::string(lump->name ? lump->name : "") +
                  ": no collision tree: no visible model below it, or a model of more than 65280 triangles";
            return false;
        }
        // The map owns the tree from here. After a failure further on, the trees already built
        // stay in it for the caller to destroy.
        trees[node] = tree;
    }
    QV::Lump* child = lump->child;
    // The object element is left out here, so the n-th Lump element meets the n-th loaded child.
    for (qvXmlNode* c : ChildLumps(node)) {
        if (!child) {
            why = "the loaded scene has fewer lumps than its description";
            return false;
        }
        if (!BuildTrees(c, child, trees, why)) return false;
        child = child->next;
    }
    return true;
}

// The scene written once more with the collision trees built over the scene as the engine loads
// it from the first bytes: the same lumps, matrices and models the trees are read against.
bool WriteWithTrees(qvXmlNode* top, bool shortNames, std::vector<uint8_t>& bytes, std::string& why)
{
    std::unique_ptr<QV::Lump, void (*)(QV::Lump*)> scene(qv_Lump_New(), qv_Lump_Destroy);
    if (!scene) {
        why = "no memory for the scene";
        return false;
    }
    if (const int r = qv_Lump_ReadScene(scene.get(), bytes.data(), bytes.size(), "#LUMP:", "#LUMP:cntpack")) {
        why = "the scene could not be loaded with its models to build its collision trees (error " +
              std::to_string(r) + "; are the models in the folder given with --models?)";
        return false;
    }
    TreeMap trees;
    bool ok = BuildTrees(top, scene.get(), trees, why);
    if (ok) {
        Writer w;
        w.shortNames = shortNames;
        w.trees = &trees;
        w.out.WriteU16(0x2345);
        w.out.WriteU16(shortNames ? 0x3FF : 0x400);
        ok = w.Lump(top, 0);
        // The first pass's bytes are replaced only when the second pass has succeeded.
        if (ok) bytes = std::move(w.out.bytes);
        else why = w.why;
    }
    // Runs after success and failure alike, and before the scene the trees were built over is
    // destroyed on return.
    for (auto& [node, tree] : trees) qv_CollisionOctree_Destroy(tree);
    return ok;
}

} // namespace

bool qv_CntPack_Build(const std::string& xmlText, bool shortNames, std::vector<uint8_t>& out, std::string& why)
{
    // The parsed document must outlive both passes, because treeLumps and the tree map hold
    // pointers to its nodes.
    std::unique_ptr<qvXmlTree, void (*)(qvXmlTree*)> tree(qv_XmlTree_Parse(xmlText.data(), xmlText.size(), "scene"),
                                                          qv_XmlTree_Free);
    qvXmlNode* root = qv_XmlTree_Root(tree.get());
    if (!root || root->name != L"Scene") {
        why = "not a <Scene> description";
        return false;
    }
    qvXmlNode* top = qv_XmlNode_FindChild(root, "Lump");
    if (!top) {
        why = "the scene holds no <Lump>";
        return false;
    }
    Writer w;
    w.shortNames = shortNames;
    w.out.WriteU16(0x2345);
    // The version must agree with the name form: 0x3FF goes with fixed-size names, 0x400 with
    // length-prefixed ones. WriteWithTrees writes the same two header values.
    w.out.WriteU16(shortNames ? 0x3FF : 0x400);
    if (!w.Lump(top, 0)) {
        why = w.why;
        return false;
    }
    std::vector<uint8_t> bytes = std::move(w.out.bytes);
    if (!w.treeLumps.empty() && !WriteWithTrees(top, shortNames, bytes, why)) return false;
    out = std::move(bytes);
    return true;
}
