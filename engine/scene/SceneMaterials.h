// The renderer's materials as the scene code sees them: installs the model and ray-cast hooks
// over QV::Material (references, vertex requirements, the flag word, the default material, the
// diffuse colour, sidedness and picking), and moves a model's materials to the end of the
// material list as recently used; it installs the lights' code in the renderer too (LightConstants.h).
// The program's start-up calls qv_Scene_UseRenderMaterials once.
#pragma once

namespace QV {
class Material;
class Model;
} // namespace QV

void qv_Scene_UseRenderMaterials();
// Moves the materials of the model's groups to the end of the global list, in group order;
// the first moved is stored in *firstOut (null without a compiled form).
void qv_Model_TouchMaterials(QV::Model* model, QV::Material** firstOut);
