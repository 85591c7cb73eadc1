#pragma once

namespace Plm::Cs {

// The C# format versions. Both share one implementation; the namespaces V1_0 and V1_1 name its
// instances. Version 1.0 refuses the approximate and even-periodic generators.
enum class FormatVersion { V1_0, V1_1 };

} // namespace Plm::Cs
