#pragma once
// The factories of the window classes a module builds. A window made from its action is given the
// environment of the program it opens in (the installed running client's, running_client.h) by its
// factory: the window and its rules take it in their constructors and never reach for a default.
//
//   // in a module's registration, once at start-up:
//   framework::RegisterWindowClass("TFrmMyBill", framework::NewRulesWindow<framework::AncestorWindow, TFrmMyBill>);
//   framework::RegisterWindowClass("TFrmMyTree", [](const framework::AncestorEnvironment& env, QWidget* parent) {
//       return NewMyTreeWindow(env, parent);
//   });

#include "veltrane/framework/ancestors/environment.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace veltrane::framework {

// Makes a window of a class over the environment it is given.
using WindowFactory = std::function<QWidget*(const AncestorEnvironment& env, QWidget* parent)>;

// Registers the class with the window registry (a class registered already is refused); the
// registry's openers make its windows over the installed running client's environment.
void RegisterWindowClass(const QString& className, WindowFactory make);
void RegisterWindowClass(const char* className, WindowFactory make);

// Makes a module's data module (a start-up object without a window) over the context it is given.
using DataModuleFactory = std::function<QObject*(const ModuleContext& context)>;

// Registers a data module class with the registry the start-up makes its objects from; it is made
// over the installed running client's context.
void RegisterDataModuleClass(const QString& className, DataModuleFactory make);

// The factory of a window class whose rules class takes the environment: the Qt window `Window`
// over a new `Rules(env)`.
template <typename Window, typename Rules>
QWidget* NewRulesWindow(const AncestorEnvironment& env, QWidget* parent) {
    return new Window(std::make_unique<Rules>(env), parent);
}

// The factory of a dialog that takes the environment itself: `Dialog(env, parent)`.
template <typename Dialog>
QWidget* NewEnvDialog(const AncestorEnvironment& env, QWidget* parent) {
    return new Dialog(env, parent);
}

// The factory of a dialog that takes the environment's context: `Dialog(env.context, parent)`.
template <typename Dialog>
QWidget* NewContextDialog(const AncestorEnvironment& env, QWidget* parent) {
    return new Dialog(env.context, parent);
}

}  // namespace veltrane::framework
