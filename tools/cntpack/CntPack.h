// Scene descriptions of ours (XML) into scene files: each <Lump> has a name, flag codes, a user
// word, a matrix, a scene value, at most one object and child lumps; each object is written by
// its own class's record writer. Version 0x400 (length-prefixed names) or, with short names,
// 0x3FF (16-byte name fields).
//
// A lump with collision="1" carries a collision tree over the models of its subtree, in the
// dynamics' stored form: the scene is first written without trees and loaded as the engine loads
// it (the models from their files under "#MODEL", which the caller mounts), the trees are built
// over the loaded lumps, and the scene is written again with each tree after its lump's children.
// A tree is bound to the models it was built from: its checksum refuses other ones at load.
//
//   <Scene>
//     <Lump name="Table" codes="1 12" user="7" value="0.5" collision="1"
//           matrix="1 0 0  0 1 0  0 0 1  0 0 0">
//       <Model name="Table"/>            (also <AlignedModel name="..."/>, <SkinnedModel name="..."/>,
//                                         <Camera fov="45" near="1" far="100"/>,
//                                         <Light kind="directional" colour="1 1 1 1" range="100"
//                                                inner="22.5" outer="45"/>,
//                                         <Spline closed="0" points="x y z  x y z ..."/>,
//                                         <Emitter ...> (see EmitPack.h),
//                                         <Record file="sparks.emt"/>: a tagged record as emitpack
//                                         writes it, embedded as it stands)
//       <Lump name="Card">...</Lump>
//     </Lump>
//   </Scene>
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The scene file's bytes for the description; false with the reason (element and value) in why.
// With collision trees, the models must resolve under "#MODEL".
bool qv_CntPack_Build(const std::string& xmlText, bool shortNames, std::vector<uint8_t>& out, std::string& why);
