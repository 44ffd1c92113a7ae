// Visible stand-ins for invisible collision forms: models (and lumps carrying them) of a box, a
// cube, a half space, a capsule, an octahedral diamond, a sphere and a poly-line node, plus the
// subdivision that rounds the sphere, the colouring of triangles from their materials and a
// half-texel measure. Every maker colours its triangles and compiles the model; a maker whose
// model cannot be allocated gives null with engine error 14.
#pragma once

#include "engine/maths/Vector.h"

namespace QV {
class Lump;
class Material;
class Model;
} // namespace QV

QV::Model* qv_FormMesh_Diamond(const char* name, float width, float height, float depth, QV::Material* material);
QV::Model* qv_FormMesh_Box(const char* name, const float box[6]); // min x, y, z, max x, y, z
QV::Model* qv_FormMesh_Cube(const char* name, float size);
QV::Model* qv_FormMesh_HalfSpace(float width, float height, const float texcoords[8]);
QV::Model* qv_FormMesh_HalfSpaceDefault(float width, float height);
QV::Model* qv_FormMesh_Capsule(float radius, float end1, float end2);
QV::Model* qv_FormMesh_Sphere(float radius);
QV::Model* qv_FormMesh_PolyLineNode(float radius, float height, QV::Material* material);

QV::Lump* qv_FormLump_Box(const char* name, const float box[6]);
QV::Lump* qv_FormLump_Sphere(float radius);
QV::Lump* qv_FormLump_HalfSpace(float width, float height);
QV::Lump* qv_FormLump_Capsule(float radius, float end1, float end2);
QV::Lump* qv_FormLump_Diamond(float width, float height, float depth, QV::Material* material);
QV::Lump* qv_FormLump_PolyLineNode(float radius, float height, QV::Material* material);

// 0, 72 for a null model, 76 without geometry, 14 when memory runs out; 0 levels do nothing.
int qv_FormMesh_Subdivide(int levels, QV::Model* model);
void qv_FormMesh_ColourFromMaterial(QV::Model* model);
float qv_FormMesh_HalfTexel(const QV::Material* material);
