#pragma once
// The class registry: structure and array classes registered by name, so that a class name read
// from a message can be resolved. Names match without regard to ASCII letter case.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::remoting {

class TROComplexType;
class TROArray;

// What the registry knows of one class.
struct ClassInfo {
    std::string_view name;
    // The registered class this one derives from; nullptr for direct descendants of
    // TROComplexType or TROArray.
    const ClassInfo* parent = nullptr;
    // Exactly one of the two is set.
    std::unique_ptr<TROComplexType> (*createStruct)() = nullptr;
    std::unique_ptr<TROArray> (*createArray)() = nullptr;

    bool isStructure() const { return createStruct != nullptr; }
    bool isArray() const { return createArray != nullptr; }
    // True when this is `ancestor` or derives from it.
    bool inheritsFrom(const ClassInfo& ancestor) const;
};

class ClassRegistry {
public:
    static ClassRegistry& instance();

    // Registering a class again is a no-op; another class under a registered name raises
    // std::logic_error.
    void registerClass(const ClassInfo& info);
    // Unregistering a class that is not registered is a no-op.
    void unregisterClass(const ClassInfo& info);

    const ClassInfo* find(std::string_view name) const;
    // The registered class of that name, which must be `expected` or derive from it; raises
    // UnregisteredClassError or UnexpectedClassError.
    const ClassInfo& resolve(std::string_view name, const ClassInfo& expected) const;
    // The registered names in the order of registration.
    std::vector<std::string> names() const;
    // Changes with every registration and unregistration (lets readers cache a resolution).
    std::uint64_t generation() const;

    ClassRegistry(const ClassRegistry&) = delete;
    ClassRegistry& operator=(const ClassRegistry&) = delete;
    ~ClassRegistry();

private:
    ClassRegistry();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

inline void registerClass(const ClassInfo& info) { ClassRegistry::instance().registerClass(info); }
inline void unregisterClass(const ClassInfo& info) { ClassRegistry::instance().unregisterClass(info); }

}  // namespace veltrane::remoting
