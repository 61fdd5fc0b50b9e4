#pragma once
// The service description as data: every library, service, method, structure, array and event
// sink, in declared order. Generated from services.idl with the code it describes, so the two never
// disagree. The server lists its services from it, and the tests walk it to check every method.

#include <QUuid>
#include <optional>
#include <string_view>
#include <vector>

namespace veltrane::services::catalogue {

enum class Kind { String, WideString, Integer, Int64, Double, DateTime, Boolean, Variant, Binary, Structure, Array };

// in: written only; var: written, then read back; out: read back only.
enum class Mode { In, Var, Out };

struct Type {
    Kind kind;
    std::string_view name;  // "String", "TLoginInfo", ...
};

struct Param {
    std::string_view name;
    Mode mode;
    Type type;
};

struct Method {
    std::string_view name;
    std::vector<Param> params;
    std::optional<Type> result;
    // A provider request: its reply carries the outputs first and Result last (own methods: Result
    // first).
    bool providerRequest = false;
};

struct Field {
    std::string_view name;
    Type type;
};

struct Structure {
    std::string_view library;
    std::string_view name;
    std::vector<Field> fields;  // declared order
};

struct Array {
    std::string_view library;  // empty: a class of the remoting framework
    std::string_view name;
    Type item;
};

struct Service {
    std::string_view library;  // empty: reached only through data connections, no proxy
    std::string_view name;
    bool provider;  // answers the provider requests
    bool hasProxy;
    bool hasCreator;  // CoName::Create exists
    std::string_view interfaceName;
    std::string_view proxyName;
    QUuid iid;
    std::vector<Method> methods;  // own methods, declared order
};

struct Sink {
    std::string_view library;
    std::string_view name;
    QUuid iid;
    std::vector<Method> events;
};

struct Library {
    std::string_view name;
    std::vector<std::string_view> registration;  // structures and arrays in registration order
    std::vector<std::string_view> services;
    std::vector<std::string_view> sinks;
};

const std::vector<Method>& providerRequests();
const std::vector<Service>& services();
const std::vector<Structure>& structures();
const std::vector<Array>& arrays();
const std::vector<Sink>& sinks();
const std::vector<Library>& libraries();

// Lookups by name, without regard to case; nullptr when unknown.
const Service* findService(std::string_view name);
const Method* findMethod(const Service& service, std::string_view method);  // own methods and provider requests
const Structure* findStructure(std::string_view name);
const Array* findArray(std::string_view name);

// The identifier of an interface that the description gives none: a name-based (version 5) UUID
// of "<library>.<interface>", stable from build to build. Identifiers never travel.
QUuid derivedInterfaceId(std::string_view library, std::string_view interfaceName);

}  // namespace veltrane::services::catalogue
