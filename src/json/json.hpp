#pragma once
// The strict JSON layer: include this one header.
//
//   json/read.hpp     declare records, enumerations, tagged and flattened records; read a text
//                     or a buffered value (json::read); lists, maps, sets, nullable values
//   json/cursor.hpp   the Cursor that readers take values from, Limits (size, depth)
//   json/value.hpp    json::Value, the buffered form of any JSON value
//   json/write.hpp    json::Writer (keys in the order given; pretty or compact)
//   json/numbers.hpp  how floating-point numbers are written
//
// Failure texts follow one pattern, each followed by " at line {} column {}" when read from text:
//   missing field `name`                   duplicate field `name`
//   invalid type: string "x", expected u64
//   invalid value: integer `-1`, expected u64
//   invalid length 3, expected struct Project with 6 elements
//   unknown variant `platinum`, expected one of `bronze`, `silver`, `gold`
//   recursion limit exceeded               trailing characters
//   EOF while parsing an object            (syntax errors otherwise use the parser's words)
// Values are named: string "x", integer `5`, floating point `3.0`, boolean `true`, null, map,
// sequence. Records are named as they are declared ("struct Project"), integers by width
// ("u64", "i32"), and "a string", "a boolean", "a sequence", "a map".

#include "json/cursor.hpp"
#include "json/numbers.hpp"
#include "json/read.hpp"
#include "json/value.hpp"
#include "json/write.hpp"
