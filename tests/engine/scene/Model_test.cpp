// Models as objects: the list and names, copies and clones, material replacement and the group
// material rule, moving vertices, clean-ups, baking subtrees, welding, and a refused allocation.
#include "engine/scene/Model.h"

#include "SceneTestModels.h"
#include "engine/maths/FloatColour.h"
#include "engine/scene/Lump.h"
#include "engine/scene/ModelCompile.h"
#include "engine/scene/ModelData.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace {
// Materials in these tests are integers dressed as pointers: they are compared and counted, and
// nothing here reads through them. Mat(0) is the null material, so the tables below can write "no
// material" as 0.
QV::Material* Mat(uintptr_t n) { return reinterpret_cast<QV::Material*>(n); }
// Net references per tag, shared by the whole file. An unseen tag reads as 0 because operator[]
// creates it.
std::map<uintptr_t, int> g_refs;
void AddRef(QV::Material* m) { ++g_refs[reinterpret_cast<uintptr_t>(m)]; }
void Release(QV::Material* m) { --g_refs[reinterpret_cast<uintptr_t>(m)]; }

// Swaps the engine's material hooks for counting ones while it is in scope. Declare it before any
// model and release the models before the scope ends, so that each Release is matched with the
// AddRef counted here.
struct CountedMaterials {
    CountedMaterials()
    {
        g_refs.clear();
        qvModelMaterialHooks h;
        h.addRef = AddRef;
        h.release = Release;
        // Just Mat(1) has an alternative, Mat(11), and just Mat(99) is reported as not drawn. The
        // case table in TheRule depends on these numbers and on the default 1000.
        h.alternative = [](QV::Material* m) { return m == Mat(1) ? Mat(11) : nullptr; };
        h.notDrawn = [](const QV::Material* m) { return m == Mat(99); };
        h.defaultMaterial = [] { return Mat(1000); };
        qv_Model_SetMaterialHooks(h);
    }
    // The hooks are global, so default-constructed ones go back in; otherwise later tests would
    // still count into g_refs.
    ~CountedMaterials() { qv_Model_SetMaterialHooks({}); }
};

// A unit square at z = 0 split along the diagonal 0-2, one material for each triangle. It comes
// back uncompiled: a test that reads prep has to call qv_Model_UpdateVertexBuffers first. The
// material pointers are written straight into the faces, so this step counts no reference.
QV::Model* Quad(QV::Material* a = nullptr, QV::Material* b = nullptr)
{
    QV::Model* m = qv_Model_Create(4, 2);
    const qvV3 p[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; ++i) m->geometry->vertices[i].position = p[i];
    const int f[2][3] = {{0, 2, 1}, {0, 3, 2}};
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 3; ++k) m->geometry->faces[i].corner[k] = f[i][k];
    m->geometry->faces[0].material = a;
    m->geometry->faces[1].material = b;
    return m;
}
} // namespace

TEST(ModelList, FindAndNames)
{
    QV::Model* a = MakeBoxModel({0, 0, 0}, {1, 1, 1}, "Card");
    QV::Model* b = MakeBoxModel({0, 0, 0}, {1, 1, 1}, "card");
    a->pathKey = 11;
    b->pathKey = 22;
    // Both names match, since case is ignored. Key 0 accepts any pathKey and gives a; 22 passes
    // over a to reach b; 33 finds neither, although the name fits.
    EXPECT_EQ(qv_Model_Find("CARD", 0), a);
    EXPECT_EQ(qv_Model_Find("CARD", 22), b);
    EXPECT_EQ(qv_Model_Find("CARD", 33), nullptr);
    // Four letters and the terminating zero. Clearing the name below leaves this at 5, so a
    // nameless model is known by its null name and not by nameSize.
    EXPECT_EQ(a->nameSize, 5);
    qv_Model_SetName(a, nullptr);
    EXPECT_EQ(a->name, nullptr);
    EXPECT_EQ(a->nameSize, 5);
    EXPECT_EQ(qv_Model_Find("card", 0), b);
    b->Release();
    // Releasing b took it off the list. Model a is still alive, but without a name it cannot be
    // found.
    EXPECT_EQ(qv_Model_Find("card", 0), nullptr);
    a->Release();

    // Axes are compared in the order x, y, z, and a difference within 0.0001 counts as equal. In
    // the second line x is 0.0002 lower, which settles it at -1 before the larger y and z are
    // looked at; in the third, x ties and y gives 1 despite the 9 in z.
    EXPECT_EQ(qv_Vertex_Compare({0.00005f, 0.00005f, 0.00005f}, {0, 0, 0}), 0);
    EXPECT_EQ(qv_Vertex_Compare({0, 5, 5}, {0.0002f, 0, 0}), -1);
    EXPECT_EQ(qv_Vertex_Compare({0, 0.0002f, 0}, {0, 0, 9}), 1);
}

TEST(ModelCopies, CloneWithAndWithoutGeometry)
{
    CountedMaterials materials;
    QV::Model* source = Quad(Mat(1), Mat(1));
    qv_Model_SetName(source, "quad");
    ASSERT_EQ(qv_Model_UpdateVertexBuffers(source, QV_MODEL_COMPILE_ALL), 0);
    // Both faces use Mat(1) and compile into one group, and it is the group that holds the
    // reference: 1, not 2. Each clone below brings its own group and so adds one.
    EXPECT_EQ(g_refs[1], 1);
    QV::Model* withGeometry = source->Clone(false);
    ASSERT_NE(withGeometry->geometry, nullptr);
    EXPECT_NE(withGeometry->geometry->vertices, source->geometry->vertices);
    ASSERT_NE(withGeometry->prep, nullptr);
    EXPECT_NE(withGeometry->prep, source->prep);
    EXPECT_STREQ(withGeometry->name, "quad");
    EXPECT_EQ(g_refs[1], 2);

    // Dropping the editable geometry leaves the compiled groups and their references alone, so the
    // next clone raises the count from 2 to 3.
    qv_Model_FreeGeometry(source); // compiled form only from here
    QV::Model* compiledOnly = source->Clone(false);
    EXPECT_EQ(compiledOnly->geometry, nullptr);
    ASSERT_NE(compiledOnly->prep, nullptr);
    EXPECT_EQ(compiledOnly->prep->vertexCount, source->prep->vertexCount);
    EXPECT_EQ(compiledOnly->radius, source->radius);
    EXPECT_EQ(compiledOnly->boxMax.x, source->boxMax.x);
    EXPECT_EQ(compiledOnly->centre.y, source->centre.y);
    EXPECT_EQ(g_refs[1], 3);

    // Moving a compiled-only model moves its box and leaves its normals.
    const qvV3 normal = compiledOnly->prep->normals[0][0];
    qvM34 move = qv_M34_Identity();
    move.P = {10, 0, 0};
    qv_Model_TransformVertices(compiledOnly, move);
    EXPECT_NEAR(compiledOnly->boxMin.x, 10, 1e-5f); // the render vertices' own box, moved
    EXPECT_NEAR(compiledOnly->boxMax.x, 11, 1e-5f);
    EXPECT_EQ(compiledOnly->prep->normals[0][0].z, normal.z);

    // Replacing a material no group uses changes nothing; replacing with null drops references.
    EXPECT_FALSE(qv_Model_ReplaceMaterial(compiledOnly, Mat(5), Mat(4)));
    // The new material comes before the old one in the arguments. With null as the new one, the
    // group gives up its reference, 3 to 2, and takes none.
    EXPECT_TRUE(qv_Model_ReplaceMaterial(compiledOnly, nullptr, Mat(1)));
    EXPECT_EQ(g_refs[1], 2);
    EXPECT_EQ(compiledOnly->prep->material_groups[0].material, nullptr);

    compiledOnly->Release();
    withGeometry->Release();
    source->Release();
    EXPECT_EQ(g_refs[1], 0);
}

TEST(ModelGroupMaterial, TheRule)
{
    CountedMaterials materials;
    // A real object, unlike the tags, because the lump's colour field can hold either a colour or
    // a material and the rule has to tell them apart.
    QV::FloatColour* colour = new QV::FloatColour();
    struct Case {
        const char* what;
        uintptr_t group;  // the group's material
        uintptr_t colour; // the lump's colour field as a material (1 << 20: a FloatColour)
        uint32_t flags;
        uint8_t groupFlags;
        bool filterRefuses;
        uintptr_t expected;
    } cases[] = {
        {"own material", 2, 0, 0, 0, false, 2},
        {"override takes the lump's", 2, 3, LUMP_MATERIAL_OVERRIDE, 0, false, 3},
        {"no material: the lump's", 0, 3, 0, 0, false, 3},
        {"no material, own colour: default", 0, 1 << 20, LUMP_OWN_COLOUR, 0, false, 1000},
        {"no material, nothing: default", 0, 0, 0, 0, false, 1000},
        {"alternative", 1, 0, LUMP_ALT_MATERIAL, 0, false, 11},
        {"no alternative", 2, 0, LUMP_ALT_MATERIAL, 0, false, 2},
        {"not drawn", 99, 0, 0, 0, false, 0},
        {"hidden group", 2, 0, 0, 0x1, false, 0},
        {"filter refuses", 2, 0, 0, 0, true, 0},
    };
    for (const Case& k : cases) {
        // The same material on both faces, null included, gives a single group, so index 0 is the
        // group under test and index 1 is out of range.
        QV::Model* m = Quad(Mat(k.group), Mat(k.group));
        qv_Model_UpdateVertexBuffers(m, QV_MODEL_COMPILE_ALL);
        ASSERT_EQ(m->prep->groupCount(), 1) << k.what;
        // Flags and filter are set on the compiled group, which exists only once the update above
        // has run.
        m->prep->material_groups[0].groupFlags = k.groupFlags;
        if (k.filterRefuses)
            m->prep->material_groups[0].drawFilter = [](QV::Lump*, QV::Material**, const qvM34&, qvModelGroup*) {
                return false;
            };
        QV::Lump lump;
        lump.flags |= k.flags;
        // The value 1 << 20 in the table stands for the real colour object; other values are cast
        // as they are, 0 giving an empty field.
        lump.colour = k.colour == (1u << 20) ? static_cast<QV::ReferenceCount*>(colour)
                                             : reinterpret_cast<QV::ReferenceCount*>(k.colour);
        EXPECT_EQ(qv_Model_GetGroupMaterial(m, 0, &lump), Mat(k.expected)) << k.what;
        EXPECT_EQ(qv_Model_GetGroupMaterial(m, 1, &lump), nullptr) << k.what;
        // Emptied before the lump goes out of scope: the field may hold a tag with no object
        // behind it, and the one reference to colour belongs to the test, which releases it after
        // the loop.
        lump.colour = nullptr;
        m->Release();
    }
    colour->Release();
}

TEST(ModelBake, TwoLumpsSharingAModel)
{
    QV::Lump* root = qv_Lump_New("scene");
    QV::Model* quad = Quad();
    qv_Model_UpdateVertexBuffers(quad, QV_MODEL_COMPILE_ALL);
    QV::Lump* left = qv_Lump_CreateWithObject("left", quad);
    QV::Lump* right = qv_Lump_CreateWithObject("right", quad);
    // From here the two lumps' own references keep the quad alive for the bake.
    quad->Release();
    left->matrix.P = {5, 0, 0};
    right->matrix.P = {-5, 0, 0};
    qv_Lump_AttachLast(left, root);
    qv_Lump_AttachLast(right, root);
    QV::Lump* baked = qv_Lump_CreateModel(root, "baked");
    ASSERT_NE(baked, nullptr);
    // The baked lump is named after the root, and the name passed in goes to its model.
    EXPECT_STREQ(baked->name, "scene");
    QV::Model* model = baked->object->GetModel();
    EXPECT_STREQ(model->name, "baked");
    // Two faces and four vertices from each lump: the shared model is baked once per lump, each
    // time through that lump's matrix.
    EXPECT_EQ(model->geometry->faceCount, 4);
    EXPECT_EQ(model->geometry->vertexCount, 8);
    for (int v = 0; v < model->geometry->vertexCount; ++v) {
        const qvV3& p = model->geometry->vertices[v].position;
        // The left copy spans x 5 to 6 and the right one -5 to -4. A vertex that missed its matrix
        // would lie between 0 and 1.
        EXPECT_GE(std::fabs(p.x), 4.0f) << "no vertex left at the origin";
    }
    qv_Lump_Destroy(baked);

    // Baking left the source tree as it was, so it can be tried again. With both children inactive
    // there is nothing to bake, and the result is null, not an empty model.
    left->flags &= ~LUMP_ACTIVE;
    right->flags &= ~LUMP_ACTIVE;
    EXPECT_EQ(qv_Lump_CreateModel(root, "none"), nullptr);
    qv_Lump_Destroy(root);
}

TEST(ModelCleanUps, SortedPositionsJoinTheEarliestWithinReach)
{
    // Input in exact (x, y, z) order; each position joins the earliest earlier representative
    // within 0.0001 on every axis, never a position that itself joined another.
    struct Case {
        const char* what;
        std::vector<qvV3> sorted;
        std::vector<int32_t> groups;
    } cases[] = {
        {"a chain does not carry", {{0, 0, 0}, {0.00008f, 0, 0}, {0.00016f, 0, 0}}, {0, 0, 1}},
        {"the earliest of two in reach", {{0, 0.00009f, 0}, {0.00005f, -0.00005f, 0}, {0.00006f, 0.00002f, 0}}, {0, 1, 0}},
        {"found among one x's run by y", {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0.00001f, 1.00005f, 0}}, {0, 1, 2, 1}},
        {"z decides inside a run", {{0, 0, 0}, {0, 0, 1}, {0.00005f, 0, 0.99995f}}, {0, 1, 1}},
        {"an x out of reach ends the window", {{0, 0, 0}, {0.0002f, 0, 0}, {0.00025f, 0, 0}}, {0, 1, 1}},
        {"exact repeats", {{-1, 0, 0}, {-1, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 0, 1, 1}},
    };
    // In the first case the third point is 0.00016 from representative 0 and 0.00008 from a point
    // that merely joined it, so it starts group 1. In the second, the last point is in reach of
    // both representatives and takes 0, the earlier.
    for (const Case& k : cases) {
        std::vector<qvV3> reps;
        EXPECT_EQ(qv_Vertex_GroupSorted(k.sorted, &reps), k.groups) << k.what;
        // Groups are numbered from 0 without gaps, so the highest number plus one is the count of
        // representatives; -1 makes that 0 for empty input.
        const int32_t most = k.groups.empty() ? -1 : *std::max_element(k.groups.begin(), k.groups.end());
        EXPECT_EQ(int32_t(reps.size()), most + 1) << k.what;
    }
}

TEST(ModelCleanUps, DegenerateUnusedAndWelding)
{
    // All faces degenerate: all stay.
    QV::Model* flat = MakeTriangleModel({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}});
    // The first face has its corners on one line and the second repeats a corner. Removing both
    // would empty the model, so neither goes.
    qv_Model_RemoveDegenerateFaces(flat);
    EXPECT_EQ(flat->geometry->faceCount, 2);
    flat->Release();

    struct Case {
        float offset;
        float apexX; // 1: the apex sorts between the two copies of (1, 0, 0)
        int vertices;
    } cases[] = {{0.00005f, 2, 4}, {0.0002f, 2, 6}, {0.00005f, 1, 4}, {0.0002f, 1, 6}};
    for (const Case& k : cases) {
        // Two triangles sharing an edge up to the offset, and one unused vertex.
        QV::Model* m = qv_Model_Create(7, 2);
        // At offset 0.00005, vertices 1 and 3 weld, as do 2 and 5: six used vertices become 4. At
        // 0.0002 none weld and 6 remain. Vertex 6 belongs to no face and is dropped either way.
        // With apexX 1 the sorted order is (1, 0, 0), (1, 1, 0), (1.00005, 0, 0), so a weld that
        // compared neighbours alone would miss the pair.
        const qvV3 p[7] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1 + k.offset, 0, 0}, {k.apexX, 1, 0}, {0, 1 + k.offset, 0}, {9, 9, 9}};
        for (int i = 0; i < 7; ++i) m->geometry->vertices[i].position = p[i];
        const int f[2][3] = {{0, 1, 2}, {3, 4, 5}};
        for (int i = 0; i < 2; ++i)
            for (int c = 0; c < 3; ++c) m->geometry->faces[i].corner[c] = f[i][c];
        ASSERT_EQ(qv_Model_BuildEdgeTable(m), 0);
        EXPECT_EQ(m->geometry->vertexCount, k.vertices) << k.offset;
        // Renumbered in sorted order: the first vertex is the smallest position.
        EXPECT_EQ(m->geometry->vertices[0].position.x, 0);
        EXPECT_EQ(m->geometry->vertices[0].position.y, 0);
        const int first[3] = {m->geometry->faces[0].corner[0], m->geometry->faces[0].corner[1],
                              m->geometry->faces[0].corner[2]};
        ASSERT_EQ(qv_Model_BuildEdgeTable(m), 0); // welding again changes nothing
        for (int c = 0; c < 3; ++c) EXPECT_EQ(m->geometry->faces[0].corner[c], first[c]);
        m->Release();
    }

    // The face uses vertices 1 to 3, so vertex 0 goes and the rest move down one: corner 3 becomes
    // 2, and the position (3, 3, 3) moves with it.
    QV::Model* spare = qv_Model_Create(4, 1);
    for (int c = 0; c < 3; ++c) spare->geometry->faces[0].corner[c] = c + 1;
    spare->geometry->vertices[3].position = {3, 3, 3};
    qv_Model_RemoveUnusedVertices(spare);
    EXPECT_EQ(spare->geometry->vertexCount, 3);
    EXPECT_EQ(spare->geometry->faces[0].corner[2], 2);
    EXPECT_EQ(spare->geometry->vertices[2].position.x, 3);
    spare->Release();
}

TEST(ModelGeometry, RefusedAllocationKeepsTheModel)
{
    QV::Model* m = qv_Model_Create(0, 0);
    ASSERT_NE(m, nullptr);
    qv_Mem_InjectHeapFailures(0, 100);
    const int r = qv_Model_AllocGeometry(m, 100000, 100000);
    // Failures are switched off before the checks, because the allocation near the end has to
    // succeed on the same model.
    qv_Mem_InjectHeapFailures(0, 0);
    EXPECT_EQ(r, 14);
    EXPECT_EQ(qv_GetLastError(), 14);
    EXPECT_EQ(m->geometry, nullptr);
    // A model without geometry is refused with a code of its own, 30, distinct from the 14 of the
    // failed allocation.
    EXPECT_EQ(qv_Model_UpdateVertexBuffers(m, QV_MODEL_COMPILE_ALL), 30);
    EXPECT_EQ(qv_Model_AllocGeometry(m, 10, 10), 0);
    EXPECT_NE(m->geometry, nullptr);
    m->Release();
}
