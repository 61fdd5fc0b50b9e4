#pragma once
// The service description: its model, and the reader that checks it.
//
// The reader refuses a malformed description with a DescriptionError that names the file, the
// line and the column and says what is wrong. Only the standard library is used: the generator
// is built and run on the build machine before anything else.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace servicegen {

struct Location {
    std::string file;
    int line = 0;
    int column = 0;
};

class DescriptionError : public std::runtime_error {
public:
    DescriptionError(const Location& where, const std::string& what);
    const Location& where() const { return where_; }

private:
    Location where_;
};

enum class Kind { String, WideString, Integer, Int64, Double, DateTime, Boolean, Variant, Binary, Structure, Array };

struct Type {
    Kind kind = Kind::String;
    std::string name;  // as declared: "String", "TLoginInfo", ...
    Location where;
};

enum class Mode { In, Var, Out };

struct Param {
    std::string name;
    Mode mode = Mode::In;
    Type type;
    Location where;
};

struct Method {
    std::string name;
    std::vector<Param> params;
    std::optional<Type> result;
    Location where;
};

struct Field {
    std::string name;
    Type type;
    Location where;
};

struct Structure {
    std::string name;
    std::string library;
    std::vector<Field> fields;  // declared order
    Location where;
};

struct Array {
    std::string name;
    std::string library;  // empty: a class of the remoting framework
    Type item;
    Location where;
};

struct Service {
    std::string name;
    std::string library;  // empty for the services without a proxy
    bool provider = true;
    bool proxy = true;
    bool creator = false;
    std::string interfaceName;  // "I" + name unless given
    std::string uuid;           // empty: derived from the names
    std::vector<Method> methods;
    Location where;

    std::string proxyName() const { return "T" + name + "_Proxy"; }
    std::string creatorName() const { return "Co" + name; }
};

struct Sink {
    std::string name;
    std::string library;
    std::string uuid;
    std::vector<Method> events;  // parameters all `in`
    Location where;

    std::string interfaceName() const { return "I" + name; }
    std::string writerName() const { return "T" + name + "_Writer"; }
    std::string invokerName() const { return "T" + name + "_Invoker"; }
};

struct Library {
    std::string name;
    std::vector<std::string> classes;       // structures and arrays, declared order
    std::vector<std::string> registration;  // the order in which they register
    std::vector<std::string> services;
    std::vector<std::string> sinks;
    Location where;
};

struct Description {
    std::vector<Library> libraries;
    std::vector<Structure> structures;
    std::vector<Array> arrays;  // the framework's arrays (empty library) included
    std::vector<Service> services;
    std::vector<Sink> sinks;
    std::vector<Method> providerRequests;

    const Structure* findStructure(const std::string& name) const;
    const Array* findArray(const std::string& name) const;
    const Service* findService(const std::string& name) const;
    const Sink* findSink(const std::string& name) const;
};

// Reads and checks a description; raises DescriptionError.
Description readDescription(const std::string& text, const std::string& fileName);

// The registration function's name of a library: "register" + the name with its first letter
// in upper case.
std::string capitalized(const std::string& name);

}  // namespace servicegen
