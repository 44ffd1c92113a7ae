/*
 * Loads a scene through Assimp and builds an engine model from it, with materials and, if the
 * scene has bones, skin data. The node tree is flattened into parts and a parents-first node list;
 * the list gives the bones their numbers, and the parts are copied one after another into one
 * shared vertex and face array. The skin source is attached last, before
 * qv_Model_UpdateVertexBuffers compiles the result. Parts and nodes point into the scene, which
 * the importer owns, so the importer must live until the copying is done.
 */
#include "MdlImport.h"

#include "engine/maths/Matrix.h"
#include "engine/render/Material.h"
#include "engine/scene/MdlFile.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelCompile.h"
#include "engine/scene/ModelData.h"
#include "engine/scene/SkinData.h"
#include "engine/system/Memory.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

namespace {

// Longer influence lists are cut to this before the weight slots are filled.
constexpr int kMaxWeights = 20;

// Assimp keeps the axes and the translation in columns, so each column becomes one row here. A
// move by (1, 2, 3) sits in a4, b4, c4 and ends up in P. The bottom row is dropped.
qvM34 ToM34(const aiMatrix4x4& m)
{
    qvM34 out;
    out.X = {m.a1, m.b1, m.c1};
    out.Y = {m.a2, m.b2, m.c2};
    out.Z = {m.a3, m.b3, m.c3};
    out.P = {m.a4, m.b4, m.c4};
    return out;
}

// Values outside 0 to 1 are clamped, and adding 0.5 rounds to the nearest step. Opaque (1, 0.5, 0)
// gives 0xFFFF8000.
uint32_t ToArgb(const aiColor4D& c)
{
    const auto byte = [](float f) { return uint32_t(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// One placement of a mesh: a mesh used by two nodes makes two parts, each with its own world
// matrix.
struct Part {
    const aiMesh* mesh;
    aiMatrix4x4 world;
};

// Goes depth first and lists a node before its children. BuildSkeleton relies on that order to
// find a parent's number already given.
void CollectParts(const aiScene* scene, const aiNode* node, const aiMatrix4x4& parent, std::vector<Part>& parts,
                  std::vector<const aiNode*>& order)
{
    const aiMatrix4x4 world = parent * node->mTransformation;
    order.push_back(node);
    for (unsigned i = 0; i < node->mNumMeshes; ++i) parts.push_back({scene->mMeshes[node->mMeshes[i]], world});
    for (unsigned i = 0; i < node->mNumChildren; ++i) CollectParts(scene, node->mChildren[i], world, parts, order);
}

// A bone's number is its position in names, and the parents list and the vertex weights use the
// same numbers.
struct Skeleton {
    std::vector<std::string> names;            // in node order, parents first
    std::map<std::string, int> index;          // name to bone
    std::map<std::string, aiMatrix4x4> offset; // the source's inverse bind matrix
};

// A scene without bones succeeds with an empty skeleton, which the caller takes as the sign of a
// model without skin.
bool BuildSkeleton(const std::vector<Part>& parts, const std::vector<const aiNode*>& order, Skeleton& skeleton,
                   std::vector<int>& parents, std::string& why)
{
    // Meshes share bones by name; where several list the same bone, the last matrix read is kept.
    for (const Part& p : parts)
        for (unsigned b = 0; b < p.mesh->mNumBones; ++b)
            skeleton.offset[p.mesh->mBones[b]->mName.C_Str()] = p.mesh->mBones[b]->mOffsetMatrix;
    if (skeleton.offset.empty()) return true;
    for (const aiNode* node : order)
        if (skeleton.offset.count(node->mName.C_Str())) {
            skeleton.index[node->mName.C_Str()] = int(skeleton.names.size());
            skeleton.names.push_back(node->mName.C_Str());
            int parent = -1;
            // Climbs past nodes that are not bones to the nearest one that is. In Hips > Helper >
            // Spine, with Helper no bone, Spine's parent is Hips. A bone with none above it keeps
            // -1.
            for (const aiNode* up = node->mParent; up && parent < 0; up = up->mParent) {
                const auto found = skeleton.index.find(up->mName.C_Str());
                if (found != skeleton.index.end()) parent = found->second;
            }
            parents.push_back(parent);
        }
    // Each matching node adds a name, so too few names show a bone without a node, and too many
    // show a bone's name borne by two nodes.
    if (skeleton.names.size() != skeleton.offset.size()) {
        why = "a bone is not a node of the scene";
        return false;
    }
    // The limit also keeps parent numbers within the int8_t they are stored in.
    if (skeleton.names.size() > size_t(QV_SKIN_MAX_BONES)) {
        why = "more than 90 bones";
        return false;
    }
    return true;
}

} // namespace

// Returns a model that the caller must release, or null with the reason in why.
QV::Model* qv_MdlImport_Load(const std::string& path, const qvMdlImportOptions& options, std::string& why)
{
    // The groups hold references to their materials; their vertex format stays the default one
    // (positions, normals, colours, two texture sets), so the file keeps all the source gives.
    qvModelMaterialHooks hooks;
    hooks.addRef = [](QV::Material* m) { m->AddRef(); };
    hooks.release = [](QV::Material* m) { m->Release(); };
    qv_Model_SetMaterialHooks(hooks);
    Assimp::Importer importer;
    // SortByPType splits mixed meshes by primitive type, and this setting makes it drop the points
    // and lines, leaving the triangles.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    const aiScene* scene = importer.ReadFile(
        path, aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_GenSmoothNormals | aiProcess_ConvertToLeftHanded);
    if (!scene || !scene->mRootNode) {
        why = importer.GetErrorString();
        return nullptr;
    }
    std::vector<Part> parts;
    std::vector<const aiNode*> order;
    CollectParts(scene, scene->mRootNode, aiMatrix4x4(), parts, order);
    Skeleton skeleton;
    std::vector<int> parents;
    if (!BuildSkeleton(parts, order, skeleton, parents, why)) return nullptr;

    // Counted per part, not per mesh, because each placement gets its own copy: 8 vertices placed
    // twice need 16 slots.
    size_t vertices = 0, faces = 0;
    for (const Part& p : parts) {
        vertices += p.mesh->mNumVertices;
        faces += p.mesh->mNumFaces;
    }
    if (!faces) {
        why = "no triangles";
        return nullptr;
    }
    QV::Model* model = qv_Model_Create(int(vertices), int(faces));
    if (!model || !model->geometry) {
        why = "out of memory";
        return nullptr;
    }
    qv_Model_SetName(model, std::filesystem::path(path).stem().string().c_str());
    qvModelGeometry& g = *model->geometry;

    // One material per source index, shared by the parts that use it. Null is remembered too, for
    // a material with no name or with Assimp's default one. The map holds the reference each new
    // material starts with.
    std::map<unsigned, QV::Material*> materials;
    auto materialOf = [&](unsigned index) -> QV::Material* {
        if (index >= scene->mNumMaterials) return nullptr;
        const auto found = materials.find(index);
        if (found != materials.end()) return found->second;
        aiString name;
        scene->mMaterials[index]->Get(AI_MATKEY_NAME, name);
        QV::Material* m = nullptr;
        if (name.length && std::strcmp(name.C_Str(), AI_DEFAULT_MATERIAL_NAME) != 0) {
            m = new QV::Material(name.C_Str());
            if (!options.library.empty()) qv_Model_SetMaterialLibraryName(m, options.library);
        }
        materials[index] = m;
        return m;
    };

    // Bone number and weight pairs for each model vertex. The list stays empty for a model without
    // bones, where the weight loop below never runs.
    std::vector<std::vector<std::pair<int, float>>> weights;
    if (!skeleton.names.empty()) weights.resize(vertices);
    // base is the current part's first vertex in the shared array. After a part of 100 vertices,
    // the next part's vertex 3 is number 103.
    int base = 0, face = 0;
    for (const Part& p : parts) {
        const aiMesh& mesh = *p.mesh;
        // A skinned mesh is in its bind pose already; a rigid one takes its node's placement.
        const bool rigid = mesh.mNumBones == 0;
        aiMatrix3x3 normalMatrix(p.world);
        // The inverse transpose keeps normals at right angles to stretched surfaces. With x
        // doubled, (1, 1, 0) becomes (0.5, 1, 0), which is brought back to unit length further
        // down.
        normalMatrix.Inverse().Transpose();
        for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
            const aiVector3D pos = rigid ? p.world * mesh.mVertices[v] : mesh.mVertices[v];
            g.vertices[base + int(v)].position = {pos.x, pos.y, pos.z};
        }
        // Assimp lists vertices under each bone; this turns that round into bones under each
        // vertex. Weights of zero or less and vertex numbers outside the mesh are passed over.
        for (unsigned b = 0; b < mesh.mNumBones; ++b) {
            const aiBone& bone = *mesh.mBones[b];
            const int index = skeleton.index[bone.mName.C_Str()];
            for (unsigned w = 0; w < bone.mNumWeights; ++w)
                if (bone.mWeights[w].mVertexId < mesh.mNumVertices && bone.mWeights[w].mWeight > 0)
                    weights[size_t(base) + bone.mWeights[w].mVertexId].push_back({index, bone.mWeights[w].mWeight});
        }
        QV::Material* material = materialOf(mesh.mMaterialIndex);
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& src = mesh.mFaces[f];
            // A slot is used up even for a face that is flagged and skipped, so the number filled
            // matches the count given to qv_Model_Create.
            qvModelFace& out = g.faces[face++];
            out.material = material;
            if (src.mNumIndices != 3) {
                out.faceFlags = 0x1; // left out of the compiled form
                continue;
            }
            // Positions are shared through the vertex number, while normals, texture coordinates
            // and colours are copied to each corner.
            for (int k = 0; k < 3; ++k) {
                const unsigned i = src.mIndices[k];
                out.corner[k] = base + int(i);
                aiVector3D n = mesh.HasNormals() ? mesh.mNormals[i] : aiVector3D(0, 0, 1);
                if (rigid) n = (normalMatrix * n).NormalizeSafe();
                out.cornerNormal[k] = {n.x, n.y, n.z};
                // Both sets share one array per corner: set 0 fills entries 0 and 1, set 1 fills 2
                // and 3.
                for (int set = 0; set < 2; ++set)
                    if (mesh.HasTextureCoords(unsigned(set))) {
                        out.uv[k][2 * set] = mesh.mTextureCoords[set][i].x;
                        out.uv[k][2 * set + 1] = mesh.mTextureCoords[set][i].y;
                    }
                out.colour[k] = mesh.HasVertexColors(0) ? ToArgb(mesh.mColors[0][i]) : 0xFFFFFFFFu;
            }
        }
        base += int(mesh.mNumVertices);
    }

    if (!skeleton.names.empty()) {
        // Zero-filled engine blocks: the model frees its skin source with the engine allocator.
        auto* source = static_cast<qvModelSkinSource*>(qv_Mem_Alloc(sizeof(qvModelSkinSource), QV_MEM_ZERO));
        source->boneCount = int16_t(skeleton.names.size());
        source->bones = static_cast<qvModelBone*>(qv_Mem_Alloc(sizeof(qvModelBone) * skeleton.names.size(), QV_MEM_ZERO));
        source->weightCount = int32_t(vertices);
        source->weights = static_cast<qvModelVertexWeights*>(qv_Mem_Alloc(sizeof(qvModelVertexWeights) * vertices, QV_MEM_ZERO));
        for (size_t b = 0; b < skeleton.names.size(); ++b) {
            qvModelBone& bone = source->bones[b];
            // Longer names are cut. The last byte is never written, and the zero-filled block
            // makes it the terminator.
            std::strncpy(bone.name, skeleton.names[b].c_str(), sizeof bone.name - 1);
            bone.parent = int8_t(parents[b]);
            // Inverse changes the matrix in place, so it works on a copy. The source matrix leads
            // from mesh to bone; its inverse is the bone's placement in the bind pose.
            aiMatrix4x4 bind = skeleton.offset[skeleton.names[b]];
            bind.Inverse();
            bone.matrix = ToM34(bind);
        }
        for (size_t v = 0; v < vertices; ++v) {
            auto& list = weights[v];
            // The heaviest twenty, their sum made one again.
            std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
            if (list.size() > size_t(kMaxWeights)) list.resize(size_t(kMaxWeights));
            // Dividing by the sum of the kept weights makes them add up to one again: 0.5 and 0.3
            // become 0.625 and 0.375. A vertex of a rigid part in a skinned model has an empty
            // list and gets count 0.
            float sum = 0;
            for (const auto& w : list) sum += w.second;
            qvModelVertexWeights& out = source->weights[v];
            out.count = int16_t(list.size());
            for (size_t k = 0; k < list.size(); ++k) {
                out.bone[k] = int16_t(list[k].first);
                out.weight[k] = sum > 0 ? list[k].second / sum : 0;
                // The vertex's model-space position, the same for each of its bones.
                out.offset[k] = g.vertices[v].position;
            }
        }
        g.skinSource = source;
        g.geometryFlags |= 0x4;
        model->flags |= QV_MODEL_SKIN_SOURCE;
    }
    // Any result but zero is a failure, and its number goes into the message.
    if (const int r = qv_Model_UpdateVertexBuffers(model, 0x01 | 0x08 | 0x20)) {
        why = "compile failed (" + std::to_string(r) + ")";
        model->Release();
        return nullptr;
    }
    // Gives up the references held by the map; null entries stand for parts without a named
    // material.
    for (auto& [index, m] : materials)
        if (m) m->Release(); // the groups hold theirs
    return model;
}
