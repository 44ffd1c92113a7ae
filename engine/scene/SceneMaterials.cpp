#include "engine/scene/SceneMaterials.h"

#include "engine/render/Material.h"
#include "engine/render/RenderingPass.h"
#include "engine/scene/LightConstants.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"

namespace {

const QV::Material* OrDefault(const QV::Material* m) { return m ? m : qv_Material_Default(); }

qvLumpPickMaterial Pick(const QV::Material* material)
{
    qvLumpPickMaterial pick;
    if (const QV::Material* m = OrDefault(material)) {
        pick.twoSided = m->drawFlags & QV_MDF_DOUBLE_SIDED;
        pick.notPickable = m->drawFlags & QV_MDF_UNPICKABLE;
        pick.categories = m->surfaceFlags;
    }
    return pick;
}

} // namespace

void qv_Scene_UseRenderMaterials()
{
    qvModelMaterialHooks h;
    h.addRef = [](QV::Material* m) { qv_Material_AddRef(m); };
    h.release = [](QV::Material* m) { qv_Material_Release(m); };
    h.vertexFormat = [](const QV::Material* m) -> uint32_t {
        const QV::Material* used = OrDefault(m);
        if (!used) return QV_MODEL_DEFAULT_FORMAT;
        uint32_t format = uint32_t(qv_Material_GetVertexFormat(used));
        // A texture-slot material lit per vertex (draw flag 0x8) reads normals although its
        // slots ask for none: without them the compile would merge the corners of faces that
        // meet at an edge and light them with one face's normal. Added for the models only: the
        // material's own format is what geometry drawn with it must carry, and the renderer
        // lights a lit material only when that geometry has normals.
        if ((used->drawFlags & 0x8) && !(format & 0x180)) format |= 0x280;
        return format;
    };
    h.flags = [](const QV::Material* m) -> uint32_t { return m ? m->drawFlags : 0; };
    h.notDrawn = [](const QV::Material* m) { return m && (m->drawFlags & 0x8000) != 0; };
    h.defaultMaterial = [] { return qv_Material_Default(); };
    h.colour = [](const QV::Material* m, float rgb[3]) {
        if (!m) return false;
        rgb[0] = m->diffuse.r, rgb[1] = m->diffuse.g, rgb[2] = m->diffuse.b;
        return true;
    };
    // The 64-bit flag word's second half, and the 16-bit word of glow materials and camera-aligned
    // models (cone or cosine threshold, minimum factor, the switch in bit 15).
    h.secondaryFlags = [](const QV::Material* m) -> uint32_t { return m ? m->buildFlags : 0; };
    h.glowWord = [](const QV::Material* m) -> uint16_t { return m ? m->alignWord : 0; };
    // Draw flag 0x800 is left as it is: a texture-slot material's passes read it as "depth test
    // always", so a glow draw does not clear it and rebuild.
    h.glowDrawn = [](QV::Material* m, float factor) {
        if (m && m->passCount && m->passes[0]) m->passes[0]->glowFactor = factor;
    };
    qv_Model_SetMaterialHooks(h);
    qv_Lump_SetMaterialQuery(Pick);
    qv_Lights_UseWithRenderer();
}

void qv_Model_TouchMaterials(QV::Model* model, QV::Material** firstOut)
{
    if (!model || !model->prep) {
        if (firstOut) *firstOut = nullptr;
        return;
    }
    for (qvModelGroup& g : model->prep->material_groups) {
        if (!g.material || !firstOut || g.material == *firstOut) continue;
        qv_Material_MoveToListEnd(g.material, firstOut);
    }
}
