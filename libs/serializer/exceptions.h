#pragma once

namespace Sl {

// The serializer's failures. Empty on purpose: no message, no std::exception base.
class Exception {};
class EndOfBufferException : public Exception {};
class CorruptedDataException : public Exception {};
class OldLoaderVersionException : public Exception {};
class WrongTypeException : public Exception {};

} // namespace Sl
