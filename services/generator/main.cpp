// servicegen: reads the service description and writes the client's services (structures,
// arrays, interfaces, proxies, co-classes, event sinks, registration, catalogue), the server's
// call classes with their dispatch table, and the tests' glue.
//
//   servicegen <description> <output folder>
//
// A malformed description ends the run with exit code 1 and "file:line:column: error: ..." on
// the standard error. A file whose content did not change is not rewritten.

#include "idl.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

using namespace servicegen;
namespace fs = std::filesystem;

namespace {

const char* kBanner = "// Generated from services.idl by servicegen. Do not edit: change the description.\n";

// --- C++ forms of the declared types -----------------------------------------------------------

class Types {
public:
    explicit Types(const Description& d) : d_(d) {}

    // The class of a structure or array as seen from namespace veltrane::services.
    std::string className(const Type& t) const {
        if (t.kind == Kind::Array) {
            const Array* a = d_.findArray(t.name);
            if (a && a->library.empty()) return "remoting::" + t.name;
        }
        return t.name;
    }

    std::string storage(const Type& t) const {
        switch (t.kind) {
            case Kind::String:
                return "QByteArray";
            case Kind::WideString:
                return "QString";
            case Kind::Integer:
                return "std::int32_t";
            case Kind::Int64:
                return "std::int64_t";
            case Kind::Double:
                return "double";
            case Kind::DateTime:
                return "remoting::TDateTime";
            case Kind::Boolean:
                return "bool";
            case Kind::Variant:
                return "remoting::Variant";
            case Kind::Binary:
                return "remoting::Binary";
            case Kind::Structure:
            case Kind::Array:
                return "std::unique_ptr<" + className(t) + ">";
        }
        return "?";
    }

    // The type of an `in` parameter (structures and arrays by pointer: they may be none).
    std::string in(const Type& t) const {
        switch (t.kind) {
            case Kind::String:
                return "const QByteArray&";
            case Kind::WideString:
                return "const QString&";
            case Kind::Variant:
                return "const remoting::Variant&";
            case Kind::Binary:
                return "const remoting::Binary&";
            case Kind::Structure:
            case Kind::Array:
                return "const " + className(t) + "*";
            default:
                return storage(t);
        }
    }

    std::string param(const Param& p) const { return p.mode == Mode::In ? in(p.type) : storage(p.type) + "&"; }

    std::string field(const Type& t) const { return t.kind == Kind::Binary ? "remoting::BinaryField" : storage(t); }

    static std::string init(const Type& t) {
        switch (t.kind) {
            case Kind::Integer:
            case Kind::Int64:
                return " = 0";
            case Kind::Double:
            case Kind::DateTime:
                return " = 0.0";
            case Kind::Boolean:
                return " = false";
            default:
                return "";
        }
    }

    // A statement writing `expr`; `owned`: expr is the storage form (unique_ptr) rather than the
    // in form (pointer).
    std::string write(const Type& t, const std::string& msg, const std::string& expr, bool owned) const {
        std::string e = (owned && (t.kind == Kind::Structure || t.kind == Kind::Array)) ? expr + ".get()" : expr;
        return msg + "." + writer(t.kind) + "(" + e + ");";
    }
    // A reply value is written once and not used again: a byte stream moves into the message.
    std::string writeLast(const Type& t, const std::string& msg, const std::string& expr) const {
        if (t.kind == Kind::Binary) return msg + "." + writer(t.kind) + "(std::move(" + expr + "));";
        return write(t, msg, expr, true);
    }

    std::string read(const Type& t, const std::string& msg) const {
        switch (t.kind) {
            case Kind::Structure:
                return msg + ".readStruct<" + className(t) + ">()";
            case Kind::Array:
                return msg + ".readArray<" + className(t) + ">()";
            default:
                return msg + "." + reader(t.kind) + "()";
        }
    }

    // The argument passed for a parameter whose value is held in storage form.
    static std::string argFromStorage(const Param& p, const std::string& expr) {
        if (p.mode == Mode::In && (p.type.kind == Kind::Structure || p.type.kind == Kind::Array)) return expr + ".get()";
        return expr;
    }

    static const char* kindName(Kind k) {
        switch (k) {
            case Kind::String:
                return "Kind::String";
            case Kind::WideString:
                return "Kind::WideString";
            case Kind::Integer:
                return "Kind::Integer";
            case Kind::Int64:
                return "Kind::Int64";
            case Kind::Double:
                return "Kind::Double";
            case Kind::DateTime:
                return "Kind::DateTime";
            case Kind::Boolean:
                return "Kind::Boolean";
            case Kind::Variant:
                return "Kind::Variant";
            case Kind::Binary:
                return "Kind::Binary";
            case Kind::Structure:
                return "Kind::Structure";
            case Kind::Array:
                return "Kind::Array";
        }
        return "?";
    }

private:
    static const char* writer(Kind k) {
        switch (k) {
            case Kind::String:
                return "writeString";
            case Kind::WideString:
                return "writeWideString";
            case Kind::Integer:
                return "writeInteger";
            case Kind::Int64:
                return "writeInt64";
            case Kind::Double:
                return "writeDouble";
            case Kind::DateTime:
                return "writeDateTime";
            case Kind::Boolean:
                return "writeBoolean";
            case Kind::Variant:
                return "writeVariant";
            case Kind::Binary:
                return "writeBinary";
            case Kind::Structure:
                return "writeStruct";
            case Kind::Array:
                return "writeArray";
        }
        return "?";
    }
    static const char* reader(Kind k) {
        switch (k) {
            case Kind::String:
                return "readString";
            case Kind::WideString:
                return "readWideString";
            case Kind::Integer:
                return "readInteger";
            case Kind::Int64:
                return "readInt64";
            case Kind::Double:
                return "readDouble";
            case Kind::DateTime:
                return "readDateTime";
            case Kind::Boolean:
                return "readBoolean";
            case Kind::Variant:
                return "readVariant";
            case Kind::Binary:
                return "readBinary";
            default:
                return "?";
        }
    }

    const Description& d_;
};

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

std::string resultType(const Types& t, const Method& m) { return m.result ? t.storage(*m.result) : "void"; }

// `head` + the comma-separated `items` + `tail`, broken into lines of at most 110 columns, the
// continuation lines aligned after the head (or indented when the head is long).
std::string wrapped(const std::string& head, const std::vector<std::string>& items, const std::string& tail) {
    constexpr std::size_t kWidth = 110;
    std::size_t lineStart = head.rfind('\n');
    lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
    std::size_t indentOfHead = head.find_first_not_of(' ', lineStart) - lineStart;
    std::size_t column = head.size() - lineStart;
    const std::size_t hang = column <= 60 ? column : indentOfHead + 8;
    std::string out = head;
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::string piece = items[i] + (i + 1 < items.size() ? "," : "");
        std::size_t need = piece.size() + (i + 1 < items.size() ? 0 : tail.size());
        if (i > 0) {
            if (column + 1 + need > kWidth) {
                out += "\n" + std::string(hang, ' ');
                column = hang;
            } else {
                out += " ";
                ++column;
            }
        }
        out += piece;
        column += piece.size();
    }
    return out + tail;
}

std::vector<std::string> paramItems(const Types& t, const std::vector<Param>& params) {
    std::vector<std::string> out;
    for (const Param& p : params) out.push_back(t.param(p) + " " + p.name);
    return out;
}

// The parameters that a request carries, and the values a reply carries in its order.
std::vector<const Param*> requestParams(const Method& m) {
    std::vector<const Param*> out;
    for (const Param& p : m.params)
        if (p.mode != Mode::Out) out.push_back(&p);
    return out;
}
std::vector<const Param*> replyParams(const Method& m) {
    std::vector<const Param*> out;
    for (const Param& p : m.params)
        if (p.mode != Mode::In) out.push_back(&p);
    return out;
}

std::string iidExpression(const std::string& uuid, const std::string& library, const std::string& interfaceName) {
    if (!uuid.empty()) return "QUuid::fromString(QStringLiteral(" + quoted(uuid) + "))";
    return "catalogue::derivedInterfaceId(" + quoted(library) + ", " + quoted(interfaceName) + ")";
}

const char* constructorParams = "std::shared_ptr<remoting::BinMessage> message_, std::shared_ptr<remoting::TROTransportChannel> channel_";

// --- types.h / types.cpp -----------------------------------------------------------------------

void emitTypes(const Description& d, const Types& t, std::ostream& h, std::ostream& c) {
    h << "#pragma once\n"
      << kBanner
      << "// The structures and arrays that travel, and the run descriptor.\n"
         "//\n"
         "// A structure's fields travel in ascending order of their names compared without regard to case;\n"
         "// fields() lists them as declared. Arrays: TROStringArray, TROBinaryArray and TROStructArray of\n"
         "// remoting/roarray.h. Every class registers when the program starts (libraries.h).\n\n"
         "#include \"veltrane/remoting/classregistry.h\"\n"
         "#include \"veltrane/remoting/complextype.h\"\n"
         "#include \"veltrane/remoting/roarray.h\"\n"
         "#include \"veltrane/remoting/types.h\"\n"
         "#include \"veltrane/remoting/variant.h\"\n\n"
         "#include <QByteArray>\n#include <QString>\n#include <cstdint>\n\n"
         "namespace veltrane::services {\n";
    c << kBanner << "#include \"veltrane/services/types.h\"\n\n#include \"veltrane/services/libraries.h\"\n\n"
      << "namespace veltrane::services {\n";

    for (const Library& lib : d.libraries) {
        bool any = false;
        for (const std::string& name : lib.classes) {
            const Structure* s = d.findStructure(name);
            if (!s) continue;
            if (!any) h << "\n// --- " << lib.name << " ---\n";
            any = true;
            h << "\nclass " << s->name << " : public remoting::ComplexType<" << s->name << "> {\npublic:\n";
            for (const Field& f : s->fields)
                h << "    " << t.field(f.type) << " " << f.name << Types::init(f.type) << ";  // " << f.type.name << "\n";
            h << "\n    static const remoting::ClassInfo& staticClassInfo();\n"
              << "    static const remoting::FieldList<" << s->name << ">& fields();\n};\n";

            c << "\nconst remoting::ClassInfo& " << s->name << "::staticClassInfo() {\n"
              << "    static const remoting::ClassInfo info{" << quoted(s->name) << ", nullptr, &" << s->name
              << "::create, nullptr};\n    return info;\n}\n"
              << "const remoting::FieldList<" << s->name << ">& " << s->name << "::fields() {\n"
              << "    static const remoting::FieldList<" << s->name << "> f{\n";
            for (const Field& f : s->fields) c << "        {" << quoted(f.name) << ", &" << s->name << "::" << f.name << "},\n";
            c << "    };\n    return f;\n}\n";
        }
    }
    // Arrays after every structure: their items may be structures of another library.
    for (const Library& lib : d.libraries) {
        bool any = false;
        for (const std::string& name : lib.classes) {
            const Array* a = d.findArray(name);
            if (!a) continue;
            if (!any) h << "\n// --- arrays of " << lib.name << " ---\n";
            any = true;
            std::string base;
            switch (a->item.kind) {
                case Kind::String:
                    base = "remoting::TROStringArray<" + a->name + ">";
                    break;
                case Kind::Binary:
                    base = "remoting::TROBinaryArray<" + a->name + ">";
                    break;
                default:
                    base = "remoting::TROStructArray<" + a->name + ", " + a->item.name + ">";
                    break;
            }
            h << "\nclass " << a->name << " final : public " << base << " {  // items: " << a->item.name
              << "\npublic:\n    static const remoting::ClassInfo& staticClassInfo();\n};\n";
            c << "\nconst remoting::ClassInfo& " << a->name << "::staticClassInfo() {\n"
              << "    static const remoting::ClassInfo info{" << quoted(a->name) << ", nullptr, nullptr, &" << a->name
              << "::create};\n    return info;\n}\n";
        }
    }
    h << "\n}  // namespace veltrane::services\n";
    c << "\nnamespace {\n"
         "// Registers every library when the program starts and unregisters them when it ends. The\n"
         "// registries are created by the first registration, so they outlive this object.\n"
         "struct Registration {\n"
         "    Registration() { registerAllLibraries(); }\n"
         "    ~Registration() { unregisterAllLibraries(); }\n"
         "} registration;\n"
         "}  // namespace\n\n}  // namespace veltrane::services\n";
}

// --- services.h / services.cpp -----------------------------------------------------------------

void emitProxyMethod(const Types& t, const Service& s, const Method& m, std::ostream& c) {
    c << "\n"
      << wrapped(resultType(t, m) + " " + s.proxyName() + "::" + m.name + "(", paramItems(t, m.params), ") {") << "\n"
      << "    remoting::BinMessage& m_ = this->message();\n"
      << "    remoting::BodyReleaser release_(m_);\n"
      << "    m_.startRequest(kLibrary, this->serviceName(), " << quoted(m.name) << ");\n";
    for (const Param* p : requestParams(m)) c << "    " << t.write(p->type, "m_", p->name, p->mode != Mode::In) << "\n";
    c << "    this->dispatch();\n";
    if (m.result) c << "    auto result_ = " << t.read(*m.result, "m_") << ";\n";
    std::vector<const Param*> outs = replyParams(m);
    for (const Param* p : outs) c << "    auto " << p->name << "_ = " << t.read(p->type, "m_") << ";\n";
    for (const Param* p : outs) c << "    " << p->name << " = std::move(" << p->name << "_);\n";
    if (m.result) c << "    return result_;\n";
    c << "}\n";
}

void emitServices(const Description& d, const Types& t, std::ostream& h, std::ostream& c) {
    h << "#pragma once\n"
      << kBanner
      << "// The service interfaces, their proxies and co-classes.\n"
         "//\n"
         "//   auto oper = CoOperService::Create(message, channel);    // std::shared_ptr<IOperService>\n"
         "//   bool saved = oper->SaveMasterDetail(master, masterDelta, detail, detailDelta);\n"
         "//\n"
         "// or, through a remote-service component, component.as<ISPService>(). Parameters: in values by\n"
         "// value or const reference (structures and arrays by pointer, nullptr travels as none); var and\n"
         "// out values by reference (structures and arrays as std::unique_ptr, replaced by the objects read\n"
         "// from the reply). A call that fails leaves var and out values as they were.\n\n"
         "#include \"veltrane/remoting/appserver.h\"\n"
         "#include \"veltrane/remoting/binmessage.h\"\n"
         "#include \"veltrane/remoting/proxy.h\"\n"
         "#include \"veltrane/remoting/transport.h\"\n"
         "#include \"veltrane/services/types.h\"\n\n"
         "#include <QUuid>\n#include <memory>\n#include <string_view>\n\n"
         "namespace veltrane::services {\n";
    c << kBanner << "#include \"veltrane/services/services.h\"\n\n#include \"veltrane/services/catalogue.h\"\n\n"
      << "#include <utility>\n\nnamespace veltrane::services {\n";

    for (const Library& lib : d.libraries) {
        if (lib.services.empty()) continue;
        h << "\n// --- " << lib.name << " ---\n";
        for (const std::string& name : lib.services) {
            const Service& s = *d.findService(name);
            const std::string base = s.provider ? "remoting::TAppServer_Proxy" : "remoting::TROProxy";
            const std::string parent = s.provider ? "remoting::IAppServer" : "remoting::IROService";
            h << "\nclass " << s.interfaceName << " : public virtual " << parent << " {\npublic:\n"
              << "    static const QUuid& IID();\n";
            for (const Method& m : s.methods)
                h << wrapped("    virtual " + resultType(t, m) + " " + m.name + "(", paramItems(t, m.params), ") = 0;") << "\n";
            h << "};\n";

            h << "\nclass " << s.proxyName() << " : public " << base << ", public virtual " << s.interfaceName << " {\npublic:\n"
              << "    static constexpr std::string_view kLibrary = " << quoted(lib.name) << ";\n"
              << "    static constexpr std::string_view kServiceName = " << quoted(s.name) << ";\n\n"
              << "    " << s.proxyName() << "(" << constructorParams << ");\n"
              << "    // The proxy class's factory, registered under " << s.interfaceName << "::IID().\n"
              << "    static std::shared_ptr<remoting::IROService> create(" << constructorParams << ");\n\n";
            for (const Method& m : s.methods)
                h << wrapped("    " + resultType(t, m) + " " + m.name + "(", paramItems(t, m.params), ") override;") << "\n";
            h << "};\n";

            if (s.creator)
                h << "\nclass " << s.creatorName() << " {\npublic:\n"
                  << "    static std::shared_ptr<" << s.interfaceName << "> Create(" << constructorParams << ");\n};\n";

            c << "\n// --- " << s.name << " ---\n\n"
              << "const QUuid& " << s.interfaceName << "::IID() {\n"
              << "    static const QUuid id = " << iidExpression(s.uuid, lib.name, s.interfaceName) << ";\n"
              << "    return id;\n}\n\n"
              << s.proxyName() << "::" << s.proxyName() << "(" << constructorParams << ")\n"
              << "    : " << base << "(std::move(message_), std::move(channel_), std::string(kServiceName)) {}\n\n"
              << "std::shared_ptr<remoting::IROService> " << s.proxyName() << "::create(" << constructorParams
              << ") {\n    return std::make_shared<" << s.proxyName() << ">(std::move(message_), std::move(channel_));\n}\n";
            if (s.creator)
                c << "\nstd::shared_ptr<" << s.interfaceName << "> " << s.creatorName() << "::Create(" << constructorParams
                  << ") {\n    return std::make_shared<" << s.proxyName() << ">(std::move(message_), std::move(channel_));\n}\n";
            for (const Method& m : s.methods) emitProxyMethod(t, s, m, c);
        }
    }
    h << "\n}  // namespace veltrane::services\n";
    c << "\n}  // namespace veltrane::services\n";
}

// --- events.h / events.cpp ---------------------------------------------------------------------

void emitEvents(const Description& d, const Types& t, std::ostream& h, std::ostream& c) {
    h << "#pragma once\n"
      << kBanner
      << "// The server event sinks with their writers (the server's side) and invokers (the client's\n"
         "// side). The client has no event receiver: the invokers are registered and never run.\n\n"
         "#include \"veltrane/remoting/binmessage.h\"\n"
         "#include \"veltrane/remoting/events.h\"\n"
         "#include \"veltrane/services/types.h\"\n\n"
         "#include <QByteArray>\n#include <QUuid>\n#include <memory>\n#include <string_view>\n\n"
         "namespace veltrane::services {\n";
    c << kBanner << "#include \"veltrane/services/events.h\"\n\n#include \"veltrane/services/catalogue.h\"\n\n"
      << "namespace veltrane::services {\n";
    for (const Library& lib : d.libraries) {
        for (const std::string& name : lib.sinks) {
            const Sink& s = *d.findSink(name);
            const std::string i = s.interfaceName();
            h << "\n// --- " << s.name << " (" << lib.name << ") ---\n\n"
              << "class " << i << " : public remoting::IROEventSink {\npublic:\n"
              << "    static const QUuid& IID();\n"
              << "    static constexpr std::string_view kSinkName = " << quoted(s.name) << ";\n";
            for (const Method& e : s.events) h << wrapped("    virtual void " + e.name + "(", paramItems(t, e.params), ") = 0;") << "\n";
            h << "};\n\n";

            h << "class " << s.writerName() << " final : public remoting::TROEventWriter {\npublic:\n"
              << "    static constexpr std::string_view kLibrary = " << quoted(lib.name) << ";\n"
              << "    std::string_view sinkName() const override { return " << i << "::kSinkName; }\n"
              << "    static std::unique_ptr<remoting::TROEventWriter> create();\n"
              << "    // Each writes its event into the message and returns the message as it travels; the\n"
              << "    // message's body is released afterwards.\n";
            for (const Method& e : s.events) {
                std::vector<std::string> items{"remoting::BinMessage& message_"};
                for (const std::string& p : paramItems(t, e.params)) items.push_back(p);
                h << wrapped("    QByteArray " + e.name + "(", items, ");") << "\n";
            }
            h << "};\n\n";

            h << "class " << s.invokerName() << " final : public remoting::TROEventInvoker {\npublic:\n"
              << "    std::string_view sinkName() const override { return " << i << "::kSinkName; }\n"
              << "    static std::unique_ptr<remoting::TROEventInvoker> create();\n"
              << "    void invoke(remoting::BinMessage& message_, std::string_view event_, remoting::IROEventSink& target_) "
                 "override;\n";
            for (const Method& e : s.events)
                h << "    void Invoke_" << e.name << "(remoting::BinMessage& message_, " << i << "& target_);\n";
            h << "};\n";

            c << "\n// --- " << s.name << " ---\n\n"
              << "const QUuid& " << i << "::IID() {\n"
              << "    static const QUuid id = " << iidExpression(s.uuid, lib.name, i) << ";\n    return id;\n}\n\n"
              << "std::unique_ptr<remoting::TROEventWriter> " << s.writerName() << "::create() {\n"
              << "    return std::make_unique<" << s.writerName() << ">();\n}\n";
            for (const Method& e : s.events) {
                std::vector<std::string> items{"remoting::BinMessage& message_"};
                for (const std::string& p : paramItems(t, e.params)) items.push_back(p);
                c << "\n"
                  << wrapped("QByteArray " + s.writerName() + "::" + e.name + "(", items, ") {") << "\n"
                  << "    remoting::BodyReleaser release_(message_);\n"
                  << "    message_.startEvent(kLibrary, " << i << "::kSinkName, " << quoted(e.name) << ");\n";
                for (const Param& p : e.params) c << "    " << t.write(p.type, "message_", p.name, false) << "\n";
                c << "    return message_.encode();\n}\n";
            }
            c << "\nstd::unique_ptr<remoting::TROEventInvoker> " << s.invokerName() << "::create() {\n"
              << "    return std::make_unique<" << s.invokerName() << ">();\n}\n\n"
              << "void " << s.invokerName()
              << "::invoke(remoting::BinMessage& message_, std::string_view event_, remoting::IROEventSink& target_) {\n"
              << "    auto* sink_ = dynamic_cast<" << i << "*>(&target_);\n"
              << "    if (!sink_) throw remoting::UnknownEventError(" << i << "::kSinkName, event_);\n";
            for (const Method& e : s.events)
                c << "    if (remoting::sameText(event_, " << quoted(e.name) << ")) return Invoke_" << e.name << "(message_, *sink_);\n";
            c << "    throw remoting::UnknownEventError(" << i << "::kSinkName, event_);\n}\n";
            for (const Method& e : s.events) {
                c << "\nvoid " << s.invokerName() << "::Invoke_" << e.name << "(remoting::BinMessage& message_, " << i << "& target_) {\n";
                // Locals own what is read: they are freed when the event returns or raises.
                std::string args;
                for (const Param& p : e.params) {
                    c << "    auto " << p.name << " = " << t.read(p.type, "message_") << ";\n";
                    if (!args.empty()) args += ", ";
                    args += Types::argFromStorage(p, p.name);
                }
                c << "    target_." << e.name << "(" << args << ");\n}\n";
            }
        }
    }
    h << "\n}  // namespace veltrane::services\n";
    c << "\n}  // namespace veltrane::services\n";
}

// --- libraries.h / libraries.cpp ---------------------------------------------------------------

void emitLibraries(const Description& d, std::ostream& h, std::ostream& c) {
    h << "#pragma once\n"
      << kBanner
      << "// Registration of each library: its structures and arrays with the class registry in the\n"
         "// library's order, its proxy classes under their interface identifiers, its sinks' writers and\n"
         "// invokers. Everything registers once when the program starts and unregisters, in the same order,\n"
         "// when it ends; calling these again is harmless.\n\n"
         "namespace veltrane::services {\n\n";
    c << kBanner
      << "#include \"veltrane/services/libraries.h\"\n\n"
         "#include \"veltrane/remoting/classregistry.h\"\n"
         "#include \"veltrane/remoting/events.h\"\n"
         "#include \"veltrane/remoting/proxy.h\"\n"
         "#include \"veltrane/services/events.h\"\n"
         "#include \"veltrane/services/services.h\"\n"
         "#include \"veltrane/services/types.h\"\n\n"
         "namespace veltrane::services {\n";
    for (const Library& lib : d.libraries) {
        const std::string n = capitalized(lib.name);
        h << "void register" << n << "();\nvoid unregister" << n << "();\n";
        for (int pass = 0; pass < 2; ++pass) {
            const std::string verb = pass == 0 ? "register" : "unregister";
            c << "\nvoid " << verb << n << "() {\n";
            for (const std::string& cls : lib.registration) c << "    remoting::" << verb << "Class(" << cls << "::staticClassInfo());\n";
            for (const std::string& name : lib.services) {
                const Service& s = *d.findService(name);
                if (pass == 0)
                    c << "    remoting::registerProxyClass(" << s.interfaceName << "::IID(), &" << s.proxyName() << "::create);\n";
                else c << "    remoting::unregisterProxyClass(" << s.interfaceName << "::IID());\n";
            }
            for (const std::string& name : lib.sinks) {
                const Sink& s = *d.findSink(name);
                if (pass == 0) {
                    c << "    remoting::registerEventWriter(" << s.interfaceName() << "::IID(), &" << s.writerName() << "::create);\n"
                      << "    remoting::registerEventInvoker(" << s.interfaceName() << "::kSinkName, &" << s.invokerName()
                      << "::create);\n";
                } else {
                    c << "    remoting::unregisterEventWriter(" << s.interfaceName() << "::IID());\n"
                      << "    remoting::unregisterEventInvoker(" << s.interfaceName() << "::kSinkName);\n";
                }
            }
            c << "}\n";
        }
    }
    h << "\n// Every library in the order of the description.\nvoid registerAllLibraries();\n"
         "void unregisterAllLibraries();\n\n}  // namespace veltrane::services\n";
    for (int pass = 0; pass < 2; ++pass) {
        const std::string verb = pass == 0 ? "register" : "unregister";
        c << "\nvoid " << verb << "AllLibraries() {\n";
        for (const Library& lib : d.libraries) c << "    " << verb << capitalized(lib.name) << "();\n";
        c << "}\n";
    }
    c << "\n}  // namespace veltrane::services\n";
}

// --- catalogue.cpp -----------------------------------------------------------------------------

std::string typeLiteral(const Type& t) { return std::string("Type{") + Types::kindName(t.kind) + ", " + quoted(t.name) + "}"; }

std::string methodLiteral(const Method& m, bool providerRequest, const std::string& indent) {
    std::ostringstream o;
    o << indent << "Method{" << quoted(m.name) << ",\n" << indent << "       {";
    bool first = true;
    for (const Param& p : m.params) {
        if (!first) o << ",\n" << indent << "        ";
        first = false;
        const char* mode = p.mode == Mode::In ? "Mode::In" : p.mode == Mode::Var ? "Mode::Var" : "Mode::Out";
        o << "Param{" << quoted(p.name) << ", " << mode << ", " << typeLiteral(p.type) << "}";
    }
    o << "},\n"
      << indent << "       " << (m.result ? typeLiteral(*m.result) : "std::nullopt") << ", " << (providerRequest ? "true" : "false") << "}";
    return o.str();
}

void emitCatalogue(const Description& d, std::ostream& c) {
    c << kBanner << "#include \"veltrane/services/catalogue.h\"\n\n"
      << "namespace veltrane::services::catalogue {\n\n"
      << "const std::vector<Method>& providerRequests() {\n    static const std::vector<Method> v{\n";
    for (const Method& m : d.providerRequests) c << methodLiteral(m, true, "        ") << ",\n";
    c << "    };\n    return v;\n}\n\n"
      << "const std::vector<Service>& services() {\n    static const std::vector<Service> v{\n";
    for (const Service& s : d.services) {
        c << "        Service{" << quoted(s.library) << ", " << quoted(s.name) << ", " << (s.provider ? "true" : "false") << ", "
          << (s.proxy ? "true" : "false") << ", " << (s.creator ? "true" : "false") << ", " << quoted(s.proxy ? s.interfaceName : "")
          << ", " << quoted(s.proxy ? s.proxyName() : "") << ",\n"
          << "                " << (s.proxy ? iidExpression(s.uuid, s.library, s.interfaceName) : "QUuid()") << ",\n                {\n";
        for (const Method& m : s.methods) c << methodLiteral(m, false, "                    ") << ",\n";
        c << "                }},\n";
    }
    c << "    };\n    return v;\n}\n\n"
      << "const std::vector<Structure>& structures() {\n    static const std::vector<Structure> v{\n";
    for (const Structure& s : d.structures) {
        c << "        Structure{" << quoted(s.library) << ", " << quoted(s.name) << ", {";
        bool first = true;
        for (const Field& f : s.fields) {
            c << (first ? "" : ", ") << "Field{" << quoted(f.name) << ", " << typeLiteral(f.type) << "}";
            first = false;
        }
        c << "}},\n";
    }
    c << "    };\n    return v;\n}\n\n"
      << "const std::vector<Array>& arrays() {\n    static const std::vector<Array> v{\n";
    for (const Array& a : d.arrays)
        c << "        Array{" << quoted(a.library) << ", " << quoted(a.name) << ", " << typeLiteral(a.item) << "},\n";
    c << "    };\n    return v;\n}\n\n"
      << "const std::vector<Sink>& sinks() {\n    static const std::vector<Sink> v{\n";
    for (const Sink& s : d.sinks) {
        c << "        Sink{" << quoted(s.library) << ", " << quoted(s.name) << ", " << iidExpression(s.uuid, s.library, s.interfaceName())
          << ",\n             {\n";
        for (const Method& e : s.events) c << methodLiteral(e, false, "                 ") << ",\n";
        c << "             }},\n";
    }
    c << "    };\n    return v;\n}\n\n"
      << "const std::vector<Library>& libraries() {\n    static const std::vector<Library> v{\n";
    auto list = [&](const std::vector<std::string>& names) {
        std::string out = "{";
        for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + quoted(names[i]);
        return out + "}";
    };
    for (const Library& l : d.libraries)
        c << "        Library{" << quoted(l.name) << ", " << list(l.registration) << ", " << list(l.services) << ", " << list(l.sinks)
          << "},\n";
    c << "    };\n    return v;\n}\n\n}  // namespace veltrane::services::catalogue\n";
}

// --- server/calls.h / calls.cpp ----------------------------------------------------------------

struct CallClass {
    std::string ns;       // namespace inside server: the service's name, or AppServer
    std::string service;  // empty for a provider request
    const Method* method;
    bool providerRequest;
    std::string info;  // the expression of its catalogue entry
    int slot;
};

std::vector<CallClass> callClasses(const Description& d) {
    std::vector<CallClass> out;
    int slot = 0;
    for (std::size_t j = 0; j < d.providerRequests.size(); ++j)
        out.push_back({"AppServer", "", &d.providerRequests[j], true, "catalogue::providerRequests()[" + std::to_string(j) + "]", slot++});
    for (std::size_t i = 0; i < d.services.size(); ++i)
        for (std::size_t j = 0; j < d.services[i].methods.size(); ++j)
            out.push_back({d.services[i].name, d.services[i].name, &d.services[i].methods[j], false,
                           "catalogue::services()[" + std::to_string(i) + "].methods[" + std::to_string(j) + "]", slot++});
    return out;
}

void emitCalls(const Description& d, const Types& t, std::ostream& h, std::ostream& c) {
    std::vector<CallClass> calls = callClasses(d);
    h << "#pragma once\n"
      << kBanner
      << "// The server's side of every call: one class per method that holds its values. The dispatcher\n"
         "// reads the in and var values from the request into it, hands it to the method's handler, which\n"
         "// sets Result and the var and out values, and writes the reply from it: own methods Result first,\n"
         "// then the var and out values; provider requests (namespace AppServer) the var and out values,\n"
         "// then Result last.\n\n"
         "#include \"veltrane/remoting/appserver.h\"\n"
         "#include \"veltrane/remoting/binmessage.h\"\n"
         "#include \"veltrane/services/catalogue.h\"\n"
         "#include \"veltrane/services/types.h\"\n\n"
         "#include <QByteArray>\n#include <QString>\n#include <cstdint>\n#include <memory>\n#include <string_view>\n"
         "#include <vector>\n\n"
         "namespace veltrane::services::server {\n\n"
         "class CallArgs {\npublic:\n"
         "    virtual ~CallArgs() = default;\n"
         "    virtual const catalogue::Method& method() const = 0;\n"
         "    // The in and var values, in declared order.\n"
         "    virtual void readRequest(remoting::BinMessage& message_) = 0;\n"
         "    virtual void writeRequest(remoting::BinMessage& message_) const = 0;\n"
         "    // Result and the var and out values, in the reply's order.\n"
         "    virtual void readReply(remoting::BinMessage& message_) = 0;\n"
         "    // Moves the byte streams into the message: the values are not used after it.\n"
         "    virtual void writeReply(remoting::BinMessage& message_) = 0;\n"
         "};\n";
    c << kBanner << "#include \"veltrane/services/server/calls.h\"\n\n"
      << "namespace veltrane::services::server {\n";

    std::string currentNs;
    for (const CallClass& k : calls) {
        const Method& m = *k.method;
        if (k.ns != currentNs) {
            if (!currentNs.empty()) h << "\n}  // namespace " << currentNs << "\n";
            h << "\nnamespace " << k.ns << " {\n";
            currentNs = k.ns;
        }
        const std::string cls = k.ns + "::" + m.name;
        h << "\nstruct " << m.name << " final : CallArgs {\n"
          << "    static constexpr int kSlot = " << k.slot << ";\n"
          << "    static constexpr std::string_view kService = " << quoted(k.service) << ";\n"
          << "    static constexpr std::string_view kMethod = " << quoted(m.name) << ";\n\n";
        for (const Param& p : m.params) {
            const char* mode = p.mode == Mode::In ? "in" : p.mode == Mode::Var ? "var" : "out";
            h << "    " << t.storage(p.type) << " " << p.name << Types::init(p.type) << ";  // " << mode << " " << p.type.name << "\n";
        }
        if (m.result) h << "    " << t.storage(*m.result) << " Result" << Types::init(*m.result) << ";\n";
        h << "\n    const catalogue::Method& method() const override;\n"
          << "    void readRequest(remoting::BinMessage& message_) override;\n"
          << "    void writeRequest(remoting::BinMessage& message_) const override;\n"
          << "    void readReply(remoting::BinMessage& message_) override;\n"
          << "    void writeReply(remoting::BinMessage& message_) override;\n};\n";

        c << "\n// --- " << cls << " ---\n\n"
          << "const catalogue::Method& " << cls << "::method() const { return " << k.info << "; }\n\n"
          << "void " << cls << "::readRequest(remoting::BinMessage& message_) {\n";
        for (const Param* p : requestParams(m)) c << "    " << p->name << " = " << t.read(p->type, "message_") << ";\n";
        c << "}\n\nvoid " << cls << "::writeRequest(remoting::BinMessage& message_) const {\n";
        for (const Param* p : requestParams(m)) c << "    " << t.write(p->type, "message_", p->name, true) << "\n";
        c << "}\n\nvoid " << cls << "::readReply(remoting::BinMessage& message_) {\n";
        if (m.result && !k.providerRequest) c << "    Result = " << t.read(*m.result, "message_") << ";\n";
        for (const Param* p : replyParams(m)) c << "    " << p->name << " = " << t.read(p->type, "message_") << ";\n";
        if (m.result && k.providerRequest) c << "    Result = " << t.read(*m.result, "message_") << ";\n";
        c << "}\n\nvoid " << cls << "::writeReply(remoting::BinMessage& message_) {\n";
        if (m.result && !k.providerRequest) c << "    " << t.writeLast(*m.result, "message_", "Result") << "\n";
        for (const Param* p : replyParams(m)) c << "    " << t.writeLast(p->type, "message_", p->name) << "\n";
        if (m.result && k.providerRequest) c << "    " << t.writeLast(*m.result, "message_", "Result") << "\n";
        c << "}\n";
    }
    if (!currentNs.empty()) h << "\n}  // namespace " << currentNs << "\n";

    h << "\n// One row of the dispatch table: a service and method name the server answers.\n"
         "struct DispatchEntry {\n"
         "    std::string_view service;\n"
         "    std::string_view method;\n"
         "    int slot;  // the call class's kSlot; the provider requests share theirs across services\n"
         "    std::unique_ptr<CallArgs> (*make)();\n"
         "};\n\n"
         "inline constexpr int kSlotCount = "
      << calls.size()
      << ";\n\n"
         "// Every own method of every service, and the provider requests of every data-provider service.\n"
         "const std::vector<DispatchEntry>& dispatchTable();\n\n"
         "}  // namespace veltrane::services::server\n";

    c << "\nnamespace {\ntemplate <class T>\nstd::unique_ptr<CallArgs> make() {\n    return std::make_unique<T>();\n}\n"
         "}  // namespace\n\n"
         "const std::vector<DispatchEntry>& dispatchTable() {\n    static const std::vector<DispatchEntry> v{\n";
    for (const Service& s : d.services) {
        if (s.provider)
            for (const Method& m : d.providerRequests)
                c << "        {" << quoted(s.name) << ", " << quoted(m.name) << ", AppServer::" << m.name
                  << "::kSlot, &make<AppServer::" << m.name << ">},\n";
        for (const Method& m : s.methods)
            c << "        {" << quoted(s.name) << ", " << quoted(m.name) << ", " << s.name << "::" << m.name << "::kSlot, &make<" << s.name
              << "::" << m.name << ">},\n";
    }
    c << "    };\n    return v;\n}\n\n}  // namespace veltrane::services::server\n";
}

// --- testglue.cpp ------------------------------------------------------------------------------

void emitTestGlue(const Description& d, const Types& t, std::ostream& c) {
    (void)t;
    c << kBanner << "// Calls of every proxy method with the values of a call class, for the tests.\n\n"
      << "#include \"testglue.h\"\n\n"
         "#include \"veltrane/remoting/dataconnection.h\"\n"
         "#include \"veltrane/services/server/calls.h\"\n"
         "#include \"veltrane/services/services.h\"\n\n"
         "namespace veltrane::services::testglue {\n\nnamespace {\n";
    auto emitInvoke = [&](const std::string& fn, const std::string& iface, const std::string& cls, const Method& m) {
        c << "\nvoid " << fn << "(remoting::IROService& proxy_, server::CallArgs& args_) {\n"
          << "    auto& p_ = dynamic_cast<" << iface << "&>(proxy_);\n"
          << "    auto& a_ = dynamic_cast<server::" << cls << "&>(args_);\n    ";
        if (m.result) c << "a_.Result = ";
        c << "p_." << m.name << "(";
        for (std::size_t i = 0; i < m.params.size(); ++i)
            c << (i ? ", " : "") << Types::argFromStorage(m.params[i], "a_." + m.params[i].name);
        c << ");\n}\n";
    };
    for (const Method& m : d.providerRequests) emitInvoke("invoke_AppServer_" + m.name, "remoting::IAppServer", "AppServer::" + m.name, m);
    for (const Service& s : d.services)
        if (s.proxy)
            for (const Method& m : s.methods) emitInvoke("invoke_" + s.name + "_" + m.name, s.interfaceName, s.name + "::" + m.name, m);
    c << "\n}  // namespace\n\nconst std::vector<ProxyCall>& proxyCalls() {\n    static const std::vector<ProxyCall> v{\n";
    for (const Method& m : d.providerRequests) c << "        {\"\", " << quoted(m.name) << ", &invoke_AppServer_" << m.name << "},\n";
    for (const Service& s : d.services)
        if (s.proxy)
            for (const Method& m : s.methods)
                c << "        {" << quoted(s.name) << ", " << quoted(m.name) << ", &invoke_" << s.name << "_" << m.name << "},\n";
    c << "    };\n    return v;\n}\n\n"
      << "std::shared_ptr<remoting::IROService> makeProxy(std::string_view service, " << constructorParams << ") {\n";
    for (const Service& s : d.services)
        if (s.proxy)
            c << "    if (service == " << quoted(s.name) << ") return std::make_shared<" << s.proxyName()
              << ">(std::move(message_), std::move(channel_));\n";
    c << "    return std::make_shared<remoting::TAppServer_Proxy>(std::move(message_), std::move(channel_), "
         "std::string(service));\n}\n\n"
      << "std::shared_ptr<remoting::IROService> createByCreator(std::string_view service, " << constructorParams << ") {\n";
    for (const Service& s : d.services)
        if (s.creator)
            c << "    if (service == " << quoted(s.name) << ") return " << s.creatorName()
              << "::Create(std::move(message_), std::move(channel_));\n";
    c << "    return nullptr;\n}\n\n"
      << "std::shared_ptr<remoting::IROService> castComponent(std::string_view service, "
         "const remoting::TRORemoteService& component_) {\n";
    for (const Service& s : d.services)
        if (s.proxy) c << "    if (service == " << quoted(s.name) << ") return component_.as<" << s.interfaceName << ">();\n";
    c << "    return nullptr;\n}\n\n}  // namespace veltrane::services::testglue\n";
}

// --- output ------------------------------------------------------------------------------------

void writeIfChanged(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream old;
            old << in.rdbuf();
            if (old.str() == content) return;
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: servicegen <description> <output folder>\n";
        return 2;
    }
    const std::string input = argv[1];
    const fs::path outDir = argv[2];
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::cerr << input << ": error: cannot read the service description\n";
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();

    Description d;
    try {
        d = readDescription(text.str(), input);
    } catch (const DescriptionError& e) {
        std::cerr << e.where().file << ":" << e.where().line << ":" << e.where().column << ": error: " << e.what() << "\n";
        return 1;
    }

    try {
        Types types(d);
        std::ostringstream h, c;
        emitTypes(d, types, h, c);
        writeIfChanged(outDir / "include/veltrane/services/types.h", h.str());
        writeIfChanged(outDir / "src/types.cpp", c.str());

        h.str({});
        c.str({});
        emitServices(d, types, h, c);
        writeIfChanged(outDir / "include/veltrane/services/services.h", h.str());
        writeIfChanged(outDir / "src/services.cpp", c.str());

        h.str({});
        c.str({});
        emitEvents(d, types, h, c);
        writeIfChanged(outDir / "include/veltrane/services/events.h", h.str());
        writeIfChanged(outDir / "src/events.cpp", c.str());

        h.str({});
        c.str({});
        emitLibraries(d, h, c);
        writeIfChanged(outDir / "include/veltrane/services/libraries.h", h.str());
        writeIfChanged(outDir / "src/libraries.cpp", c.str());

        c.str({});
        emitCatalogue(d, c);
        writeIfChanged(outDir / "src/catalogue.cpp", c.str());

        h.str({});
        c.str({});
        emitCalls(d, types, h, c);
        writeIfChanged(outDir / "include/veltrane/services/server/calls.h", h.str());
        writeIfChanged(outDir / "src/server/calls.cpp", c.str());

        c.str({});
        emitTestGlue(d, types, c);
        writeIfChanged(outDir / "src/testglue.cpp", c.str());
    } catch (const std::exception& e) {
        std::cerr << input << ": error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
