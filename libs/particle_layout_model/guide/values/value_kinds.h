#pragma once

#include "particle_layout_model/guide/values/value.h"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <memory>

namespace Sl {
class Loader;
} // namespace Sl

namespace Plm::Eg {

// The kind classes behind the holder's kinds, in one place: each kind family adds its kinds to
// the functions below.

// A new kind object for the holder's current kind, count and data (building its blocks). Codes
// outside the kind table build the fixed kinds.
std::unique_ptr<Value::ValuesBase> createValueKind(Value& holder, ValueKind kind);
// A kind object read from the loader for a stored kind.
std::unique_ptr<Value::ValuesBase> loadValueKind(Value& holder, ValueKind kind, Sl::Loader& loader);
// The kind object binding the holder to a custom value: CustomValue reads it, OverCustomValue is a
// curve over it; null for another kind.
std::unique_ptr<Value::ValuesBase> createCustomValueKind(Value& holder, ValueKind kind, const boost::uuids::uuid& id);
// Whether the custom value an OverCustomValue or CustomValue holder is bound to still serves it:
// it exists, and has the holder's count (CustomValue) or is usable as the curve's argument.
bool customValueBindingHolds(const Value& holder);
// The name of the guide's custom value, or none when it has none of that id.
boost::optional<std::string> customValueName(const EmitterGuide& guide, const boost::uuids::uuid& id);

} // namespace Plm::Eg
