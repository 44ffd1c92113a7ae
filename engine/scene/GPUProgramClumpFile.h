// Clump elements: a clump of the shader-program graph described in XML, one element per clump.
//
//   <GPUProgramClumps>
//     <Clump>
//       <Name>blend</Name> <Comment>optional</Comment> <ClumpID>7</ClumpID>
//       <Input><Name>base</Name><Type>FLOAT 3</Type><Optional/></Input>   (any number, in order)
//       <Output><Name>colour</Name><Type>FLOAT 4</Type></Output>          (at least one, in order)
//       <Code>...</Code>
//     </Clump>
//   </GPUProgramClumps>
//
// Children are found by name, in any order. Texts are taken as at most 1023 characters (a longer
// one is cut and the cut logged with the file and element), characters of code 255 or more as
// blanks. The identifier is one decimal integer above 0. A failed read says no; what it set
// before failing stays in the clump.
#pragma once

#include "engine/scene/GPUProgram.h"

#include <memory>
#include <vector>

struct qvXmlNode;

namespace QV {

// Fills the clump from its element, through the library's document; false unless it was filled
// completely.
bool ReadClumpElement(GPUProgramClump& clump, qvXmlNode* element);
// One socket added at the end of the inputs (outputs); false, and none added, without a name.
bool ReadClumpInput(GPUProgramClump& clump, qvXmlNode* element);
bool ReadClumpOutput(GPUProgramClump& clump, qvXmlNode* element);

} // namespace QV

// Loads a file of clump elements (the root's "Clump" children) into the library's document;
// false with the XML layer's report when the file cannot be read.
bool qv_GPUProgram_LoadClumpFile(QV::GPUProgramClumpLibrary& library, const char* path);
// The clumps of the library's document that read completely, in document order; each element
// that fails is reported and skipped.
std::vector<std::unique_ptr<QV::GPUProgramClump>> qv_GPUProgram_ReadClumps(QV::GPUProgramClumpLibrary& library);
