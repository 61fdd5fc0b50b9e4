#pragma once
// Errors of the remoting layer. Every class derives from std::runtime_error and what() is the
// full text (UTF-8) that a caller may show.

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace veltrane::remoting {

// Base of every error raised by the message, its readers and the complex types.
class RemotingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// --- reading a message ---------------------------------------------------------------------

// The first five bytes are not "RO107".
class InvalidBinaryHeaderError : public RemotingError {
public:
    // `encrypted`: the reply starts with "roroc", the mark of an encrypted envelope.
    explicit InvalidBinaryHeaderError(bool encrypted);
    bool encrypted() const { return encrypted_; }

private:
    bool encrypted_;
};

// The message ends inside a fixed-size value, a length or a count: "Unexpected end of stream.".
class EndOfStreamError : public RemotingError {
public:
    EndOfStreamError();
};

// A string, name, stream or byte array announces a negative length, more bytes than remain in
// the message, or (names) more than their limit.
class InvalidStringLengthError : public RemotingError {
public:
    explicit InvalidStringLengthError(std::int64_t length);
    std::int64_t length() const { return length_; }

private:
    std::int64_t length_;
};

// An array or a variant array announces a negative item count or more items than the bytes that
// remain can hold.
class InvalidArrayCountError : public RemotingError {
public:
    explicit InvalidArrayCountError(std::int64_t count);
    std::int64_t count() const { return count_; }

private:
    std::int64_t count_;
};

// A compressed body that does not inflate, or that inflates beyond the message's size limit.
class CompressionError : public RemotingError {
public:
    using RemotingError::RemotingError;
};

// A structure's class name that no registered class carries.
class UnregisteredClassError : public RemotingError {
public:
    explicit UnregisteredClassError(std::string_view className);
};

// A registered class that is neither the expected class nor derived from it.
class UnexpectedClassError : public RemotingError {
public:
    UnexpectedClassError(std::string_view className, std::string_view expected);
};

// --- Variants --------------------------------------------------------------------------------

class VariantError : public RemotingError {
public:
    using RemotingError::RemotingError;
};

// A variant type code this codec does not know ("Unsupported variant type %d.").
class UnsupportedVariantTypeError : public VariantError {
public:
    explicit UnsupportedVariantTypeError(std::int32_t type);
};

// "Variant must be Array, but is %d": an array was required and the Variant is of the given type.
class VariantNotArrayError : public VariantError {
public:
    explicit VariantNotArrayError(std::int32_t type);
};

// "Variant Array DimCount must be 1 but is %d": only one-dimensional arrays travel; an array
// inside an array counts as a second dimension.
class VariantDimCountError : public VariantError {
public:
    explicit VariantDimCountError(std::int32_t dimCount);
};

// A byte stream that cannot hold a Variant ("Invalid binary format for a variant").
class InvalidVariantFormatError : public VariantError {
public:
    InvalidVariantFormatError();
};

// --- arrays and structures --------------------------------------------------------------------

// "Array index out of bounds (%d)." for an item read or written outside 0..count-1.
class ArrayIndexError : public RemotingError {
public:
    explicit ArrayIndexError(std::int32_t index);
};

// "Invalid index %d" for deleting an item outside 0..count-1.
class InvalidIndexError : public RemotingError {
public:
    explicit InvalidIndexError(std::int32_t index);
};

// Assigning a structure or an array from an instance of another class.
class AssignError : public RemotingError {
public:
    AssignError(std::string_view source, std::string_view target);
};

// --- exceptions raised on the server -----------------------------------------------------------

// A server exception reply (message kind 1). what() is "An exception was raised on the server: "
// followed by the server's text.
class ServerException : public RemotingError {
public:
    ServerException(std::string className, std::string message);
    // The class name the server sent, as it sent it.
    const std::string& className() const { return className_; }
    // The server's text alone.
    const std::string& serverMessage() const { return message_; }

    static constexpr std::string_view kPrefix = "An exception was raised on the server: ";

private:
    std::string className_;
    std::string message_;
};

// A server exception whose class name the client has not registered.
class UnregisteredServerException : public ServerException {
public:
    using ServerException::ServerException;
};

// Server exception classes known to the client, matched by name without regard to case.
using ServerExceptionFactory = std::exception_ptr (*)(const std::string& className, const std::string& message);
void registerServerException(std::string_view className, ServerExceptionFactory factory);
void unregisterServerException(std::string_view className);

template <class E>
void registerServerException(std::string_view className) {
    registerServerException(className, [](const std::string& cls, const std::string& msg) { return std::make_exception_ptr(E(cls, msg)); });
}

// Throws the registered class for `className` (matched ignoring case), else an
// UnregisteredServerException.
[[noreturn]] void raiseServerException(const std::string& className, const std::string& message);

}  // namespace veltrane::remoting
