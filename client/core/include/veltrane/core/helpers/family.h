#pragma once
// The outside family library Zentrova: a shared library that lies outside the program, loaded by
// file name from the program folder for each call and released after it. Its four exports are
// C functions taking two pointers, the application object and one object of the caller:
//
//   extern "C" void GetObjectA(void* application, void* dataModule);      // start-up
//   extern "C" void GetObject(void* application, void* navigationWindow); // navigation window
//   extern "C" void ShowChartTotal(void* application, void* dataset);     // cost report chart
//   extern "C" void GetTreeList(void* application, void* treeWidget);     // data transfer tree
//
// Nothing they return is used. Every caller works whether the library is there or not.

#include <QString>

#include <functional>

class QObject;

namespace veltrane::core {

enum class FamilyCall { Called, LibraryMissing, ExportMissing, Failed };

// "libZentrova.so" in the program folder.
QString FamilyLibraryPath();
// Points the calls at another file (tests); an empty text restores the default.
void SetFamilyLibraryPath(const QString& path);

// Loads the library, calls the export once with the two pointers and releases the library.
// Shows nothing; an exception raised inside gives Failed.
FamilyCall CallFamilyExport(const char* exportName, void* application, void* object);

// The four calls as the client makes them. Each shows the support message when the call raises
// (ProgramErrorMessage) and then lets the caller go on.
// Start-up: a missing library or export is passed over silently.
FamilyCall FamilyGetObjectA(QObject* application, QObject* dataModule);
// Navigation window: nothing when missing.
FamilyCall FamilyGetObject(QObject* application, QObject* navigationWindow);
// Cost report chart: a missing library shows "无法执行载入Dll功能!", or, where the caller draws
// the chart itself, runs `withoutLibrary` instead.
FamilyCall FamilyShowChartTotal(QObject* application, void* dataset, const std::function<void()>& withoutLibrary = {});
// Data transfer tree: nothing when missing (the tree stays as designed).
FamilyCall FamilyGetTreeList(QObject* application, QObject* tree);

}  // namespace veltrane::core
