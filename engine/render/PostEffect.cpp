/*
 * Keeps image references balanced for the occlusion slots and the lazily loaded environment image,
 * and ties the current-chain pointer to the chain's lifetime.
 */
#include "engine/render/PostEffect.h"

namespace QV {

OcclusionEffect::~OcclusionEffect()
{
    for (qvImage*& image : m_images) {
        qv_Image_Release(image);
        image = nullptr;
    }
}

void OcclusionEffect::SetImages(qvImage* first, qvImage* second, qvImage* third)
{
    qvImage* next[3] = {first, second, third};
    for (int i = 0; i < 3; ++i) {
        // Setting the image a slot already holds skips the release, which could otherwise free the
        // image being stored.
        if (m_images[i] != next[i]) qv_Image_Release(m_images[i]);
        m_images[i] = next[i];
    }
}

void OcclusionEffect::SetImage(int slot, qvImage* image)
{
    if (slot < 0 || slot >= 3) {
        qv_Image_Release(image);
        return;
    }
    if (m_images[slot] != image) qv_Image_Release(m_images[slot]);
    m_images[slot] = image;
}

PPEffectChain::~PPEffectChain()
{
    // Destroying a chain that is not current leaves the current one registered.
    if (qv_PostEffects_Chain() == this) qv_PostEffects_SetChain(nullptr);
}

void PPEffectChain::ComputeOcclusion()
{
    if (m_occlusion) m_occlusion->Compute();
}

} // namespace QV

namespace {
qvImage* g_environment = nullptr;
} // namespace

qvImage* qv_Render_EnvironmentImage()
{
    if (!g_environment) g_environment = qv_Image_Load("env");
    return g_environment;
}

void qv_Render_ReleaseEnvironmentImage()
{
    qv_Image_Release(g_environment);
    // Cleared so that a later request loads the image again instead of returning the released
    // pointer.
    g_environment = nullptr;
}
