/*
 * Builds the message text of the remoting errors and turns an exception reported by class name
 * into a C++ exception. The error constructors format their arguments into the text handed to the
 * base class, and some also keep the raw value in a field. The second half holds one process-wide
 * table of class names and factories, guarded by a shared mutex. A factory has to be registered
 * before raiseServerException meets its name; otherwise the caller gets
 * UnregisteredServerException.
 */
#include "veltrane/remoting/errors.h"

#include "veltrane/remoting/types.h"

#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace veltrane::remoting {

namespace {
std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }
}  // namespace

InvalidBinaryHeaderError::InvalidBinaryHeaderError(bool encrypted)
    : RemotingError(encrypted ? "Invalid binary header. It seems that encryption is active on the other side of the "
                                "communication, but not locally?"
                              : "Invalid binary header. Either incompatible or not a binary message."),
      encrypted_(encrypted) {}

EndOfStreamError::EndOfStreamError() : RemotingError("Unexpected end of stream.") {}

// The length is signed, so a negative one shows as it was read: -5 gives "Invalid string length
// (-5)."
InvalidStringLengthError::InvalidStringLengthError(std::int64_t length)
    : RemotingError("Invalid string length (" + std::to_string(length) + ")."), length_(length) {}

InvalidArrayCountError::InvalidArrayCountError(std::int64_t count)
    : RemotingError("Invalid array count (" + std::to_string(count) + ")."), count_(count) {}

UnregisteredClassError::UnregisteredClassError(std::string_view className)
    : RemotingError("Class " + quoted(className) + " is not registered.") {}

UnexpectedClassError::UnexpectedClassError(std::string_view className, std::string_view expected)
    : RemotingError("Unexpected class " + quoted(className) + ": " + quoted(expected) + " expected.") {}

UnsupportedVariantTypeError::UnsupportedVariantTypeError(std::int32_t type)
    : VariantError("Unsupported variant type " + std::to_string(type) + ".") {}

VariantNotArrayError::VariantNotArrayError(std::int32_t type) : VariantError("Variant must be Array, but is " + std::to_string(type)) {}

VariantDimCountError::VariantDimCountError(std::int32_t dimCount)
    : VariantError("Variant Array DimCount must be 1 but is " + std::to_string(dimCount)) {}

InvalidVariantFormatError::InvalidVariantFormatError() : VariantError("Invalid binary format for a variant") {}

ArrayIndexError::ArrayIndexError(std::int32_t index) : RemotingError("Array index out of bounds (" + std::to_string(index) + ").") {}

InvalidIndexError::InvalidIndexError(std::int32_t index) : RemotingError("Invalid index " + std::to_string(index)) {}

AssignError::AssignError(std::string_view source, std::string_view target)
    : RemotingError("Cannot assign a " + std::string(source) + " to a " + std::string(target) + ".") {}

// The base class is initialised first and copies the message into its prefixed text, so moving the
// message into message_ afterwards loses nothing. message_ holds the text without the prefix.
ServerException::ServerException(std::string className, std::string message)
    : RemotingError(std::string(kPrefix) + message), className_(std::move(className)), message_(std::move(message)) {}

// --- registry of server exception classes ---

namespace {
struct ExceptionRegistry {
    std::shared_mutex mutex;
    // Holds at most one entry per name, as sameText compares names; searched from front to back.
    std::vector<std::pair<std::string, ServerExceptionFactory>> classes;

    // Built on the first call, so code that registers during static initialisation finds a ready
    // table.
    static ExceptionRegistry& instance() {
        static ExceptionRegistry r;
        return r;
    }
};
}  // namespace

// Registering a name again replaces its factory in place, and the entry keeps its first spelling.
// Search and append share one exclusive lock, so two threads can't both add the same name.
void registerServerException(std::string_view className, ServerExceptionFactory factory) {
    auto& r = ExceptionRegistry::instance();
    std::unique_lock lock(r.mutex);
    for (auto& entry : r.classes) {
        if (sameText(entry.first, className)) {
            entry.second = factory;
            return;
        }
    }
    r.classes.emplace_back(std::string(className), factory);
}

void unregisterServerException(std::string_view className) {
    auto& r = ExceptionRegistry::instance();
    std::unique_lock lock(r.mutex);
    // An unknown name leaves the table as it is.
    std::erase_if(r.classes, [&](const auto& entry) { return sameText(entry.first, className); });
}

// Never returns normally. A name stored with a null factory ends like an unknown one.
void raiseServerException(const std::string& className, const std::string& message) {
    ServerExceptionFactory factory = nullptr;
    {
        auto& r = ExceptionRegistry::instance();
        std::shared_lock lock(r.mutex);
        for (const auto& entry : r.classes) {
            if (sameText(entry.first, className)) {
                factory = entry.second;
                break;
            }
        }
    }
    // Called after the lock is released, so a factory may itself register or unregister classes
    // without deadlock. It must return a non-null exception_ptr, as std::rethrow_exception
    // requires.
    if (factory) std::rethrow_exception(factory(className, message));
    throw UnregisteredServerException(className, message);
}

}  // namespace veltrane::remoting
