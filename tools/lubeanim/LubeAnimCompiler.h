// The text form of menu animation data and its compiler. One statement a line; "#" starts a
// comment; numbers are read and written in the "C" locale.
//
//   version N                 the file's version (1 when absent)
//   string TEXT               the rest of the line; strings are numbered from 1 (0 is reserved)
//   part NAME ID              a named part and its part id
//   curve ID X Y X Y ...      a Bezier curve: key, control, control, key, ...
//   section N                 starts section N
//   op CODE PART [kind] ARG.. an instruction: method number, part id, arguments; "kind" marks
//                             the last argument as a transition kind; an argument is a number
//                             or @N, a reference to string N
//   end | timeline_end | halt the end codes 100, 101 and 102
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lubeanim {

// The binary file of a text source; false with "line N: reason" in error.
bool Compile(const std::string& source, std::vector<uint8_t>& out, std::string& error);
// What the loader reads from a binary file, as text; false with the loader's reason.
bool Dump(const std::vector<uint8_t>& file, uint16_t fileId, std::string& out, std::string& error);

} // namespace lubeanim
