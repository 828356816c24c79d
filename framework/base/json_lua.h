#pragma once
// JSON for the scripts: the class "Json" with Decode and Encode, on the framework's JSON
// library. Scripts get JSON from HTTP answers, records and text assets.
//
//   local value, err = Json.Decode(text)   -- nil and "line 1, column 9 (byte 9): ..." for bad text
//   local text, err = Json.Encode(value)   -- nil and the reason for a value JSON cannot hold
//   Json.Encode(value, true)               -- indented by two spaces
//
// Objects become tables with string keys and arrays tables with keys 1..n; a decoded array
// carries the metatable Json.ArrayMeta, so an empty one encodes as [] again, and
// Json.Array(t) marks a table as an array. JSON null is Json.null (nil cannot sit in a
// table). Numbers are Lua numbers: integers beyond 2^53 lose precision. Encoding writes
// object keys sorted, integral numbers without a fraction, number keys as their text; it
// refuses functions, userdata other than Json.null, tables that contain themselves,
// NaN and infinities, keys other than strings and numbers, and text that is not UTF-8.

namespace velde::lua {
class State;
}

namespace Framework {

void RegisterJsonBindings(velde::lua::State& state);

}  // namespace Framework
