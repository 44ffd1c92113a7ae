/*
 * Turns an XML <Emitter> element into the bytes of a tagged particle emitter record. A freshly
 * created emitter takes the element's children as field values: a table of names and pointers into
 * that emitter says where each number goes, so parsing and checking are the same for each listed
 * field, and flags are handled apart. The emitter's own writer then produces the record, which is
 * returned bare or wrapped in a scene of one lump. Failures come back as false with the element or
 * attribute and the offending value in why, and the output vector is assigned only on success.
 */
#include "EmitPack.h"

#include "engine/data/XmlTree.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/scene/DoItAllParticleEmitter.h"
#include "engine/scene/Model.h"
#include "engine/scene/SceneStream.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Characters outside ASCII become '?', so an element name holding one matches no field and is
// refused by name.
std::string Narrow(const std::wstring& w)
{
    std::string s;
    for (wchar_t c : w) s += c < 128 ? char(c) : '?';
    return s;
}

// A missing attribute and an empty one both give an empty string, which callers take as "use the
// default".
std::string Attribute(qvXmlNode* node, const wchar_t* name)
{
    const std::wstring* v = qv_XmlNode_GetAttribute(node, name);
    return v ? Narrow(*v) : std::string();
}

// Runs of separators count as one, so "1, 2 | 3" gives three tokens and blank text gives none.
// Commas suit number lists and the pipe suits flag lists, through the same splitter.
std::vector<std::string> Tokens(const std::string& text)
{
    std::vector<std::string> out;
    std::string t;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == '|') {
            if (!t.empty()) out.push_back(t);
            t.clear();
        } else t += c;
    }
    if (!t.empty()) out.push_back(t);
    return out;
}

// The whole token must be consumed: "12x" is refused, and so is "+1", since from_chars takes no
// plus sign. "0x10" gives 16 and "1e3" gives 1000. Hexadecimal is limited to 32 bits and takes no
// sign.
bool Number(const std::string& t, double& v)
{
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        uint64_t u = 0;
        const auto r = std::from_chars(t.data() + 2, t.data() + t.size(), u, 16);
        if (r.ec != std::errc() || r.ptr != t.data() + t.size() || u > 0xFFFFFFFFu) return false;
        v = double(u);
        return true;
    }
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

struct FlagName {
    const char* name;
    uint32_t bit;
};
// The names ParseFlags accepts. The five bits that qv_EmitPack_Fill masks out have no entry here,
// so writing one of them by name is an error.
const FlagName kFlags[] = {
    {"EMITTER_LOOP", EMITTER_LOOP},
    {"EMITTER_TIMELINE", EMITTER_TIMELINE},
    {"EMITTER_ATTRACT", EMITTER_ATTRACT},
    {"EMITTER_HOLD_CHILD", EMITTER_HOLD_CHILD},
    {"EMITTER_INWARD", EMITTER_INWARD},
    {"EMITTER_FLAT", EMITTER_FLAT},
    {"EMITTER_RING", EMITTER_RING},
    {"EMITTER_EDGE", EMITTER_EDGE},
    {"EMITTER_LIGHTNING", EMITTER_LIGHTNING},
    {"EMITTER_LUMP_PARTICLES", EMITTER_LUMP_PARTICLES},
    {"EMITTER_ACCELERATION", EMITTER_ACCELERATION},
    {"EMITTER_DRAG", EMITTER_DRAG},
    {"EMITTER_DIRECTED", EMITTER_DIRECTED},
    {"EMITTER_SPIN", EMITTER_SPIN},
    {"EMITTER_STAGED", EMITTER_STAGED},
    {"EMITTER_COLOUR_FADE", EMITTER_COLOUR_FADE},
    {"EMITTER_SIZE_FADE", EMITTER_SIZE_FADE},
    {"EMITTER_STREAK", EMITTER_STREAK},
    {"EMITTER_ALIGN_VELOCITY", EMITTER_ALIGN_VELOCITY},
    {"EMITTER_MATERIAL_OPTION", EMITTER_MATERIAL_OPTION},
    {"EMITTER_DISABLED", EMITTER_DISABLED},
};

// One field: where its values go and how many it takes. Integer fields are 32-bit signed.
struct Field {
    const char* name;
    // One of the two lists is filled and the other stays empty; qv_EmitPack_Fill takes a field
    // with any ints as an integer field. The pointers lead into the emitter given to FieldsOf and
    // are valid only while it lives.
    std::vector<float*> floats;
    std::vector<int32_t*> ints;
};

// The order of the pointers in a field is the order of the numbers in its element's text, so
// reordering them changes the meaning of existing descriptions.
std::vector<Field> FieldsOf(QV::DoItAllParticleEmitter& e)
{
    qvLightningParams& l = e.lightning;
    std::vector<Field> f;
    const auto floats = [&](const char* name, std::initializer_list<float*> p) { f.push_back({name, p, {}}); };
    const auto ints = [&](const char* name, std::initializer_list<int32_t*> p) { f.push_back({name, {}, p}); };
    floats("emissionExtent", {&e.emissionExtent[0], &e.emissionExtent[1]});
    floats("directionAngles", {&e.directionAngles[0].x, &e.directionAngles[0].y, &e.directionAngles[0].z,
                               &e.directionAngles[1].x, &e.directionAngles[1].y, &e.directionAngles[1].z});
    floats("timelineLife", {&e.timelineLife[0], &e.timelineLife[1]});
    // The middle two are swapped against memory order: the text "1 2 3 4" leaves 1, 3, 2, 4 in the
    // array. particleStageEnd below does the same.
    floats("timelineStageEnd", {&e.timelineStageEnd[0], &e.timelineStageEnd[2], &e.timelineStageEnd[1], &e.timelineStageEnd[3]});
    floats("accelerationRange", {&e.accelerationRange[0].x, &e.accelerationRange[0].y, &e.accelerationRange[0].z,
                                 &e.accelerationRange[1].x, &e.accelerationRange[1].y, &e.accelerationRange[1].z});
    // The count follows the array's declared size, so the number of values the element needs
    // changes with the member.
    Field keys{"emissionKeys", {}, {}};
    for (auto& k : e.emissionKeys)
        for (float& v : k) keys.floats.push_back(&v);
    f.push_back(keys);
    floats("attractStrength", {&e.attractStrength[0], &e.attractStrength[1], &e.attractStrength[2], &e.attractStrength[3]});
    floats("orbitRadius", {&e.orbitRadius[0], &e.orbitRadius[1], &e.orbitRadius[2], &e.orbitRadius[3]});
    floats("attractRange", {&e.attractRange[0], &e.attractRange[1], &e.attractRange[2], &e.attractRange[3]});
    Field drag{"dragKeys", {}, {}}, size{"sizeKeys", {}, {}}, spin{"spinKeys", {}, {}}, colour{"colourKeys", {}, {}};
    // All four keys of the first set come before those of the second. dragKeys and sizeKeys take 8
    // numbers, spinKeys 24 and colourKeys 32; the tenth number of colourKeys, for example, is the
    // g of colourKeys[0][2].
    for (int m = 0; m < 2; ++m)
        for (int k = 0; k < 4; ++k) {
            drag.floats.push_back(&e.dragKeys[m][k]);
            size.floats.push_back(&e.sizeKeys[m][k]);
            spin.floats.insert(spin.floats.end(), {&e.spinKeys[m][k].x, &e.spinKeys[m][k].y, &e.spinKeys[m][k].z});
            qvParticleColour& c = e.colourKeys[m][k];
            colour.floats.insert(colour.floats.end(), {&c.r, &c.g, &c.b, &c.a});
        }
    f.push_back(drag);
    f.push_back(size);
    f.push_back(spin);
    f.push_back(colour);
    floats("particleLife", {&e.particleLife[0], &e.particleLife[1]});
    floats("particleStageEnd", {&e.particleStageEnd[0], &e.particleStageEnd[2], &e.particleStageEnd[1], &e.particleStageEnd[3]});
    floats("streakLength", {&e.streakLength});
    floats("quadHeight", {&e.quadHeight});
    floats("childHoldStage", {&e.childHoldStage});
    floats("spare", {&e.spare[0], &e.spare[1]});
    // The lightning layout's own fields.
    ints("tubeSides", {&l.tubeSides});
    ints("maxGenerations", {&l.maxGenerations});
    floats("boltWidth", {&l.boltWidth[0], &l.boltWidth[1]});
    Field fade{"fadeFactor", {}, {}}, step{"boltStep", {}, {}};
    // Same order as the keys above: the four values of row 0, then the four of row 1, 8 numbers
    // for each field.
    for (int m = 0; m < 2; ++m)
        for (int s = 0; s < 4; ++s) {
            fade.floats.push_back(&l.fadeFactor[m][s]);
            step.floats.push_back(&l.boltStep[m][s]);
        }
    f.push_back(fade);
    f.push_back(step);
    floats("rootArrival", {&l.rootArrival});
    floats("branchArrival", {&l.branchArrival});
    floats("rootJitterA", {&l.rootJitterA});
    floats("rootJitterB", {&l.rootJitterB});
    floats("rootHoming", {&l.rootHoming});
    floats("rootHomingLimit", {&l.rootHomingLimit});
    floats("branchJitterA", {&l.branchJitterA});
    floats("branchJitterB", {&l.branchJitterB});
    floats("branchHoming", {&l.branchHoming});
    floats("branchHomingLimit", {&l.branchHomingLimit});
    floats("reseedIntervalA", {&l.reseedIntervalA[0], &l.reseedIntervalA[1]});
    floats("reseedIntervalB", {&l.reseedIntervalB[0], &l.reseedIntervalB[1]});
    ints("spare1", {&l.spare1});
    ints("branchStart", {&l.branchStart[0], &l.branchStart[1]});
    ints("rootVertexCount", {&l.rootVertexCount});
    ints("branchVertexCount", {&l.branchVertexCount});
    floats("endJitter", {&l.endJitter[0], &l.endJitter[1]});
    floats("directionJitter", {&l.directionJitter[0], &l.directionJitter[1]});
    Field envelope{"envelope", {}, {}};
    for (float& v : l.envelope) envelope.floats.push_back(&v);
    f.push_back(envelope);
    ints("spare2", {&l.spare2});
    floats("growFraction", {&l.growFraction});
    floats("fadeTime", {&l.fadeTime});
    floats("rootKeepDirection", {&l.rootKeepDirection[0], &l.rootKeepDirection[1]});
    floats("branchKeepDirection", {&l.branchKeepDirection[0], &l.branchKeepDirection[1]});
    return f;
}

// Numbers and names may be mixed and are ORed together, as in "0x10 | EMITTER_LOOP". Empty text
// gives 0 and succeeds. On failure out may hold the flags read so far, so the caller must not use
// it.
bool ParseFlags(const std::string& text, uint32_t& out)
{
    out = 0;
    for (const std::string& t : Tokens(text)) {
        double v;
        // The range is tested before the cast to uint64_t, which is undefined for values that do
        // not fit. The last test refuses fractions such as 1.5.
        if (Number(t, v) && v >= 0 && v <= 4294967295.0 && v == double(uint64_t(v))) {
            out |= uint32_t(v);
            continue;
        }
        bool found = false;
        for (const FlagName& n : kFlags)
            if (t == n.name) {
                out |= n.bit;
                found = true;
            }
        if (!found) return false;
    }
    return true;
}

} // namespace

// Fields without an element keep the value they had in e, and a repeated element overwrites the
// earlier one. On failure the elements already read stay applied, so e should then be discarded,
// as qv_EmitPack_WriteRecord does.
bool qv_EmitPack_Fill(qvXmlNode* node, QV::DoItAllParticleEmitter& e, std::string& why)
{
    if (!node || node->name != L"Emitter") {
        why = "not an <Emitter> element";
        return false;
    }
    std::vector<Field> fields = FieldsOf(e);
    for (auto& child : node->children) {
        const std::string name = Narrow(child->name);
        const std::string text = Narrow(child->text);
        if (name.empty()) continue;
        if (name == "flags") {
            uint32_t flags;
            if (!ParseFlags(text, flags)) {
                why = "flags: \"" + text + "\" is neither a number nor flag names";
                return false;
            }
            // A number can carry any bit, so these five are cleared here whatever the text says.
            // The assignment replaces the emitter's earlier flags altogether; without a <flags>
            // element they stay as they were.
            e.flags = flags & ~(EMITTER_POOLED | EMITTER_SORTED | EMITTER_FINISHED | EMITTER_HELD | EMITTER_ATTRACT_ON);
            continue;
        }
        Field* field = nullptr;
        for (Field& f : fields)
            if (name == f.name) field = &f;
        if (!field) {
            why = "<" + name + "> is not an emitter field";
            return false;
        }
        const std::vector<std::string> tokens = Tokens(text);
        const size_t want = field->floats.size() + field->ints.size();
        // The count must match exactly and is checked before anything is stored: three numbers in
        // streakLength give "needs 1 number, has 3".
        if (tokens.size() != want) {
            why = name + ": needs " + std::to_string(want) + " number" + (want == 1 ? "" : "s") + ", has " +
                  std::to_string(tokens.size());
            return false;
        }
        for (size_t i = 0; i < tokens.size(); ++i) {
            double v;
            if (!Number(tokens[i], v)) {
                why = name + ": \"" + tokens[i] + "\" is not a number";
                return false;
            }
            if (!field->ints.empty()) {
                // The value is parsed as a double, so "2.0" and "1e3" are accepted and "2.5" is
                // not. "0xFFFFFFFF" is 4294967295, beyond the signed range, and is refused rather
                // than read as -1.
                if (v != double(int64_t(v)) || v < -2147483648.0 || v > 2147483647.0) {
                    why = name + ": \"" + tokens[i] + "\" is not a 32-bit integer";
                    return false;
                }
                *field->ints[i] = int32_t(v);
            } else *field->floats[i] = float(v);
        }
    }
    return true;
}

// The attributes are checked before the emitter is created, because the capacity is needed to
// create it. An absent or empty capacity means 200, and blendMode 1.
bool qv_EmitPack_WriteRecord(qvXmlNode* node, qvSceneWriter& writer, std::string& why)
{
    if (!node || node->name != L"Emitter") {
        why = "not an <Emitter> element";
        return false;
    }
    double capacity = 200;
    const std::string capacityText = Attribute(node, L"capacity");
    if (!capacityText.empty() && (!Number(capacityText, capacity) || capacity < 1 || capacity > 100000 || capacity != double(int64_t(capacity)))) {
        why = "capacity: \"" + capacityText + "\" is not a count of 1 to 100000";
        return false;
    }
    double blend = 1;
    const std::string blendText = Attribute(node, L"blendMode");
    if (!blendText.empty() && (!Number(blendText, blend) || blend < 0 || blend > 127 || blend != double(int64_t(blend)))) {
        why = "blendMode: \"" + blendText + "\" is not 0 to 127";
        return false;
    }
    // Filling comes after creation, so the description overrides the values the emitter starts
    // with.
    std::unique_ptr<QV::DoItAllParticleEmitter> e(qv_DoItAllParticleEmitter_Create(uint32_t(capacity)));
    if (!qv_EmitPack_Fill(node, *e, why)) return false;
    // The record names the texture and model; their files are the game's.
    const std::string texture = Attribute(node, L"texture");
    // Created after the last early return, so the single release below covers every path that has
    // an image.
    qvImage* image = texture.empty() ? nullptr : qv_Image_NewRecord(texture.c_str());
    // Blend mode and texture both belong to the material's first slot; if there is none, neither
    // is set.
    if (e->material && !e->material->textureSlots.empty()) {
        e->material->textureSlots[0].blendMode = uint8_t(blend);
        if (image) qv_MaterialSlot_SetImage(e->material->textureSlots[0], image);
    }
    const std::string modelName = Attribute(node, L"model");
    if (!modelName.empty()) {
        e->model = qv_Model_Create(0, 0);
        qv_Model_SetName(e->model, modelName.c_str());
    }
    const int r = e->WriteTagged(0, writer);
    // The emitter's material slot was given the image, so the emitter is destroyed while the image
    // is still held here. The result is tested only afterwards, so a failed write cleans up too.
    e.reset();
    if (image) qv_Image_Release(image);
    if (r != 0) {
        why = "the emitter could not be written";
        return false;
    }
    return true;
}

// With scene false, out is the bare tagged record, the kind a scene description can embed with
// <Record file="..."/>. With scene true it is a complete scene file with one lump holding the
// emitter.
bool qv_EmitPack_Build(const std::string& xmlText, bool scene, std::vector<uint8_t>& out, std::string& why)
{
    std::unique_ptr<qvXmlTree, void (*)(qvXmlTree*)> tree(qv_XmlTree_Parse(xmlText.data(), xmlText.size(), "emitter"),
                                                          qv_XmlTree_Free);
    qvXmlNode* root = qv_XmlTree_Root(tree.get());
    if (!root) {
        why = "not an XML parameter file";
        return false;
    }
    // The record goes into a writer of its own, so a bad description fails before any scene bytes
    // are made.
    qvSceneWriter record;
    if (!qv_EmitPack_WriteRecord(root, record, why)) return false;
    if (!scene) {
        out = std::move(record.bytes);
        return true;
    }
    // The name attribute names the lump, so it has no effect on a bare record.
    const std::string name = Attribute(root, L"name");
    qvSceneWriter w;
    w.WriteU16(0x2345);
    w.WriteU16(0x400);
    w.WriteName(name.empty() ? "emitter" : name.c_str());
    // The flag codes end with a zero byte; this lump has none, so the end mark stands alone.
    const uint8_t endOfCodes = 0;
    w.WriteBytes(&endOfCodes, 1);
    w.WriteU32(0); // user word
    // Three rows of three for the axes, then the position: the ones stand at indexes 0, 4 and 8,
    // and the last three zeros put the lump at the origin.
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (float f : identity) w.WriteFloat(f);
    w.WriteBytes(record.bytes.data(), record.bytes.size());
    w.WriteU32(0); // no children
    w.WriteU32(0); // no extras
    out = std::move(w.bytes);
    return true;
}
