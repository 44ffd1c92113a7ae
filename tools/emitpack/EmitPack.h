// Emitter parameter files of ours (XML) into emitter records, written by the emitter's own
// record writer. Every field of the 'EMT2' particle and lightning layouts has an element of its
// name; a field left out keeps the emitter's default. Numbers are separated by blanks or commas;
// integers may be written in hexadecimal (0x...).
//
//   <Emitter capacity="200" texture="spark" model="" blendMode="1">
//     <flags>0x601010</flags>
//     <emissionExtent>0 0.2</emissionExtent>            (min and max radius, or length and width)
//     <directionAngles>0 0 0  360 360 360</directionAngles>
//     <timelineStageEnd>10 10 90 90</timelineStageEnd>  (stage 1 min, max, stage 2 min, max)
//     <emissionKeys>1 2 10 20  ...</emissionKeys>       (per key: speed min, max, rate min, max)
//     <colourKeys>...</colourKeys>                      (colour A r g b a of keys 0-3, then B)
//     <spinKeys>...</spinKeys>, <sizeKeys>, <dragKeys> (minimum of keys 0-3, then maximum)
//     <fadeFactor>...</fadeFactor>, <boltStep>         (minimum of stages 0-3, then maximum)
//     ... one element per field: see the table in EmitPack.cpp
//   </Emitter>
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct qvXmlNode;
struct qvSceneWriter;

namespace QV {
class DoItAllParticleEmitter;
}

// Fills an emitter from an <Emitter> element; false with the reason (element and value) in why.
bool qv_EmitPack_Fill(qvXmlNode* node, QV::DoItAllParticleEmitter& emitter, std::string& why);
// The tagged record ('EMT2' and the record) of an <Emitter> element, appended to the writer.
bool qv_EmitPack_WriteRecord(qvXmlNode* node, qvSceneWriter& writer, std::string& why);
// The bytes of a parameter file's text: the tagged record, or with scene a one-lump scene file
// (version 0x400) whose lump, named after the emitter's name attribute ("emitter" without),
// carries it.
bool qv_EmitPack_Build(const std::string& xmlText, bool scene, std::vector<uint8_t>& out, std::string& why);
