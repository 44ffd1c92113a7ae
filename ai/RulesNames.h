// The rules' classes the computer opponent's decision code names without their namespace. A
// source file includes this instead of repeating the same using-declarations; headers do not
// include it, so the names stay out of every other file that includes an ai/ header.
#pragma once

namespace VOR {
class CDuel;
class CObject;
class CPlayer;
class CTeam;
struct CAIDecision;
} // namespace VOR

namespace AI {

using VOR::CAIDecision;
using VOR::CDuel;
using VOR::CObject;
using VOR::CPlayer;
using VOR::CTeam;

} // namespace AI
