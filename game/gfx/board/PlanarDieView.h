// IPlanarDieView: where the presentation shows the rules' planar die rolls. The board's scene
// installs its die (PlanarDie) while its table is loaded; with none a roll shows nothing. The
// rules never wait for it: they keep their own pause.
#pragma once

#include <cstdint>

namespace GFX {

class IPlanarDieView {
public:
    virtual ~IPlanarDieView() = default;
    // The face rolled: 0 blank, 1 chaos, 2 the rift (the rules' own numbers); others nothing.
    virtual void ShowResult(int32_t result) = 0;
};

} // namespace GFX
