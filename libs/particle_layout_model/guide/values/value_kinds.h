#pragma once

#include "particle_layout_model/guide/values/value.h"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <memory>

namespace Sl {
class Loader;
} // namespace Sl

namespace Plm::Eg {

// The kind classes behind the holder's kind codes, in one place: each kind family adds its codes
// to the functions below.

// Whether the kind code has a class to build.
bool isValueKindBuilt(int kind);
// A new kind object for the holder's current kind, count and data (building its blocks); null
// for a code without class. Codes without a class of their own build the fixed kinds.
std::unique_ptr<Value::ValuesBase> createValueKind(Value& holder, int kind);
// A kind object read from the loader for a stored kind code; Sl::CorruptedDataException for a code
// without class.
std::unique_ptr<Value::ValuesBase> loadValueKind(Value& holder, int kind, Sl::Loader& loader);
// The kind object binding the holder to a custom value: kind 9 reads it, kind 8 is a curve over
// it; null while that kind has no class.
std::unique_ptr<Value::ValuesBase> createCustomValueKind(Value& holder, int kind, const boost::uuids::uuid& id);
// Carries the holder's current setting into data as the defaults of the new kind.
void carryKindData(const Value& holder, int oldKind, int newKind, ValueData& data, uint8_t count);
// Whether the custom value a kind 8 or 9 holder is bound to still serves it: it exists, and has
// the holder's count (kind 9) or is usable as the curve's argument (kind 8).
bool customValueBindingHolds(const Value& holder);
// The name of the guide's custom value, or none when it has none of that id.
boost::optional<std::string> customValueName(const EmitterGuide& guide, const boost::uuids::uuid& id);

} // namespace Plm::Eg
